/*
 * Turns scripted mouse, key and character events into ImGui 1.86's io state. The append functions
 * build a script frame by frame, and ApplyInput later plays one of those frames into io, which
 * must happen before NewFrame reads it. Buttons and keys keep their state in io between frames, so
 * each stays down until an event releases it. Key events and the map set by MapKeys both go
 * through NativeKeyIndex, so they agree on the slot in KeysDown.
 */
#include "sim/imgui/input.h"

#include <imgui.h>
#include <imgui_internal.h>

#include "sim/imgui/numbers.h"

namespace luxara::sim::imgui {
namespace {

constexpr int kLeftShiftKey = 528;
constexpr int kLeftAltKey = 529;
constexpr int kRightCtrlKey = 531;
constexpr int kRightShiftKey = 532;
constexpr int kRightAltKey = 533;
constexpr int kSpaceKey = 524;
constexpr int kPageUpKey = 517;
constexpr int kPageDownKey = 518;
constexpr int kInsertKey = 521;
constexpr int kKeypadEnterKey = 627;
// The letters used here are counted from A: C is 546 + 2 = 548 and V is 546 + 21 = 567.
constexpr int kLetterA = keys::kA;

bool Down(const ImGuiIO& io, int key) {
  const auto index = NativeKeyIndex(key);
  return index && io.KeysDown[*index];
}

struct Applier {
  ImGuiIO& io;
  void operator()(const MouseMove& move) const { io.MousePos = ImVec2(move.x, move.y); }
  void operator()(const MouseButton& button) const {
    if (button.button >= 0 && button.button < IM_ARRAYSIZE(io.MouseDown)) {
      io.MouseDown[button.button] = button.down;
    }
  }
  void operator()(const Key& key) const {
    // A code outside the named-key range is dropped silently.
    if (const auto index = NativeKeyIndex(key.key))
      io.KeysDown[*index] = key.down;
  }
  void operator()(const Character& character) const { io.AddInputCharacter(character.codepoint); }
};

}  // namespace

void AppendPause(InputScript& script, int frames) {
  for (int i = 0; i < frames; ++i)
    script.emplace_back();
}

void AppendClick(InputScript& script, float x, float y) {
  script.push_back({{MouseMove{x, y}}});
  // Press and release need separate frames: in one frame the release would overwrite the press in
  // io.MouseDown before ImGui looked.
  script.push_back({{MouseButton{0, true}}});
  script.push_back({{MouseButton{0, false}}});
  AppendPause(script);
}

void AppendDrag(InputScript& script, float x0, float y0, float x1, float y1, int steps) {
  script.push_back({{MouseMove{x0, y0}}});
  script.push_back({{MouseButton{0, true}}});
  // At least one step, which also avoids dividing by zero. Going from x 0 to 100 in 4 steps visits
  // 25, 50, 75 and 100; the first frame already covered the start.
  const int count = steps < 1 ? 1 : steps;
  for (int i = 1; i <= count; ++i) {
    const float t = static_cast<float>(i) / count;
    script.push_back({{MouseMove{x0 + (x1 - x0) * t, y0 + (y1 - y0) * t}}});
  }
  script.push_back({{MouseButton{0, false}}});
  AppendPause(script);
}

void AppendKeyPress(InputScript& script, int key, bool ctrl) {
  InputFrame press;
  if (ctrl)
    press.events.push_back(Key{keys::kLeftCtrl, true});
  press.events.push_back(Key{key, true});
  script.push_back(press);
  InputFrame release{{Key{key, false}}};
  if (ctrl)
    release.events.push_back(Key{keys::kLeftCtrl, false});
  script.push_back(release);
}

void AppendText(InputScript& script, const char* text) {
  InputFrame frame;
  const unsigned char* p = reinterpret_cast<const unsigned char*>(text);
  while (*p) {
    unsigned codepoint = 0;
    const int consumed = ImTextCharFromUtf8(&codepoint, reinterpret_cast<const char*>(p), nullptr);
    // Without progress from the decoder the loop would never end.
    if (consumed <= 0)
      break;
    frame.events.push_back(Character{codepoint});
    p += consumed;
  }
  script.push_back(frame);
}

void ApplyInput(const InputFrame& frame, ImGuiIO& io) {
  for (const InputEvent& event : frame.events)
    std::visit(Applier{io}, event);
  // Derived after all events are applied, so Ctrl and the key it modifies can share a frame in
  // either order.
  io.KeyCtrl = Down(io, keys::kLeftCtrl) || Down(io, kRightCtrlKey);
  io.KeyShift = Down(io, kLeftShiftKey) || Down(io, kRightShiftKey);
  io.KeyAlt = Down(io, kLeftAltKey) || Down(io, kRightAltKey);
}

void MapKeys(ImGuiIO& io) {
  const struct {
    int imgui_key;
    int host_key;
  } kMap[] = {
      {ImGuiKey_Tab, keys::kTab},
      {ImGuiKey_LeftArrow, keys::kLeftArrow},
      {ImGuiKey_RightArrow, keys::kRightArrow},
      {ImGuiKey_UpArrow, keys::kUpArrow},
      {ImGuiKey_DownArrow, keys::kDownArrow},
      {ImGuiKey_PageUp, kPageUpKey},
      {ImGuiKey_PageDown, kPageDownKey},
      {ImGuiKey_Home, keys::kHome},
      {ImGuiKey_End, keys::kEnd},
      {ImGuiKey_Insert, kInsertKey},
      {ImGuiKey_Delete, keys::kDelete},
      {ImGuiKey_Backspace, keys::kBackspace},
      {ImGuiKey_Space, kSpaceKey},
      {ImGuiKey_Enter, keys::kEnter},
      {ImGuiKey_Escape, keys::kEscape},
      {ImGuiKey_KeyPadEnter, kKeypadEnterKey},
      {ImGuiKey_A, kLetterA},
      {ImGuiKey_C, kLetterA + 2},
      {ImGuiKey_V, kLetterA + 21},
      {ImGuiKey_X, kLetterA + 23},
      {ImGuiKey_Y, kLetterA + 24},
      {ImGuiKey_Z, kLetterA + 25},
  };
  // The optional is dereferenced unchecked, so each host code in kMap must lie in 512 to 1023.
  // Tab, 512, lands in slot 0.
  for (const auto& entry : kMap)
    io.KeyMap[entry.imgui_key] = *NativeKeyIndex(entry.host_key);
}

}  // namespace luxara::sim::imgui
