/*
 * Works the overlay panel as a player would, with scripted mouse and keyboard input, and learns
 * the outcome from the frame log. An operation usually runs an empty frame, finds the item's
 * record in its log, copies it, plays input at the recorded rectangle and, when setting a value,
 * reads a later frame to confirm it. The copy matters because the window keeps one log that later
 * frames change. Failures come back as false with a message in `error`, or as std::nullopt from
 * the preset queries.
 */
#include "sim/imgui/panel_driver.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace luxara::sim::imgui {
namespace {

constexpr float kGrabPadding = 2.0f;  // ImGui's inset of a slider's grab inside its frame

// "Gain##KeyGain" gives "Gain"; without "##", find returns npos and substr keeps the whole label.
std::string Caption(const std::string& label) {
  return label.substr(0, label.find("##"));
}

// The single printf conversion of `format` (its letter), or 0 when there is none or more.
char SingleConversion(const std::string& format) {
  // ShownText passes snprintf a single argument, so a format with two conversions must not get
  // through. "%.1f%%" gives 'f', and "%d of %d" gives 0.
  char found = 0;
  for (size_t i = 0; i < format.size(); ++i) {
    if (format[i] != '%')
      continue;
    if (i + 1 < format.size() && format[i + 1] == '%') {
      ++i;
      continue;
    }
    size_t j = i + 1;
    // Steps over flags, width and precision but not length modifiers, so "%ld" yields 'l', which
    // ShownText does not format.
    while (j < format.size() &&
           std::string_view("-+ #0123456789.").find(format[j]) != std::string_view::npos) {
      ++j;
    }
    if (j >= format.size() || found != 0)
      return 0;
    found = format[j];
    i = j;
  }
  return found;
}

// Turns "50%%" into "50%", as printf would, without running the text through printf.
std::string Unescaped(const std::string& text) {
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    out += text[i];
    if (text[i] == '%' && i + 1 < text.size() && text[i + 1] == '%')
      ++i;
  }
  return out;
}

bool IsDigit(char c) {
  return c >= '0' && c <= '9';
}

// Skips a run of digits from `at`; returns how many there were.
size_t SkipDigits(std::string_view text, size_t& at) {
  const size_t start = at;
  while (at < text.size() && IsDigit(text[at]))
    ++at;
  return at - start;
}

// The number forms a slider's text field takes as a plain value, and reads as written: an
// optional "-", digits with at most one point and, for a float, an exponent. Anything else it
// reads differently: its character filter drops letters ("0x320" becomes 320), a leading "+", "*"
// or "/" works on the current value ("+900" adds 900), blanks and trailing characters are
// skipped.
bool IsPanelNumber(std::string_view text, bool with_fraction) {
  size_t at = 0;
  if (at < text.size() && text[at] == '-')
    ++at;
  // Digits on both sides of the point are counted together, so ".5" and "5." pass while "." and
  // "-" fail.
  size_t digits = SkipDigits(text, at);
  if (with_fraction && at < text.size() && text[at] == '.') {
    ++at;
    digits += SkipDigits(text, at);
  }
  if (digits == 0)
    return false;
  if (with_fraction && at < text.size() && (text[at] == 'e' || text[at] == 'E')) {
    ++at;
    if (at < text.size() && (text[at] == '-' || text[at] == '+'))
      ++at;
    if (SkipDigits(text, at) == 0)
      return false;
  }
  return at == text.size();
}

bool ParseFloat(std::string_view text, float& value) {
  if (!IsPanelNumber(text, true))
    return false;
  // strtof needs a terminated string, which a string_view does not promise.
  const std::string copy(text);
  value = std::strtof(copy.c_str(), nullptr);
  // A well-formed number can still overflow: "1e99" becomes infinity and is refused.
  return std::isfinite(value);
}

bool ParseInt(std::string_view text, int& value) {
  if (!IsPanelNumber(text, false))
    return false;
  const std::string copy(text);
  // strtol sets errno on overflow but never clears it, so an old ERANGE would reject a good
  // number. The INT32 limits are tested too because a 64-bit long holds 3000000000 without an
  // error.
  errno = 0;
  const long parsed = std::strtol(copy.c_str(), nullptr, 10);
  if (errno == ERANGE || parsed < INT32_MIN || parsed > INT32_MAX)
    return false;
  value = static_cast<int>(parsed);
  return true;
}

