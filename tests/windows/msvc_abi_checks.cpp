// Calls of host/'s own declarations straight into the MSVC-built objects and table, one per
// shape that differs between the two compilers, and the framework's text row against the
// table's resize callback.
#include <string>

#include "host/api.h"
#include "host/imgui.h"
#include "tests/windows/check.h"
#include "tests/windows/checks.h"
#include "tests/windows/msvc/bridge.h"
#include "tests/windows/recorded_calls.h"
#include "utils/settings.h"
#include "utils/use_reason.h"

namespace luxara::windows_test {
namespace {

namespace api = reshade::api;
namespace settings = utils::settings;

// The table was built as the other side's own FunctionTable and is read here as the add-on's, so
// each call through this reference relies on both layouts putting an entry at the same place with
// the same shape.
const imgui::FunctionTable& Table() {
  return *static_cast<const imgui::FunctionTable*>(luxara_msvc_imgui_table());
}

// Member functions returning a struct: MSVC's result pointer comes after `this`.
void CheckStructResults() {
  auto& swapchain = *static_cast<api::swapchain*>(luxara_msvc_swapchain());
  auto& device = *static_cast<api::device*>(luxara_msvc_device());
  // The list of names at the end is compared exactly, so calls logged before this point must be
  // dropped.
  ClearCalls();
  const api::resource second = api::GetBackBuffer(swapchain, 2);
  const api::resource current = api::GetCurrentBackBuffer(swapchain);
  // The count is asked for only once both handles match. A wrong handle therefore also leaves
  // get_back_buffer_count out of the log, and the last check of this function fails with it.
  Check(second.handle == kMsvcBackBufferBase + 2 && current.handle == kMsvcBackBufferBase + 1 &&
            swapchain.get_back_buffer_count() == kMsvcBackBufferCount,
        "swapchain::get_back_buffer returns the resource asked for through the result pointer");
  // The handle doubles as the expected width: 3840 goes in as the argument and must come back as
  // texture.width, which shows that both the argument and the result pointer arrived.
  const api::resource_desc desc = api::GetResourceDesc(device, api::resource{3840});
  Check(desc.type == api::resource_type::texture_2d && desc.texture.width == 3840 &&
            desc.texture.height == 2160 && desc.texture.samples == 1 &&
            desc.heap == api::memory_heap::gpu_only &&
            desc.usage == api::resource_usage::render_target,
        "device::get_resource_desc fills the description of the resource asked about");
  // The answer differs from the argument, 42 for view 41, so a call that merely echoed its input
  // would fail.
  Check(api::GetResourceFromView(device, api::resource_view{41}).handle == 42,
        "device::get_resource_from_view returns the view's resource");
  // GetCurrentBackBuffer accounts for two entries, the index query and then a second
  // get_back_buffer.
  Check(CallNames() ==
            std::vector<std::string>{
                "swapchain::get_back_buffer", "swapchain::get_current_back_buffer_index",
                "swapchain::get_back_buffer", "swapchain::get_back_buffer_count",
                "device::get_resource_desc", "device::get_resource_from_view"},
        "each call reaches the method of its slot");
}

// Free functions returning ImVec2 (a class with constructors): MSVC's result pointer comes first.
void CheckVec2Results() {
  const imgui::FunctionTable& ui = Table();
  // With a null end the table counts up to the terminator, so "abcd" gives 4 characters and a
  // width of 4 * kMsvcCharWidth.
  const imgui::ImVec2 size = imgui::CalcTextSize(ui, "abcd", nullptr, false, -1.0f);
  const imgui::ImVec2 mouse = imgui::GetMousePos(ui);
  const imgui::ImVec2 min = imgui::GetItemRectMin(ui);
  const imgui::ImVec2 max = imgui::GetItemRectMax(ui);
  const imgui::ImVec2 cursor = imgui::GetCursorPos(ui);
  const imgui::ImVec2 screen = imgui::GetCursorScreenPos(ui);
  Check(size.x == 4 * kMsvcCharWidth && size.y == kMsvcFontSize,
        "CalcTextSize returns its size through the result pointer, its arguments after it");
  Check(mouse.x == -1.0f && mouse.y == -2.0f, "GetMousePos returns the mouse position");
  // The corners are compared with each other, since the table's cursor moves with each Dummy
  // drawn. The test against zero keeps two blank results from passing as equal.
  Check(max.x == min.x + kMsvcItemWidth && max.y == min.y + kMsvcFontSize && cursor.x == screen.x &&
            cursor.y == screen.y && cursor.x != 0.0f,
        "GetItemRectMin/Max and GetCursorPos/ScreenPos return the table's positions");
}

// The text entries take the va_list the helpers build.
void CheckTextArguments() {
  ClearCalls();
  // A pointer, an int and a double in one call show that each kind of argument is read at its
  // right place in the va_list.
  imgui::Text(Table(), "%s has %d rows at %.1f", "Luxara", 12, 2.5);
  imgui::LabelText(Table(), "Label", "%s", "value");
  imgui::SetItemTooltip(Table(), "%s", "tip");
  const auto texts = DrawnTexts();
  Check(texts == std::vector<std::string>{"Luxara has 12 rows at 2.5", "value"} &&
            CallsNamed("SetItemTooltipV").size() == 1 &&
            CallsNamed("SetItemTooltipV")[0]->text == "tip",
        "Text, LabelText and SetItemTooltip pass their arguments through the va_list entries");
}

// A text row without a buffer of its own grows its string in the resize callback, which the
// table calls with its own ImGuiInputTextCallbackData.
void CheckTextRowResize() {
  settings::Setting row{.key = "Name",
                        .value_type = settings::SettingValueType::TEXT_INPUT,
                        .label = "Name",
                        .hint = "a name"};
  // The text typed below must need more room than the row offers for this one, or the table never
  // calls the resize callback.
  row.text_value = "short";
  settings::SettingTable table{&row};
  // DrawOverlay is given only the runtime, so the rows and the function table have to be attached
  // first. Both row and table are locals, hence the detach before this function returns.
  settings::Use(utils::kAttach, &table, &Table(), {}, {});
  const std::string typed = std::string(200, 'x') + " and the end";
  // The table keeps this pointer, not a copy, so typed must outlive the draw. The first text input
  // drawn consumes it.
  luxara_msvc_imgui_type(typed.c_str());
  ClearCalls();
  settings::DrawOverlay(static_cast<api::effect_runtime*>(luxara_msvc_effect_runtime()));
  settings::Use(utils::kDetach, &table, nullptr, {}, {});
  // The recorded count is the buffer size after the callback. The text has 200 + 12 characters, so
  // at least 213 bytes are needed with the terminator.
  const auto resized = CallsNamed("InputTextWithHint resized");
  Check(resized.size() == 1 && resized[0]->count >= static_cast<int>(typed.size()) + 1,
        "the text row's resize callback gives the table a buffer for the whole text");
  Check(row.text_value == typed, "the text typed into the grown buffer becomes the row's text");
  Check(StackFaults().empty(), "the framework's overlay leaves the table's stacks balanced");
}

}  // namespace

// The checks that read the call log clear it themselves, so what an earlier one leaves there does
// no harm.
void RunMsvcAbiChecks() {
  CheckStructResults();
  CheckVec2Results();
  CheckTextArguments();
  CheckTextRowResize();
}

}  // namespace luxara::windows_test
