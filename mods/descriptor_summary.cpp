/*
 * Condenses the first extra descriptor table of a device into one summary: type and location come
 * from its first range, the count is summed over its ranges, and without tables the defaults stay.
 */
#include "mods/descriptor_summary.h"

namespace luxara::mods::shader {

DescriptorSummary SummarizeExtraDescriptors(const ShaderDeviceData& data) {
  DescriptorSummary summary;
  if (data.descriptor_tables.empty()) {
    return summary;
  }
  const auto& table = data.descriptor_tables.front();
  if (!table.empty()) {
    summary.type = table.front().type;
    summary.dx_register_index = table.front().dx_register_index;
    summary.dx_register_space = table.front().dx_register_space;
  }
  for (const reshade::api::descriptor_range& range : table) {
    summary.count += range.count;
  }
  return summary;
}

}  // namespace luxara::mods::shader