std::string Number(float value) {
  char text[32];
  std::snprintf(text, sizeof(text), "%g", value);
  return text;
}

// Where on a slider 1.86 puts `value`: the grab's centre travels between the frame's ends less
// the padding and half a grab.
float SliderX(const ItemRecord& slider, float value, float grab_width) {
  // For a frame from x = 100 to 304 and a grab of 10, `usable` is 204 - 4 - 10 = 190. A value
  // halfway through the range lands at 100 + 2 + 5 + 95 = 202, the middle of the frame. Equal
  // limits give t = 0 instead of a division by zero.
  const float usable = slider.frame.Width() - 2.0f * kGrabPadding - grab_width;
  const float t = slider.max > slider.min ? (value - slider.min) / (slider.max - slider.min) : 0;
  return slider.frame.min_x + kGrabPadding + grab_width * 0.5f + t * usable;
}

// Whether the row drawn as `item` under "##Key<key>" holds a stored value: a slider or text field
// with a real key (a row without a key takes its label as its ID instead).
bool IsStoredRow(const ItemRecord& item, std::string_view key) {
  const bool value_widget = item.kind == ItemKind::kSliderFloat ||
                            item.kind == ItemKind::kSliderInt || item.kind == ItemKind::kInputText;
  return value_widget && item.label != key;
}

}  // namespace

std::string ShownText(const ItemRecord& item) {
  // For a slider, `text` is its printf format. It is formatted only when its one conversion fits
  // the argument passed; otherwise, as with a format that is plain words, the text is shown with
  // "%%" reduced to "%".
  const char conversion = SingleConversion(item.text);
  char text[128];
  if (item.kind == ItemKind::kSliderFloat &&
      std::string_view("eEfFgG").find(conversion) != std::string_view::npos && conversion) {
    std::snprintf(text, sizeof(text), item.text.c_str(), static_cast<double>(item.value));
    return text;
  }
  if (item.kind == ItemKind::kSliderInt && (conversion == 'd' || conversion == 'i')) {
    std::snprintf(text, sizeof(text), item.text.c_str(), static_cast<int>(item.value));
    return text;
  }
  return Unescaped(item.text);
}

// The window is held by reference and must outlive the driver.
PanelDriver::PanelDriver(OverlayWindow& window, std::string selector_label)
    : window_(window), selector_label_(std::move(selector_label)) {}

// The returned reference is to the window's own log, so records found in it are good until the
// next frame runs.
const FrameLog& PanelDriver::Fresh() {
  window_.RunFrame();
  return window_.LastFrame();
}

void PanelDriver::OpenClosedSections() {
  // Each click opens one header; a panel has far fewer sections than this.
  constexpr int kMostSections = 64;
  // One header is opened per pass and the log read anew, because opening a section moves what lies
  // below it and may reveal further headers.
  for (int opened = 0; opened < kMostSections; ++opened) {
    const FrameLog& log = Fresh();
    // For a tree node, `changed` is read as "open".
    const auto closed = std::find_if(
        log.items.begin(), log.items.end(),
        [](const ItemRecord& item) { return item.kind == ItemKind::kTreeNode && !item.changed; });
    if (closed == log.items.end()) {
      return;
    }
    // Click runs frames that alter the log `closed` points into.
    const ItemRecord header = *closed;
    std::string greyed_out;
    // A greyed-out header ends the search, as it would be found first again on every later pass.
    if (!Click(header, greyed_out)) {
      return;
    }
  }
}

std::vector<PanelRow> PanelDriver::Rows() {
  OpenClosedSections();
  const FrameLog& log = Fresh();
  std::vector<PanelRow> rows;
  // Keys and records come from the same log, so nothing in this loop may run a frame.
  for (const std::string& key : RowKeys(log)) {
    const ItemRecord* item = FindRow(log, key);
    if (!IsStoredRow(*item, key))
      continue;
    PanelRow row;
    row.key = key;
    row.caption = Caption(item->label);
    row.kind = item->kind;
    row.value = item->value;
    // A text field's content is the user's own text, not a format; ShownText would shorten a typed
    // "%%" to "%".
    row.shown = item->kind == ItemKind::kInputText ? item->text : ShownText(*item);
    row.min = item->min;
    row.max = item->max;
    row.disabled = item->disabled;
    rows.push_back(std::move(row));
  }
  return rows;
}

