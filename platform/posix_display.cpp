// On Linux there is no DXGI: a simulated swap chain publishes a SimulatedDxgiChain as its native
// handle, and the query walks the same four steps over it.
#include "platform/display.h"

namespace luxara::platform {

OutputQuery QueryOutputDescription(uint64_t native_swapchain) {
  OutputQuery query;
  const auto* chain = reinterpret_cast<const SimulatedDxgiChain*>(native_swapchain);
  // A handle that is not a stand-in fails like a QueryInterface for a missing interface.
  if (chain == nullptr || chain->signature != SimulatedDxgiChain::kSignature) {
    query.failed_step = OutputQueryStep::kNativeSwapchain;
    return query;
  }
  if (chain->failing_step != OutputQueryStep::kNone) {
    query.failed_step = chain->failing_step;
    return query;
  }
  query.description = chain->description;
  return query;
}

}  // namespace luxara::platform
