/*
 * Each frame stores the test's body in g_body and then runs the window, which reaches it through
 * the overlay registered in SetUp.
 */
#include "tests/integration/overlay/overlay_fixture.h"

namespace luxara::testing {
namespace {

std::function<void(const imgui::FunctionTable&)> g_body;

void DrawBody(reshade::api::effect_runtime*) {
  if (g_body)
    g_body(sim::imgui::HostFunctionTable());
}

}  // namespace

void OverlayTest::SetUp() {
  sim::ResetHost();
  ReShadeRegisterOverlay("Test", DrawBody);
  window = std::make_unique<sim::imgui::OverlayWindow>();
}

void OverlayTest::TearDown() {
  // The window goes before the host is reset, the reverse of SetUp.
  window.reset();
  // A stored body may refer to locals of the finished test.
  g_body = nullptr;
  sim::ResetHost();
}

void OverlayTest::Frame(std::function<void(const imgui::FunctionTable&)> body,
                        const sim::imgui::InputFrame& input) {
  g_body = std::move(body);
  window->RunFrame(input);
}

void OverlayTest::Script(std::function<void(const imgui::FunctionTable&)> body,
                         const sim::imgui::InputScript& script) {
  g_body = std::move(body);
  window->Run(script);
}

}  // namespace luxara::testing