std::optional<int> PanelDriver::CurrentPreset() {
  const ItemRecord* selector = Fresh().FindLabel(ItemKind::kSliderInt, selector_label_);
  if (!selector)
    return std::nullopt;
  return static_cast<int>(selector->value);
}

std::optional<std::string> PanelDriver::CurrentPresetName() {
  const ItemRecord* selector = Fresh().FindLabel(ItemKind::kSliderInt, selector_label_);
  if (!selector)
    return std::nullopt;
  return ShownText(*selector);
}

bool PanelDriver::SelectPreset(int preset, std::string& error) {
  const ItemRecord* selector = Fresh().FindLabel(ItemKind::kSliderInt, selector_label_);
  if (!selector) {
    error = "the panel shows no \"" + selector_label_ + "\" selector";
    return false;
  }
  if (preset < selector->min || preset > selector->max) {
    error = "preset " + std::to_string(preset) + " is outside " + Number(selector->min) + " to " +
            Number(selector->max);
    return false;
  }
  // DragIntTo runs frames while still using the record and a view of its path, so both must belong
  // to this copy.
  const ItemRecord copy = *selector;
  return DragIntTo(copy, copy.path, preset, error);
}

bool PanelDriver::SetRow(std::string_view key, std::string_view text, std::string& error) {
  // Sections are opened only when the row is not found at first, and the value is checked before
  // any input is sent, so a refused number leaves the setting untouched.
  const ItemRecord* found = FindRow(Fresh(), key);
  if (!found) {
    // Its section may start closed: a player opens it to reach the row.
    OpenClosedSections();
    found = FindRow(Fresh(), key);
  }
  if (!found || !IsStoredRow(*found, key)) {
    error = "unknown setting key \"" + std::string(key) + "\"";
    return false;
  }
  const ItemRecord item = *found;
  if (item.disabled) {
    error = "\"" + std::string(key) + "\" is greyed out in the panel";
    return false;
  }
  switch (item.kind) {
    case ItemKind::kSliderFloat: {
      float value = 0.0f;
      if (!ParseFloat(text, value)) {
        error = "\"" + std::string(text) + "\" is not a number (" + std::string(key) + ")";
        return false;
      }
      if (value < item.min || value > item.max) {
        error = std::string(key) + " takes " + Number(item.min) + " to " + Number(item.max) +
                ", not " + std::string(text);
        return false;
      }
      // Ctrl+click turns an ImGui slider into a text field, which allows an exact value that no
      // pixel position may match.
      TypeInto(item, true, text);
      const ItemRecord* after = FindRow(Fresh(), key);
      // The tolerance is relative above 1 and absolute below it: 0.001 for a value of 1000,
      // 0.000001 for 0.5.
      if (!after || std::fabs(after->value - value) > 1e-6f * std::max(1.0f, std::fabs(value))) {
        error = "the panel did not take " + std::string(text) + " for " + std::string(key);
        return false;
      }
      return true;
    }
    case ItemKind::kSliderInt: {
      int value = 0;
      if (!ParseInt(text, value)) {
        error = "\"" + std::string(text) + "\" is not a whole number (" + std::string(key) + ")";
        return false;
      }
      if (value < item.min || value > item.max) {
        error = std::string(key) + " takes " + Number(item.min) + " to " + Number(item.max) +
                ", not " + std::string(text);
        return false;
      }
      return DragIntTo(item, item.path, value, error);
    }
    case ItemKind::kInputText: {
      TypeInto(item, false, text);
      const ItemRecord* after = FindRow(Fresh(), key);
      // The comparison is exact, so a field that cuts or filters what was typed counts as a
      // failure.
      if (!after || after->text != text) {
        error = "the panel did not take \"" + std::string(text) + "\" for " + std::string(key);
        return false;
      }
      return true;
    }
    default:
      error = std::string(key) + " is not a slider or text field in the panel";
      return false;
  }
}

