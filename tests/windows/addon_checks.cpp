// Loads the built add-on into this host program and checks its attach, its exports, the handlers
// it registers, the calls they make into the MSVC-built host objects and ImGui table, and its
// detach.
#include <windows.h>
// <windows.h> first: <unknwn.h> relies on its types.
#include <unknwn.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <string>

#include "host/api.h"
#include "host/events.h"
#include "host/imgui.h"
#include "tests/windows/check.h"
#include "tests/windows/checks.h"
#include "tests/windows/fake_host.h"
#include "tests/windows/msvc/bridge.h"
#include "tests/windows/recorded_calls.h"

namespace luxara::windows_test {
namespace {

using reshade::api::addon_event;

// A recorded EventCall carries its event as a number, so the handlers' events are converted once
// here for the lookups below.
constexpr uint32_t kReshadePresent = static_cast<uint32_t>(addon_event::reshade_present);
constexpr uint32_t kPresent = static_cast<uint32_t>(addon_event::present);
constexpr uint32_t kInitSwapchain = static_cast<uint32_t>(addon_event::init_swapchain);

// A COM object that is no DXGI swap chain: every QueryInterface but IUnknown's is refused.
class NotASwapchain final : public IUnknown {
 public:
  // A granted interface is counted before the return, so the caller owes one Release. A refusal
  // clears *out, as COM requires, and leaves the count alone.
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override {
    if (iid == __uuidof(IUnknown)) {
      *out = this;
      AddRef();
      return S_OK;
    }
    *out = nullptr;
    return E_NOINTERFACE;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return ++references_; }
  // Counts without deleting: CheckPeakDefault keeps the object on its stack, so reaching zero must
  // not free it.
  ULONG STDMETHODCALLTYPE Release() override { return --references_; }
  ULONG references() const { return references_; }

