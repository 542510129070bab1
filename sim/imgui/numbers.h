// The host table speaks ImGui 19250's numbers; the Dear ImGui linked here is 1.86, whose colour
// indices, input-text flags and key codes differ. These functions translate one number family
// at a time. A number 1.86 has no counterpart for comes back as std::nullopt (indices) or with
// the unknown bits reported (flags), so the caller can log it instead of passing garbage on.
#pragma once

#include <optional>

namespace luxara::sim::imgui {

// A translated flag word and the bits of the original that had no counterpart.
struct TranslatedFlags {
  int flags = 0;
  int unknown = 0;
};

// 19250 colour index to 1.86's.
std::optional<int> NativeColor(int color);

// 19250 style variable (float form) to 1.86's; only float variables translate.
std::optional<int> NativeFloatStyleVar(int var);

TranslatedFlags NativeTreeNodeFlags(int flags);
TranslatedFlags NativeSliderFlags(int flags);
TranslatedFlags NativeInputTextFlags(int flags);
TranslatedFlags NativeHoveredFlags(int flags);
TranslatedFlags NativeButtonFlags(int flags);
TranslatedFlags NativeDrawFlags(int flags);
// 1.86 input-text flags back to 19250's, for the callback data the add-on sees.
int HostInputTextFlags(int native_flags);

// Keys: the host's 19250 key code to the index into 1.86's io.KeysDown[] that this host uses.
// Named keys of 19250 start at 512; the host keeps them in that order, at code - 512.
std::optional<int> NativeKeyIndex(int key);

}  // namespace luxara::sim::imgui
