/*
 * Keeps one process-wide list of the calls made into the fakes, and answers the checks' questions
 * about it. The extern "C" recorders at the bottom append to the list, and the query functions
 * above them scan it from front to back, so every answer rests on recording order. Clearing the
 * list between phases narrows later answers to what was recorded since.
 */
#include "tests/windows/recorded_calls.h"

#include <cstdarg>
#include <cstdio>
#include <map>

#include "tests/windows/msvc/bridge.h"

namespace luxara::windows_test {
namespace {

// The list is built on first use, so a call recorded during start-up finds it ready. The recorders
// and queries all share this one object.
std::vector<RecordedCall>& Store() {
  static std::vector<RecordedCall> calls;
  return calls;
}

// The stacks a frame must leave as it found them: opening entry, closing entry, and whether the
// closing entry's count says how many it closes.
struct StackPair {
  const char* open;
  const char* close;
  bool close_takes_count;
};
constexpr StackPair kStacks[] = {
    {"PushStyleColor2", "PopStyleColor", true},
    {"PushStyleVar", "PopStyleVar", true},
    {"PushFont", "PopFont", false},
    {"PushID", "PopID", false},
    {"BeginGroup", "EndGroup", false},
    {"BeginDisabled", "EndDisabled", false},
    {"TreeNodeEx", "TreePop", false},
};

}  // namespace

// This is the live list and not a snapshot: later calls show up in it, and ClearCalls empties it
// under the reader.
const std::vector<RecordedCall>& Calls() {
  return Store();
}

void ClearCalls() {
  Store().clear();
}

std::vector<std::string> CallNames(std::string_view prefix) {
  std::vector<std::string> names;
  for (const RecordedCall& call : Store()) {
    // substr clamps to the name's length, so a name shorter than the prefix simply fails to match,
    // and an empty prefix matches every call.
    if (std::string_view(call.name).substr(0, prefix.size()) == prefix) {
      names.push_back(call.name);
    }
  }
  return names;
}

// The pointers lead into the list itself: recording another call or clearing the list can leave
// them dangling, so use them before either happens.
std::vector<const RecordedCall*> CallsNamed(std::string_view name) {
  std::vector<const RecordedCall*> found;
  for (const RecordedCall& call : Store()) {
    if (call.name == name) {
      found.push_back(&call);
    }
  }
  return found;
}

std::vector<std::string> DrawnTexts() {
  static const char* const kTextEntries[] = {
      "TextUnformatted", "TextV",      "TextWrappedV",      "LabelTextV",         "BulletTextV",
      "Button",          "TreeNodeEx", "InputTextWithHint", "ImDrawList_AddText2"};
  std::vector<std::string> texts;
  for (const RecordedCall& call : Store()) {
    for (const char* entry : kTextEntries) {
      if (call.name == entry) {
        texts.push_back(call.text);
      }
    }
  }
  return texts;
}

// The first slider that matches decides. Blocks nest as in ImGui, where an inner
// BeginDisabled(false) does not re-enable: with true outside and false inside, the answer is 1.
int SliderDisabled(std::string_view label) {
  std::vector<bool> disabled;
  for (const RecordedCall& call : Store()) {
    if (call.name == "BeginDisabled") {
      disabled.push_back(call.count != 0);
    } else if (call.name == "EndDisabled" && !disabled.empty()) {
      disabled.pop_back();
    } else if ((call.name == "SliderInt" || call.name == "SliderFloat") &&
               std::string_view(call.text).substr(0, label.size()) == label) {
      for (bool block : disabled) {
        if (block) {
          return 1;
        }
      }
      return 0;
    }
  }
  return -1;
}

std::string StackFaults() {
  std::string faults;
  std::map<std::string, int> depth;
  for (const RecordedCall& call : Store()) {
    if (call.name == "unexpected entry") {
      faults += " called the unused entry " + call.text + ";";
    }
    for (const StackPair& pair : kStacks) {
      if (call.name == pair.open) {
        ++depth[pair.open];
      } else if (call.name == pair.close) {
        // Three PushStyleColor2 calls and one PopStyleColor with count 2 leave a depth of 1,
        // reported as " PushStyleColor2 left open 1 times;".
        depth[pair.open] -= pair.close_takes_count ? call.count : 1;
        if (depth[pair.open] < 0) {
          faults += std::string(" ") + pair.close + " without " + pair.open + ";";
          // Back to zero, so that one surplus close is reported once and does not cancel a later
          // open.
          depth[pair.open] = 0;
        }
      }
    }
  }
  for (const auto& [open, open_depth] : depth) {
    if (open_depth != 0) {
      faults += " " + open + " left open " + std::to_string(open_depth) + " times;";
    }
  }
  return faults;
}

}  // namespace luxara::windows_test

using luxara::windows_test::RecordedCall;

extern "C" {

void luxara_windows_record_method(const char* class_name, const char* method) {
  luxara::windows_test::Store().push_back(
      RecordedCall{std::string(class_name) + "::" + method, 0, {}, {}});
}

void luxara_windows_record(const char* name, int count, const char* text, const char* text_end,
                           const float* numbers, int number_count) {
  RecordedCall call{name, count, {}, {}};
  if (text != nullptr) {
    // Without an end pointer the text runs to its terminating null; with one, exactly the bytes
    // before text_end are kept.
    call.text = text_end == nullptr ? std::string(text) : std::string(text, text_end);
  }
  if (numbers != nullptr && number_count > 0) {
    call.numbers.assign(numbers, numbers + number_count);
  }
  luxara::windows_test::Store().push_back(std::move(call));
}

// The text is formatted at once, because the arguments are valid only during the call. Anything
// past 2047 characters is cut off.
void luxara_windows_record_formatted(const char* name, const char* format, va_list args) {
  char text[2048];
  std::vsnprintf(text, sizeof text, format == nullptr ? "" : format, args);
  luxara::windows_test::Store().push_back(RecordedCall{name, 0, text, {}});
}

}  // extern "C"
