/*
 * Translation runs on small constant tables and keeps no state, so the functions can be called in
 * any order. Each flag family is an array of bit pairs that Translate walks, building the native
 * word and collecting the bits that have no pair. Colours, float style variables and keys are
 * single numbers instead, checked against a range or a list and refused with std::nullopt when
 * they do not fit.
 */
#include "sim/imgui/numbers.h"

#include <imgui.h>

#include <array>
#include <utility>

#include "host/imgui.h"

namespace luxara::sim::imgui {
namespace {

// Colours whose index moved between the two versions (19250 added the text-input cursor, tab,
// docking and link colours before these). Indices 0 to 32 are the same in both.
constexpr int kLastSharedColor = 32;
// Host index first, 1.86 index second. Host indices above 32 without a row here, such as 33 to 42
// and 52, have no translation and make NativeColor return std::nullopt.
constexpr std::array<std::pair<int, int>, 10> kMovedColors = {{
    {43, ImGuiCol_PlotLines},
    {44, ImGuiCol_PlotLinesHovered},
    {45, ImGuiCol_PlotHistogram},
    {46, ImGuiCol_PlotHistogramHovered},
    {47, ImGuiCol_TableHeaderBg},
    {48, ImGuiCol_TableBorderStrong},
    {49, ImGuiCol_TableBorderLight},
    {50, ImGuiCol_TableRowBg},
    {51, ImGuiCol_TableRowBgAlt},
    {53, ImGuiCol_TextSelectedBg},
}};

// Testing back() covers the whole table because the rows ascend by host index; a new row has to
// keep that order.
static_assert(kMovedColors.back().first < luxara::imgui::ImGuiCol_COUNT,
              "every colour index translated here is one of the host style's colours");

// Float style variables; both versions number 0 to 16 alike.
constexpr std::array<int, 11> kFloatStyleVars = {
    ImGuiStyleVar_Alpha,          ImGuiStyleVar_DisabledAlpha,
    ImGuiStyleVar_WindowRounding, ImGuiStyleVar_WindowBorderSize,
    ImGuiStyleVar_ChildRounding,  ImGuiStyleVar_ChildBorderSize,
    ImGuiStyleVar_PopupRounding,  ImGuiStyleVar_PopupBorderSize,
    ImGuiStyleVar_FrameRounding,  ImGuiStyleVar_FrameBorderSize,
    ImGuiStyleVar_IndentSpacing,
};

// One flag bit of 19250 and the 1.86 bit it stands for.
struct FlagBit {
  int host;
  int native;
};

// With kSliderBits, the word (1 << 9) | (1 << 10) gives AlwaysClamp in `flags` and 1 << 10 in
// `unknown`.
template <size_t N>
TranslatedFlags Translate(int flags, const std::array<FlagBit, N>& bits) {
  TranslatedFlags out;
  int known = 0;
  for (const FlagBit& bit : bits) {
    // Collected whether or not the bit is set, so that what remains outside `known` is exactly the
    // bits without a row.
    known |= bit.host;
    if (flags & bit.host)
      out.flags |= bit.native;
  }
  out.unknown = flags & ~known;
  return out;
}

// Builds the pairs for a family whose listed bits have the same value in both versions, so each is
// named once.
template <size_t N>
constexpr std::array<FlagBit, N> SameBits(const std::array<int, N>& bits) {
  std::array<FlagBit, N> out{};
  for (size_t i = 0; i < N; ++i)
    out[i] = {bits[i], bits[i]};
  return out;
}

constexpr auto kTreeNodeBits = SameBits(std::array<int, 13>{
    ImGuiTreeNodeFlags_Selected, ImGuiTreeNodeFlags_Framed, ImGuiTreeNodeFlags_AllowItemOverlap,
    ImGuiTreeNodeFlags_NoTreePushOnOpen, ImGuiTreeNodeFlags_NoAutoOpenOnLog,
    ImGuiTreeNodeFlags_DefaultOpen, ImGuiTreeNodeFlags_OpenOnDoubleClick,
    ImGuiTreeNodeFlags_OpenOnArrow, ImGuiTreeNodeFlags_Leaf, ImGuiTreeNodeFlags_Bullet,
    ImGuiTreeNodeFlags_FramePadding, ImGuiTreeNodeFlags_SpanAvailWidth,
    ImGuiTreeNodeFlags_SpanFullWidth});

// 19250 split 1.86's AlwaysClamp; its clamp-on-input bit (1 << 9) is the one 1.86 knows.
constexpr std::array<FlagBit, 4> kSliderBits = {{
    {ImGuiSliderFlags_Logarithmic, ImGuiSliderFlags_Logarithmic},
    {ImGuiSliderFlags_NoRoundToFormat, ImGuiSliderFlags_NoRoundToFormat},
    {ImGuiSliderFlags_NoInput, ImGuiSliderFlags_NoInput},
    {1 << 9, ImGuiSliderFlags_AlwaysClamp},
}};

constexpr int kHostCallbackResize = 1 << 22;
// Read in both directions: NativeInputTextFlags goes from host to native, HostInputTextFlags back.
constexpr std::array<FlagBit, 1> kInputTextBits = {{
    {kHostCallbackResize, ImGuiInputTextFlags_CallbackResize},
}};

// With no pairs, any bit set by the add-on comes back in `unknown` and `flags` stays 0.
constexpr std::array<FlagBit, 0> kHoveredBits = {};

constexpr auto kButtonBits =
    SameBits(std::array<int, 3>{ImGuiButtonFlags_MouseButtonLeft, ImGuiButtonFlags_MouseButtonRight,
                                ImGuiButtonFlags_MouseButtonMiddle});

constexpr auto kDrawBits = SameBits(
    std::array<int, 6>{ImDrawFlags_Closed, ImDrawFlags_RoundCornersTopLeft,
                       ImDrawFlags_RoundCornersTopRight, ImDrawFlags_RoundCornersBottomLeft,
                       ImDrawFlags_RoundCornersBottomRight, ImDrawFlags_RoundCornersNone});

// Codes 512 to 1023 are accepted and become 0 to 511; Enter, 525, becomes 13.
constexpr int kFirstNamedKey = 512;
constexpr int kKeyIndexCount = 512;

}  // namespace

std::optional<int> NativeColor(int color) {
  if (color >= 0 && color <= kLastSharedColor)
    return color;
  // 43 becomes PlotLines here, while a negative index fails the range test above and matches no
  // row either.
  for (const auto& [host, native] : kMovedColors) {
    if (host == color)
      return native;
  }
  return std::nullopt;
}

// The list works as a filter: a listed number passes unchanged, and one that takes an ImVec2 is
// refused, since pushing a float for it would trip an ImGui assertion.
std::optional<int> NativeFloatStyleVar(int var) {
  for (int known : kFloatStyleVars) {
    if (known == var)
      return var;
  }
  return std::nullopt;
}

TranslatedFlags NativeTreeNodeFlags(int flags) {
  return Translate(flags, kTreeNodeBits);
}
TranslatedFlags NativeSliderFlags(int flags) {
  return Translate(flags, kSliderBits);
}
TranslatedFlags NativeInputTextFlags(int flags) {
  return Translate(flags, kInputTextBits);
}
TranslatedFlags NativeHoveredFlags(int flags) {
  return Translate(flags, kHoveredBits);
}
TranslatedFlags NativeButtonFlags(int flags) {
  return Translate(flags, kButtonBits);
}
TranslatedFlags NativeDrawFlags(int flags) {
  return Translate(flags, kDrawBits);
}

// Native bits without a row are dropped silently, as the plain int result has no place to report
// them.
int HostInputTextFlags(int native_flags) {
  int out = 0;
  for (const FlagBit& bit : kInputTextBits) {
    if (native_flags & bit.native)
      out |= bit.host;
  }
  return out;
}

std::optional<int> NativeKeyIndex(int key) {
  if (key < kFirstNamedKey || key >= kFirstNamedKey + kKeyIndexCount)
    return std::nullopt;
  return key - kFirstNamedKey;
}

}  // namespace luxara::sim::imgui
