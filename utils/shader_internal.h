// What the two halves of utils::shader share.
#pragma once

#include <optional>

#include "utils/cross_addon.h"
#include "utils/pipeline_layout.h"
#include "utils/program_format.h"
#include "utils/shader.h"

namespace luxara::utils::shader {

inline constexpr reshade::api::guid kRegistryGuid{
    0x5034968B, 0x31F6, 0x401D, {0xA4, 0x3B, 0x68, 0x84, 0x1A, 0xA5, 0x5D, 0xEC}};

// Inline, so that the bind subscriber, which asks for the store on every bind, reads it without
// a call.
inline cross_addon::Utility<ShaderReplacementStore>& Registry() {
  static cross_addon::Utility<ShaderReplacementStore> registry(kRegistryGuid);
  return registry;
}

// What a pipeline made with `layout` on `device` takes in place of the game's program `hash`:
// `code` when the device reads its format and the layout carries the injected block, else
// nothing. A program that does not fit its device is logged once per device, a layout without
// the block at debug level, each with `origin` ("utils::shader::OnCreatePipeline") first.
std::optional<CodeSpan> AdmitReplacement(reshade::api::device* device,
                                         reshade::api::pipeline_layout layout, uint32_t hash,
                                         const CodeSpan& code, const char* origin);
// Whether the layout of `data` holds every value of the injected block the replacements read.
bool CarriesBlock(const pipeline_layout::PipelineLayoutData& data);
bool LayoutCarriesBlock(reshade::api::pipeline_layout layout);
// Drops the format verdicts of a destroyed device.
void ForgetVerdicts(reshade::api::device* device);

// The values of the injected block every replacement of this add-on reads (Options).
uint32_t RequiredInjectedSlots();
// Whether any replacement registered for `device` is code of the `format`.
bool AnySourceFits(reshade::api::device* device, ProgramFormat format);

// Replacement programs of Vulkan devices are entered at "main"; other APIs name no entry point.
bool UsesMainEntryPoint(reshade::api::device* device);

}  // namespace luxara::utils::shader
