// PipelineShaderDetails: what the shader-replacement engine keeps inside every pipeline record:
// the replacement pipeline built for it, which stages it replaces, and where the injected
// constants of the pipeline's layout land.
#pragma once

#include <cstdint>

#include "host/api.h"
#include "utils/pipeline_layout.h"
#include "utils/pipeline_subobjects.h"
#include "utils/shared_containers.h"
#include "utils/stage_bits.h"

namespace luxara::utils::shader {

struct PipelineShaderDetails {
  reshade::api::pipeline pipeline{0};
  reshade::api::device* device = nullptr;
  reshade::api::pipeline_layout layout{0};
  // A deep copy of the game's subobjects; kept only while pipeline copies are wanted.
  pipeline::SubobjectCopy subobjects;
  SharedVector<pipeline::ShaderHashEntry> shader_hashes;
  reshade::api::pipeline replacement_pipeline{0};
  uint32_t replaced_stages = 0;
  // No further runtime work is needed for this pipeline.
  bool resolved = false;
  // The pipeline was destroyed; the record is no longer visible.
  bool stale = false;
  reshade::api::pipeline_layout injection_layout{0};
  uint32_t injection_index = 0xFFFFFFFF;
  uint32_t cbv_index = 0xFFFFFFFF;
  uint32_t injection_offset = 0;
  uint32_t injection_visibility = stage_bits::kVisibleToAll;
  // The values of the block a push sends (the layout record's count).
  uint32_t injection_count = 0;
  SharedVector<reshade::api::descriptor_table> set_tables;
  pipeline_layout::DescriptorPushLocations descriptor_push_locations;
  uint64_t generation = 0;
};

}  // namespace luxara::utils::shader
