// Scripted input for the overlay: per frame, a list of events applied in order before the frame
// starts. Keys use the host's 19250 key codes, the numbers the add-on asks about. Since 1.86
// reads input as state, a click takes two frames (press, release) and two clicks need a pause
// between them longer than ImGui's double-click time (the builders below insert it).
#pragma once

#include <variant>
#include <vector>

struct ImGuiIO;

namespace luxara::sim::imgui {

// The 19250 codes of the keys the script can press.
namespace keys {
inline constexpr int kTab = 512;
inline constexpr int kLeftArrow = 513;
inline constexpr int kRightArrow = 514;
inline constexpr int kUpArrow = 515;
inline constexpr int kDownArrow = 516;
inline constexpr int kHome = 519;
inline constexpr int kEnd = 520;
inline constexpr int kDelete = 522;
inline constexpr int kBackspace = 523;
inline constexpr int kEnter = 525;
inline constexpr int kEscape = 526;
inline constexpr int kLeftCtrl = 527;
inline constexpr int kLeftShift = 528;
inline constexpr int kA = 546;
inline constexpr int kGamepadDpadLeft = 638;
inline constexpr int kGamepadDpadRight = 639;
}  // namespace keys

struct MouseMove {
  float x;
  float y;
};
struct MouseButton {
  int button;  // 0 left, 1 right, 2 middle
  bool down;
};
struct Key {
  int key;  // 19250 key code
  bool down;
};
struct Character {
  unsigned codepoint;
};

using InputEvent = std::variant<MouseMove, MouseButton, Key, Character>;

struct InputFrame {
  std::vector<InputEvent> events;
};

using InputScript = std::vector<InputFrame>;

// Frames without input, enough for ImGui to forget the last click.
inline constexpr int kPauseFrames = 24;
// The frame time the overlay host advances by.
inline constexpr float kFrameSeconds = 1.0f / 60.0f;

// Builders that append to a script.
void AppendPause(InputScript& script, int frames = kPauseFrames);
// Move, press, release, pause.
void AppendClick(InputScript& script, float x, float y);
// Press at (x0, y0), move in `steps` frames to (x1, y1), release, pause.
void AppendDrag(InputScript& script, float x0, float y0, float x1, float y1, int steps);
// Press and release `key`, optionally with Ctrl held.
void AppendKeyPress(InputScript& script, int key, bool ctrl = false);
// Types UTF-8 `text` as characters, one frame.
void AppendText(InputScript& script, const char* text);

// Applies one frame's events to ImGui 1.86's input state and updates the modifier flags.
void ApplyInput(const InputFrame& frame, ImGuiIO& io);
// Sets 1.86's key map for the keys ImGui itself needs (text editing, navigation).
void MapKeys(ImGuiIO& io);

}  // namespace luxara::sim::imgui
