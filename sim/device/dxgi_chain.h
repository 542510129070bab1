// The simulation's stand-in for a DXGI swap chain and its output: what a simulated swap chain
// publishes as its native handle, through the platform layer's NativeOutput. `failing_step`
// makes the query fail at that step, so every failure path of the add-on can be exercised.
#pragma once

#include "platform/display.h"

namespace luxara::sim {

struct SimulatedDxgiChain : platform::NativeOutput {
  SimulatedDxgiChain() { query = &Query; }

  platform::OutputQueryStep failing_step = platform::OutputQueryStep::kNone;
  platform::OutputDescription description;

 private:
  static platform::OutputQuery Query(const platform::NativeOutput& self) {
    const auto& chain = static_cast<const SimulatedDxgiChain&>(self);
    platform::OutputQuery result;
    if (chain.failing_step != platform::OutputQueryStep::kNone) {
      result.failed_step = chain.failing_step;
    } else {
      result.description = chain.description;
    }
    return result;
  }
};

}  // namespace luxara::sim
