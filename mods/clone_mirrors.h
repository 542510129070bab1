// In clone mode the replacement pipelines run with the extended copy of the game's layout, so
// whatever the game pushes or binds through its own layout is repeated on the copy.
#pragma once

#include <cstdint>

#include "host/api.h"

namespace luxara::mods::shader {

void OnPushConstantsMirror(reshade::api::command_list* cmd_list, reshade::api::shader_stage stages,
                           reshade::api::pipeline_layout layout, uint32_t layout_param,
                           uint32_t first, uint32_t count, const void* values);
void OnPushDescriptorsMirror(reshade::api::command_list* cmd_list,
                             reshade::api::shader_stage stages,
                             reshade::api::pipeline_layout layout, uint32_t layout_param,
                             const reshade::api::descriptor_table_update& update);
void OnBindDescriptorTablesMirror(reshade::api::command_list* cmd_list,
                                  reshade::api::shader_stage stages,
                                  reshade::api::pipeline_layout layout, uint32_t first,
                                  uint32_t count, const reshade::api::descriptor_table* tables);

}  // namespace luxara::mods::shader
