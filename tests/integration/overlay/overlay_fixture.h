// A host overlay window with one overlay of the test's own registered with the simulation host,
// whose body is whatever the test sets; the body reaches ImGui only through the host's table.
#pragma once

#include <gtest/gtest.h>

#include <functional>

#include "host/imgui.h"
#include "sim/host/sim_host.h"
#include "sim/imgui/function_table.h"
#include "sim/imgui/overlay_window.h"

// The host's export, as an add-on calls it.
extern "C" void ReShadeRegisterOverlay(const char* title,
                                       reshade::exports::overlay_callback callback);

namespace luxara::testing {

class OverlayTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  // Runs one frame whose overlay body is `body`, with `input` applied first.
  void Frame(std::function<void(const imgui::FunctionTable&)> body,
             const sim::imgui::InputFrame& input = {});
  // Runs `script`, drawing `body` every frame.
  void Script(std::function<void(const imgui::FunctionTable&)> body,
              const sim::imgui::InputScript& script);

  const imgui::FunctionTable& table = sim::imgui::HostFunctionTable();
  std::unique_ptr<sim::imgui::OverlayWindow> window;
};

}  // namespace luxara::testing
