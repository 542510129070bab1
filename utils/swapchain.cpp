/*
 * Finds the peak luminance of the display behind a swap chain. GetPeakNits first turns away null
 * swap chains and APIs not built on DXGI, then asks GetDirectXOutputDesc1 for the output's
 * description and accepts its peak only in one of two HDR colour spaces. Failed queries are logged
 * as errors, and a colour space that is not HDR as a debug line. Nothing is cached, so each call
 * queries the output again.
 */
#include "utils/swapchain.h"

#include <sstream>

#include "host/binding.h"

namespace luxara::utils::swapchain {
namespace {

// DXGI_COLOR_SPACE_RGB_FULL_G2084_NONE_P2020 and DXGI_COLOR_SPACE_RGB_FULL_G10_NONE_P709.
constexpr uint32_t kDxgiColorSpaceHdr10 = 12;
constexpr uint32_t kDxgiColorSpaceScRgb = 1;

bool UsesDxgi(reshade::api::device_api api) {
  return api == reshade::api::device_api::d3d10 || api == reshade::api::device_api::d3d11 ||
         api == reshade::api::device_api::d3d12;
}

const char* FailureMessage(platform::OutputQueryStep step) {
  switch (step) {
    // Each failed step has its own text, so the log shows how far the query got. kNone shares the
    // last one, but the caller below never passes it.
    case platform::OutputQueryStep::kNativeSwapchain:
      return "GetDirectXOutputDesc1(Failed to get native swap chain)";
    case platform::OutputQueryStep::kContainingOutput:
      return "GetDirectXOutputDesc1(Failed to get containing output)";
    case platform::OutputQueryStep::kOutput6:
      return "GetDirectXOutputDesc1(Failed to query output6)";
    case platform::OutputQueryStep::kDescription:
    case platform::OutputQueryStep::kNone:
      break;
  }
  return "GetDirectXOutputDesc1(Failed to get output desc)";
}

}  // namespace

std::optional<platform::OutputDescription> GetDirectXOutputDesc1(
    reshade::api::swapchain* swapchain) {
  const uint64_t native = swapchain != nullptr ? swapchain->get_native() : 0;
  const platform::OutputQuery query = platform::QueryOutputDescription(native);
  if (query.failed_step != platform::OutputQueryStep::kNone) {
    host::LogMessage(host::kLogError, FailureMessage(query.failed_step));
    return std::nullopt;
  }
  return query.description;
}

std::optional<float> GetPeakNits(reshade::api::swapchain* swapchain) {
  reshade::api::device* device = swapchain != nullptr ? swapchain->get_device() : nullptr;
  // Checked before the query, so that other APIs return quietly instead of logging a failed step.
  if (device == nullptr || !UsesDxgi(device->get_api())) {
    return std::nullopt;
  }
  const auto desc = GetDirectXOutputDesc1(swapchain);
  if (!desc) {
    return std::nullopt;
  }
  if (desc->color_space == kDxgiColorSpaceHdr10 || desc->color_space == kDxgiColorSpaceScRgb) {
    return desc->max_luminance;
  }
  std::ostringstream message;
  message << "GetPeakNits(Not HDR Color Space: " << desc->color_space
          << ", Peak Nits: " << desc->max_luminance << ")";
  host::LogMessage(host::kLogDebug, message.str().c_str());
  return std::nullopt;
}

}  // namespace luxara::utils::swapchain
