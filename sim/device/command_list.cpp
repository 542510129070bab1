/*
 * Records compute work as command values and replays it in order on Execute; calls for graphics
 * stages are only reported. The replay folds binding commands into one ComputeState, and a
 * dispatch is built from a snapshot of that state, so later bindings cannot change it. Built
 * dispatches gather until a copy or the end of the list sends them to the GPU together. A command
 * that fails is skipped while the rest still run, and Execute then returns false. The mutex guards
 * the recorded commands and the last executed constants, but is not held during GPU work.
 */
#include "sim/device/command_list.h"

#include <cinttypes>
#include <cstdio>
#include <cstring>

#include "sim/device/device_log.h"

namespace luxara::sim {
namespace {

// Stages are a bit mask: a call naming compute together with graphics stages counts as compute and
// is recorded without a report.
bool HasCompute(api::shader_stage stages) {
  return (static_cast<uint32_t>(stages) & static_cast<uint32_t>(api::shader_stage::compute)) != 0;
}

std::string Hex(uint64_t handle) {
  // The text takes 19 bytes: "0x", 16 digits and the terminator.
  char text[24];
  std::snprintf(text, sizeof(text), "0x%016" PRIx64, handle);
  return text;
}

// What a program's binding of `kind` is given for a resolved descriptor; nothing on a mismatch.
bool ObjectFitsKind(const GpuObject& object, gpu::DescriptorKind kind) {
  switch (kind) {
    case gpu::DescriptorKind::kUniformBuffer:
    case gpu::DescriptorKind::kStorageBuffer:
      return std::holds_alternative<gpu::Buffer>(object);
    case gpu::DescriptorKind::kSampler:
      return std::holds_alternative<gpu::Sampler>(object);
    case gpu::DescriptorKind::kSampledImage:
    case gpu::DescriptorKind::kStorageImage:
      return std::holds_alternative<gpu::Texture>(object);
  }
  // A kind not listed above fits nothing, so Build refuses the dispatch that needs it.
  return false;
}

}  // namespace

// Takes the lock for one command at a time, so commands recorded from several threads interleave
// in the order they get it.
void CommandList::Record(Command command) {
  const std::lock_guard lock(mutex_);
  commands_.push_back(std::move(command));
}

void CommandList::bind_pipeline(api::pipeline_stage stages, api::pipeline pipeline) {
  if ((static_cast<uint32_t>(stages) &
       static_cast<uint32_t>(api::pipeline_stage::compute_shader)) == 0) {
    ReportUnsimulated("command_list::bind_pipeline (graphics stages)");
    return;
  }
  Record(BindPipeline{pipeline});
}

void CommandList::push_constants(api::shader_stage stages, api::pipeline_layout layout,
                                 uint32_t param, uint32_t first, uint32_t count,
                                 const void* values) {
  if (!HasCompute(stages)) {
    ReportUnsimulated("command_list::push_constants (graphics stages)");
    return;
  }
  const auto* words = static_cast<const uint32_t*>(values);
  // The values are copied now because the command runs only at Execute, when the caller's array
  // may be gone.
  Record(PushConstants{layout, param, first, std::vector<uint32_t>(words, words + count)});
}

void CommandList::push_descriptors(api::shader_stage stages, api::pipeline_layout layout,
                                   uint32_t param, const api::descriptor_table_update& update) {
  if (!HasCompute(stages)) {
    ReportUnsimulated("command_list::push_descriptors (graphics stages)");
    return;
  }
  std::vector<Descriptor> descriptors;
  for (uint32_t i = 0; i < update.count; ++i) {
    descriptors.push_back(std::monostate{});
    // The type decides how the untyped array is read, and with it the stride of [i]. Types without
    // a case of their own are read as resource views.
    switch (update.type) {
      case api::descriptor_type::sampler:
        descriptors.back() = static_cast<const api::sampler*>(update.descriptors)[i];
        break;
      case api::descriptor_type::constant_buffer:
      case api::descriptor_type::shader_storage_buffer:
        descriptors.back() = static_cast<const api::buffer_range*>(update.descriptors)[i];
        break;
      case api::descriptor_type::sampler_with_resource_view:
        descriptors.back() =
            static_cast<const api::sampler_with_resource_view*>(update.descriptors)[i];
        break;
      default:
        descriptors.back() = static_cast<const api::resource_view*>(update.descriptors)[i];
        break;
    }
  }
  Record(
      PushDescriptors{layout, param, update.binding + update.array_offset, std::move(descriptors)});
}

void CommandList::bind_descriptor_tables(api::shader_stage stages, api::pipeline_layout layout,
                                         uint32_t first, uint32_t count,
                                         const api::descriptor_table* tables) {
  if (!HasCompute(stages)) {
    ReportUnsimulated("command_list::bind_descriptor_tables (graphics stages)");
    return;
  }
  Record(BindTables{layout, first, std::vector<api::descriptor_table>(tables, tables + count)});
}

void CommandList::dispatch(uint32_t x, uint32_t y, uint32_t z) {
  Record(Dispatch{{x, y, z}});
}

void CommandList::copy_buffer_region(api::resource source, uint64_t source_offset,
                                     api::resource dest, uint64_t dest_offset, uint64_t size) {
  Record(CopyBuffer{source, source_offset, dest, dest_offset, size});
}

void CommandList::barrier(uint32_t count, const api::resource* resources,
                          const api::resource_usage* old_states,
                          const api::resource_usage* new_states) {
  // Each barrier is checked on its own at recording time, so one refused barrier does not hold
  // back the others. Both states are tested even if the first fails, so that each unfit state is
  // logged.
  for (uint32_t i = 0; i < count; ++i) {
    const api::resource_desc desc = api::GetResourceDesc(device_, resources[i]);
    bool refused = false;
    for (const api::resource_usage state : {old_states[i], new_states[i]}) {
      if (const char* missing = MissingStateUsage(desc, state)) {
        DeviceLog(1, "command_list::barrier: resource " + Hex(resources[i].handle) +
                         " was made without " + missing + " usage, so it cannot be in state " +
                         Hex(static_cast<uint32_t>(state)));
        refused = true;
      }
    }
    if (refused) {
      // A refused barrier still leaves a marker in the list, which makes Execute return false
      // later; dropping it here would hide the failure from that result.
      Record(RefusedBarrier{});
    } else {
      Record(Barrier{resources[i], old_states[i], new_states[i]});
    }
  }
}

void CommandList::copy_resource(api::resource source, api::resource dest) {
  Record(CopyResource{source, dest});
}

// Discards what has not been executed; the constants kept from the last Execute stay readable.
void CommandList::Reset() {
  const std::lock_guard lock(mutex_);
  commands_.clear();
}

// Returns a copy made under the lock, holding the pushes of the latest Execute only. They were
// collected before the replay, so a push that Apply then ignored is among them.
std::vector<ReceivedConstants> CommandList::LastExecutedConstants() const {
  const std::lock_guard lock(mutex_);
  return last_executed_constants_;
}

// Called before a binding command is applied. Naming the current layout again keeps all bindings;
// another layout clears them and sizes the constant block to fit, filled with zeros.
void CommandList::UseLayout(ComputeState& state, api::pipeline_layout layout) const {
  if (state.layout == layout) {
    return;
  }
  // A new root signature starts with nothing bound, as on D3D12.
  state.layout = layout;
  state.tables.clear();
  state.pushed.clear();
  const LayoutRecord* record = device_.FindLayout(layout);
  state.constants.assign(record != nullptr ? record->layout.push_constant_bytes() : 0,
                         std::byte{0});
}

// Changes the state for a binding command and appends to dispatches for a dispatch. It only ever
// lowers ok, so an earlier failure is not forgotten. Copies and barriers match no branch here;
// Execute handles them itself.
void CommandList::Apply(ComputeState& state, const Command& command,
                        std::vector<gpu::Dispatch>& dispatches, bool& ok) const {
  if (const auto* bind = std::get_if<BindPipeline>(&command)) {
    state.pipeline = bind->pipeline;
  } else if (const auto* tables = std::get_if<BindTables>(&command)) {
    UseLayout(state, tables->layout);
    for (uint32_t i = 0; i < tables->tables.size(); ++i) {
      state.tables[tables->first + i] = tables->tables[i];
    }
  } else if (const auto* push = std::get_if<PushConstants>(&command)) {
    UseLayout(state, push->layout);
    const LayoutRecord* record = device_.FindLayout(push->layout);
    const std::optional<uint32_t> offset =
        record != nullptr ? record->layout.PushConstantOffset(push->param) : std::nullopt;
    const size_t start = offset ? *offset + size_t{push->first} * 4 : 0;
    // Checks the whole range before the copy below writes into the block. With a parameter offset
    // of 16, first 2 and three values, start is 16 + 8 = 24 and the block must hold at least 24 +
    // 12 = 36 bytes.
    if (!offset || start + push->values.size() * 4 > state.constants.size()) {
      DeviceLog(1, "command_list::push_constants: root parameter " + std::to_string(push->param) +
                       " of layout " + Hex(push->layout.handle) +
                       " holds no such root constants; ignored");
      ok = false;
      return;
    }
    std::memcpy(state.constants.data() + start, push->values.data(), push->values.size() * 4);
  } else if (const auto* pushed = std::get_if<PushDescriptors>(&command)) {
    UseLayout(state, pushed->layout);
    std::vector<Descriptor>& slots = state.pushed[pushed->param];
    // The list only grows, so a push keeps the slots outside its range. Two descriptors at offset
    // 3 turn an empty list into five slots and fill slots 3 and 4; one more at offset 0 leaves
    // those two in place.
    slots.resize(std::max(slots.size(), pushed->offset + pushed->descriptors.size()));
    std::copy(pushed->descriptors.begin(), pushed->descriptors.end(),
              slots.begin() + pushed->offset);
  } else if (const auto* dispatch = std::get_if<Dispatch>(&command)) {
    auto built = Build(state, *dispatch);
    if (auto* error = std::get_if<std::string>(&built)) {
      DeviceLog(1, "command_list::dispatch: skipped, " + *error + " (pipeline " +
                       Hex(state.pipeline.handle) + ", layout " + Hex(state.layout.handle) + ")");
      ok = false;
      return;
    }
    dispatches.push_back(std::move(std::get<gpu::Dispatch>(built)));
  }
}

// Gathers all that one dispatch needs from the current state, or returns the reason it cannot run
// as text, which Apply logs.
std::variant<gpu::Dispatch, std::string> CommandList::Build(const ComputeState& state,
                                                            const Dispatch& dispatch) const {
  const std::optional<PipelineRecord> pipeline = device_.FindPipeline(state.pipeline);
  if (!pipeline) {
    return std::string("no compute pipeline is bound");
  }
  // Without any root binding yet, the pipeline runs with the layout it was created with.
  const api::pipeline_layout layout_handle =
      state.layout.handle != 0 ? state.layout : pipeline->layout;
  const LayoutRecord* layout = device_.FindLayout(layout_handle);
  if (layout == nullptr) {
    return std::string("the bound pipeline layout does not exist");
  }
  const gpu::ProgramLayout& program = device_.gpu()->LayoutOf(pipeline->program);
  // This has to pass before the loop below, which dereferences the result of Locate without
  // testing it.
  if (std::string error = layout->layout.CheckProgram(program); !error.empty()) {
    return error;
  }
  gpu::Dispatch result;
  result.program = pipeline->program;
  for (const gpu::ProgramBinding& binding : program.bindings) {
    const RegisterLocation location = *layout->layout.Locate(binding.binding);
    std::optional<GpuObject> object;
    // Static samplers belong to the layout and are looked up first: a match makes the pushed
    // descriptors and tables below irrelevant for this binding.
    for (const auto& [static_binding, sampler] : layout->static_samplers) {
      if (static_binding == binding.binding) {
        object = sampler;
      }
    }
    if (!object && location.push_descriptor) {
      const auto slots = state.pushed.find(location.param);
      if (slots != state.pushed.end() && location.table_offset < slots->second.size()) {
        object = device_.Resolve(slots->second[location.table_offset]);
      }
    } else if (!object) {
      const auto table = state.tables.find(location.param);
      if (table != state.tables.end()) {
        // The slot is looked up at execution, not when the table was bound, whereas pushed
        // descriptors were copied at recording.
        object = device_.Resolve(device_.TableSlot(table->second, location.table_offset));
      }
    }
    if (!object || !ObjectFitsKind(*object, binding.kind)) {
      return "binding " + std::to_string(binding.binding) + " (root parameter " +
             std::to_string(location.param) + ", descriptor " +
             std::to_string(location.table_offset) + ") holds no fitting descriptor";
    }
    std::visit([&](auto value) { result.resources.push_back({binding.binding, value}); }, *object);
  }
  // The block gets its size from UseLayout, so a program with constants stops here if no binding
  // command came before it. With a layout in use, constants never pushed read as zero.
  if (state.constants.size() < program.push_constant_bytes) {
    return std::string("no root constants were set for the program's block");
  }
  // The program takes only the front of the block: from a layout with 128 bytes, one that declares
  // 84 gets the first 84.
  result.push_constants.assign(state.constants.begin(),
                               state.constants.begin() + program.push_constant_bytes);
  std::copy(std::begin(dispatch.groups), std::end(dispatch.groups), result.groups);
  return result;
}

bool CommandList::Execute() {
  std::vector<Command> commands;
  {
    const std::lock_guard lock(mutex_);
    // Swapping empties the list, so a second Execute does not repeat the work, and the lock can be
    // released before the replay. The commands are used up even when there is no GPU.
    commands.swap(commands_);
    last_executed_constants_.clear();
    for (const Command& command : commands) {
      if (const auto* push = std::get_if<PushConstants>(&command)) {
        last_executed_constants_.push_back(*push);
      }
    }
  }
  if (device_.gpu() == nullptr) {
    DeviceLog(1, "command_list: the device has no GPU, nothing executed");
    return false;
  }
  // The state starts empty for every Execute: no pipeline or binding carries over from an earlier
  // one.
  ComputeState state;
  std::vector<gpu::Dispatch> dispatches;
  bool ok = true;
  for (const Command& command : commands) {
    if (const auto* copy = std::get_if<CopyBuffer>(&command)) {
      // What the dispatches before it wrote must be in the source first.
      ok = RunGathered(dispatches) && ok;
      // The call stands left of && so that it runs even when ok is already false.
      ok = device_.CopyBufferRegion(copy->source, copy->source_offset, copy->dest,
                                    copy->dest_offset, copy->size) &&
           ok;
      continue;
    }
    if (const auto* copy = std::get_if<CopyResource>(&command)) {
      ok = RunGathered(dispatches) && ok;
      ok = device_.CopyResource(copy->source, copy->dest) && ok;
      continue;
    }
    if (const auto* barrier = std::get_if<Barrier>(&command)) {
      ok = device_.Transition(barrier->resource, barrier->from, barrier->to) && ok;
      continue;
    }
    if (std::holds_alternative<RefusedBarrier>(command)) {
      ok = false;
      continue;
    }
    Apply(state, command, dispatches, ok);
  }
  // Sends the dispatches recorded after the last copy, which nothing else would run.
  return RunGathered(dispatches) && ok;
}

// Both outcomes clear the batch, so a failed one is not run again with the next. Only GpuError is
// turned into a false result; other exceptions pass through to the caller of Execute.
bool CommandList::RunGathered(std::vector<gpu::Dispatch>& dispatches) const {
  try {
    device_.gpu()->Run(dispatches);
  } catch (const gpu::GpuError& error) {
    DeviceLog(1, std::string("command_list: the GPU failed: ") + error.what());
    dispatches.clear();
    return false;
  }
  dispatches.clear();
  return true;
}

}  // namespace luxara::sim
