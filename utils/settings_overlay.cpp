// The add-on's panel in the host's overlay: every visible row of the attached table drawn with the
// host's ImGui, the preset selector, and the save after a frame in which the user changed a row.
#include <algorithm>
#include <array>
#include <cstring>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "host/imgui.h"
#include "utils/segmented_control.h"
#include "utils/settings.h"
#include "utils/settings_module.h"

namespace luxara::utils::settings {

namespace {

using imgui::FunctionTable;
using imgui::ImVec2;
using imgui::ImVec4;

const std::array<std::string, 4> kPresetNames = {"Off", "Preset #1", "Preset #2", "Preset #3"};
const std::array<std::string, 2> kTwoStateCaptions = {"Off", "On"};

// Colours a tinted row recolours: captions of text rows keep their brightness and take the
// tint's colour; widgets keep saturation and brightness and take the tint's hue.
constexpr std::array kTextTintColours = {imgui::ImGuiCol_Text, imgui::ImGuiCol_TextDisabled};
constexpr std::array kWidgetTintColours = {
    imgui::ImGuiCol_FrameBg,      imgui::ImGuiCol_FrameBgHovered,   imgui::ImGuiCol_FrameBgActive,
    imgui::ImGuiCol_SliderGrab,   imgui::ImGuiCol_SliderGrabActive, imgui::ImGuiCol_Button,
    imgui::ImGuiCol_ButtonActive, imgui::ImGuiCol_ButtonHovered,    imgui::ImGuiCol_TextSelectedBg,
    imgui::ImGuiCol_Header,       imgui::ImGuiCol_HeaderHovered,    imgui::ImGuiCol_HeaderActive};

// The host's icon font glyph U+F0E2 (an undo arrow).
constexpr const char* kResetGlyph = "\xEF\x83\xA2";
constexpr float kResetFontScale = 0.75f;
// One grey for each button state, in the order normal, hovered, active; DrawResetButton pops as
// many colours as there are entries here.
constexpr std::array<float, 3> kResetGreys = {0.6f, 0.7f, 0.8f};

// Progress through the table during one DrawOverlay call. The views point into the strings of the
// rows, which outlive the frame.
struct FrameState {
  std::string_view previous_section;
  std::string_view previous_group;
  bool section_open = false;
  // Rows before the first header are drawn; after it, only those of an open section.
  bool drawing_section = true;
  // Set once the preset selector has been drawn, so that it appears once per frame however many
  // rows follow.
  bool selector_drawn = false;
  // Set when the selector switched presets in this frame; DrawOverlay then skips the save.
  bool preset_changed = false;
  bool any_changed = false;
};

// Rows that only show text: DrawRow ignores a change reported by them and gives them no reset
// button.
bool IsLabelRow(SettingValueType type) {
  return type == SettingValueType::LABEL_TEXT || type == SettingValueType::BULLET_TEXT ||
         type == SettingValueType::WRAPPED_TEXT || type == SettingValueType::TEXT;
}

// Buttons and custom rows are neither label rows nor value rows: they run on_change and are
// written, but get no on_change_value and no reset button.
bool HasValue(SettingValueType type) {
  return type == SettingValueType::FLOAT || type == SettingValueType::INTEGER ||
         type == SettingValueType::BOOLEAN || type == SettingValueType::TEXT_INPUT;
}

// Part of the ImGui ids of a row and its reset button, so rows without a key need labels that
// differ.
const std::string& Identity(const Setting& setting) {
  return setting.key.empty() ? setting.label : setting.key;
}

int PushTint(const FunctionTable& ui, const Setting& setting) {
  if (!setting.has_tint) {
    return 0;
  }
  const float red = static_cast<float>((setting.tint >> 16) & 0xFF) / 255.0f;
  const float green = static_cast<float>((setting.tint >> 8) & 0xFF) / 255.0f;
  const float blue = static_cast<float>(setting.tint & 0xFF) / 255.0f;
  if (setting.value_type == SettingValueType::WRAPPED_TEXT ||
      setting.value_type == SettingValueType::TEXT) {
    for (const imgui::ImGuiCol index : kTextTintColours) {
      const ImVec4 current = ui.GetStyleColorVec4(index);
      ui.PushStyleColor2(index, ImVec4{red, green, blue, current.w});
    }
    return static_cast<int>(kTextTintColours.size());
  }
  float tint_hue = 0.0f, tint_saturation = 0.0f, tint_value = 0.0f;
  ui.ColorConvertRGBtoHSV(red, green, blue, tint_hue, tint_saturation, tint_value);
  for (const imgui::ImGuiCol index : kWidgetTintColours) {
    const ImVec4 current = ui.GetStyleColorVec4(index);
    float hue = 0.0f, saturation = 0.0f, value = 0.0f;
    ui.ColorConvertRGBtoHSV(current.x, current.y, current.z, hue, saturation, value);
    ImVec4 tinted{0.0f, 0.0f, 0.0f, current.w};
    ui.ColorConvertHSVtoRGB(tint_hue, saturation, value, tinted.x, tinted.y, tinted.z);
    ui.PushStyleColor2(index, tinted);
  }
  return static_cast<int>(kWidgetTintColours.size());
}

bool OpensByDefault(std::string_view section) {
  const ModuleState& module = Module();
  return module.all_sections_open ||
         std::find(module.sections_open.begin(), module.sections_open.end(), section) !=
             module.sections_open.end();
}

// Does nothing unless a header is open, because TreeNodeEx pushes a level only when it returns
// true. The Indent cancels the Unindent of EnterSection before TreePop takes the level away.
void CloseSection(const FunctionTable& ui, FrameState& frame) {
  if (frame.section_open) {
    ui.Indent(0.0f);
    ui.TreePop();
    frame.section_open = false;
  }
}

// Opens the row's section when it starts a new one. False when the row lies in a closed section.
bool EnterSection(const FunctionTable& ui, const Setting& setting, FrameState& frame) {
  // A header is drawn whenever the name differs from that of the previous visible row, so the rows
  // of a section must stand together in the table. The stored result then answers for the rest of
  // the section.
  if (setting.section == frame.previous_section) {
    return frame.drawing_section;
  }
  CloseSection(ui, frame);
  frame.previous_section = setting.section;
  const imgui::ImGuiTreeNodeFlags flags =
      imgui::ImGuiTreeNodeFlags_SpanFullWidth |
      (OpensByDefault(setting.section) ? imgui::ImGuiTreeNodeFlags_DefaultOpen : 0);
  frame.section_open = ui.TreeNodeEx(setting.section.c_str(), flags);
  if (frame.section_open) {
    ui.Unindent(0.0f);  // rows line up with the header
  }
  frame.drawing_section = frame.section_open;
  return frame.drawing_section;
}

// What a row's widget edits: a copy of the row's current values taken under the settings lock.
// The panel thus never touches a value while another thread changes it; edits are stored back
// under the lock.
struct RowEdit {
  float value = 0.0f;
  int32_t value_as_int = 0;
  std::string text;          // text rows edited in a string
  std::vector<char> buffer;  // text rows with a caller's buffer: a copy of that buffer
};

// A buffer counts only with both a pointer and a size; otherwise the text lives in text_value.
bool HasTextBuffer(const Setting& setting) {
  return setting.text_buffer != nullptr && setting.text_buffer_size != 0;
}

RowEdit TakeEdit(const Setting& setting) {
  RowEdit edit;
  // Adding zero drops the sign of a zero, which the slider would show as "-0.00".
  edit.value = setting.value + 0.0f;
  edit.value_as_int = setting.value_as_int;
  if (setting.value_type == SettingValueType::TEXT_INPUT) {
    if (HasTextBuffer(setting)) {
      edit.buffer.assign(setting.text_buffer, setting.text_buffer + setting.text_buffer_size);
      edit.buffer.back() = '\0';
    } else {
      edit.text = setting.text_value;
    }
  }
  return edit;
}

// Callers hold the settings lock. Only the field that the row's type edits is stored; buttons,
// custom rows and label rows store nothing. The new value reaches its bound destination later,
// through Write in CommitChange.
void StoreEdit(Setting& setting, const RowEdit& edit) {
  switch (setting.value_type) {
    case SettingValueType::FLOAT:
      setting.value = edit.value;
      break;
    case SettingValueType::INTEGER:
    case SettingValueType::BOOLEAN:
      setting.value_as_int = edit.value_as_int;
      break;
    case SettingValueType::TEXT_INPUT:
      if (edit.buffer.empty()) {
        setting.text_value = edit.text;
      } else {
        // The caller's buffer holds what was typed, as if the widget had edited it in place.
        std::memcpy(setting.text_buffer, edit.buffer.data(), edit.buffer.size());
        // text_value receives the text up to the first zero, while the copy above covers the whole
        // buffer, whose size TakeEdit took from the row.
        setting.text_value = edit.buffer.data();
      }
      break;
    default:
      break;
  }
}

// The slider text of an option row: the option's name, or `fallback` when the value names none.
const char* OptionText(const Setting& setting, int32_t index, const char* fallback) {
  // The sign is tested before the cast, which would turn a negative index into a huge one.
  // SliderInt takes the result as its format, so a name without a percent sign replaces the
  // number.
  if (index >= 0 && static_cast<size_t>(index) < setting.labels.size()) {
    return setting.labels[static_cast<size_t>(index)].c_str();
  }
  return fallback;
}

bool DrawInteger(const FunctionTable& ui, const Setting& setting, RowEdit& edit) {
  // A segmented row needs labels, as SegmentedControl draws nothing without captions; without them
  // the row falls back to a slider.
  if ((setting.display_flags & kDisplaySegmented) != 0 && !setting.labels.empty()) {
    return SegmentedControl(ui, setting.label.c_str(), &edit.value_as_int, setting.labels,
                            (setting.display_flags & kDisplayWrapSegments) != 0);
  }
  // NoInput stops the user from typing a number into the slider, which would replace the option
  // name with a text field.
  const imgui::ImGuiSliderFlags flags =
      imgui::ImGuiSliderFlags_NoInput |
      (setting.logarithmic ? imgui::ImGuiSliderFlags_Logarithmic : 0);
  return ui.SliderInt(setting.label.c_str(), &edit.value_as_int, TruncateToInt32(setting.min),
                      TruncateToInt32(setting.GetMax()),
                      OptionText(setting, edit.value_as_int, setting.format.c_str()), flags);
}

bool DrawBoolean(const FunctionTable& ui, const Setting& setting, RowEdit& edit) {
  if ((setting.display_flags & kDisplaySegmented) != 0) {
    // Exactly two captions are passed, so the control can only yield 0 or 1. A row with fewer than
    // two labels shows "Off" and "On".
    const std::span<const std::string> captions =
        setting.labels.size() >= 2 ? std::span<const std::string>(setting.labels).first(2)
                                   : std::span<const std::string>(kTwoStateCaptions);
    return SegmentedControl(ui, setting.label.c_str(), &edit.value_as_int, captions,
                            (setting.display_flags & kDisplayWrapSegments) != 0);
  }
  // Used when the row has no label for the value: with a single label, 0 shows that label and 1
  // shows "On".
  const char* on_off = edit.value_as_int != 0 ? "On" : "Off";
  return ui.SliderInt(setting.label.c_str(), &edit.value_as_int, 0, 1,
                      OptionText(setting, edit.value_as_int, on_off),
                      imgui::ImGuiSliderFlags_NoInput);
}

// ImGui calls this when the text needs another size. Resizing may move the string, so Buf has to
// be set again, and BufSize counts the terminator: a text of 5 characters gives 6.
int ResizeText(imgui::ImGuiInputTextCallbackData* data) {
  if (data->EventFlag == imgui::ImGuiInputTextFlags_CallbackResize) {
    auto* text = static_cast<std::string*>(data->UserData);
    text->resize(static_cast<size_t>(data->BufTextLen));
    data->Buf = text->data();
    data->BufSize = static_cast<int>(text->size() + 1);
  }
  return 0;
}

bool DrawTextInput(const FunctionTable& ui, const Setting& setting, RowEdit& edit) {
  // A copy of a caller's buffer has a fixed size, so it needs no resize callback; a buffer of 16
  // takes at most 15 bytes of text.
  if (!edit.buffer.empty()) {
    return ui.InputTextWithHint(setting.label.c_str(), setting.hint.c_str(), edit.buffer.data(),
                                edit.buffer.size(), setting.input_flags, nullptr, nullptr);
  }
  std::string& text = edit.text;
  // The string goes in twice: as the characters to edit and as the user data through which
  // ResizeText lets it grow.
  const bool changed = ui.InputTextWithHint(
      setting.label.c_str(), setting.hint.c_str(), text.data(), text.size() + 1,
      setting.input_flags | imgui::ImGuiInputTextFlags_CallbackResize, &ResizeText, &text);
  // A shorter text leaves the string longer than its contents; cut it at the terminator.
  text.resize(std::strlen(text.c_str()));
  return changed;
}

bool DrawWidget(const FunctionTable& ui, const Setting& setting, RowEdit& edit) {
  const char* label = setting.label.c_str();
  switch (setting.value_type) {
    case SettingValueType::FLOAT:
      return ui.SliderFloat(label, &edit.value, setting.min, setting.max, setting.format.c_str(),
                            setting.logarithmic ? imgui::ImGuiSliderFlags_Logarithmic : 0);
    case SettingValueType::INTEGER:
      return DrawInteger(ui, setting, edit);
    case SettingValueType::BOOLEAN:
      return DrawBoolean(ui, setting, edit);
    case SettingValueType::BUTTON:
      return ui.Button(label, ImVec2{0.0f, 0.0f}) && setting.on_click();
    case SettingValueType::LABEL_TEXT:
      imgui::LabelText(ui, label, "%s", setting.labels.empty() ? "" : setting.labels[0].c_str());
      return false;
    case SettingValueType::BULLET_TEXT:
      imgui::BulletText(ui, label);  // the label is the format, as the row defines it
      return false;
    case SettingValueType::WRAPPED_TEXT:
      imgui::TextWrapped(ui, "%s", label);
      return false;
    case SettingValueType::TEXT:
      imgui::Text(ui, label);  // the label is the format, as the row defines it
      return false;
    case SettingValueType::CUSTOM:
      return setting.on_draw(ui);
    case SettingValueType::TEXT_INPUT:
      return DrawTextInput(ui, setting, edit);
  }
  return false;
}

// Compares exactly and takes the lock itself, so it must not be called by code that already holds
// it.
bool IsAtDefault(const Setting& setting) {
  SettingsLockGuard lock;
  if (setting.value_type == SettingValueType::TEXT_INPUT) {
    return setting.GetText() == setting.default_text;
  }
  return setting.GetValue() == setting.default_value;
}

void PushResetGreys(const FunctionTable& ui) {
  constexpr std::array kIndices = {imgui::ImGuiCol_Button, imgui::ImGuiCol_ButtonHovered,
                                   imgui::ImGuiCol_ButtonActive};
  for (size_t i = 0; i < kIndices.size(); ++i) {
    ImVec4 grey{0.0f, 0.0f, 0.0f, 1.0f};
    ui.ColorConvertHSVtoRGB(0.0f, 0.0f, kResetGreys[i], grey.x, grey.y, grey.z);
    ui.PushStyleColor2(kIndices[i], grey);
  }
}

// A small button after the row that puts it back to its default; disabled and grey while the
// row is at its default. True when clicked.
bool DrawResetButton(const FunctionTable& ui, Setting& setting) {
  ui.SameLine(0.0f, -1.0f);
  const bool at_default = IsAtDefault(setting);
  ui.BeginDisabled(at_default);
  if (at_default) {
    PushResetGreys(ui);
  }
  const float row_font_size = ui.GetFontSize();
  ui.PushFont(ui.GetFont(), ui.GetStyle().FontSizeBase * kResetFontScale);
  const float button_font_size = ui.GetFontSize();
  ui.PushStyleVar(imgui::ImGuiStyleVar_FrameRounding, button_font_size * 2.0f);
  const ImVec2 cursor = imgui::GetCursorPos(ui);
  ui.SetCursorPos(ImVec2{cursor.x, cursor.y + (row_font_size - button_font_size) * 0.5f});

  ui.PushID(("##Reset" + Identity(setting)).c_str());
  const bool clicked = ui.Button(kResetGlyph, ImVec2{0.0f, 0.0f});
  if (clicked) {
    SettingsLockGuard lock;
    ResetToDefault(setting);
  }
  ui.PopID();

  if (at_default) {
    ui.PopStyleColor(static_cast<int>(kResetGreys.size()));
  }
  ui.PopStyleVar(1);
  ui.PopFont();
  ui.EndDisabled();
  return clicked;
}

// can_reset is read under the lock: the Peak Brightness default sets it from the thread that
// creates swap chains while the panel is drawn.
bool ShowsResetButton(const Setting& setting) {
  if (CurrentPreset() == 0 || !HasValue(setting.value_type)) {
    return false;
  }
  SettingsLockGuard lock;
  return setting.can_reset;
}

// The row's value and text before its widget ran, for the change callbacks.
struct Before {
  float value = 0.0f;
  std::string text;
};

// Writes a changed row under the lock and tells it what changed.
void CommitChange(Setting& setting, const Before& before) {
  // The lock is held through the callbacks too, so they run after Write and no other holder of the
  // lock can change the value in between.
  SettingsLockGuard lock;
  setting.Write();
  if (setting.value_type == SettingValueType::TEXT_INPUT) {
    const std::string current = setting.GetText();
    setting.on_change_text(before.text, current);
  } else if (HasValue(setting.value_type)) {
    setting.on_change_value(before.value, setting.GetValue());
  }
}

void DrawSelectorInFrame(const FunctionTable& ui, FrameState& frame) {
  frame.preset_changed = DrawPresetSelector(ui) || frame.preset_changed;
  frame.selector_drawn = true;
}

// Draws the row's widget on a copy of its values; true when the user changed it.
bool DrawEditedWidget(const FunctionTable& ui, Setting& setting, Before& before) {
  // The lock is taken twice for a short time, to copy and to store, and is free while the widget
  // and its callbacks run. An unchanged row stores nothing, so a value set meanwhile by another
  // thread survives.
  RowEdit edit;
  {
    SettingsLockGuard lock;
    edit = TakeEdit(setting);
    // Taken under the same lock as the copy, so the callbacks later get the very value the widget
    // started from.
    before.value = setting.GetValue();
    if (setting.value_type == SettingValueType::TEXT_INPUT) {
      before.text = setting.GetText();
    }
  }
  ui.PushID(("##Key" + Identity(setting)).c_str());
  const bool changed = DrawWidget(ui, setting, edit);
  ui.PopID();
  if (changed) {
    SettingsLockGuard lock;
    StoreEdit(setting, edit);
  }
  return changed;
}

void DrawRow(const FunctionTable& ui, Setting& setting, FrameState& frame) {
  if (!setting.above_presets && !frame.selector_drawn) {
    DrawSelectorInFrame(ui, frame);
  }
  const int tint_colours = PushTint(ui, setting);
  if (EnterSection(ui, setting, frame)) {
    if (!frame.previous_group.empty() && frame.previous_group == setting.group) {
      ui.SameLine(0.0f, -1.0f);
    }
    frame.previous_group = setting.group;

    const bool disabled = CurrentPreset() == 0 || (setting.is_enabled && !setting.is_enabled());
    if (disabled) {
      ui.BeginDisabled(true);
      // Dimming alone leaves light text almost as bright on a dark panel: a disabled row's text
      // also takes the style's own colour for disabled text.
      ui.PushStyleColor2(imgui::ImGuiCol_Text, ui.GetStyleColorVec4(imgui::ImGuiCol_TextDisabled));
    }
    Before before;
    bool changed = DrawEditedWidget(ui, setting, before);
    const bool label_row = IsLabelRow(setting.value_type);
    if (changed && !label_row) {
      setting.on_change();
    }
    if (!setting.tooltip.empty()) {
      imgui::SetItemTooltip(ui, "%s", setting.tooltip.c_str());
    }
    if (!label_row && ShowsResetButton(setting)) {
      changed = DrawResetButton(ui, setting) || changed;
    }
    if (changed && !label_row) {
      CommitChange(setting, before);
      frame.any_changed = true;
    }
    if (disabled) {
      ui.PopStyleColor(1);
      ui.EndDisabled();
    }
  }
  if (tint_colours != 0) {
    ui.PopStyleColor(tint_colours);
  }
}

void SaveChangedFrame() {
  // Preset "Off" has no section, so only the global rows are saved then.
  const std::string section = PresetSection(CurrentPreset());
  if (!section.empty()) {
    SavePresetSettings(section);
  }
  SaveGlobalSettings();
}

}  // namespace

bool DrawPresetSelector(const FunctionTable& ui) {
  ModuleState& module = Module();
  int32_t& preset = module.current_preset;
  const int32_t last = static_cast<int32_t>(kPresetNames.size()) - 1;
  // A plain slider showing the preset's name, which cannot be typed into.
  const bool changed =
      ui.SliderInt("Preset", &preset, 0, last,
                   kPresetNames[static_cast<size_t>(std::clamp(preset, 0, last))].c_str(),
                   imgui::ImGuiSliderFlags_NoInput);
  preset = std::clamp(preset, 0, last);
  if (!changed) {
    return false;
  }
  if (preset == 0) {
    for (const auto& callback : module.preset_off_callbacks) {
      callback();
    }
  } else {
    LoadPresetSettings(PresetSection(preset));
  }
  for (const auto& callback : module.preset_changed_callbacks) {
    callback();
  }
  return true;
}

void DrawOverlay(reshade::api::effect_runtime* /*runtime*/) {
  const FunctionTable* ui = Module().imgui;
  const SettingTable* table = Module().table;
  if (ui == nullptr || table == nullptr) {
    return;
  }
  FrameState frame;
  for (Setting* setting : *table) {
    if (setting->is_visible && !setting->is_visible()) {
      continue;
    }
    DrawRow(*ui, *setting, frame);
  }
  CloseSection(*ui, frame);
  if (!frame.selector_drawn) {
    DrawSelectorInFrame(*ui, frame);
  }
  if (frame.any_changed && !frame.preset_changed) {
    SaveChangedFrame();
  }
}

void SetSectionsOpenByDefault(std::vector<std::string> sections) {
  ModuleState& module = Module();
  module.all_sections_open = false;
  module.sections_open = std::move(sections);
}

}  // namespace luxara::utils::settings
