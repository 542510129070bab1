// The output description through DXGI: swap chain -> containing output -> IDXGIOutput6 ->
// GetDesc1. Each interface is released as soon as the next one is held, so a failure part-way
// leaks nothing.
#include <dxgi1_6.h>

#include "platform/display.h"

namespace luxara::platform {
namespace {

// Copies field by field into plain numbers, so code using the result needs no DXGI types.
OutputDescription FromDxgi(const DXGI_OUTPUT_DESC1& desc) {
  OutputDescription out;
  // The enum's numeric value is kept, so HDR10 (RGB_FULL_G2084_NONE_P2020) arrives as 12.
  out.color_space = static_cast<uint32_t>(desc.ColorSpace);
  out.bits_per_color = desc.BitsPerColor;
  // Index 0 is the CIE x coordinate and index 1 is y.
  for (int i = 0; i < 2; ++i) {
    out.red_primary[i] = desc.RedPrimary[i];
    out.green_primary[i] = desc.GreenPrimary[i];
    out.blue_primary[i] = desc.BluePrimary[i];
    out.white_point[i] = desc.WhitePoint[i];
  }
  // All three luminances are in nits.
  out.min_luminance = desc.MinLuminance;
  out.max_luminance = desc.MaxLuminance;
  out.max_full_frame_luminance = desc.MaxFullFrameLuminance;
  return out;
}

}  // namespace

OutputQuery QueryOutputDescription(uint64_t native_swapchain) {
  OutputQuery query;
  // The handle is borrowed: only the reference that QueryInterface adds below is released here.
  auto* native = reinterpret_cast<IUnknown*>(native_swapchain);
  IDXGISwapChain4* swapchain = nullptr;
  // The null test must come first, since QueryInterface is called through the pointer.
  if (native == nullptr || FAILED(native->QueryInterface(__uuidof(IDXGISwapChain4),
                                                         reinterpret_cast<void**>(&swapchain)))) {
    query.failed_step = OutputQueryStep::kNativeSwapchain;
    return query;
  }

  IDXGIOutput* output = nullptr;
  const HRESULT output_result = swapchain->GetContainingOutput(&output);
  // Releasing before testing the result covers both the success and the failure path.
  swapchain->Release();
  if (FAILED(output_result)) {
    query.failed_step = OutputQueryStep::kContainingOutput;
    return query;
  }

  IDXGIOutput6* output6 = nullptr;
  // GetDesc1 exists only from IDXGIOutput6 on, so an older DXGI fails at this step.
  const HRESULT output6_result =
      output->QueryInterface(__uuidof(IDXGIOutput6), reinterpret_cast<void**>(&output6));
  output->Release();
  if (FAILED(output6_result)) {
    query.failed_step = OutputQueryStep::kOutput6;
    return query;
  }

  DXGI_OUTPUT_DESC1 desc = {};
  const HRESULT desc_result = output6->GetDesc1(&desc);
  output6->Release();
  if (FAILED(desc_result)) {
    query.failed_step = OutputQueryStep::kDescription;
    return query;
  }
  // Reached only when all four steps succeeded; failed_step keeps its initial value.
  query.description = FromDxgi(desc);
  return query;
}

}  // namespace luxara::platform
