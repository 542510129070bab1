// On POSIX there is no DXGI: the native handle of a swap chain points to a NativeOutput, and
// the query is its own.
#include "platform/display.h"

namespace luxara::platform {

OutputQuery QueryOutputDescription(uint64_t native_swapchain) {
  const auto* output = reinterpret_cast<const NativeOutput*>(native_swapchain);
  // A handle that is not an output fails like a QueryInterface for a missing interface.
  if (output == nullptr || output->signature != NativeOutput::kSignature ||
      output->query == nullptr) {
    OutputQuery query;
    query.failed_step = OutputQueryStep::kNativeSwapchain;
    return query;
  }
  return output->query(*output);
}

}  // namespace luxara::platform
