/*
 * Plans a replacement for a pipeline layout that also carries the injected constant block and the
 * extra descriptors. OnCreatePipelineLayout and PlanClonedLayout each fill a Plan and run
 * PlanLayout on it. The steps pass their decisions through the Plan's fields, so their order
 * matters: the scan feeds the register choice, and the descriptor cost must be known before the
 * constants get what is left of the budget. On success the create handler swaps the caller's array
 * for one parked in per-thread lists, while the clone path returns its array. A refusal drops the
 * Plan and leaves the game's array as it was.
 */
#include "mods/layout_planning.h"

#include <algorithm>
#include <cstddef>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>

#include "host/binding.h"
#include "mods/device_data.h"
#include "mods/device_descriptors.h"
#include "mods/layout_cost.h"
#include "mods/shader_log.h"
#include "mods/shader_state.h"
#include "mods/vulkan_set_merge.h"
#include "utils/pipeline_names.h"
#include "utils/thread_objects.h"

namespace luxara::mods::shader {

namespace {

using reshade::api::descriptor_range;
using reshade::api::device_api;
using reshade::api::pipeline_layout_param;
using reshade::api::pipeline_layout_param_type;
using reshade::api::shader_stage;

// Both origins leave a parenthesis open, which the message that follows closes.
constexpr std::string_view kOrigin = "mods::shader::OnCreatePipelineLayout(";
constexpr std::string_view kCloneOrigin = "mods::shader::OnInitPipelineLayout(";
// A count the host cannot mean: the game passed garbage.
constexpr uint32_t kInvalidParamCount = 0xFFFFFFFF;

// Everything decided about one layout, step by step.
struct Plan {
  Plan(device_api api, const ShaderDeviceData& data, const Options& options,
       std::span<const pipeline_layout_param> game, bool clone)
      : api(api), data(data), options(options), game(game), clone(clone) {}

