/*
 * Polls the game's registry options, publishes them through atomics, and draws two read-only rows
 * with the host's ImGui table. GameSettingsProbe::Run reads the switches and the HDR peak, and
 * passes the peak through the game's tone curve to get paper white; DrawGameHdrMenuPanel only
 * formats those published values. DrawOutputModeRow depends on none of them: it asks IsGameHdrOn,
 * which OnPresent keeps up to date. Separately, OnInitSwapchain turns the display's peak into the
 * default of the Peak Brightness row, trying again with each swap chain until that row exists.
 */
#include "addon/game_probes.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <iterator>

#include "addon/injection.h"
#include "host/imgui.h"
#include "platform/platform.h"
#include "templates/settings.h"
#include "utils/settings.h"
#include "utils/swapchain.h"

namespace luxara::starbolt {

std::atomic<bool> gameBloomOn{true};
std::atomic<bool> gameChromaticAberrationOn{true};
std::atomic<bool> gameVignetteOn{true};
// Zero doubles as the mark for "no reading yet": the panel shows dashes until the menu peak is
// above it.
std::atomic<float> gameMenuPeakNits{0.0f};
std::atomic<float> gamePeakOutputNits{0.0f};
std::atomic<float> gamePaperWhiteNits{0.0f};

namespace {

using imgui::FunctionTable;
using imgui::ImVec2;

// One second in nanoseconds, the unit of the clock handed to the probe.
constexpr int64_t kProbeIntervalNs = 1'000'000'000;
// The game writes its HDR peak in thousandths of a nit.
constexpr double kRegistryNitsScale = 1000.0;
// Measured: the game's output peaks at about 80 % of its menu's Peak Brightness.
constexpr float kGameOutputShare = 0.8f;
constexpr float kFallbackPeakNits = 1000.0f;

// Alpha sits in the top byte, so both constants are fully opaque; white and black read the same
// whichever order the colour bytes have.
constexpr uint32_t kOpaqueWhite = 0xFFFFFFFF;
constexpr uint32_t kOpaqueBlack = 0xFF000000;

// True unless the value exists, is a DWORD and reads 0.
bool ReadEffectSwitch(const wchar_t* name) {
  uint32_t data = 1;
  // A failed read short-circuits to true, so `data` counts only after a successful one: a stored 0
  // gives false, a stored 1 or 7 gives true.
  return !platform::ReadRegistryDword(kGameGraphicsKey, name, &data) || data != 0;
}

ImVec2 Offset(ImVec2 p, float dx, float dy) {
  return ImVec2{p.x + dx, p.y + dy};
}

struct Segment {
  const char* text;
  uint32_t box_colour;
  uint32_t text_colour;
  const char* tooltip;
};

// Paints straight into the window's draw list, which does not move the layout cursor, so the
// position is taken first and the space is claimed afterwards. The text is centred across the box:
// 20 wide in a box of 100 starts at 40.
void DrawSegment(const FunctionTable& ui, imgui::ImDrawList* list, const Segment& segment,
                 float width, float height) {
  const imgui::ImGuiStyle& style = ui.GetStyle();
  const ImVec2 p = imgui::GetCursorScreenPos(ui);
  ui.ImDrawList_AddRectFilled(list, p, Offset(p, width, height), segment.box_colour,
                              style.FrameRounding, 0);
  const ImVec2 text_size = imgui::CalcTextSize(ui, segment.text, nullptr, false, -1.0f);
  ui.ImDrawList_AddText2(list, ui.GetFont(), ui.GetFontSize(),
                         Offset(p, (width - text_size.x) * 0.5f, style.FramePadding.y),
                         segment.text_colour, segment.text, nullptr, 0.0f, nullptr);
  // Claims the painted rectangle as an item. Without it the next segment would land on top of this
  // one and the tooltip would have nothing to attach to.
  ui.Dummy(ImVec2{width, height});
  imgui::SetItemTooltip(ui, "%s", segment.tooltip);
}

// Holds borrowed pointers only; `value` points into a buffer of the drawing function, which must
// outlive the box.
struct MenuBox {
  const char* title;
  const char* value;
  const char* tooltip;
};

}  // namespace

GameSettingsProbe::GameSettingsProbe(SteadyClock clock) : clock_(clock) {}

void GameSettingsProbe::Run() {
  const std::unique_lock lock(mutex_, std::try_to_lock);
  if (!lock.owns_lock()) {
    return;
  }
  const int64_t now = clock_();
  // `probed_` lets the first run through whatever the clock reads; a zero timestamp alone would
  // hold it back on a clock that starts near zero.
  if (probed_ && now - last_probe_ns_ < kProbeIntervalNs) {
    return;
  }
  // Stamped before the reads, so a missing value is also retried only after the full interval.
  probed_ = true;
  last_probe_ns_ = now;

  gameBloomOn = ReadEffectSwitch(L"Bloom");
  gameChromaticAberrationOn = ReadEffectSwitch(L"ChromaticAberration");
  gameVignetteOn = ReadEffectSwitch(L"Vignette");

  uint32_t data = 0;
  // The effect switches above are already published here, so they stay current even while the game
  // has written no HDR peak.
  if (!platform::ReadRegistryDword(kGameGraphicsKey, L"HDRMaxNits", &data)) {
    return;
  }
  // A stored 1,000,000 becomes 1000 nits, and the output peak below becomes 800.
  const auto candidate = static_cast<float>(static_cast<float>(data) / kRegistryNitsScale);
  // Exact comparison works because the same DWORD converts to the same float. The initial -1
  // matches no unsigned reading, so even a stored 0 gets past this once.
  if (candidate == last_menu_peak_nits_) {
    return;
  }
  last_menu_peak_nits_ = candidate;
  const float output_peak = candidate * kGameOutputShare;
  gamePeakOutputNits = output_peak;
  gameMenuPeakNits = candidate;
  // Paper white is scene value 1.0 sent through the game's curve, set up for the measured output
  // peak rather than the menu's figure.
  gamePaperWhiteNits =
      static_cast<float>(std::round(GameCurveNits(1.0, GamePeakParameter(output_peak))));
}

void ProbeGameSettings(reshade::api::effect_runtime* /*runtime*/) {
  static GameSettingsProbe probe(platform::SteadyNanoseconds);
  probe.Run();
}

bool DrawOutputModeRow(const FunctionTable& ui) {
  const bool hdr = IsGameHdrOn();
  const imgui::ImGuiStyle& style = ui.GetStyle();
  const float spacing = style.ItemInnerSpacing.x;
  // Two segments and one gap fill the usual item width: 308 with a spacing of 8 gives 150 each.
  const float width = (ui.CalcItemWidth() - spacing) * 0.5f;
  const float height = ui.GetFrameHeight();
  const uint32_t frame = ui.GetColorU32(imgui::ImGuiCol_FrameBg, 1.0f);
  const uint32_t text = ui.GetColorU32(imgui::ImGuiCol_Text, 1.0f);
  const uint32_t disabled = ui.GetColorU32(imgui::ImGuiCol_TextDisabled, 1.0f);
  imgui::ImDrawList* list = ui.GetWindowDrawList();

  // The group turns both segments into one item, so the SameLine after it puts the label to the
  // right of the pair.
  ui.BeginGroup();
  // The selected side differs on purpose: SDR is an inverted white box, HDR only bright text.
  DrawSegment(ui, list,
              {"SDR", hdr ? frame : kOpaqueWhite, hdr ? disabled : kOpaqueBlack,
               "HDR is off in the game: the game's own SDR picture passes through untouched.\n"
               "Set automatically by the game's HDR setting."},
              width, height);
  ui.SameLine(0.0f, spacing);
  DrawSegment(ui, list,
              {"HDR", frame, hdr ? text : disabled,
               "HDR is on in the game: the mod's settings apply.\n"
               "Set automatically by the game's HDR setting."},
              width, height);
  ui.EndGroup();
  ui.SameLine(0.0f, spacing);
  ui.TextUnformatted("Output Mode", nullptr);
  return false;
}

bool DrawGameHdrMenuPanel(const FunctionTable& ui) {
  char peak[32] = "-";
  char output[32] = "-";
  char paper_white[32] = "-";
  // One test covers all three texts, since the values come from the same registry reading.
  if (gameMenuPeakNits > 0.0f) {
    std::snprintf(peak, sizeof peak, "%.0f nits", static_cast<double>(gameMenuPeakNits));
    std::snprintf(output, sizeof output, "~%.0f nits", static_cast<double>(gamePeakOutputNits));
    std::snprintf(paper_white, sizeof paper_white, "%.0f nits",
                  static_cast<double>(gamePaperWhiteNits));
  }
  const MenuBox boxes[] = {
      {"Peak Brightness", peak,
       "The peak brightness set in the game's HDR menu. Vanilla uses this."},
      {"Peak output", output,
       "What the game actually reaches: about 80% of its Peak Brightness (measured)."},
      {"Game Brightness", paper_white,
       // Vanilla+ puts scene white at Game Brightness; LuxaraDRT rolls it off below, so the
       // hint holds for Vanilla+ only and says so.
       "The game's paper white in nits at this peak. The game raises it when its Peak Brightness "
       "goes up.\nTo get the same paper white as Vanilla with the Vanilla+ tone mapper, set the "
       "Game Brightness slider to this value; LuxaraDRT rolls paper white off below Game "
       "Brightness."},
  };

  const imgui::ImGuiStyle& style = ui.GetStyle();
  const float spacing = style.ItemInnerSpacing.x;
  const ImVec2 padding = style.FramePadding;
  // Three boxes and two gaps share the item width: 316 with a spacing of 8 gives boxes of 100, and
  // a horizontal padding of 4 leaves 92 for the wrapped text.
  const float width = (ui.CalcItemWidth() - 2.0f * spacing) / 3.0f;
  const float wrap = width - 2.0f * padding.x;
  // The tallest wrapped title sets the height for all the boxes, so their values line up even when
  // only one title breaks onto a second line.
  float title_height = 0.0f;
  for (const MenuBox& box : boxes) {
    title_height =
        std::max(title_height, imgui::CalcTextSize(ui, box.title, nullptr, false, wrap).y);
  }
  // One value line, the title area and three paddings: above the title, between title and value,
  // and below. With a line of 13, a title of 26 and a padding of 3 this is 48, and the value
  // starts at 32.
  const float height = ui.GetTextLineHeight() + title_height + 3.0f * padding.y;
  const uint32_t frame = ui.GetColorU32(imgui::ImGuiCol_FrameBg, 1.0f);
  const uint32_t text = ui.GetColorU32(imgui::ImGuiCol_Text, 1.0f);
  const uint32_t disabled = ui.GetColorU32(imgui::ImGuiCol_TextDisabled, 1.0f);
  imgui::ImDrawList* list = ui.GetWindowDrawList();

  ui.BeginGroup();
  for (size_t i = 0; i < std::size(boxes); ++i) {
    if (i > 0) {
      ui.SameLine(0.0f, spacing);
    }
    const ImVec2 p = imgui::GetCursorScreenPos(ui);
    ui.ImDrawList_AddRectFilled(list, p, Offset(p, width, height), frame, style.FrameRounding, 0);
    ui.ImDrawList_AddText2(list, ui.GetFont(), ui.GetFontSize(), Offset(p, padding.x, padding.y),
                           disabled, boxes[i].title, nullptr, wrap, nullptr);
    ui.ImDrawList_AddText2(list, ui.GetFont(), ui.GetFontSize(),
                           Offset(p, padding.x, title_height + 2.0f * padding.y), text,
                           boxes[i].value, nullptr, wrap, nullptr);
    ui.Dummy(ImVec2{width, height});
    // Passed through "%s" because the Peak output hint contains a percent sign, which would be
    // taken for a conversion if the text were the format itself.
    imgui::SetItemTooltip(ui, "%s", boxes[i].tooltip);
  }
  ui.EndGroup();
  return false;
}

namespace {

// A peak the display cannot honestly have (NaN, infinite, zero or negative) is no reading at
// all; any other is kept within what the row itself allows.
float PeakBrightnessDefaultFor(std::optional<float> peak, const utils::settings::Setting& row) {
  if (!peak || !std::isfinite(*peak) || *peak <= 0.0f) {
    return kFallbackPeakNits;
  }
  // Rounded first, then limited, so the row's own bounds have the last word: 603.6 becomes 604 if
  // the row allows it.
  return std::clamp(std::roundf(*peak), row.min, row.max);
}

}  // namespace

bool SetPeakBrightnessDefault(reshade::api::swapchain* swapchain) {
  // The display is queried before the lock is taken, so the settings are not held up by it; the
  // lock then covers the lookup and both writes to the row.
  const std::optional<float> peak = utils::swapchain::GetPeakNits(swapchain);
  utils::settings::SettingsLockGuard lock;
  utils::settings::Setting* row = utils::settings::FindSetting(templates::settings::kPeakNitsKey);
  if (row == nullptr) {
    return false;
  }
  row->can_reset = true;
  row->default_value = PeakBrightnessDefaultFor(peak, *row);
  return true;
}

void OnInitSwapchain(reshade::api::swapchain* swapchain, bool /*resize*/) {
  // Only a default actually set counts: until the row exists, every swap chain tries again.
  static std::atomic<bool> done{false};
  // The flag is tested first, so after one success the display is not queried again.
  if (!done.load() && SetPeakBrightnessDefault(swapchain)) {
    done.store(true);
  }
}

}  // namespace luxara::starbolt