bool PanelDriver::DragIntTo(const ItemRecord& slider, std::string_view path, int target,
                            std::string& error) {
  // Counts whole values including both ends: 0 to 4 is 5 steps. In a frame 204 wide the grab is
  // then (204 - 4) / 5 = 40 pixels, with 10 as the least.
  const float steps = slider.max - slider.min + 1.0f;
  const float grab = std::max(10.0f, (slider.frame.Width() - 2 * kGrabPadding) / steps);
  float x = SliderX(slider, static_cast<float>(target), grab);
  const float y = slider.frame.CenterY();
  // The pointer arrives a frame before the press, so the slider is already hovered when the button
  // goes down.
  window_.RunFrame({{MouseMove{x, y}}});
  window_.RunFrame({{MouseButton{0, true}}});
  bool reached = false;
  // Hold the button and walk towards the target, one pixel a frame, watching what it shows.
  for (int i = 0; i <= static_cast<int>(slider.frame.Width()); ++i) {
    // Reads the frame just run instead of calling Fresh, and looks the slider up again because the
    // old record may be gone. If the slider has vanished, the loop ends and the button is still
    // released below.
    const ItemRecord* now = window_.LastFrame().Find(path);
    if (!now)
      break;
    const int shown = static_cast<int>(now->value);
    if (shown == target) {
      reached = true;
      break;
    }
    // The computed x is a first guess; if it shows 2 for a target of 3, the pointer moves right
    // until the value flips.
    x += shown < target ? 1.0f : -1.0f;
    window_.RunFrame({{MouseMove{x, y}}});
  }
  // Every way out of the loop comes through here; otherwise the button would stay held for the
  // next operation.
  window_.RunFrame({{MouseButton{0, false}}});
  InputScript pause;
  AppendPause(pause);
  window_.Run(pause);
  const ItemRecord* after = Fresh().Find(path);
  // `reached` tells what the slider showed while held, and `after` whether the value lasted once
  // the button was released.
  if (!reached || !after || static_cast<int>(after->value) != target) {
    error = "could not move \"" + Caption(slider.label) + "\" to " + std::to_string(target);
    return false;
  }
  return true;
}

// Ctrl is held around both press and release for a slider, while a text field needs a plain click.
void PanelDriver::TypeInto(const ItemRecord& widget, bool ctrl_click, std::string_view text) {
  InputScript script;
  const float x = widget.frame.CenterX(), y = widget.frame.CenterY();
  script.push_back({{MouseMove{x, y}}});
  if (ctrl_click)
    script.push_back({{Key{keys::kLeftCtrl, true}}});
  script.push_back({{MouseButton{0, true}}});
  script.push_back({{MouseButton{0, false}}});
  if (ctrl_click)
    script.push_back({{Key{keys::kLeftCtrl, false}}});
  // Gives the widget two frames to become an active text field before keys arrive.
  AppendPause(script, 2);
  // Ctrl+A selects the old content so that the typed text replaces it instead of being inserted
  // into it.
  AppendKeyPress(script, keys::kA, true);
  AppendText(script, std::string(text).c_str());
  AppendKeyPress(script, keys::kEnter);
  // The closing pause keeps a following click on the same spot from counting as a double-click.
  AppendPause(script);
  window_.Run(script);
}

bool PanelDriver::Click(const ItemRecord& item, std::string& error) {
  if (item.disabled) {
    error = "\"" + Caption(item.label) + "\" is greyed out";
    return false;
  }
  InputScript script;
  AppendClick(script, item.frame.CenterX(), item.frame.CenterY());
  window_.Run(script);
  // True means that the click was sent, not that the panel reacted to it.
  return true;
}

bool PanelDriver::ClickButton(std::string_view label, std::string& error) {
  const ItemRecord* button = Fresh().FindLabel(ItemKind::kButton, label);
  if (!button) {
    error = "the panel shows no button \"" + std::string(label) + "\"";
    return false;
  }
  return Click(ItemRecord(*button), error);
}

bool PanelDriver::ClickReset(std::string_view key, std::string& error) {
  // For the key "Gain" the path looked up is "##ResetGain/".
  const ItemRecord* button = Fresh().Find("##Reset" + std::string(key) + "/");
  if (!button) {
    error = "row \"" + std::string(key) + "\" has no reset button";
    return false;
  }
  return Click(ItemRecord(*button), error);
}

}  // namespace luxara::sim::imgui
