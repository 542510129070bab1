// The names of host enum values as log lines write them; "unknown" for values not listed.
#pragma once

#include "host/pipeline.h"

namespace luxara::utils::pipeline {

const char* DescriptorTypeName(reshade::api::descriptor_type type);
const char* PipelineStageName(reshade::api::pipeline_stage stage);
const char* SubobjectTypeName(reshade::api::pipeline_subobject_type type);

}  // namespace luxara::utils::pipeline