 private:
  // Starts at 1 for the owner, so a caller that balances its references leaves 1 behind, which
  // CheckPeakDefault verifies.
  ULONG references_ = 1;
};

using reshade::api::color_space;

// The MSVC-built objects, as the add-on sees them.
reshade::api::swapchain* Swapchain() {
  return static_cast<reshade::api::swapchain*>(luxara_msvc_swapchain());
}
reshade::api::command_queue* Queue() {
  return static_cast<reshade::api::command_queue*>(luxara_msvc_command_queue());
}
reshade::api::effect_runtime* Runtime() {
  return static_cast<reshade::api::effect_runtime*>(luxara_msvc_effect_runtime());
}

// The game's swap chain presents `space`, with `native` as its DXGI object.
void PresentsIn(color_space space, IUnknown* native) {
  // The bridge takes plain integers, so the pointer travels as a 64-bit value and a null `native`
  // arrives as 0.
  luxara_msvc_set_swapchain(reinterpret_cast<uint64_t>(native), static_cast<uint32_t>(space));
}

// The checks expect the ImGui table to answer a style colour with kMsvcColourOfIndex + index.
// Different indices give different values, so a recorded colour reveals which ImGuiCol the overlay
// used.
constexpr int ColourOf(imgui::ImGuiCol index) {
  return static_cast<int>(kMsvcColourOfIndex) + index;
}
constexpr int kWhite = 0xFFFFFF;
constexpr int kBlack = 0;

// Position of the first call for `event` in `calls`, or -1.
int FindEvent(const std::vector<EventCall>& calls, uint32_t event) {
  // Later calls for the same event are ignored, here and in CallbackOf and InOrder, which build on
  // this search.
  const auto found = std::find_if(calls.begin(), calls.end(),
                                  [&](const EventCall& call) { return call.event == event; });
  return found == calls.end() ? -1 : static_cast<int>(found - calls.begin());
}

// Null when the event was not recorded, so callers test the result before they cast and call it.
void* CallbackOf(const std::vector<EventCall>& calls, uint32_t event) {
  const int at = FindEvent(calls, event);
  return at < 0 ? nullptr : calls[static_cast<size_t>(at)].callback;
}

// Compares first positions, so other events may lie in between. Positions 4, 7, 9 pass; 4, 9, 7
// fail at the third, as 7 <= 9. A missing event gives -1, which is not above `previous` even in
// first place, so it fails too.
bool InOrder(const std::vector<EventCall>& calls, std::initializer_list<uint32_t> events) {
  int previous = -1;
  for (uint32_t event : events) {
    const int at = FindEvent(calls, event);
    if (at <= previous) {
      return false;
    }
    previous = at;
  }
  return true;
}

// The export is a variable that itself holds a pointer to the text, so its address is a pointer to
// a pointer. A missing export and a null text both become "<missing>", which fails the caller's
// comparison instead of dereferencing null.
std::string ExportedText(HMODULE module, const char* name) {
  const auto* variable = reinterpret_cast<const char* const*>(GetProcAddress(module, name));
  return variable == nullptr || *variable == nullptr ? std::string("<missing>")
                                                     : std::string(*variable);
}

bool Logged(const std::string& line) {
  const auto& lines = Record().log_lines;
  return std::find(lines.begin(), lines.end(), line) != lines.end();
}

// The DLLs the loaded image imports, read from its import directory.
std::vector<std::string> ImportedDlls(HMODULE module) {
  // An HMODULE is the address the image is mapped at, so the header offset and the relative
  // addresses of the directory are added to it directly, without the section lookup a file on disk
  // would need.
  const auto* base = reinterpret_cast<const unsigned char*>(module);
  const auto* dos = reinterpret_cast<const IMAGE_DOS_HEADER*>(base);
  const auto* nt = reinterpret_cast<const IMAGE_NT_HEADERS64*>(base + dos->e_lfanew);
  const IMAGE_DATA_DIRECTORY& directory =
      nt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_IMPORT];
  std::vector<std::string> names;
  // Without an import directory there is nothing to walk; a zero address added to `base` would
  // read the DOS header as import descriptors.
  if (directory.VirtualAddress == 0) {
    return names;
  }
  // The walk ends at the table's closing zero descriptor, whose Name is 0, and does not use the
  // directory's Size.
  for (const auto* entry =
           reinterpret_cast<const IMAGE_IMPORT_DESCRIPTOR*>(base + directory.VirtualAddress);
       entry->Name != 0; ++entry) {
    names.emplace_back(reinterpret_cast<const char*>(base + entry->Name));
  }
  return names;
}

// Works on a copy, which it lowers because import names vary in case: "KERNEL32.dll" matches as
// "kernel32.dll". A system DLL absent from this list counts as foreign, so a new system import of
// the add-on needs an entry here.
bool IsSystemDll(std::string name) {
  static const char* const kSystem[] = {"kernel32.dll", "advapi32.dll", "shell32.dll",
                                        "msvcrt.dll",   "user32.dll",   "ole32.dll",
                                        "dxgi.dll",     "psapi.dll",    "ntdll.dll"};
  // tolower is undefined for negative values other than EOF, so each character goes in as unsigned
  // char.
  std::transform(name.begin(), name.end(), name.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return std::any_of(std::begin(kSystem), std::end(kSystem),
                     [&](const char* system) { return name == system; });
}

void CheckImage(HMODULE addon) {
  const auto* base = reinterpret_cast<const unsigned char*>(addon);
  // Machine, Characteristics and Magic lie at the same offsets in 32-bit and 64-bit headers, so
  // reading them through the 64-bit type gives the right answer for either kind of image.
  const auto* nt = reinterpret_cast<const IMAGE_NT_HEADERS64*>(
      base + reinterpret_cast<const IMAGE_DOS_HEADER*>(base)->e_lfanew);
  Check(nt->FileHeader.Machine == IMAGE_FILE_MACHINE_AMD64 &&
            nt->OptionalHeader.Magic == IMAGE_NT_OPTIONAL_HDR64_MAGIC &&
            (nt->FileHeader.Characteristics & IMAGE_FILE_DLL) != 0,
        "the add-on is a 64-bit x86-64 DLL");
  // Collects all offenders so that one failure names them together: an import of libstdc++-6.dll
  // makes the message end in ", not: libstdc++-6.dll".
  std::string others;
  for (const std::string& name : ImportedDlls(addon)) {
    if (!IsSystemDll(name)) {
      others += " " + name;
    }
  }
  Check(others.empty(), "the add-on imports system DLLs only (runtime linked in)" +
                            (others.empty() ? std::string() : ", not:" + others));
}

// Judges what loading alone left in the host record, so it runs before any check calls a handler.
void CheckAttach(HMODULE addon) {
  const HostRecord& record = Record();
  // The size test comes first, so the [0] accesses behind it are reached only when there is
  // exactly one entry.
  Check(record.registered_addons.size() == 1 && record.registered_addons[0].first == addon &&
            record.registered_addons[0].second == 18,
        "the add-on registers itself once, with its own module and API version 18");
  // Comparing the whole vector also fixes the number of requests: asking twice would leave two
  // entries and fail. The overlay check below works the same way.
  Check(record.imgui_versions_asked == std::vector<uint32_t>{19250},
        "the add-on asks for the ImGui function table of version 19250");
  Check(ExportedText(addon, "NAME") == "Luxara", "NAME is exported as the text \"Luxara\"");
  Check(ExportedText(addon, "DESCRIPTION") == "Luxara for Starbolt: Hollow Orbit",
        "DESCRIPTION is exported as the text \"Luxara for Starbolt: Hollow Orbit\"");
  Check(record.overlays_registered == std::vector<std::string>{"Luxara"},
        "the settings overlay \"Luxara\" is registered");
  const auto& events = record.registered_events;
  Check(CallbackOf(events, kReshadePresent) != nullptr && CallbackOf(events, kPresent) != nullptr &&
            CallbackOf(events, kInitSwapchain) != nullptr,
        "reshade_present, present and init_swapchain handlers are registered");
  Check(InOrder(events, {kReshadePresent, kPresent, kInitSwapchain}),
        "the three mod handlers are registered in the order reshade_present, present, "
        "init_swapchain");
}

// Needs one drawn text equal to the whole string: "1000 nits" is not found in "~1000 nits", and
// "-" must stand alone. CheckProbeReachesPanel relies on this.
bool DrewText(const std::string& text) {
  const std::vector<std::string> texts = DrawnTexts();
  return std::find(texts.begin(), texts.end(), text) != texts.end();
}

bool Tooltip(const std::string& text) {
  for (const RecordedCall* call : CallsNamed("SetItemTooltipV")) {
    if (call->text == text) {
      return true;
    }
  }
  return false;
}

// One overlay frame, recorded from scratch.
void DrawOverlay() {
  // Entries found in an earlier frame must not be used after this; look them up again in the new
  // recording.
  ClearCalls();
  for (reshade::exports::overlay_callback callback : Record().overlay_callbacks) {
    callback(Runtime());
  }
}

// The draw-list text call drawing `text`, or null.
const RecordedCall* TextCall(const std::string& text) {
  // The first match wins, so a text drawn twice resolves to its earlier call.
  for (const RecordedCall* call : CallsNamed("ImDrawList_AddText2")) {
    if (call->text == text) {
      return call;
    }
  }
  return nullptr;
}

// The last call named `name` before `call` in the recording, or null.
const RecordedCall* LastBefore(const RecordedCall* call, const std::string& name) {
  const RecordedCall* found = nullptr;
  // `call` is recognised by address, not by content, so it has to be an entry of the current
  // recording. With a null pointer the walk would not stop early and would return the last call of
  // that name overall, which is why callers rule null out first.
  for (const RecordedCall& each : Calls()) {
    if (&each == call) {
      break;
    }
    if (each.name == name) {
      found = &each;
    }
  }
  return found;
}

// The present handler asks the swap chain for its colour space and nothing else; what it finds
// shows in the Output Mode row: an inverted white SDR box, or HDR in the normal text colour.
void CheckPresentDecidesOutputMode() {
  // The record keeps callbacks as void*, so the cast has to name the handler's exact signature;
  // the compiler cannot catch a mismatch.
  auto* present = reinterpret_cast<reshade::api::addon_event_callback<addon_event::present>>(
      CallbackOf(Record().registered_events, kPresent));
  // Check returns its condition, so a missing handler is reported once and the calls through it
  // are skipped.
  if (!Check(present != nullptr && !Record().overlay_callbacks.empty(),
             "the present handler and the overlay can be called")) {
    return;
  }
  const struct {
    color_space space;
    const char* name;
    int sdr_box;
    int sdr_text;
    int hdr_text;
  } cases[] = {
      {color_space::srgb_nonlinear, "sRGB", kWhite, kBlack, ColourOf(imgui::ImGuiCol_TextDisabled)},
      {color_space::hdr10_st2084, "HDR10", ColourOf(imgui::ImGuiCol_FrameBg),
       ColourOf(imgui::ImGuiCol_TextDisabled), ColourOf(imgui::ImGuiCol_Text)},
  };
  // Both rounds use the same loaded add-on, so the second also shows that a later present replaces
  // the earlier output mode. HDR10 has to stay last, because CheckOverlayDrawing expects the HDR
  // state it leaves.
  for (const auto& c : cases) {
    PresentsIn(c.space, nullptr);
    // Cleared after PresentsIn and right before the handler, so that the recording holds the
    // handler's own calls.
    ClearCalls();
    present(Queue(), Swapchain(), nullptr, nullptr, 0, nullptr);
    Check(CallNames() == std::vector<std::string>{"swapchain::get_color_space"},
          std::string("presenting in ") + c.name + " asks the swap chain get_color_space only");
    DrawOverlay();
    const RecordedCall* sdr = TextCall("SDR");
    const RecordedCall* hdr = TextCall("HDR");
    // The box is drawn before its caption, so the nearest filled rectangle ahead of the "SDR" text
    // is the SDR box. In these entries `count` holds the colour.
    const RecordedCall* sdr_box =
        sdr == nullptr ? nullptr : LastBefore(sdr, "ImDrawList_AddRectFilled colour");
    Check(sdr != nullptr && hdr != nullptr && sdr_box != nullptr && sdr_box->count == c.sdr_box &&
              sdr->count == c.sdr_text && hdr->count == c.hdr_text,
          std::string("after a present in ") + c.name +
              " the Output Mode row marks the game's output as " +
              (c.space == color_space::srgb_nonlinear ? "SDR" : "HDR"));
  }
}

// The overlay draws through the table: balanced stacks, captions and tooltips reaching the
// text entries, and the ImVec2 results of the table placing what the panel draws.
void CheckOverlayDrawing() {
  DrawOverlay();
  const std::string faults = StackFaults();
  Check(faults.empty(),
        "the overlay matches every Push* with its Pop* and every Begin* with its "
        "End*, and calls no unused entry" +
            (faults.empty() ? std::string() : ":" + faults));
  Check(DrewText("Tone Mapping") && DrewText("Output Mode") && DrewText("Peak Brightness") &&
            DrewText("Luxara framework by Tessaline"),
        "section headers, custom rows and wrapped text rows reach the text entries");
  // The first text depends on the game presenting in HDR, which is the state the last case of
  // CheckPresentDecidesOutputMode left behind.
  Check(Tooltip("HDR is on in the game: the mod's settings apply.\n"
                "Set automatically by the game's HDR setting.") &&
            Tooltip("Greyed out when Bloom is off in the game's menu."),
        "tooltips reach SetItemTooltipV as formatted text");

  // The Output Mode row: its SDR box starts at the cursor the table handed out and its caption
  // is centred by the text size the table measured.
  const RecordedCall* sdr = TextCall("SDR");
  // Searching backwards from the SDR caption finds the nearest cursor, text size and box before
  // it, so rows drawn earlier do not interfere.
  const RecordedCall* position = sdr == nullptr ? nullptr : LastBefore(sdr, "GetCursorScreenPos");
  const RecordedCall* size = sdr == nullptr ? nullptr : LastBefore(sdr, "CalcTextSize");
  const RecordedCall* box = sdr == nullptr ? nullptr : LastBefore(sdr, "ImDrawList_AddRectFilled");
  const auto placed = CallsNamed("ImDrawList_AddText2 position");
  const RecordedCall* sdr_at = nullptr;
  // A text's position is a separate entry that follows the text entry. It belongs to the SDR
  // caption when the nearest text entry before it is the SDR call. LastBefore compares whole
  // names, so the position entries themselves are not taken for text entries.
  for (const RecordedCall* call : placed) {
    if (LastBefore(call, "ImDrawList_AddText2") == sdr) {
      sdr_at = call;
      break;
    }
  }
  if (!Check(position != nullptr && size != nullptr && box != nullptr && sdr_at != nullptr,
             "the Output Mode row asks the table for its position and text size")) {
    return;
  }
  // Style of the MSVC table: ItemInnerSpacing.x 5, FramePadding.y 3.
  const float width = (kMsvcItemWidth - 5.0f) * 0.5f;
  // One line of text with the frame padding above and below, so kMsvcFontSize + 6. The width above
  // is half of what the item width leaves after one inner spacing, as two equal boxes share the
  // row.
  const float height = kMsvcFontSize + 2.0f * 3.0f;
  const float x = position->numbers[0];
  const float y = position->numbers[1];
  // The comparison is exact, without a tolerance, so the expected values must be computed in a way
  // that rounds like the panel's own arithmetic.
  Check(box->numbers == std::vector<float>{x, y, x + width, y + height},
        "the SDR box spans the cursor position GetCursorScreenPos returned and the style's sizes");
  // Half of the free width goes to the left of the caption: a caption 20 wide in a box 60 wide
  // would start (60 - 20) * 0.5 = 20 from the box's edge. Vertically it sits one frame padding, 3,
  // below the top.
  Check(
      sdr_at->numbers[0] == x + (width - size->numbers[0]) * 0.5f && sdr_at->numbers[1] == y + 3.0f,
      "the SDR caption is centred with the size CalcTextSize returned");
}

// The probe reads the game's key through the real registry; what it finds shows in the panel
// the host draws: the game's HDR menu values and the greyed-out effect rows.
void CheckProbeReachesPanel(const std::wstring& game_key) {
  auto* probe = reinterpret_cast<void (*)(reshade::api::effect_runtime*)>(
      CallbackOf(Record().registered_events, kReshadePresent));
  auto* present = reinterpret_cast<reshade::api::addon_event_callback<addon_event::present>>(
      CallbackOf(Record().registered_events, kPresent));
  if (!Check(probe != nullptr && present != nullptr && !Record().overlay_callbacks.empty(),
             "the probe, the present handler and the overlay can be called")) {
    return;
  }
  const DWORD off = 0;
  const DWORD nits = 1000000;
  // Writes a zero number, a brightness of 1000000 that the panel must show divided by 1000, and a
  // Bloom value of text type. The text is "0", so a reader that ignored the type could take it for
  // off. Its size covers the digit and the terminator. A failed write skips those after it.
  const bool written = RegSetKeyValueW(HKEY_CURRENT_USER, game_key.c_str(), L"Vignette", REG_DWORD,
                                       &off, sizeof off) == ERROR_SUCCESS &&
                       RegSetKeyValueW(HKEY_CURRENT_USER, game_key.c_str(), L"HDRMaxNits",
                                       REG_DWORD, &nits, sizeof nits) == ERROR_SUCCESS &&
                       RegSetKeyValueW(HKEY_CURRENT_USER, game_key.c_str(), L"Bloom", REG_SZ, L"0",
                                       2 * sizeof(wchar_t)) == ERROR_SUCCESS;
  Check(written, "the game's registry values are written under HKEY_CURRENT_USER");

  // The game presents in HDR, so only the game's own switches grey rows out.
  PresentsIn(color_space::hdr10_st2084, nullptr);
  present(Queue(), Swapchain(), nullptr, nullptr, 0, nullptr);
  DrawOverlay();
  // The values are already in the registry here, so "-" shows that neither the present handler nor
  // the overlay reads them; that is left to the probe.
  Check(DrewText("Game Brightness") && DrewText("-") && !DrewText("1000 nits"),
        "before the first probe the game's HDR menu shows \"-\"");
  Check(SliderDisabled("Vignette") == 0, "before the first probe the Vignette row is usable");

  // Taken before the probe and compared after the next overlay frame, so a line logged by either
  // fails the check at the end.
  const size_t log_lines = Record().log_lines.size();
  probe(Runtime());
  DrawOverlay();
  Check(DrewText("1000 nits") && DrewText("~800 nits") && !DrewText("-"),
        "after the probe the game's HDR menu shows 1000 nits and ~800 nits");
  Check(SliderDisabled("Vignette") == 1, "a Vignette value of 0 greys out the Vignette row");
  Check(SliderDisabled("Bloom") == 0, "a Bloom value of text type counts as missing: Bloom on");
  Check(StackFaults().empty(), "the panel closes every block it opens");
  Check(Record().log_lines.size() == log_lines, "the probe logs nothing");
}

// The Peak Brightness default asks the display for its peak; a native object that is no DXGI
// swap chain must fail the first step, say so in the log, and leave its references balanced.
void CheckPeakDefault() {
  auto* on_init_swapchain = reinterpret_cast<void (*)(reshade::api::swapchain*, bool)>(
      CallbackOf(Record().registered_events, kInitSwapchain));
  if (!Check(on_init_swapchain != nullptr, "the init_swapchain handler can be called")) {
    return;
  }
  NotASwapchain native;
  PresentsIn(color_space::hdr10_st2084, &native);
  ClearCalls();
  // This has to be the first init_swapchain the add-on receives, since the lookup happens once per
  // load. An earlier check that fired the event would leave nothing to record here.
  on_init_swapchain(Swapchain(), false);
  // The list ends at get_native because the refused QueryInterface stops the lookup there. The
  // exact comparison also rejects any further recorded call.
  Check(CallNames() == std::vector<std::string>{"swapchain::get_device", "device::get_api",
                                                "swapchain::get_native"},
        "the Peak Brightness default asks the swap chain for its device, the device for its API "
        "and the swap chain for its native object");
  // Logged compares the full line, so the leading "1 " is part of what must match.
  Check(Logged("1 GetDirectXOutputDesc1(Failed to get native swap chain)"),
        "a native object without IDXGISwapChain4 logs the native swap chain failure");
  Check(native.references() == 1,
        "the failed query leaves the native object's references as "
        "they were");
  // The first attempt failed, yet it still counts as done: the second call must neither retry nor
  // log the failure again.
  const size_t log_lines = Record().log_lines.size();
  ClearCalls();
  on_init_swapchain(Swapchain(), false);
  Check(Calls().empty(), "a second swap chain calls nothing");
  Check(Record().log_lines.size() == log_lines,
        "a second swap chain does not ask the display again");
}

// Runs after FreeLibrary, so `addon` and the three callbacks serve as plain addresses to compare
// and must not be called or used for module lookups.
void CheckDetach(HMODULE addon, void* probe, void* present, void* init_swapchain) {
  const HostRecord& record = Record();
  Check(record.unregistered_addons == std::vector<void*>{addon},
        "FreeLibrary unregisters the add-on once, with its own module");
  Check(record.overlays_unregistered == std::vector<std::string>{"Luxara"},
        "the settings overlay \"Luxara\" is unregistered");
  const auto& events = record.unregistered_events;
  Check(CallbackOf(events, kReshadePresent) == probe && CallbackOf(events, kPresent) == present &&
            CallbackOf(events, kInitSwapchain) == init_swapchain,
        "the three mod handlers are unregistered with the callbacks they were registered with");
  // Not the plain reverse of the attach order: init_swapchain goes first, but reshade_present
  // still comes before present, as it did at registration.
  Check(InOrder(events, {kInitSwapchain, kReshadePresent, kPresent}),
        "the mod handlers are unregistered in the order init_swapchain, reshade_present, present");
}

// The cross-add-on registry keeps one named mapping per enrolled utility, held by the load that
// created the record; every other load closes its own, and the mutex is closed once the record
// exists.
void ReportRegistryMappings() {
  static const wchar_t* const kGuids[] = {
      L"080A74F29A2A4AF6BB2C8D083E0A354D", L"9C947E94C6314BAFB0E8044D2CDF7426",
      L"AFECB945902A40E7A32D399BECD4628B", L"A92DFF63BB92454380AA3948B089F964",
      L"5034968B31F6401DA43B68841AA55DEC", L"852928F53C734C9D9D1AF572B35FBF80",
      L"B5FDFD6ACB134523A499E3B5E4759665", L"A23EF49C44E14581BF5BBEC964237B80",
  };
  int found = 0;
  for (const wchar_t* guid : kGuids) {
    // The longest name fits: 24 characters of prefix, up to 10 digits of process ID, 9 for
    // ".Mapping." and 32 for the identifier make 75, plus the terminator.
    wchar_t name[128];
    std::swprintf(name, 128, L"Local\\Luxara.CrossAddon.%lu.Mapping.%ls",
                  static_cast<unsigned long>(GetCurrentProcessId()), guid);
    // Opening does not create a mapping, so a utility that has not enrolled gives null and is
    // skipped without a failure. The process ID in the name limits the search to records made for
    // this process.
    HANDLE mapping = OpenFileMappingW(FILE_MAP_READ, FALSE, name);
    if (mapping == nullptr) {
      continue;
    }
    ++found;
    // Maps a view of the first 8 bytes, where a nonzero value counts as the record being present.
    const auto* slot =
        static_cast<const uint64_t*>(MapViewOfFile(mapping, FILE_MAP_READ, 0, 0, sizeof(uint64_t)));
    Check(slot != nullptr && *slot != 0, "the registry mapping " +
                                             std::string(name, name + std::wcslen(name)) +
                                             " holds its record");
    if (slot != nullptr) {
      UnmapViewOfFile(slot);
    }
    // A handle left open here would keep the named mapping in existence after the add-on closes
    // its own.
    CloseHandle(mapping);
  }
  if (found == 0) {
    std::printf("note no utility of the add-on has enrolled in the cross-add-on registry\n");
  }
}

}  // namespace

// The order of the steps matters. Attach is judged before any handler runs, and the registry
// mappings are opened while the add-on is loaded. The present check leaves the HDR state that the
// drawing check expects, and nothing calls the probe before CheckProbeReachesPanel, which needs to
// see the panel unprobed. If loading fails, there is nothing to check and the function returns.
void RunAddonChecks(const std::wstring& addon_path, const std::wstring& game_key) {
  HMODULE addon = LoadLibraryW(addon_path.c_str());
  if (!Check(addon != nullptr, "LoadLibraryW loads the add-on (error " +
                                   std::to_string(addon == nullptr ? GetLastError() : 0) + ")")) {
    return;
  }
  CheckImage(addon);
  CheckAttach(addon);
  ReportRegistryMappings();
  CheckPresentDecidesOutputMode();
  CheckOverlayDrawing();
  CheckProbeReachesPanel(game_key);
  CheckPeakDefault();
  // These are the callbacks recorded at registration; CheckDetach compares them with the ones
  // passed at unregistration.
  void* probe = CallbackOf(Record().registered_events, kReshadePresent);
  void* present = CallbackOf(Record().registered_events, kPresent);
  void* init_swapchain = CallbackOf(Record().registered_events, kInitSwapchain);
  // The add-on's detach code runs inside this call, and the host record it writes to belongs to
  // this program, so CheckDetach can still read it afterwards.
  Check(FreeLibrary(addon) != FALSE, "FreeLibrary unloads the add-on");
  CheckDetach(addon, probe, present, init_swapchain);
}

}  // namespace luxara::windows_test
