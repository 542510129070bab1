/*
 * Looks up the pipeline bound on the queue's immediate command list, copies the place for the
 * block out of that pipeline's record, and hands it with the live block to PushInjection.
 * OnPresent is the entry point and stops early on a device without module data, so neither job
 * runs there. The buffer refresh and the push hang on separate options, and the refresh comes
 * first.
 */
#include "mods/present_handler.h"

#include "mods/command_injection.h"
#include "mods/device_buffers.h"
#include "mods/device_data.h"
#include "mods/shader_state.h"
#include "utils/pipeline.h"
#include "utils/stage_bits.h"
#include "utils/state.h"

namespace luxara::mods::shader {

namespace {

using reshade::api::device_api;
using reshade::api::pipeline_stage;
using reshade::api::shader_stage;

// Where the block goes for a bound pipeline, copied out of its record.
struct InjectionTarget {
  reshade::api::pipeline_layout layout{0};
  // This default means no parameter was found; PushOnImmediateList then pushes nothing.
  uint32_t index = 0xFFFFFFFF;
  uint32_t offset = 0;
  uint32_t visibility = utils::stage_bits::kVisibleToAll;
  uint32_t count = 0;
};

// The vertex-shader pipeline counts only when no pixel-shader pipeline is bound; compute is not
// consulted. A list without a record yields handle 0.
reshade::api::pipeline BoundDrawPipeline(reshade::api::command_list* cmd_list) {
  utils::state::CommandListState* record = utils::state::GetState(cmd_list);
  if (record == nullptr) {
    return {0};
  }
  const reshade::api::pipeline pixel =
      utils::state::GetPipeline(*record, pipeline_stage::pixel_shader);
  return pixel.handle != 0 ? pixel
                           : utils::state::GetPipeline(*record, pipeline_stage::vertex_shader);
}

void PushOnImmediateList(reshade::api::command_queue* queue, device_api api) {
  reshade::api::command_list* cmd_list = queue->get_immediate_command_list();
  const float* block = State().injection_data;
  const Options& options = ModuleOptions();
  if (cmd_list == nullptr || block == nullptr || options.injection_slot_count == 0) {
    return;
  }
  const reshade::api::pipeline bound = BoundDrawPipeline(cmd_list);
  InjectionTarget target;
  // Copying the fields means nothing of the record is used after the lookup. If no record is
  // found, the defaults stay and the check below ends the push.
  utils::pipeline::FindPipeline(bound, [&](const utils::pipeline::PipelineDetails& record) {
    const auto& details = record.shader_details;
    target = {details.injection_layout, details.injection_index, details.injection_offset,
              details.injection_visibility, details.injection_count};
  });
  if (target.layout.handle == 0 || target.index == 0xFFFFFFFF) {
    return;
  }
  // With a layout offset of 4, an option of 8 gives 8, while an option of 0 gives 4.
  const uint32_t first =
      options.injection_first_constant != 0 ? options.injection_first_constant : target.offset;
  const auto vulkan_stages =
      options.clone_layouts ? shader_stage::all : static_cast<shader_stage>(target.visibility);
  // The length comes from the pipeline's record, not from injection_slot_count, so a layout
  // holding fewer values gets only the block's first ones.
  PushInjection(cmd_list, api, target.layout, target.index, false, {block, target.count}, first,
                vulkan_stages);
}

}  // namespace

void OnPresent(reshade::api::command_queue* queue, reshade::api::swapchain* swapchain,
               const reshade::api::rect*, const reshade::api::rect*, uint32_t,
               const reshade::api::rect*) {
  if (queue == nullptr || swapchain == nullptr) {
    return;
  }
  reshade::api::device* device = swapchain->get_device();
  ShaderDeviceData* data = GetShaderDeviceData(device);
  if (data == nullptr) {
    return;
  }
  const device_api api = device->get_api();
  if (api == device_api::d3d12 && ModuleOptions().d3d12_use_constant_buffer) {
    RefreshRootConstantsBuffer(device, *data);
  }
  if (ModuleOptions().push_on_present) {
    PushOnImmediateList(queue, api);
  }
}

}  // namespace luxara::mods::shader
