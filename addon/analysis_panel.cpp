/*
 * Draws the HDR analysis section of the panel: one row picks the view, and a custom row shows the
 * figures as text, a histogram and a legend. Each time the custom row is drawn it requests a
 * reduction of the next present and then shows the newest figures already read back, so the
 * numbers trail the game's frame slightly. The histogram and the legend share one log10 axis, one
 * width and one colour function, so bars line up with the colours below them.
 */
#include "addon/analysis_panel.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>

#include "addon/analysis.h"
#include "host/imgui.h"
#include "shaders/heat_colour.h"

namespace luxara::starbolt::analysis {
namespace {

using imgui::FunctionTable;
using imgui::ImVec2;
using utils::settings::Setting;
using utils::settings::SettingValueType;

constexpr float kHistogramHeight = 48.0f;
constexpr float kLegendHeight = 10.0f;

// Packs an opaque colour with red in the lowest byte and alpha in the highest: (255, 128, 0)
// becomes 0xFF0080FF.
uint32_t Rgba(uint8_t r, uint8_t g, uint8_t b) {
  return 0xFF000000u | (uint32_t{b} << 16) | (uint32_t{g} << 8) | r;
}

// Bars of the histogram, each as tall as its share of the fullest bin.
void DrawHistogram(const FunctionTable& ui, const Figures& figures, float width) {
  const ImVec2 origin = imgui::GetCursorScreenPos(ui);
  imgui::ImDrawList* list = ui.GetWindowDrawList();
  ui.ImDrawList_AddRectFilled(list, origin, {origin.x + width, origin.y + kHistogramHeight},
                              ui.GetColorU32(imgui::ImGuiCol_FrameBg, 1.0f), 0.0f, 0);
  // At least 1, so a histogram of empty bins draws flat bars instead of dividing by zero.
  const uint32_t fullest =
      std::max(*std::max_element(figures.histogram.begin(), figures.histogram.end()), 1u);
  const float bar = width / static_cast<float>(kHistogramBins);
  for (uint32_t i = 0; i < kHistogramBins; ++i) {
    const float height =
        kHistogramHeight * static_cast<float>(figures.histogram[i]) / static_cast<float>(fullest);
    // The colour comes from the bin's centre on the log axis: bin 32 of 64 lies at -1 + 5 * 32.5 /
    // 64 = 1.54, about 35 nits.
    const double log10_nits = kLowLog10 + (kHighLog10 - kLowLog10) * (i + 0.5) / kHistogramBins;
    const auto c = shaders::HeatColour(log10_nits);
    ui.ImDrawList_AddRectFilled(
        list, {origin.x + bar * static_cast<float>(i), origin.y + kHistogramHeight - height},
        {origin.x + bar * static_cast<float>(i + 1), origin.y + kHistogramHeight},
        Rgba(c[0], c[1], c[2]), 0.0f, 0);
  }
  // Draw-list shapes take no room in the layout, so this reserves the space they cover; without it
  // the legend would start on top of the bars.
  ui.Dummy({width, kHistogramHeight});
}

// The heat map's ramp over the width, with a label per decade under it.
void DrawLegend(const FunctionTable& ui, float width) {
  // Taken before any Dummy moves the layout on; the ramp and the labels both measure x from here.
  const ImVec2 origin = imgui::GetCursorScreenPos(ui);
  imgui::ImDrawList* list = ui.GetWindowDrawList();
  constexpr int kSteps = 100;
  const float step = width / kSteps;
  for (int i = 0; i < kSteps; ++i) {
    const auto c = shaders::HeatColour(kLowLog10 + (kHighLog10 - kLowLog10) * (i + 0.5) / kSteps);
    ui.ImDrawList_AddRectFilled(
        list, {origin.x + step * static_cast<float>(i), origin.y},
        {origin.x + step * static_cast<float>(i + 1), origin.y + kLegendHeight},
        Rgba(c[0], c[1], c[2]), 0.0f, 0);
  }
  ui.Dummy({width, kLegendHeight});
  // A label under each decade, the last one ending at the ramp's end.
  const char* labels[] = {"0.1", "1", "10", "100", "1000", "10000"};
  // Read after the ramp's Dummy, so its y is the line below the ramp.
  const ImVec2 row = imgui::GetCursorScreenPos(ui);
  const uint32_t text = ui.GetColorU32(imgui::ImGuiCol_Text, 1.0f);
  const size_t last = std::size(labels) - 1;
  for (size_t d = 0; d <= last; ++d) {
    const float label_width = imgui::CalcTextSize(ui, labels[d], nullptr, false, -1.0f).x;
    // Six labels span five decades, so label d sits at d / 5 of the width: "10" is centred at 2 /
    // 5. The clamp below keeps the outer labels inside the ramp, so "0.1" starts at its left edge.
    const float centre = origin.x + width * static_cast<float>(d) / static_cast<float>(last);
    const float x =
        std::clamp(centre - label_width * 0.5f, origin.x, origin.x + width - label_width);
    ui.ImDrawList_AddText2(list, ui.GetFont(), ui.GetFontSize(), {x, row.y}, text, labels[d],
                           nullptr, 0.0f, nullptr);
  }
  ui.Dummy({width, ui.GetTextLineHeight()});
}

// Draws the custom row's content and returns false on every path, as nothing here edits a setting.
bool DrawFigures(const FunctionTable& ui) {
  const std::string reason = UnavailableReason();
  if (!reason.empty()) {
    imgui::TextWrapped(ui, "Not available: %s.", reason.c_str());
    return false;
  }
  const ImVec2 cursor = imgui::GetMousePos(ui);
  // Must come before the wait for figures: a present clears this request and reduces only when it
  // was set, so with the view off, asking after the early return would leave the panel waiting
  // forever. It is skipped while the analysis is unavailable.
  NoteSectionShown(cursor.x, cursor.y);
  // A copy made under the analysis's lock, so all the text and bars below describe the same frame
  // even if a present replaces the figures meanwhile.
  const std::optional<Figures> figures = LatestFigures();
  if (!figures) {
    imgui::Text(ui, "Waiting for the first frame's figures.");
    return false;
  }
  imgui::Text(ui, "MaxCLL: %.1f nits", figures->max_cll);
  imgui::Text(ui, "MaxFALL: %.1f nits", figures->max_fall);
  imgui::Text(ui, "Average luminance: %.1f nits", figures->average_luminance);
  imgui::Text(ui, "Above Peak Brightness: %.2f%%", figures->above_peak_percent);
  if (figures->cursor_nits) {
    imgui::Text(ui, "Under the cursor: %.1f nits", *figures->cursor_nits);
  }
  const float width = ui.CalcItemWidth();
  imgui::Text(ui, "Luminance histogram (nits, log scale):");
  DrawHistogram(ui, *figures, width);
  DrawLegend(ui, width);
  return false;
}

}  // namespace

std::vector<Setting> MakeAnalysisRows() {
  std::vector<Setting> rows;
  // The labels must keep the order of View, because CurrentView casts the row's value straight to
  // it: 1 is the heat map, 2 is above peak.
  rows.push_back({.key = "AnalysisView",
                  .binding = &viewSetting,
                  .value_type = SettingValueType::INTEGER,
                  .default_value = 0.0f,
                  .can_reset = true,
                  .label = "Analysis View",
                  .section = kAnalysisSection,
                  .tooltip = "Draws an analysis of the light over the game's frame.\n"
                             "Heat Map: each pixel's luminance as a colour of the legend below.\n"
                             "Above Peak: pixels brighter than Peak Brightness in magenta over a "
                             "dimmed frame.",
                  .labels = {"Off", "Heat Map", "Above Peak"},
                  .is_enabled = [] { return UnavailableReason().empty(); }});
  rows.push_back({.value_type = SettingValueType::CUSTOM,
                  .label = "Analysis Figures",
                  .section = kAnalysisSection,
                  .on_draw = DrawFigures});
  return rows;
}

}  // namespace luxara::starbolt::analysis
