// The module's attach, the replacement tables per device, compile-time replacement, and which
// replacements a pipeline takes. A replacement is used only when the device can read its code
// and the pipeline's layout carries the injected block the program reads; otherwise the game's
// own program stays, so that the game renders as it would without the add-on instead of failing
// to build its pipeline or running our program without its constants.
#include "utils/shader.h"

#include <algorithm>
#include <atomic>
#include <map>
#include <mutex>
#include <string>
#include <unordered_map>

#include "host/binding.h"
#include "host/guard.h"
#include "utils/log_text.h"
#include "utils/pipeline_layout.h"
#include "utils/program_format.h"
#include "utils/shader_hash.h"
#include "utils/shader_internal.h"
#include "utils/state.h"
#include "utils/use_reason.h"

namespace luxara::utils::shader {
namespace {

using reshade::api::addon_event;
using reshade::api::device_api;

constexpr uint64_t kMix = 0xc6a4a7935bd1e995ull;

// State of this copy of the framework alone, unlike the store behind Registry(), which copies
// share. The four tables collect replacements before a device exists; OnInitDevice enters them in
// the store under each device.
struct Local {
  bool attached = false;
  // Not cleared by Detach, so the attach message is logged once however often the module is
  // attached again.
  bool announced = false;
  Options options;
  ShaderTable compile_time_shaders;
  ShaderTable runtime_shaders;
  std::map<device_api, ShaderTable> api_compile_time_shaders;
  std::map<device_api, ShaderTable> api_runtime_shaders;
};

// Built on first use, so shaders can be added during static initialization, whatever the order of
// the source files.
Local& local() {
  static Local state;
  return state;
}

const char* ApiName(device_api api) {
  switch (api) {
    case device_api::d3d9:
      return "d3d9";
    case device_api::d3d10:
      return "d3d10";
    case device_api::d3d11:
      return "d3d11";
    case device_api::d3d12:
      return "d3d12";
    case device_api::opengl:
      return "opengl";
    case device_api::vulkan:
      return "vulkan";
  }
  return "unknown";
}

std::string Decimal(const void* pointer) {
  return std::to_string(reinterpret_cast<uintptr_t>(pointer));
}

// Copies one source table into a shared table under the device's key. The last registration of a
// hash wins, and overwriting an entry is logged as a warning. The flag leaves the callback so that
// the logging happens after Upsert has returned.
void RegisterSource(ShardedMap<ReplacementKey, CodeSpan, ReplacementKeyHash>& target,
                    reshade::api::device* device, const ShaderTable& source, const char* label) {
  for (const auto& [hash, code] : source) {
    bool inserted = false;
    target.Upsert({device, hash}, [&](CodeSpan& stored, bool is_new) {
      inserted = is_new;
      stored = code;
    });
    log_text::Log(inserted ? host::kLogDebug : host::kLogWarning, "utils::shader::OnInitDevice(",
                  inserted ? "Registered " : "Overwriting ", label,
                  " replacement: ", log_text::Hash(hash), ")");
  }
}

// Bind-time-only mode overrides compile-time replacement, even when use_compile_time is still set.
bool CompileTimeActive(const ShaderReplacementStore& store) {
  return store.flags.use_compile_time != 0 && store.flags.bind_time_only == 0;
}

// The store is shared between copies, so options only push its flags one way: the two use flags
// can be cleared but not set, and the others set but not cleared. One copy therefore cannot undo
// what another asked for. Bind-time-only also turns on tracking by shader.
void ApplyOptions(ShaderReplacementStore& store) {
  const Options& options = local().options;
  if (!options.compile_time) {
    store.flags.use_compile_time = 0;
  }
  if (!options.runtime) {
    store.flags.use_runtime = 0;
  }
  store.flags.bind_time_only |= static_cast<uint8_t>(options.bind_time_only);
  store.flags.keep_pipeline_copies |= static_cast<uint8_t>(options.keep_pipeline_copies);
  store.flags.track_pipelines_by_shader |=
      static_cast<uint8_t>(options.track_pipelines_by_shader || options.bind_time_only);
}

bool WantsCopies(const Options& options) {
  return options.bind_time_only || options.keep_pipeline_copies ||
         options.track_pipelines_by_shader;
}

// Requests to the pipeline module come before its Use call, and the modules this one builds on are
// attached before the registry is joined. The event subscriptions come last because they depend on
// the store's merged flags.
void Attach() {
  pipeline::RequestHashShaders();
  // The store is not available yet, so this first decision rests on this copy's own options.
  if (WantsCopies(local().options)) {
    pipeline::RequestCloneSubobjects();
    pipeline::RequestRetainDestroyed();
  }
  pipeline::Use(utils::kAttach);
  pipeline_layout::Use(utils::kAttach);
  state::SetOption(state::Option::kTrackPipelines);
  state::Use(utils::kAttach);
  Registry().Enrol();
  ShaderReplacementStore* store = Registry().Data();
  if (store == nullptr) {
    return;
  }
  // Set only once there is a store; until then Store() returns null.
  local().attached = true;
  ApplyOptions(*store);
  // Asked again from the merged flags: another copy may have set one of them although this copy's
  // options did not.
  if (store->flags.bind_time_only || store->flags.keep_pipeline_copies ||
      store->flags.track_pipelines_by_shader) {
    pipeline::RequestCloneSubobjects();
    pipeline::RequestRetainDestroyed();
  }
  Registry().WantEvent<addon_event::destroy_device, &OnDestroyDevice>(true);
  pipeline::SubscribeCreate(&OnCreatePipeline, CompileTimeActive(*store));
  pipeline::SubscribeInit(&OnInitPipeline);
  // Without runtime replacement there is nothing to do at bind time, so the handler is not
  // subscribed.
  if (store->flags.use_runtime != 0) {
    pipeline::SubscribeBindDetails(&OnBindPipeline, true);
  }
  pipeline::SubscribeDestroy(&OnDestroyPipeline);
  if (!local().announced) {
    local().announced = true;
    host::LogMessage(host::kLogInfo, "utils::shader attached.");
  }
  // Registered with the host directly, not through the registry: every copy of the framework
  // registers its own tables on every device, whichever copy owns the shared events.
  host::RegisterEvent<addon_event::init_device>(
      host::Guarded<addon_event::init_device, &OnInitDevice>);
}

// Whether `code` is one of this copy's replacement programs.
bool IsOwnCode(const void* code) {
  // Compares addresses, not bytes: another copy may hold an identical program at a different
  // address, and that entry is not ours.
  const auto in = [&](const ShaderTable& table) {
    return std::any_of(table.begin(), table.end(),
                       [&](const auto& entry) { return entry.second.code == code; });
  };
  const auto in_any = [&](const std::map<device_api, ShaderTable>& tables) {
    return std::any_of(tables.begin(), tables.end(),
                       [&](const auto& entry) { return in(entry.second); });
  };
  return in(local().compile_time_shaders) || in(local().runtime_shaders) ||
         in_any(local().api_compile_time_shaders) || in_any(local().api_runtime_shaders);
}

// The code this copy registered lies in its own constant data, which goes with it: its entries
// leave the shared tables of every device before it does.
void WithdrawOwnReplacements(ShaderReplacementStore& store) {
  // The test goes by the code pointer rather than the key, because another copy may have
  // overwritten our entry for the same device and hash. Such an entry stays.
  const auto own = [](const ReplacementKey&, const CodeSpan& code) { return IsOwnCode(code.code); };
  store.compile_time_replacements.EraseIf(own);
  store.runtime_replacements.EraseIf(own);
}

// Handlers are removed first, init_device among them, so that no new device can register our code
// again after it has been withdrawn. The modules are then released in the reverse order of Attach.
void Detach() {
  Registry().WantEvent<addon_event::destroy_device, &OnDestroyDevice>(false);
  pipeline::UnsubscribeDestroy(&OnDestroyPipeline);
  pipeline::SubscribeBindDetails(&OnBindPipeline, false);
  pipeline::UnsubscribeInit(&OnInitPipeline);
  pipeline::SubscribeCreate(&OnCreatePipeline, false);
  host::UnregisterEvent<addon_event::init_device>(
      host::Guarded<addon_event::init_device, &OnInitDevice>);
  // Has to happen while this copy is still enrolled, before Registry().Withdraw() below.
  if (ShaderReplacementStore* store = Registry().Data()) {
    WithdrawOwnReplacements(*store);
  }
  Registry().Withdraw();
  state::Use(utils::kDetach);
  pipeline_layout::Use(utils::kDetach);
  pipeline::Use(utils::kDetach);
  local().attached = false;
}

}  // namespace

// A SPIR-V module names its entry points, so Vulkan needs a name along with the code. For the
// other APIs, and for a null device, the answer is false and OnCreatePipeline passes a null entry
// point.
bool UsesMainEntryPoint(reshade::api::device* device) {
  return device != nullptr && device->get_api() == device_api::vulkan;
}

// Device and program hash both take part, since the same program is registered once per device.
// The address is folded in byte by byte, the hash is mixed separately, and the two are then
// combined.
uint64_t ReplacementKeyHash::operator()(const ReplacementKey& key) const noexcept {
  uint64_t fnv = 0xcbf29ce484222325ull;
  // Widened to 64 bits so that the loop's shifts of up to 56 are valid in a 32-bit build too,
  // where the upper four bytes are zero.
  const auto address = static_cast<uint64_t>(reinterpret_cast<uintptr_t>(key.device));
  for (int byte = 0; byte < 8; ++byte) {
    fnv ^= (address >> (8 * byte)) & 0xFF;
    fnv *= 0x100000001b3ull;
  }
  uint64_t mixed = static_cast<uint64_t>(key.hash) * kMix;
  mixed = (mixed ^ (mixed >> 47)) * kMix;
  return ((fnv ^ mixed) * kMix) + 0xe6546b64ull;
}

// Only keeps the options. The store's flags are derived from them in Attach, so call this before
// Use; injected_slots, by contrast, is read afresh at each check.
void SetOptions(const Options& options) {
  local().options = options;
}

uint32_t RequiredInjectedSlots() {
  return local().options.injected_slots;
}

// Looks through both shared tables, so replacements registered by other copies count too. Empty
// entries never fit. Once one fits, the format check is skipped for the rest.
bool AnySourceFits(reshade::api::device* device, ProgramFormat format) {
  const ShaderReplacementStore* store = Registry().Data();
  if (store == nullptr) {
    return false;
  }
  bool fits = false;
  auto look = [&](const ReplacementKey& key, const CodeSpan& code) {
    fits = fits || (key.device == device && code.size != 0 &&
                    CheckProgramFormat(format, {static_cast<const uint8_t*>(code.code),
                                                code.size}) == ProgramFit::kFits);
  };
  store->compile_time_replacements.ForEach(look);
  store->runtime_replacements.ForEach(look);
  return fits;
}

// Keeps the span's pointer, not a copy of the bytes, so the code has to outlive its registration.
// Adding the same hash again replaces the earlier span. A device that is already initialized does
// not see later additions, because the tables are copied in OnInitDevice.
void AddCompileTimeShader(uint32_t hash, CodeSpan code) {
  local().compile_time_shaders[hash] = code;
}
void AddRuntimeShader(uint32_t hash, CodeSpan code) {
  local().runtime_shaders[hash] = code;
}
// For a device of this API, this entry takes precedence over a general one with the same hash.
void AddApiCompileTimeShader(device_api api, uint32_t hash, CodeSpan code) {
  local().api_compile_time_shaders[api][hash] = code;
}
void AddApiRuntimeShader(device_api api, uint32_t hash, CodeSpan code) {
  local().api_runtime_shaders[api][hash] = code;
}

// The attached flag makes repeated calls with the same reason harmless, so subscriptions are not
// doubled.
void Use(uint32_t reason) {
  if (reason == utils::kAttach && !local().attached) {
    Attach();
  } else if (reason == utils::kDetach && local().attached) {
    Detach();
  }
}

ShaderReplacementStore* Store() {
  return local().attached ? Registry().Data() : nullptr;
}

void OnInitDevice(reshade::api::device* device) {
  ShaderReplacementStore* store = Registry().Data();
  if (store == nullptr || device == nullptr) {
    return;
  }
  const device_api api = device->get_api();
  log_text::Log(host::kLogDebug, "utils::shader::OnInitDevice(Hooking device: ", Decimal(device),
                ", api: ", ApiName(api), ")");
  // General tables go first and API-specific ones second. If both hold a hash, the API-specific
  // code overwrites the general one, which also logs the overwrite warning.
  RegisterSource(store->compile_time_replacements, device, local().compile_time_shaders,
                 "compile-time");
  RegisterSource(store->runtime_replacements, device, local().runtime_shaders, "runtime");
  // Indexing the map creates an empty table for an API that has none, and nothing is registered
  // from it.
  RegisterSource(store->compile_time_replacements, device, local().api_compile_time_shaders[api],
                 "API-based compile-time");
  RegisterSource(store->runtime_replacements, device, local().api_runtime_shaders[api],
                 "API-based runtime");
}

// Entries are keyed by the device's address, which a later device may be given again. Whatever is
// left behind would then be taken for the new device's.
void OnDestroyDevice(reshade::api::device* device) {
  ShaderReplacementStore* store = Registry().Data();
  if (store == nullptr) {
    return;
  }
  log_text::Log(host::kLogInfo, "utils::shader::OnDestroyDevice(", Decimal(device), ")");
  // The value parameter is generic so that one predicate serves maps with different value types.
  auto of_device = [&](const ReplacementKey& key, const auto&) { return key.device == device; };
  store->compile_time_replacements.EraseIf(of_device);
  store->runtime_replacements.EraseIf(of_device);
  store->pipelines_by_shader.EraseIf(of_device);
  ForgetVerdicts(device);
}

// Changes the shader descriptions in place and returns true if at least one was changed. Each
// shader is decided on its own, so a pipeline can end up with some programs replaced and others
// left as the game made them.
bool OnCreatePipeline(reshade::api::device* device, reshade::api::pipeline_layout layout,
                      uint32_t subobject_count,
                      const reshade::api::pipeline_subobject* subobjects) {
  ShaderReplacementStore* store = Registry().Data();
  if (store == nullptr || !CompileTimeActive(*store)) {
    return false;
  }
  bool replaced = false;
  for (uint32_t i = 0; i < subobject_count; ++i) {
    reshade::api::shader_desc* desc = pipeline::ShaderWithCode(subobjects[i]);
    if (desc == nullptr) {
      continue;
    }
    // Must be taken before the description is overwritten below: the tables are keyed by the hash
    // of the game's program, not of the replacement.
    const uint32_t hash = ShaderHash(desc->code, desc->code_size);
    // Stays empty when the table has no entry for this program, and AdmitReplacement turns down
    // empty code, so no separate check is needed.
    CodeSpan found;
    store->compile_time_replacements.Find({device, hash},
                                          [&](const CodeSpan& code) { found = code; });
    const std::optional<CodeSpan> admitted =
        AdmitReplacement(device, layout, hash, found, "utils::shader::OnCreatePipeline");
    if (!admitted) {
      continue;
    }
    const CodeSpan& replacement = *admitted;
    desc->code = replacement.code;
    desc->code_size = replacement.size;
    desc->entry_point = UsesMainEntryPoint(device) ? "main" : nullptr;
    replaced = true;
    log_text::Log(host::kLogInfo, "utils::shader::OnCreatePipeline(replacing ",
                  log_text::Hash(hash), " with ", std::to_string(replacement.size), " bytes ",
                  " at ", log_text::Address(replacement.code), ")");
  }
  return replaced;
}

namespace {

using pipeline_layout::PipelineLayoutData;

// The format verdict of a program's replacement code on a device, judged on the program's first
// pipeline there (again only if other code comes to replace it).
struct Verdict {
  // Identifies the code that the verdict was made for. It is only compared, never read through.
  const void* code;
  ProgramFit fit;
};
// The mutex guards the map. The flag is atomic because SwapsNothing reads it without the mutex.
struct Verdicts {
  std::mutex lock;
  std::unordered_map<ReplacementKey, Verdict, ReplacementKeyHash> of_program;
  // False until a verdict has been reached, so nothing is written off before a program has been
  // judged.
  std::atomic<bool> swaps_nothing{false};
};

Verdicts& verdicts() {
  static Verdicts state;
  return state;
}

// FitsDevice calls this only for a new verdict, so a misfit is not reported again for each
// pipeline that uses the program.
void LogMisfit(const char* origin, reshade::api::device* device, uint32_t hash,
               ProgramFormat wanted, ProgramFit fit) {
  log_text::Log(host::kLogWarning, origin, "(Not replacing ", log_text::Hash(hash), " on device ",
                log_text::Handle(reinterpret_cast<uintptr_t>(device)), ": ",
                ProgramMisfitReason(wanted, fit), "; the game's own program is kept)");
}

// Answers from the stored verdict when there is one for this very code, otherwise judges the code
// and stores the result. The device must not be null; AdmitReplacement checks that.
bool FitsDevice(const char* origin, reshade::api::device* device, uint32_t hash,
                const CodeSpan& code) {
  Verdicts& state = verdicts();
  {
    std::lock_guard<std::mutex> hold(state.lock);
    const auto known = state.of_program.find({device, hash});
    if (known != state.of_program.end() && known->second.code == code.code) {
      return known->second.fit == ProgramFit::kFits;
    }
  }
  // The check runs without the lock, so other threads are not held up by it. Two threads may judge
  // the same program at once, but they reach the same verdict.
  const ProgramFormat wanted = DeviceProgramFormat(device->get_api());
  const ProgramFit fit =
      CheckProgramFormat(wanted, {static_cast<const uint8_t*>(code.code), code.size});
  bool first = false;
  {
    std::lock_guard<std::mutex> hold(state.lock);
    Verdict& verdict = state.of_program[{device, hash}];
    // A new entry starts with a null code pointer, which differs from any admitted code. If two
    // threads judged the same code, only the first to store its verdict sees a difference, so the
    // misfit is logged once.
    first = verdict.code != code.code;
    verdict = {code.code, fit};
  }
  if (first) {
    if (fit != ProgramFit::kFits) {
      LogMisfit(origin, device, hash, wanted, fit);
    }
    // Scans both shared tables, so it is done only for a new verdict and after the verdict lock
    // has been released.
    state.swaps_nothing = !AnySourceFits(device, wanted);
  }
  return fit == ProgramFit::kFits;
}

// The values of the injected block that the layout of `data` holds for the programs created
// with it.
uint32_t InjectedSlots(const PipelineLayoutData& data) {
  // No injected parameter, or no layout that holds it, means no slots at all.
  if (data.injection_index < 0 || data.injection_layout.handle == 0) {
    return 0;
  }
  // A layout of its own (D3D9, D3D11, a clone) is made for the whole block.
  if (data.injection_layout.handle != data.layout.handle) {
    // The largest value meets any requirement that CarriesBlock compares it with.
    return UINT32_MAX;
  }
  const auto index = static_cast<size_t>(data.injection_index);
  if (index >= data.params.size()) {
    return 0;
  }
  const reshade::api::pipeline_layout_param& param = data.params[index];
  // Only push constants have a slot count to measure; a parameter of another kind is taken to hold
  // the whole block.
  if (param.type != reshade::api::pipeline_layout_param_type::push_constants) {
    return UINT32_MAX;
  }
  const auto& range = param.push_constants;
  // Counts the part of the range from the injection offset on. With range offset 0, count 20 and
  // injection offset 8, slots 8 to 19 remain, which is 12. With injection offset 24 the start lies
  // past the end, and the comparison gives 0 instead of letting the unsigned subtraction wrap.
  const uint32_t first = std::max(range.offset, data.injection_offset);
  const uint32_t end = range.offset + range.count;
  return end > first ? end - first : 0;
}

}  // namespace

// With 16 slots required, a layout that holds 12 fails. With none required, every layout passes.
bool CarriesBlock(const PipelineLayoutData& data) {
  return InjectedSlots(data) >= RequiredInjectedSlots();
}

bool LayoutCarriesBlock(reshade::api::pipeline_layout layout) {
  // Returns before the lookup, so programs that need no injected values are accepted even with an
  // unknown layout.
  if (RequiredInjectedSlots() == 0) {
    return true;
  }
  const pipeline_layout::PipelineLayoutStore* store = pipeline_layout::Store();
  // Stays false for a null handle, a missing store or a layout the store does not know, so the
  // replacement is refused in those cases.
  bool carries = false;
  if (layout.handle != 0 && store != nullptr) {
    store->layouts.Find(layout.handle,
                        [&](const PipelineLayoutData& data) { carries = CarriesBlock(data); });
  }
  return carries;
}

// The single gate for a replacement: it returns the code unchanged or nothing. The null and size
// tests come first because FitsDevice uses the device and the code without checking them. The
// format verdict is remembered per program and device, while the layout is tested on each call, as
// one program can be used with several layouts.
std::optional<CodeSpan> AdmitReplacement(reshade::api::device* device,
                                         reshade::api::pipeline_layout layout, uint32_t hash,
                                         const CodeSpan& code, const char* origin) {
  if (code.code == nullptr || code.size == 0 || device == nullptr ||
      !FitsDevice(origin, device, hash, code)) {
    return std::nullopt;
  }
  if (!LayoutCarriesBlock(layout)) {
    log_text::Log(host::kLogDebug, origin, "(Not replacing ", log_text::Hash(hash), ": layout ",
                  log_text::Handle(layout.handle),
                  " does not carry the injected block; the game's own program is kept)");
    return std::nullopt;
  }
  return code;
}

// Needed for the same reason as the table cleanup: a new device at the same address must not
// inherit verdicts reached for another API's program format.
void ForgetVerdicts(reshade::api::device* device) {
  Verdicts& state = verdicts();
  std::lock_guard<std::mutex> hold(state.lock);
  std::erase_if(state.of_program, [&](const auto& entry) { return entry.first.device == device; });
}

// Reads the atomic flag without taking the verdict lock. The value dates from the last new
// verdict, not from the moment of the call.
bool SwapsNothing() {
  return verdicts().swaps_nothing;
}

}  // namespace luxara::utils::shader
