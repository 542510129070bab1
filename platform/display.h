// The display behind a swap chain: the output description that DXGI reports for the output the
// swap chain is shown on. win32_display.cpp asks DXGI; posix_display.cpp asks the NativeOutput
// that a swap chain's native handle points to there.
#pragma once

#include <cstdint>

namespace luxara::platform {

// The part of DXGI_OUTPUT_DESC1 the add-on reads. `color_space` keeps DXGI's numbering
// (12 = RGB full-range PQ BT.2020, 1 = RGB full-range linear BT.709, 0 = sRGB).
struct OutputDescription {
  uint32_t color_space = 0;
  uint32_t bits_per_color = 0;
  float red_primary[2] = {};
  float green_primary[2] = {};
  float blue_primary[2] = {};
  float white_point[2] = {};
  float min_luminance = 0.0f;
  float max_luminance = 0.0f;
  float max_full_frame_luminance = 0.0f;
};

// The four calls of the query, in order; the first that fails ends it.
enum class OutputQueryStep : uint32_t {
  kNone = 0,          // nothing failed
  kNativeSwapchain,   // the native object is not a DXGI swap chain of the needed version
  kContainingOutput,  // the swap chain is on no output
  kOutput6,           // the output lacks the interface that carries the HDR description
  kDescription,       // the output refused its description
};

struct OutputQuery {
  OutputQueryStep failed_step = OutputQueryStep::kNone;
  OutputDescription description;
};

// Asks for the description of the output that shows the swap chain whose native handle (the
// host's get_native()) is given. Every interface taken is released before returning.
OutputQuery QueryOutputDescription(uint64_t native_swapchain);

// POSIX has no DXGI: there the native handle of a swap chain is the address of a NativeOutput,
// which whoever presents the swap chain keeps alive with it and which answers the query the way
// the four DXGI calls would.
struct NativeOutput {
  static constexpr uint32_t kSignature = 0x4c584447;  // "GDXL": tells an output from garbage

  uint32_t signature = kSignature;
  OutputQuery (*query)(const NativeOutput& self) = nullptr;
};

}  // namespace luxara::platform
