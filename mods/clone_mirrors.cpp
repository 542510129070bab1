/*
 * Repeats push-constant, push-descriptor and table-bind commands on the copy of the layout they
 * were made with. Each handler takes the arguments of one command, looks the copy up in the shared
 * layout store and issues the command again on the same list, or does nothing when there is no
 * copy. Outside Vulkan the two descriptor handlers then reissue it through the original layout.
 */
#include "mods/clone_mirrors.h"

#include "utils/pipeline_layout.h"

namespace luxara::mods::shader {

namespace {

using reshade::api::device_api;
using reshade::api::pipeline_layout;

// The copy of `layout`, or the null handle when it has none (or is its own).
pipeline_layout InjectionLayoutOf(pipeline_layout layout) {
  // Stays null when there is no store or the layout is not in it.
  pipeline_layout injection{0};
  if (utils::pipeline_layout::PipelineLayoutStore* store = utils::pipeline_layout::Store()) {
    store->layouts.Find(layout.handle, [&](const utils::pipeline_layout::PipelineLayoutData& data) {
      injection = data.injection_layout;
    });
  }
  // Without this check a layout that is its own copy would get the same command twice.
  return injection.handle == layout.handle ? pipeline_layout{0} : injection;
}

bool IsVulkan(reshade::api::command_list* cmd_list) {
  return cmd_list->get_device()->get_api() == device_api::vulkan;
}

}  // namespace

void OnPushConstantsMirror(reshade::api::command_list* cmd_list, reshade::api::shader_stage stages,
                           pipeline_layout layout, uint32_t layout_param, uint32_t first,
                           uint32_t count, const void* values) {
  const pipeline_layout injection = InjectionLayoutOf(layout);
  if (injection.handle != 0) {
    cmd_list->push_constants(stages, injection, layout_param, first, count, values);
  }
}

void OnPushDescriptorsMirror(reshade::api::command_list* cmd_list,
                             reshade::api::shader_stage stages, pipeline_layout layout,
                             uint32_t layout_param,
                             const reshade::api::descriptor_table_update& update) {
  const pipeline_layout injection = InjectionLayoutOf(layout);
  if (injection.handle == 0) {
    return;
  }
  cmd_list->push_descriptors(stages, injection, layout_param, update);
  // A push through another root signature rebinds it: the game's push goes again on its own.
  if (!IsVulkan(cmd_list)) {
    cmd_list->push_descriptors(stages, layout, layout_param, update);
  }
}

void OnBindDescriptorTablesMirror(reshade::api::command_list* cmd_list,
                                  reshade::api::shader_stage stages, pipeline_layout layout,
                                  uint32_t first, uint32_t count,
                                  const reshade::api::descriptor_table* tables) {
  const pipeline_layout injection = InjectionLayoutOf(layout);
  if (injection.handle == 0) {
    return;
  }
  const bool vulkan = IsVulkan(cmd_list);
  // Parameter indices pass through unchanged, so the copy has to keep the game's parameters at the
  // same places. With first = 2 and count = 3, tables 0 to 2 go to parameters 2 to 4; a count of 0
  // binds nothing.
  for (uint32_t i = 0; i < count; ++i) {
    cmd_list->bind_descriptor_tables(stages, injection, first + i, 1, &tables[i]);
    if (!vulkan) {
      cmd_list->bind_descriptor_tables(stages, layout, first + i, 1, &tables[i]);
    }
  }
}

}  // namespace luxara::mods::shader
