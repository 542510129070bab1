// The add-on on the fake device, which answers as Direct3D 12, driven through the host events of
// a game's start: the device, the game's root signature, the pipelines of its seven replaced
// programs and of one other, and a root signature the add-on leaves alone. A build that embeds
// DXIL swaps the seven programs for its DXIL containers and nothing else; a build without DXIL
// swaps nothing, says so once per program, and the panel tells the player.
#include <windows.h>

#include <cstdio>
#include <string>
#include <type_traits>
#include <vector>

#include "host/api.h"
#include "host/events.h"
#include "tests/windows/check.h"
#include "tests/windows/checks.h"
#include "tests/windows/fake_host.h"
#include "tests/windows/msvc/bridge.h"
#include "tests/windows/recorded_calls.h"
#include "tools/forge/crc32_forge.h"
#include "utils/program_format.h"

namespace luxara::windows_test {
namespace {

namespace api = reshade::api;
using api::addon_event;

struct GameProgram {
  const char* name;
  uint32_t hash;
};
// Both the swap checks and the log checks walk this table; the totals 14 and 7 written out below
// depend on its seven entries.
constexpr GameProgram kReplaced[] = {
    {"LutBlend2Program", 0x0BAE0186}, {"LutBaseProgram", 0x2FB33141},
    {"LutBlend1Program", 0x367404A4}, {"LutBlend4Program", 0x83FBD99D},
    {"LutBlend3Program", 0x95586763}, {"LensEffectsProgram", 0x22C4D091},
    {"ToneMapProgram", 0xCC48C9CA},
};
constexpr uint32_t kOtherHash = 0x5EED1E55;
// PanelShows compares whole strings, so this must equal the drawn text to the letter.
constexpr char kNoProgramsNotice[] =
    "This build carries no Direct3D 12 programs: the game's picture is unchanged";

// Zero-padded lower-case hex, with the 0x prefix not counted in `digits`: Hex(0x7300, 16) gives
// 0x0000000000007300. The expected log lines are built with it, so its format has to agree with
// the add-on's. The buffer holds the prefix, 16 digits and the null with room to spare.
std::string Hex(uint64_t value, int digits) {
  char text[24];
  std::snprintf(text, sizeof text, "0x%0*llx", digits, static_cast<unsigned long long>(value));
  return text;
}

// Bytecode whose CRC-32 is `hash`, as the add-on recognises the game's programs.
std::vector<uint8_t> GameCode(uint32_t hash) {
  // The hash is part of the text, so each program has bytes of its own before the suffix brings
  // the CRC to the wanted value.
  const std::string text = "the game's program " + Hex(hash, 8);
  std::vector<uint8_t> code(text.begin(), text.end());
  const auto suffix = sim::game::ForgeCrc32Suffix(code, hash);
  code.insert(code.end(), suffix.begin(), suffix.end());
  return code;
}

// Calls every callback the add-on registered for E since `first`, in order, as the host does;
// for the create events, whether any returned true.
template <addon_event E, class... Args>
bool Fire(size_t first, Args&&... args) {
  bool any = false;
  const auto& events = Record().registered_events;
  for (size_t i = first; i < events.size(); ++i) {
    // The record mixes callbacks of all events as untyped pointers. The cast below is valid only
    // because this test has matched the event number to E.
    if (events[i].event != static_cast<uint32_t>(E)) {
      continue;
    }
    auto* callback = reinterpret_cast<api::addon_event_callback<E>>(events[i].callback);
    if constexpr (std::is_same_v<decltype(callback(args...)), bool>) {
      // The callback stands left of the ||, so it runs even when an earlier one has already
      // returned true. The arguments are passed on as lvalues: what one callback changes in a
      // reference parameter, the next one and the caller see.
      any = callback(args...) || any;
    } else {
      callback(args...);
    }
  }
  return any;
}

// The game's compute root signature: four tables of one range each at register 0 of space 0.
struct RootSignature {
  explicit RootSignature(uint32_t extra_root_constants) {
    const struct {
      api::descriptor_type type;
      uint32_t count;
    } tables[] = {{api::descriptor_type::texture_shader_resource_view, 128},
                  {api::descriptor_type::constant_buffer, 14},
                  {api::descriptor_type::texture_unordered_access_view, 16},
                  {api::descriptor_type::sampler, 16}};
    for (int i = 0; i < 4; ++i) {
      // Every table has exactly one range, kept in the member array because the parameter stores
      // only a pointer to it.
      ranges[i] = {0, 0, 0, tables[i].count, api::shader_stage::all_compute, 1, tables[i].type};
      params[i].type = api::pipeline_layout_param_type::descriptor_table;
      // This points into the object itself, so a copy would still refer to the ranges of the
      // original. Use the signature where it was built.
      params[i].descriptor_table = {1, &ranges[i]};
    }
    // Zero leaves the four tables alone; any other value fills the fifth parameter with that many
    // root constants and raises the count to 5.
    if (extra_root_constants != 0) {
      params[4].type = api::pipeline_layout_param_type::push_constants;
      params[4].push_constants = {0, 0, 1, extra_root_constants, api::shader_stage::all_compute};
      count = 5;
    }
  }
  api::descriptor_range ranges[4] = {};
  // One slot more than the four tables need, for the optional root constants.
  api::pipeline_layout_param params[5] = {};
  uint32_t count = 4;
};

// One load of the add-on. The three first_ marks are the lengths of the host's records just before
// the load, so scans starting there skip the entries of earlier loads, whose callbacks would lead
// into a module that is gone.
struct Load {
  HMODULE module = nullptr;
  size_t first_event = 0;
  size_t first_log = 0;
  size_t first_overlay = 0;
  // Pipeline handles are made up by counting upwards. The 22 pipelines of a run take 0x7200 to
  // 0x7215, clear of the layout handles 0x7100 and 0x7300.
  uint64_t next_pipeline = 0x7200;
  // Kept so that Unload can announce the destruction of each one.
  std::vector<api::pipeline> pipelines;
};

api::device* Device() {
  return static_cast<api::device*>(luxara_msvc_device());
}

// A pipeline of one compute program, created through the events; the code the device would be
// handed.
const void* CreatePipeline(Load& load, api::pipeline_layout layout,
                           const std::vector<uint8_t>& code, size_t* size) {
  api::shader_desc desc{code.data(), code.size(), nullptr, 0, nullptr, nullptr};
  api::pipeline_subobject subobject{api::pipeline_subobject_type::compute_shader, 1, &desc};
  // The subobject points at desc, so a callback that swaps the program does it by rewriting desc
  // in place. The init event then sees the description as the create event left it.
  Fire<addon_event::create_pipeline>(load.first_event, Device(), layout, 1u, &subobject);
  const api::pipeline pipeline{load.next_pipeline++};
  Fire<addon_event::init_pipeline>(load.first_event, Device(), layout, 1u, &subobject, pipeline);
  load.pipelines.push_back(pipeline);
  *size = desc.code_size;
  // When nothing was swapped this is the caller's own code.data(), so callers tell a kept program
  // by comparing addresses, and `code` has to outlive the result.
  return desc.code;
}

// A module handle is the address its image is mapped at, so the PE headers found there give the
// size of the image. The range is half-open: the address just past the image is outside.
bool InModule(HMODULE module, const void* address) {
  const auto* base = reinterpret_cast<const unsigned char*>(module);
  const auto* nt = reinterpret_cast<const IMAGE_NT_HEADERS64*>(
      base + reinterpret_cast<const IMAGE_DOS_HEADER*>(base)->e_lfanew);
  const auto* at = static_cast<const unsigned char*>(address);
  return at >= base && at < base + nt->OptionalHeader.SizeOfImage;
}

// Counts only lines equal to `line` as a whole, among those logged since this load began.
size_t CountLogLines(const Load& load, const std::string& line) {
  size_t count = 0;
  const auto& lines = Record().log_lines;
  for (size_t i = load.first_log; i < lines.size(); ++i) {
    count += lines[i] == line ? 1 : 0;
  }
  return count;
}

size_t CountLogLinesContaining(const Load& load, const std::string& text) {
  size_t count = 0;
  const auto& lines = Record().log_lines;
  for (size_t i = load.first_log; i < lines.size(); ++i) {
    count += lines[i].find(text) != std::string::npos ? 1 : 0;
  }
  return count;
}

// Draws the overlay afresh and looks for one text equal to `text`. The clearing keeps texts of
// earlier draws out of the answer, but it also drops the recorded device calls, so checks on those
// have to come first.
bool PanelShows(const Load& load, const std::string& text) {
  ClearCalls();
  const auto& overlays = Record().overlay_callbacks;
  for (size_t i = load.first_overlay; i < overlays.size(); ++i) {
    overlays[i](static_cast<api::effect_runtime*>(luxara_msvc_effect_runtime()));
  }
  for (const std::string& drawn : DrawnTexts()) {
    if (drawn == text) {
      return true;
    }
  }
  return false;
}

// The game's root signature and the pipelines of its programs: the seven swapped for DXIL
// containers of the add-on's own constant data when the build has them, else all kept.
void CheckGameRootSignature(Load& load, bool embeds_dxil, const std::string& build) {
  RootSignature signature(0);
  uint32_t count = signature.count;
  api::pipeline_layout_param* params = signature.params;
  // `count` and `params` go in as variables the callbacks can change, and the check below reads
  // the signature back through them.
  const bool extended =
      Fire<addon_event::create_pipeline_layout>(load.first_event, Device(), count, params);
  // The count is tested before params[4] is read, since `params` may by now point to an array
  // other than the signature's own.
  Check(
      extended && count == 5 && params[4].type == api::pipeline_layout_param_type::push_constants &&
          params[4].push_constants.dx_register_index == 13 && params[4].push_constants.count == 21,
      build +
          ": the game's root signature gets the 21 values of the block as root constants "
          "at b13");
  const api::pipeline_layout layout{0x7100};
  // The init event takes the parameters as const, hence the cast; it passes on the values the
  // create event left behind.
  Fire<addon_event::init_pipeline_layout>(load.first_event, Device(), count,
                                          static_cast<const api::pipeline_layout_param*>(params),
                                          layout);
  // From here to the create_pipeline check the list holds only what creating the pipelines caused.
  ClearCalls();
  int swapped_with_dxil = 0;
  int kept = 0;
  for (const GameProgram& program : kReplaced) {
    const std::vector<uint8_t> code = GameCode(program.hash);
    // Two pipelines per program make 14 in all. The second one also shows that a program already
    // dealt with is swapped again, or is kept without a second log line.
    for (int pipeline = 0; pipeline < 2; ++pipeline) {
      size_t size = 0;
      const void* handed = CreatePipeline(load, layout, code, &size);
      // The code must have a new address, lie within the add-on's image and pass as a whole DXIL
      // container. The address test comes first, so a kept program is never checked for its
      // format.
      const bool dxil =
          handed != code.data() && InModule(load.module, handed) &&
          utils::shader::CheckProgramFormat(utils::shader::ProgramFormat::kDxil,
                                            {static_cast<const uint8_t*>(handed), size}) ==
              utils::shader::ProgramFit::kFits;
      swapped_with_dxil += dxil ? 1 : 0;
      // Counted apart from the swapped ones: code replaced by something that is not a fitting
      // container adds to neither total, so either check for 14 fails.
      kept += handed == code.data() ? 1 : 0;
    }
  }
  const std::vector<uint8_t> other = GameCode(kOtherHash);
  size_t other_size = 0;
  const bool other_kept = CreatePipeline(load, layout, other, &other_size) == other.data();
  Check(other_kept, build + ": a program of another hash keeps its own code");
  // This has to run before PanelShows, which clears the recorded calls.
  Check(CallNames("device::create_pipeline").empty(),
        build + ": no replacement pipeline is built beside the game's");
  const std::string device = Hex(reinterpret_cast<uintptr_t>(Device()), 16);
  if (embeds_dxil) {
    Check(swapped_with_dxil == 14,
          build +
              ": every pipeline of the seven programs gets a whole DXIL container of the "
              "add-on (" +
              std::to_string(swapped_with_dxil) + " of 14)");
    Check(CountLogLinesContaining(load, "Not replacing") == 0,
          build + ": no program is turned down");
    Check(!PanelShows(load, kNoProgramsNotice), build + ": the panel shows no notice");
    return;
  }
  Check(kept == 14, build + ": every pipeline of the seven programs keeps the game's code (" +
                        std::to_string(kept) + " of 14)");
  int said_once = 0;
  for (const GameProgram& program : kReplaced) {
    // Exactly one line is expected although two pipelines were created: none or two both leave
    // this program out of said_once.
    said_once += CountLogLines(load, "2 utils::shader::OnCreatePipeline(Not replacing " +
                                         Hex(program.hash, 8) + " on device " + device +
                                         ": this build carries no Direct3D 12 program; the "
                                         "game's own program is kept)") == 1
                     ? 1
                     : 0;
  }
  // The second count rules out extra lines: seven programs with one line each and seven lines in
  // total mean that the program of the other hash was not reported.
  Check(said_once == 7 && CountLogLinesContaining(load, "Not replacing") == 7,
        build +
            ": each of the seven programs says once that the build carries no Direct3D 12 "
            "program");
  Check(PanelShows(load, kNoProgramsNotice),
        build + ": the panel says that the build carries no Direct3D 12 programs");
}

// A root signature the add-on leaves alone: the log says why, and its pipelines keep the game's
// programs.
void CheckRootSignatureLeftAlone(Load& load, const std::string& build) {
  // Four root constants of its own give this signature a fifth parameter before the add-on sees
  // it.
  RootSignature signature(4);
  uint32_t count = signature.count;
  api::pipeline_layout_param* params = signature.params;
  const bool extended =
      Fire<addon_event::create_pipeline_layout>(load.first_event, Device(), count, params);
  const api::pipeline_layout layout{0x7300};
  Fire<addon_event::init_pipeline_layout>(load.first_event, Device(), count,
                                          static_cast<const api::pipeline_layout_param*>(params),
                                          layout);
  // Both halves matter: the create event must report no change, and the log must name this very
  // layout with the rule, exactly once.
  Check(!extended &&
            CountLogLines(load,
                          "2 mods::shader::OnInitPipelineLayout(Params not created "
                          "for: " +
                              Hex(layout.handle, 16) + ": the layout filter turned it down)") == 1,
        build +
            ": a root signature with root constants of its own is left alone, and the log "
            "says which rule refused it");
  // The same seven hashes as before, now under the refused layout. All of them must be kept in
  // either build, even where they were swapped under the first layout.
  int kept = 0;
  for (const GameProgram& program : kReplaced) {
    const std::vector<uint8_t> code = GameCode(program.hash);
    size_t size = 0;
    kept += CreatePipeline(load, layout, code, &size) == code.data() ? 1 : 0;
  }
  Check(kept == 7, build + ": its pipelines keep the game's seven programs (" +
                       std::to_string(kept) + " of 7)");
}

// Announces the end of everything in reverse order of creation by kind: pipelines, then layouts,
// then the device. The callbacks are code inside the module, so every event has to be fired before
// FreeLibrary.
void Unload(Load& load) {
  for (const api::pipeline pipeline : load.pipelines) {
    Fire<addon_event::destroy_pipeline>(load.first_event, Device(), pipeline);
  }
  // These are the two handles the checks above gave to their layouts; a new layout there needs its
  // handle added here.
  for (const uint64_t layout : {0x7100ull, 0x7300ull}) {
    Fire<addon_event::destroy_pipeline_layout>(load.first_event, Device(),
                                               api::pipeline_layout{layout});
  }
  Fire<addon_event::destroy_device>(load.first_event, Device());
  Check(FreeLibrary(load.module) != FALSE, "FreeLibrary unloads the add-on");
  luxara_msvc_forget_private_data();
}

}  // namespace

void RunReplacementChecks(const std::wstring& addon_path, bool embeds_dxil) {
  const std::string build = embeds_dxil ? "with DXIL" : "without DXIL";
  Load load;
  // The marks are taken before LoadLibraryW, so whatever the add-on registers or logs while it
  // loads already counts as this load's.
  load.first_event = Record().registered_events.size();
  load.first_log = Record().log_lines.size();
  load.first_overlay = Record().overlay_callbacks.size();
  load.module = LoadLibraryW(addon_path.c_str());
  // Without a module there are no callbacks to drive and nothing to unload, so the run ends with
  // this one failure.
  if (!Check(load.module != nullptr, build + ": LoadLibraryW loads the add-on")) {
    return;
  }
  luxara_msvc_forget_private_data();
  Fire<addon_event::init_device>(load.first_event, Device());
  CheckGameRootSignature(load, embeds_dxil, build);
  CheckRootSignatureLeftAlone(load, build);
  Unload(load);
}

}  // namespace luxara::windows_test