  device_api api;
  // References and a span, not copies: the device data, the options and the game's array must
  // outlive the Plan.
  const ShaderDeviceData& data;
  const Options& options;
  std::span<const pipeline_layout_param> game;
  // A copy of a layout the host already created: its register is never refused, the whole block
  // must fit, and the lines name the init handler.
  bool clone;
  LayoutScan scan;
  uint32_t cbuffer_register = 0;
  bool inject_constants = false;
  bool has_extra_descriptors = false;
  uint32_t own_sets = 0;  // Vulkan: the game's parameters other than push constants
  // Parameters added for descriptors: one outside Vulkan; on Vulkan, the extra sets that go beyond
  // the game's own.
  uint32_t extra_params_added = 0;
  bool constants_param_added = false;
  uint32_t insertion_index = 0;
  uint32_t constants_index = 0;
  uint32_t descriptor_index = 0;
  uint32_t descriptor_injection_cost = 0;
  uint32_t constant_injection_cost = 0;
  PlannedLayout layout;
};

bool IsVulkan(const Plan& plan) {
  return plan.api == device_api::vulkan;
}

uint32_t CountOwnSets(std::span<const pipeline_layout_param> params) {
  // Push constants take no set number, so the other parameters, counted from 0, are the descriptor
  // sets in order.
  return static_cast<uint32_t>(
      std::count_if(params.begin(), params.end(), [](const pipeline_layout_param& param) {
        return param.type != pipeline_layout_param_type::push_constants;
      }));
}

// The constant-buffer register of the block. On the register APIs an expected register below one
// already in use in the injection space would collide with the game's: refused.
bool ChooseRegister(Plan& plan) {
  // An index of -1 means that no register is asked for. The cast below turns it into 0xFFFFFFFF, a
  // value that is used only when expected is true.
  const bool expected = plan.data.expected_cbuffer_index != -1;
  const uint32_t expected_register = static_cast<uint32_t>(plan.data.expected_cbuffer_index);
  // With cbv_end 4, an expected register 3 is refused and 4 or 13 is accepted. The subtraction in
  // the message cannot wrap, since a register below cbv_end means cbv_end is at least 1.
  if (!plan.clone && UsesConstantBufferRegisters(plan.api) && expected &&
      expected_register < plan.scan.cbv_end) {
    Log(host::kLogDebug, kOrigin,
        "Pipeline layout index mismatch, actual: " + std::to_string(plan.scan.cbv_end) +
            ", expected: " + std::to_string(expected_register) + ")");
    NoteLayoutLeftAlone("register b" + std::to_string(expected_register) + " of space " +
                        std::to_string(plan.data.injection_space) +
                        " is taken (its constant buffers there reach b" +
                        std::to_string(plan.scan.cbv_end - 1) + ")");
    return false;
  }
  if (!plan.clone && UsesConstantBufferRegisters(plan.api) && !expected &&
      plan.scan.cbv_end == kRegistersExhausted) {
    Log(host::kLogDebug, kOrigin,
        "No constant-buffer register left after the layout's unbounded range)");
    return false;
  }
  // Without an expected register the block takes cbv_end, the first one past those the scan found
  // in use. That stays 0 on APIs that do not place the block by register.
  plan.cbuffer_register = expected ? expected_register : plan.scan.cbv_end;
  return true;
}

bool AcceptsExistingPushConstants(const Plan& plan) {
  // An extendable range is accepted because the block grows into that parameter instead of adding
  // another one.
  if (plan.clone || plan.scan.push_constant_params == 0 ||
      plan.options.allow_existing_push_constants || plan.scan.extendable_range) {
    return true;
  }
  std::string details = "Pipeline layout already has push constants: " +
                        std::to_string(plan.scan.push_constant_params);
  if (IsDirect3D(plan.api)) {
    details += " with cbv_index: " + std::to_string(plan.cbuffer_register);
  }
  Log(host::kLogWarning, kOrigin, details + ")");
  NoteLayoutLeftAlone("it already has push constants (" +
                      std::to_string(plan.scan.push_constant_params) + " parameters)");
  return false;
}

// False when there is nothing to add to this layout.
bool DecideAdditions(Plan& plan) {
  // On D3D12 the constant buffer option turns the pushed block off; extra descriptors can still be
  // added.
  plan.inject_constants =
      plan.options.injection_slot_count != 0 &&
      !(plan.options.d3d12_use_constant_buffer && plan.api == device_api::d3d12);
  plan.has_extra_descriptors = !plan.data.descriptor_params.empty();
  const uint32_t extra_sets = static_cast<uint32_t>(plan.data.descriptor_params.size());
  if (plan.has_extra_descriptors) {
    plan.own_sets = CountOwnSets(plan.game);
    // On Vulkan the first extra sets merge into the game's sets and the surplus becomes new
    // parameters: 3 extra against 2 own adds 1, 1 against 2 adds 0. Subtracting the smaller number
    // keeps the unsigned difference from wrapping.
    plan.extra_params_added = IsVulkan(plan) ? extra_sets - std::min(extra_sets, plan.own_sets) : 1;
  }
  const bool extends_range = IsVulkan(plan) && plan.scan.extendable_range.has_value();
  plan.constants_param_added = plan.inject_constants && !extends_range;
  const uint32_t added = plan.extra_params_added + (plan.constants_param_added ? 1 : 0);
  // Extra sets that merge completely add no parameter and still change the layout, so the count
  // alone does not decide.
  return added != 0 || plan.has_extra_descriptors || extends_range;
}

// The game's parameters in the new array. Additions go before the first static-sampler
// parameter where there is one (it must stay last), else at the end.
void CopyGameParams(Plan& plan) {
  const uint32_t added = plan.extra_params_added + (plan.constants_param_added ? 1 : 0);
  const uint32_t game_count = static_cast<uint32_t>(plan.game.size());
  // The gap holds default parameters until PlaceConstants and PlaceExtraDescriptors fill it.
  plan.layout.params.assign(game_count + added, DefaultLayoutParam());
  plan.layout.ranges.assign(game_count + added, {});
  const bool before_static_samplers =
      UsesConstantBufferRegisters(plan.api) && plan.scan.static_sampler_position.has_value();
  plan.insertion_index = before_static_samplers ? *plan.scan.static_sampler_position : game_count;
  for (uint32_t i = 0; i < game_count; ++i) {
    // With 3 game parameters, static samplers at 2 and 2 additions, parameters 0 and 1 stay, 2
    // moves to 4, and the gap at 2 and 3 takes the constants and then the descriptors.
    plan.layout.params[i < plan.insertion_index ? i : i + added] = plan.game[i];
  }
  plan.constants_index = plan.insertion_index;
  plan.descriptor_index = plan.insertion_index + (plan.constants_param_added ? 1 : 0);
}

// Merges the i-th extra set into the game's i-th descriptor set.
bool MergeVulkanSets(Plan& plan) {
  uint32_t set = 0;
  // i walks the parameters and set the descriptor sets; they drift apart at each push-constants
  // parameter. The own_sets bound ends the loop before it reaches the default parameters added at
  // the end.
  for (uint32_t i = 0; i < plan.layout.params.size() && set < plan.data.descriptor_params.size() &&
                       set < plan.own_sets;
       ++i) {
    pipeline_layout_param& param = plan.layout.params[i];
    if (param.type == pipeline_layout_param_type::push_constants) {
      continue;
    }
    const pipeline_layout_param& extra = plan.data.descriptor_params[set++];
    // Sets are merged only as plain tables; another kind on either side fails the whole plan.
    if (param.type != pipeline_layout_param_type::descriptor_table ||
        extra.type != pipeline_layout_param_type::descriptor_table) {
      return false;
    }
    std::span<const descriptor_range> game(param.descriptor_table.ranges,
                                           param.descriptor_table.count);
    std::span<const descriptor_range> additions(extra.descriptor_table.ranges,
                                                extra.descriptor_table.count);
    std::vector<descriptor_range>& merged = plan.layout.ranges[i];
    // The merged ranges live in the plan, and the pointer is changed in the copied parameter, so
    // the game's own parameter stays as it was. When its ranges are kept, the copy goes on
    // pointing at the game's list.
    switch (MergeDescriptorSet(game, additions, merged)) {
      case SetMergeResult::kFailed:
        return false;
      case SetMergeResult::kKeptGameRanges:
        break;
      case SetMergeResult::kMerged:
        param.descriptor_table.count = static_cast<uint32_t>(merged.size());
        param.descriptor_table.ranges = merged.data();
        break;
    }
  }
  return true;
}

uint32_t RoundUp(uint32_t value, uint32_t multiple) {
  // 13 with multiple 4 gives 16, and 16 stays 16. A multiple of 0 switches the rounding off and
  // avoids a division by zero.
  return multiple == 0 ? value : (value + multiple - 1) / multiple * multiple;
}

std::string CostDetails(const Plan& plan) {
  return ", root_dwords: " + std::to_string(plan.scan.root_dwords) +
         ", descriptor_injection_cost: " + std::to_string(plan.descriptor_injection_cost);
}

void WriteConstants(Plan& plan) {
  const bool vulkan = IsVulkan(plan);
  if (vulkan && plan.scan.extendable_range) {
    // The index from the scan still fits the copy, because Vulkan additions go after the game's
    // parameters.
    plan.constants_index = *plan.scan.extendable_range;
    auto& range = plan.layout.params[plan.constants_index].push_constants;
    // The block sits behind the highest end of all ranges, not just this one, so the range must
    // reach that far. With offset 0, a push_constant_end of 20 and a cost of 8, the count becomes
    // 28 and the block fills values 20 to 27.
    range.count = plan.scan.push_constant_end + plan.constant_injection_cost - range.offset;
    return;
  }
  pipeline_layout_param& param = plan.layout.params[plan.constants_index];
  param.type = pipeline_layout_param_type::push_constants;
  // A new Vulkan range starts where the others end and is visible just to the stages they leave
  // uncovered, since Vulkan allows a stage in only one push-constant range of a layout. The other
  // APIs get offset 0 and all stages.
  param.push_constants = {vulkan ? plan.scan.push_constant_end : 0, plan.cbuffer_register,
                          plan.data.injection_space, plan.constant_injection_cost,
                          vulkan ? plan.scan.stages_to_cover : shader_stage::all};
}

// The block within the root budget; false when no budget is left, or when only part of the
// block fits and partial injection is off.
bool PlaceConstants(Plan& plan) {
  // On Vulkan both terms are 0, so all 64 values are open to the block; elsewhere it gets what the
  // game and the extra descriptors leave.
  const uint32_t spent = plan.scan.root_dwords + plan.descriptor_injection_cost;
  const uint32_t slots = plan.options.injection_slot_count;
  if (plan.clone) {
    // A clone gets the whole block or nothing.
    const int64_t budget = int64_t{kRootDwordBudget} - spent;
    // The budget is signed and 64 bits wide because spent can exceed 64: 70 spent gives -6, which
    // is below any slot count, where unsigned arithmetic would wrap to a huge budget.
    if (budget < slots) {
      Log(host::kLogWarning, kCloneOrigin,
          "shader injection oversized: " + std::to_string(slots) + "/" + std::to_string(budget) +
              CostDetails(plan) + " )");
      return false;
    }
  }
  if (spent >= kRootDwordBudget) {
    Log(host::kLogWarning, kOrigin,
        "no dword budget left for constant injection" + CostDetails(plan) + ")");
    NoteLayoutLeftAlone("no root dwords left for the injected block: " + std::to_string(spent) +
                        " of " + std::to_string(kRootDwordBudget) + " spent" + CostDetails(plan));
    return false;
  }
  const uint32_t budget = kRootDwordBudget - spent;
  if (IsVulkan(plan)) {
    // Must happen before WriteConstants, which takes this end as the start of the block.
    plan.scan.push_constant_end =
        RoundUp(plan.scan.push_constant_end, plan.options.vulkan_push_constant_alignment);
  }
  // With 50 dwords spent and 20 slots, 14 are left: the block is cut to 14 values, and the option
  // below decides whether that is acceptable.
  plan.constant_injection_cost = std::min(budget, slots);
  WriteConstants(plan);
  if (budget < slots) {
    Log(host::kLogWarning, kOrigin,
        "shader injection oversized: " + std::to_string(slots) + "/" + std::to_string(budget) +
            CostDetails(plan) + " )");
    if (!plan.options.allow_partial_injection) {
      NoteLayoutLeftAlone("only " + std::to_string(budget) + " of the " + std::to_string(slots) +
                          " injected values fit in the " + std::to_string(kRootDwordBudget) +
                          " root dwords" + CostDetails(plan));
    }
    return plan.options.allow_partial_injection;
  }
  return true;
}

void PlaceExtraDescriptors(Plan& plan) {
  if (!IsVulkan(plan)) {
    // DecideAdditions made room for one parameter, so the first is placed; it is also the one
    // DescriptorInjectionCost priced.
    plan.layout.params[plan.descriptor_index] = plan.data.descriptor_params.front();
    return;
  }
  // The first own_sets extra sets were merged already: with 2 own and 3 extra sets the loop places
  // extra set 2 and nothing else. Range pointers are copied as they are, so the ranges they refer
  // to must live as long as the planned layout.
  for (uint32_t k = 0; k < plan.extra_params_added; ++k) {
    plan.layout.params[plan.descriptor_index + k] = plan.data.descriptor_params[plan.own_sets + k];
  }
}

std::string DescriptorText(const Plan& plan, size_t new_count) {
  if (IsVulkan(plan)) {
    return "will insert vulkan descriptor sets from " + std::to_string(plan.descriptor_index) +
           " count " + std::to_string(plan.data.descriptor_params.size()) +
           " creating new size of " + std::to_string(new_count);
  }
  const DescriptorSummary summary = SummarizeExtraDescriptors(plan.data);
  return std::string("will insert descriptor type ") +
         utils::pipeline::DescriptorTypeName(summary.type) + " at root_index " +
         std::to_string(plan.descriptor_index) + " mapped to register " +
         std::to_string(summary.dx_register_index) + " space " +
         std::to_string(summary.dx_register_space) + " count " + std::to_string(summary.count);
}

std::string PlannedLine(const Plan& plan, const pipeline_layout_param* new_params) {
  const size_t new_count = plan.layout.params.size();
  std::string line;
  if (plan.inject_constants) {
    line = IsDirect3D(plan.api) ? "will insert cbuffer " + std::to_string(plan.cbuffer_register)
                                : std::string("will insert push constants ");
    line += " at root_index " + std::to_string(plan.constants_index) + " with slot count " +
            std::to_string(plan.options.injection_slot_count);
  }
  if (plan.has_extra_descriptors) {
    line += (plan.inject_constants ? ", " : "") + DescriptorText(plan, new_count);
  }
  if (!(plan.has_extra_descriptors && IsVulkan(plan))) {
    line += " creating new size of " + std::to_string(new_count);
  }
  if (plan.api == device_api::d3d12) {
    const uint32_t total =
        plan.scan.root_dwords + plan.constant_injection_cost + plan.descriptor_injection_cost;
    line += ", root_dwords: " + std::to_string(plan.scan.root_dwords) + " => " +
            std::to_string(total) +
            ", constant_injection_cost: " + std::to_string(plan.constant_injection_cost) +
            ", descriptor_injection_cost: " + std::to_string(plan.descriptor_injection_cost);
  }
  if (IsVulkan(plan) && (plan.inject_constants || plan.has_extra_descriptors)) {
    line += ", vulkan_binding_offset: " + std::to_string(plan.scan.push_constant_end);
    if (plan.has_extra_descriptors) {
      line += ", descriptor_sets: " + std::to_string(plan.data.descriptor_params.size());
    }
  }
  return line + ", newParams: " + AddressDecimal(new_params) + " )";
}

// The planning proper, once the layout is known to be a candidate: scan the game's parameters,
// choose the register, decide what to add, copy the game's parameters and place the additions.
// False leaves the game's layout alone.
bool PlanLayout(Plan& plan) {
  plan.scan = ScanLayout(
      {plan.api, plan.data.injection_space, plan.options.vulkan_push_constant_stages}, plan.game);
  // The register is chosen first because the second check names it in its message.
  if (!ChooseRegister(plan) || !AcceptsExistingPushConstants(plan)) {
    return false;
  }
  if (!DecideAdditions(plan)) {
    NoteLayoutLeftAlone("there is nothing to inject");
    return false;
  }
  plan.descriptor_injection_cost = DescriptorInjectionCost(plan.api, plan.data.descriptor_params);
  CopyGameParams(plan);
  if (IsVulkan(plan) && plan.has_extra_descriptors && !MergeVulkanSets(plan)) {
    Log(host::kLogError, plan.clone ? kCloneOrigin : kOrigin,
        "Vulkan descriptor binding conflict)");
    NoteLayoutLeftAlone("its descriptor sets conflict with the injected descriptors");
    return false;
  }
  if (plan.inject_constants && !PlaceConstants(plan)) {
    return false;
  }
  if (plan.has_extra_descriptors) {
    PlaceExtraDescriptors(plan);
  }
  return true;
}

}  // namespace

pipeline_layout_param DefaultLayoutParam() {
  pipeline_layout_param param{};
  param.type = pipeline_layout_param_type::push_descriptors;
  // A sampler range with count 0: an empty placeholder, which would be priced at nothing.
  param.push_descriptors = {
      0, 0, 0, 0, shader_stage::all, 1, reshade::api::descriptor_type::sampler};
  return param;
}

// True means both reference arguments now describe the planned array, which stays with this
// thread; false leaves them as they came.
bool OnCreatePipelineLayout(reshade::api::device* device, uint32_t& param_count,
                            pipeline_layout_param*& params) {
  // Clears the reason of an earlier layout on this thread, so that the init handler does not log
  // it for this one.
  NoteLayoutLeftAlone({});
  if (param_count == 0) {
    Log(host::kLogDebug, kOrigin, "Skipping empty pipeline layout creation)");
    NoteLayoutLeftAlone("it has no parameters");
    return false;
  }
  // Tested before the span is built, which would otherwise claim far more parameters than the
  // array can hold.
  if (param_count == kInvalidParamCount) {
    Log(host::kLogDebug, kOrigin, "Wrong param count: " + std::to_string(param_count) + ")");
    NoteLayoutLeftAlone("its parameter count is invalid");
    return false;
  }
  const Options& options = ModuleOptions();
  const std::span<const pipeline_layout_param> game(params, param_count);
  if (options.layout_filter && !options.layout_filter(device, game)) {
    NoteLayoutLeftAlone("the layout filter turned it down");
    return false;
  }
  const ShaderDeviceData* data = GetShaderDeviceData(device);
  if (data == nullptr) {
    Log(host::kLogError, kOrigin, "Device data not found on " + HandleText(device) + ")");
    NoteLayoutLeftAlone("the device has no injection data");
    return false;
  }
  Plan plan(device->get_api(), *data, options, game, false);
  if (!PlanLayout(plan)) {
    return false;
  }
  // The count and the log line are taken before the move empties plan.layout. The address in the
  // line stays right, because a moved vector keeps its elements.
  const uint32_t new_count = static_cast<uint32_t>(plan.layout.params.size());
  std::string line = PlannedLine(plan, plan.layout.params.data());
  params = KeepAlive(std::move(plan.layout));
  param_count = new_count;
  Log(host::kLogInfo, kOrigin, line);
  return true;
}

std::optional<ClonedLayout> PlanClonedLayout(device_api api, const ShaderDeviceData& data,
                                             std::span<const pipeline_layout_param> game) {
  Plan plan(api, data, ModuleOptions(), game, true);
  if (!PlanLayout(plan)) {
    return std::nullopt;
  }
  ClonedLayout cloned;
  cloned.inject_constants = plan.inject_constants;
  cloned.constants_index = plan.constants_index;
  cloned.cbuffer_register = plan.cbuffer_register;
  cloned.has_extra_descriptors = plan.has_extra_descriptors;
  cloned.descriptor_index = plan.descriptor_index;
  if (IsVulkan(plan) && plan.inject_constants) {
    const auto& range = plan.layout.params[plan.constants_index].push_constants;
    // Undoes the sum in WriteConstants: the block is the tail of an extended range, so offset 0,
    // count 28 and 8 slots give 20. Subtracting the full slot count is exact because a clone never
    // gets a cut block.
    cloned.injection_offset = plan.scan.extendable_range
                                  ? range.offset + range.count - plan.options.injection_slot_count
                                  : range.offset;
  }
  // Moved last, because the lines above still read the parameters; pointers into the range lists
  // survive the move.
  cloned.layout = std::move(plan.layout);
  return cloned;
}

namespace {

// What one thread keeps: arrays waiting for their layout to be taken over, arrays bound to a
// layout handle, and the latest reason for a refusal.
struct ThreadLayouts {
  std::vector<std::vector<reshade::api::pipeline_layout_param>> kept_params;
  std::vector<std::vector<std::vector<reshade::api::descriptor_range>>> kept_ranges;
  std::unordered_map<uint64_t, PlannedLayout> adopted;
  std::string left_alone_reason;
};

utils::ThreadObjects<ThreadLayouts> thread_layouts;
thread_local ThreadLayouts* this_thread_layouts = nullptr;

ThreadLayouts& Mine() {
  return thread_layouts.For(this_thread_layouts);
}

}  // namespace

reshade::api::pipeline_layout_param* KeepAlive(PlannedLayout layout) {
  // Moving a vector keeps its elements where they are, so the pointers into them stay valid.
  Mine().kept_params.push_back(std::move(layout.params));
  Mine().kept_ranges.push_back(std::move(layout.ranges));
  return Mine().kept_params.back().data();
}

std::optional<PlannedLayout> TakeKeptLayout(const reshade::api::pipeline_layout_param* params) {
  ThreadLayouts& mine = Mine();
  for (size_t i = mine.kept_params.size(); i-- > 0;) {
    if (mine.kept_params[i].data() == params) {
      // The contents are moved out before the erase destroys the emptied slots. The same index
      // goes from both lists, or the layouts after it would be paired with the wrong ranges.
      PlannedLayout kept{std::move(mine.kept_params[i]), std::move(mine.kept_ranges[i])};
      mine.kept_params.erase(mine.kept_params.begin() + static_cast<std::ptrdiff_t>(i));
      mine.kept_ranges.erase(mine.kept_ranges.begin() + static_cast<std::ptrdiff_t>(i));
      return kept;
    }
  }
  return std::nullopt;
}

std::optional<PlannedLayout> TakeNewestKeptLayout() {
  if (Mine().kept_params.empty()) {
    return std::nullopt;
  }
  return TakeKeptLayout(Mine().kept_params.back().data());
}

void AdoptLayout(uint64_t layout, PlannedLayout planned) {
  // Replacing an entry frees the arrays of an earlier layout whose handle has come up again.
  Mine().adopted.insert_or_assign(layout, std::move(planned));
}

void NoteLayoutLeftAlone(std::string reason) {
  Mine().left_alone_reason = std::move(reason);
}

std::string TakeLayoutLeftAloneReason() {
  return std::exchange(Mine().left_alone_reason, {});
}

bool ReleaseAdoptedLayout(uint64_t layout) {
  return Mine().adopted.erase(layout) != 0;
}

}  // namespace luxara::mods::shader
