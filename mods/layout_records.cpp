/*
 * After the host has created a pipeline layout, works out through which layout and at which
 * parameter the constant block and the extra descriptors can be pushed, and stores that in the
 * layout's record. OnInitPipelineLayout gathers the inputs into a Context, Inspect picks a path by
 * device API, and the path fills a LayoutRecord that WriteRecord copies out in one go. D3D9 and
 * the constant-buffer APIs get a separate one-parameter layout; D3D12 and Vulkan get either a
 * clone or a search of the layout extended in place. That search relies on the array which the
 * create handler kept on the same thread. OnDestroyPipelineLayout gives up what was kept for a
 * layout.
 */
#include "mods/layout_records.h"

#include <algorithm>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>

#include "host/binding.h"
#include "mods/command_list_tables.h"
#include "mods/device_data.h"
#include "mods/device_descriptors.h"
#include "mods/layout_cost.h"
#include "mods/layout_planning.h"
#include "mods/shader_log.h"
#include "mods/shader_state.h"
#include "utils/pipeline_layout.h"

namespace luxara::mods::shader {

namespace {

using reshade::api::descriptor_range;
using reshade::api::device_api;
using reshade::api::pipeline_layout;
using reshade::api::pipeline_layout_param;
using reshade::api::pipeline_layout_param_type;
using reshade::api::shader_stage;

// Ends in an open parenthesis, which each message closes itself.
constexpr std::string_view kOrigin = "mods::shader::OnInitPipelineLayout(";
// The register the last constant buffer slot of D3D10 and D3D11 (14 slots) leaves free.
constexpr uint32_t kD3D11SlotCount = 14;
constexpr uint32_t kD3D11LastSlot = 13;

// What the handler found out about one layout, and writes into its record.
struct LayoutRecord {
  // The layout to push through: the game's own, a separate one-parameter layout, or the clone. The
  // indices below count parameters of this layout, which need not be the game's.
  pipeline_layout injection_layout{0};
  // Stays -1 when no parameter holds the block.
  int32_t injection_index = -1;
  // Stays kNoRegister on the paths that assign no register, such as D3D9 and the Vulkan in-place
  // search.
  uint32_t cbv_index = kNoRegister;
  // Counted in 32-bit values, and left at 0 except on Vulkan, where the block may share a range
  // with the game's constants.
  uint32_t injection_offset = 0;
  // The values of the block a push sends: what the parameter holds of it.
  uint32_t injection_count = 0;
  // On the in-place path a parameter index for D3D12 but a descriptor set number for Vulkan; -1
  // when there is none.
  int32_t descriptor_index = -1;
};

// The inputs of one handler call. It holds references and a view of the host's parameter array, so
// it must not outlive that call.
struct Context {
  reshade::api::device* device;
  device_api api;
  const ShaderDeviceData& data;
  const Options& options;
  std::span<const pipeline_layout_param> params;
  pipeline_layout layout;
  LayoutScan scan;
  bool inject_constants = false;
  bool has_extra_descriptors = false;
  // Describes the extra descriptors, so that a push-descriptor parameter can be recognised by its
  // type, register, space and count.
  DescriptorSummary summary;
};

pipeline_layout_param OneConstantsParam(uint32_t dx_register, uint32_t count) {
  pipeline_layout_param param{};
  param.type = pipeline_layout_param_type::push_constants;
  // Declares register space 0 and visibility to every stage, so one layout serves whichever stage
  // reads the block.
  param.push_constants = {0, dx_register, 0, count, shader_stage::all};
  return param;
}

// A layout of one push-constant parameter; the null handle when the host refuses it.
pipeline_layout CreateConstantsLayout(reshade::api::device* device, uint32_t dx_register,
                                      uint32_t count, bool& created) {
  const pipeline_layout_param param = OneConstantsParam(dx_register, count);
  pipeline_layout created_layout{0};
  // `created` reports the outcome separately, so the caller can log it next to the handle.
  created = device->create_pipeline_layout(1, &param, &created_layout);
  return created ? created_layout : pipeline_layout{0};
}

std::string ResultText(bool created) {
  return created ? "1" : "0";
}

void CreateD3D9Layout(const Context& context, LayoutRecord& record) {
  // With nothing to inject, the record keeps the game's layout and index -1, and is still written.
  if (!context.inject_constants) {
    return;
  }
  bool created = false;
  record.injection_layout =
      CreateConstantsLayout(context.device, 0, context.options.injection_slot_count, created);
  // The new layout has a single parameter, so its index is 0.
  record.injection_index = 0;
  record.injection_count = context.options.injection_slot_count;
  Log(host::kLogInfo, kOrigin,
      "Creating D3D9 Injection Layout " + HandleText(record.injection_layout.handle) + ": " +
          ResultText(created) + " )");
}

// D3D10, D3D11 and OpenGL bind the block as one constant buffer of its own.
void CreateConstantBufferLayout(const Context& context, LayoutRecord& record) {
  if (!context.inject_constants) {
    return;
  }
  uint32_t dx_register = context.scan.cbv_end;
  // A configured register wins over the first free one found by the scan; kNoRegister means none
  // is configured. With a scan result of 4 and a configured 7, the block goes to 7 and a warning
  // is logged.
  const uint32_t expected = context.options.expected_cbuffer_index;
  if (expected != kNoRegister && expected != dx_register) {
    Log(host::kLogWarning, kOrigin,
        "Forcing cbuffer index " + HandleText(context.layout.handle) + ": " +
            std::to_string(expected) + " )");
    dx_register = expected;
  }
  // Slots run from 0 to 13, so a register of 14 does not exist. It is moved to 13 whether it came
  // from the scan or from the configuration, and the block then shares the slot with whatever the
  // game binds there.
  if (dx_register == kD3D11SlotCount) {
    Log(host::kLogWarning, kOrigin,
        "Using last slot for buffer injection " + HandleText(context.layout.handle) + ": " +
            std::to_string(kD3D11LastSlot) + " )");
    dx_register = kD3D11LastSlot;
  }
  bool created = false;
  // Declares one value only, whereas the count recorded below is the size of the whole block; the
  // two are not interchangeable.
  record.injection_layout = CreateConstantsLayout(context.device, dx_register, 1, created);
  record.injection_index = 0;
  record.cbv_index = dx_register;
  // A constant buffer of its own takes the whole block.
  record.injection_count = context.options.injection_slot_count;
  Log(host::kLogInfo, kOrigin,
      "Creating D3D11 Layout " + HandleText(record.injection_layout.handle) + ": " +
          ResultText(created) + " )");
}

// Compares everything but the visibility, so ranges that differ only in the stages that see them
// count as equal.
bool SameRangeShape(const descriptor_range& a, const descriptor_range& b) {
  return a.binding == b.binding && a.dx_register_index == b.dx_register_index &&
         a.dx_register_space == b.dx_register_space && a.count == b.count && a.type == b.type;
}

// Whether `param` is the first extra descriptor parameter as the create handler placed it.
bool IsExtraDescriptorParam(const Context& context, const pipeline_layout_param& param) {
  // Guards the front() below, which needs at least one table.
  if (context.data.descriptor_tables.empty()) {
    return false;
  }
  const auto& table = context.data.descriptor_tables.front();
  // A single push-descriptor range is checked against the summary, without its binding.
  if (param.type == pipeline_layout_param_type::push_descriptors) {
    const descriptor_range& range = param.push_descriptors;
    return range.type == context.summary.type &&
           range.dx_register_index == context.summary.dx_register_index &&
           range.dx_register_space == context.summary.dx_register_space &&
           range.count == context.summary.count;
  }
  // The count must match before the loop, which indexes the parameter's ranges by the size of the
  // table.
  if (param.type != pipeline_layout_param_type::push_descriptors_with_ranges ||
      param.descriptor_table.count != table.size()) {
    return false;
  }
  for (size_t i = 0; i < table.size(); ++i) {
    if (!SameRangeShape(param.descriptor_table.ranges[i], table[i])) {
      return false;
    }
  }
  return true;
}

// After an extended layout is adopted, finds in it what the planning inserted: the injected
// constants (D3D12), the end of the push-constant ranges (Vulkan) and the extra descriptor
// parameter.
uint32_t FindInsertedParams(const Context& context, LayoutRecord& record) {
  const bool vulkan = context.api == device_api::vulkan;
  uint32_t push_constant_end = 0;
  int32_t sets = 0;
  for (uint32_t i = 0; i < context.params.size(); ++i) {
    const pipeline_layout_param& param = context.params[i];
    if (param.type == pipeline_layout_param_type::push_constants) {
      const auto& range = param.push_constants;
      if (vulkan) {
        // Ranges may come in any order, so the furthest end is kept: ranges 0 to 16 and 16 to 36
        // give 36. On D3D12 the result stays 0 and is not used.
        push_constant_end = std::max(push_constant_end, range.offset + range.count);
      } else if (context.inject_constants &&
                 range.dx_register_space == context.data.injection_space) {
        // The injected constants are recognised by their register space. If several parameters use
        // that space, the last one wins.
        record.injection_index = static_cast<int32_t>(i);
        record.cbv_index = range.dx_register_index;
        // Root constants hold as many values as they declare: part of the block when the
        // planning could fit no more.
        record.injection_count = std::min(context.options.injection_slot_count, range.count);
      }
      // Push constants take no descriptor set in Vulkan, so they must not reach the set counter
      // below.
      continue;
    }
    // Only the first match is recorded, as later extra parameters follow from it.
    if (context.has_extra_descriptors && record.descriptor_index == -1 &&
        IsExtraDescriptorParam(context, param)) {
      // With push constants, a table and then the extra parameter, D3D12 records parameter 2 but
      // Vulkan records set 1.
      record.descriptor_index = vulkan ? sets : static_cast<int32_t>(i);
    }
    ++sets;
  }
  return push_constant_end;
}

// Vulkan: the block sits at the end of the first range that ends last, is large enough and is
// seen by the stages that read the block.
void FindVulkanBlock(const Context& context, uint32_t push_constant_end, LayoutRecord& record) {
  const uint32_t slots = context.options.injection_slot_count;
  const auto stages = static_cast<uint32_t>(context.options.vulkan_push_constant_stages);
  for (uint32_t i = 0; i < context.params.size(); ++i) {
    const pipeline_layout_param& param = context.params[i];
    if (param.type != pipeline_layout_param_type::push_constants) {
      continue;
    }
    const auto& range = param.push_constants;
    // All three conditions must hold. The end must equal the furthest one because the block is the
    // tail of that range, and the size check keeps the subtraction below from wrapping.
    if (range.offset + range.count == push_constant_end && range.count >= slots &&
        (static_cast<uint32_t>(range.visibility) & stages) != 0) {
      record.injection_index = static_cast<int32_t>(i);
      // Steps back from the end by the size of the block: a range at offset 16 with 20 values and
      // a block of 12 gives 16 + 20 - 12 = 24.
      record.injection_offset = range.offset + range.count - slots;
      record.injection_count = slots;
      return;
    }
  }
}

// The layout the create handler extended in place. False when there is nothing to record.
bool FindExtension(const Context& context, LayoutRecord& record) {
  // Only the array planned for this very layout: one left behind by a layout the host failed
  // to create describes another layout.
  std::optional<PlannedLayout> planned = TakeKeptLayout(context.params.data());
  if (!planned) {
    const std::string reason = TakeLayoutLeftAloneReason();
    Log(host::kLogWarning, kOrigin,
        "Params not created for: " + HandleText(context.layout.handle) +
            (reason.empty() ? "" : ": " + reason) + ")");
    return false;
  }
  // Must come before the search: context.params views the very array that `planned` owns, and
  // letting that go first would leave the view dangling. Moving the vectors keeps their buffers in
  // place.
  AdoptLayout(context.layout.handle, std::move(*planned));
  const uint32_t push_constant_end = FindInsertedParams(context, record);
  if (context.api == device_api::vulkan && context.inject_constants) {
    FindVulkanBlock(context, push_constant_end, record);
  }
  // Layouts extended only with descriptors skip this check. Otherwise a missing block leaves the
  // record unwritten, though the array stays adopted because the layout exists.
  if (context.inject_constants && record.injection_index == -1) {
    Log(host::kLogWarning, kOrigin,
        "Injection index not found for " + HandleText(context.layout.handle) + " )");
    return false;
  }
  // Extended in place, the game's layout already contains the block, so it serves as its own
  // injection layout.
  record.injection_layout = context.layout;
  return true;
}

std::string CloneDescription(const Context& context, const ClonedLayout& cloned,
                             pipeline_layout created) {
  std::string line = "Cloning D3D12/Vulkan Layout " + HandleText(context.layout.handle) + " => " +
                     HandleText(created.handle);
  if (cloned.inject_constants) {
    line += ", b" + std::to_string(cloned.cbuffer_register) + ",space" +
            std::to_string(context.data.injection_space) +
            ", param_index: " + std::to_string(cloned.constants_index) +
            ", slots : " + std::to_string(context.options.injection_slot_count);
  }
  if (cloned.has_extra_descriptors) {
    line += ", descriptor_index: " + std::to_string(cloned.descriptor_index);
    if (context.api == device_api::vulkan) {
      line += ", descriptor_sets: " + std::to_string(context.data.descriptor_params.size());
    } else {
      line += ", descriptor_register: " + std::to_string(context.summary.dx_register_index) +
              ", descriptor_space: " + std::to_string(context.summary.dx_register_space) +
              ", descriptor_count: " + std::to_string(context.summary.count);
    }
  }
  return line;
}

bool CreateClone(const Context& context, LayoutRecord& record) {
  std::optional<ClonedLayout> cloned = PlanClonedLayout(context.api, context.data, context.params);
  // The planning has already logged why, and the record stays as it is.
  if (!cloned) {
    return false;
  }
  Log(host::kLogDebug, kOrigin,
      "Cloning D3D12/Vulkan Layout " + HandleText(context.layout.handle) + ")");
  pipeline_layout created{0};
  const bool ok = context.device->create_pipeline_layout(
      static_cast<uint32_t>(cloned->layout.params.size()), cloned->layout.params.data(), &created);
  // A refused copy is recorded as the null handle, and true is still returned so that the record
  // is written and logged.
  if (!ok) {
    created = {0};
  }
  record.injection_layout = created;
  // These positions are valid in the clone, not in the game's layout.
  if (cloned->inject_constants) {
    record.injection_index = static_cast<int32_t>(cloned->constants_index);
    record.cbv_index = cloned->cbuffer_register;
    record.injection_offset = cloned->injection_offset;
    record.injection_count = context.options.injection_slot_count;  // a clone holds it all
  }
  if (cloned->has_extra_descriptors) {
    record.descriptor_index = static_cast<int32_t>(cloned->descriptor_index);
  }
  Log(ok ? host::kLogInfo : host::kLogError, kOrigin,
      CloneDescription(context, *cloned, created) + ": " + (ok ? "OK" : "FAILED") + ")");
  return true;
}

void AddPushLocations(utils::pipeline_layout::DescriptorPushLocations& locations,
                      std::span<const descriptor_range> ranges, uint32_t index) {
  for (const descriptor_range& range : ranges) {
    // Each descriptor of an array gets an entry of its own. A range at register 50 with count 3
    // and binding 4 maps registers 50, 51 and 52 to bindings 4, 5 and 6. A register declared twice
    // keeps the later location.
    for (uint32_t j = 0; j < range.count; ++j) {
      locations.insert_or_assign(
          {static_cast<uint32_t>(range.type), range.dx_register_index + j, range.dx_register_space},
          utils::pipeline_layout::PushLocation{index, range.binding + j});
    }
  }
}

void WriteRecord(const Context& context, const LayoutRecord& record) {
  utils::pipeline_layout::UpdatePipelineLayoutData(
      context.layout, [&](utils::pipeline_layout::PipelineLayoutData& data) {
        data.injection_layout = record.injection_layout;
        data.injection_index = record.injection_index;
        data.cbv_index = record.cbv_index;
        data.injection_offset = record.injection_offset;
        data.injection_count = record.injection_count;
        // Cleared before the early return, so a record without extra descriptors keeps no
        // locations from an earlier write.
        data.descriptor_push_locations.clear();
        if (!context.has_extra_descriptors) {
          return;
        }
        const auto& tables = context.data.descriptor_tables;
        // Vulkan enters every table, under its position in the list starting at 0 and not under
        // the recorded descriptor index. The other APIs enter just the first table, under its
        // parameter index, and nothing when no parameter was found.
        if (context.api == device_api::vulkan) {
          for (uint32_t set = 0; set < tables.size(); ++set) {
            AddPushLocations(data.descriptor_push_locations, tables[set], set);
          }
        } else if (record.descriptor_index != -1) {
          AddPushLocations(data.descriptor_push_locations, tables.front(),
                           static_cast<uint32_t>(record.descriptor_index));
        }
      });
}

void LogRecord(const Context& context, const LayoutRecord& record) {
  std::string line = HandleText(context.layout.handle) +
                     ", injection index: " + std::to_string(record.injection_index) +
                     ", descriptor injection index: " + std::to_string(record.descriptor_index) +
                     ", descriptor injection count: " +
                     std::to_string(context.has_extra_descriptors ? context.summary.count : 0) +
                     ", injection layout: " + HandleText(record.injection_layout.handle);
  if (context.api == device_api::vulkan) {
    line += ", injection offset: " + std::to_string(record.injection_offset);
  }
  // Where no register was assigned, this prints the numeric value of kNoRegister.
  if (context.api == device_api::d3d9 || context.api == device_api::d3d11 ||
      context.api == device_api::d3d12) {
    line += ", cbvIndex:" + std::to_string(record.cbv_index);
  }
  Log(host::kLogInfo, kOrigin, line + " )");
}

// False when the layout keeps its record as it is.
bool Inspect(const Context& context, LayoutRecord& record) {
  // The separate-layout paths always return true, so their record is written even when nothing is
  // injected; the clone and in-place paths can decline.
  switch (context.api) {
    case device_api::d3d9:
      CreateD3D9Layout(context, record);
      return true;
    case device_api::d3d12:
    case device_api::vulkan:
      return context.data.clone_layouts ? CreateClone(context, record)
                                        : FindExtension(context, record);
    default:
      CreateConstantBufferLayout(context, record);
      return true;
  }
}

}  // namespace

void OnInitPipelineLayout(reshade::api::device* device, uint32_t param_count,
                          const pipeline_layout_param* params, pipeline_layout layout) {
  const Options& options = ModuleOptions();
  // A null array gives an empty span whatever the count says, so the loops over the parameters
  // simply do nothing.
  const std::span<const pipeline_layout_param> given(params, params == nullptr ? 0 : param_count);
  // Without a filter every layout is handled; a rejected one gets no record from here.
  if (options.init_layout_filter && !options.init_layout_filter(device, layout, given)) {
    return;
  }
  const ShaderDeviceData* data = GetShaderDeviceData(device);
  if (data == nullptr) {
    return;
  }
  const device_api api = device->get_api();
  Context context{
      device,
      api,
      *data,
      options,
      given,
      layout,
      ScanLayout({api, data->injection_space, options.vulkan_push_constant_stages}, given),
      false,
      false,
      SummarizeExtraDescriptors(*data)};
  // An empty block is not injected, nor is any on D3D12 when the options choose a constant buffer
  // there. Extra descriptors are decided separately and can still be handled.
  context.inject_constants = options.injection_slot_count != 0 &&
                             !(options.d3d12_use_constant_buffer && api == device_api::d3d12);
  context.has_extra_descriptors = !data->descriptor_params.empty();
  LayoutRecord record;
  // Set before Inspect, so a path that creates nothing leaves the record pointing at the game's
  // own layout.
  record.injection_layout = layout;
  if (!Inspect(context, record)) {
    return;
  }
  WriteRecord(context, record);
  LogRecord(context, record);
}

void OnDestroyPipelineLayout(reshade::api::device* /*device*/, pipeline_layout layout) {
  RetireLayoutTables(layout);
  // False also for a layout created on another thread, so a missing log line does not mean that
  // the layout was never extended.
  if (ReleaseAdoptedLayout(layout.handle)) {
    Log(host::kLogInfo, "mods::shader::OnDestroyPipelineLayout(", HandleText(layout.handle) + ")");
  }
}

}  // namespace luxara::mods::shader
