// The plain C interface between the two halves of the Windows test host: the MinGW-compiled
// program (checks, exports, recorder) and the fake host objects and ImGui table compiled with
// clang's MSVC target, as the real host is. Only C types cross it, so it means the same to both
// compilers; the host objects themselves cross as the add-on sees them, through host/.
#pragma once

#include <stdarg.h>
#include <stddef.h>
#include <stdint.h>

extern "C" {

// Defined on the MinGW side. Every method the add-on calls on a fake object is recorded as
// "<class>::<method>" ("swapchain::get_color_space").
void luxara_windows_record_method(const char* class_name, const char* method);
// Every ImGui entry the add-on calls is recorded by its name in the table ("PushStyleColor2"),
// with the count or text the checks need and up to four numbers (positions, sizes).
void luxara_windows_record(const char* name, int count, const char* text, const char* text_end,
                           const float* numbers, int number_count);
// A text entry's format and argument list, formatted on the MinGW side: the list itself crosses.
void luxara_windows_record_formatted(const char* name, const char* format, va_list args);

// Defined on the MSVC side: the fake objects, as opaque pointers of the host's class types.
void* luxara_msvc_device();
void* luxara_msvc_swapchain();
void* luxara_msvc_command_queue();
void* luxara_msvc_effect_runtime();
// Command lists of the frame measurement, 0 to kMsvcFrameCommandLists - 1: they keep private
// data and record nothing.
inline constexpr int kMsvcFrameCommandLists = 8;
void* luxara_msvc_frame_command_list(int index);
// Drops what the add-on stored on the device as private data, as a new device would have none.
void luxara_msvc_forget_private_data();
// What the swap chain reports: its native object and colour space (reshade::api::color_space).
void luxara_msvc_set_swapchain(uint64_t native, uint32_t color_space);

// The ImGui table of version 19250, its entries built as an MSVC host builds them.
const void* luxara_msvc_imgui_table();
// The text the next InputTextWithHint types, through the resize callback when it is longer than
// the buffer; null types nothing.
void luxara_msvc_imgui_type(const char* text);

// What the fakes hand out, so the checks can compare what came back through the add-on's calls.
inline constexpr float kMsvcCursorX = 24.0f;
inline constexpr float kMsvcCursorY = 40.0f;
inline constexpr float kMsvcCharWidth = 7.0f;
inline constexpr float kMsvcFontSize = 16.0f;
inline constexpr float kMsvcItemWidth = 210.0f;
// GetColorU32 gives 0xFF000000 | (kMsvcColourOfIndex + index); draw calls record the low 24 bits.
inline constexpr uint32_t kMsvcColourOfIndex = 0x100;
inline constexpr uint64_t kMsvcBackBufferBase = 0x5000;
inline constexpr uint32_t kMsvcBackBufferCount = 3;

}  // extern "C"
