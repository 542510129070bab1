// The host's stage flags as the plain 32-bit masks the trackers store, combine and compare, each
// taken from the host's named enum (host/pipeline.h) rather than spelled as a number.
#pragma once

#include <cstdint>

#include "host/pipeline.h"

namespace luxara::utils::stage_bits {

constexpr uint32_t Of(reshade::api::pipeline_stage stage) {
  return static_cast<uint32_t>(stage);
}
constexpr uint32_t Of(reshade::api::shader_stage stage) {
  return static_cast<uint32_t>(stage);
}

using reshade::api::pipeline_stage;

inline constexpr uint32_t kInputAssembler = Of(pipeline_stage::input_assembler);
inline constexpr uint32_t kStreamOutput = Of(pipeline_stage::stream_output);
inline constexpr uint32_t kVertex = Of(pipeline_stage::vertex_shader);
inline constexpr uint32_t kHull = Of(pipeline_stage::hull_shader);
inline constexpr uint32_t kDomain = Of(pipeline_stage::domain_shader);
inline constexpr uint32_t kGeometry = Of(pipeline_stage::geometry_shader);
inline constexpr uint32_t kPixel = Of(pipeline_stage::pixel_shader);
inline constexpr uint32_t kRasterizer = Of(pipeline_stage::rasterizer);
inline constexpr uint32_t kDepthStencil = Of(pipeline_stage::depth_stencil);
inline constexpr uint32_t kOutputMerger = Of(pipeline_stage::output_merger);
inline constexpr uint32_t kCompute = Of(pipeline_stage::compute_shader);
inline constexpr uint32_t kAmplification = Of(pipeline_stage::amplification_shader);
inline constexpr uint32_t kMesh = Of(pipeline_stage::mesh_shader);
inline constexpr uint32_t kRayTracing = Of(pipeline_stage::ray_tracing_shader);
// Every stage: what a bind of "all" names, and what a slot holds before anything is bound.
inline constexpr uint32_t kAll = Of(pipeline_stage::all);
// The graphics stages with the two mesh-shading ones, and every shader stage likewise.
inline constexpr uint32_t kGraphicsWithMesh =
    Of(pipeline_stage::all_graphics) | kAmplification | kMesh;
inline constexpr uint32_t kShadersWithMesh =
    Of(pipeline_stage::all_shader_stages) | kAmplification | kMesh;
// Every shader stage as a parameter's visibility (shader_stage).
inline constexpr uint32_t kVisibleToAll = Of(reshade::api::shader_stage::all);

}  // namespace luxara::utils::stage_bits
