// The simulated command list: records what the game and the add-on ask of it (pipeline binds,
// descriptor tables, root constants, pushed descriptors, dispatches) and runs it on the compute
// core when its queue executes it, as a D3D12 command list does.
//
// At execution each dispatch is checked against the layout it is bound with: every binding and
// push-constant byte the program reads must be provided by that layout and filled. A dispatch
// that fails the check is skipped with a log line, before anything reaches Vulkan.
//
// The host methods here record and fire no events; the application's calls, which the host
// hooks, are in sim/device/hooked_calls.h.
#pragma once

#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <variant>
#include <vector>

#include "sim/device/device.h"
#include "sim/device/native_command_list.h"
#include "sim/device/unsimulated.h"

namespace luxara::sim {

// Root constants as a command list received them in one push_constants call.
struct ReceivedConstants {
  api::pipeline_layout layout{};
  uint32_t param = 0;
  uint32_t first = 0;
  std::vector<uint32_t> values;
};

class CommandList final : public UnsimulatedCommandList {
 public:
  explicit CommandList(Device& device) : device_(device) {}
  CommandList(const CommandList&) = delete;
  CommandList& operator=(const CommandList&) = delete;

  api::device* get_device() override { return &device_; }
  uint64_t get_native() const override { return native_.Handle(); }

  // Every command runs with full barriers around it, so barriers have nothing left to do but be
  // checked, as D3D12's debug layer checks them: a transition into a state the resource's usage
  // does not allow (a shader's writes to a resource made without unordered-access usage) is
  // refused when recorded, and one from a state the resource is not in when executed; either is
  // logged and fails the list's execution.
  void barrier(uint32_t count, const api::resource* resources,
               const api::resource_usage* old_states,
               const api::resource_usage* new_states) override;
  void bind_pipeline(api::pipeline_stage stages, api::pipeline pipeline) override;
  void push_constants(api::shader_stage stages, api::pipeline_layout layout, uint32_t param,
                      uint32_t first, uint32_t count, const void* values) override;
  void push_descriptors(api::shader_stage stages, api::pipeline_layout layout, uint32_t param,
                        const api::descriptor_table_update& update) override;
  void bind_descriptor_tables(api::shader_stage stages, api::pipeline_layout layout, uint32_t first,
                              uint32_t count, const api::descriptor_table* tables) override;
  void dispatch(uint32_t x, uint32_t y, uint32_t z) override;
  // Runs in order with the dispatches around it, as a copy on a D3D12 list does.
  void copy_buffer_region(api::resource source, uint64_t source_offset, api::resource dest,
                          uint64_t dest_offset, uint64_t size) override;
  void copy_resource(api::resource source, api::resource dest) override;

  // The D3D12 Reset: drops what was recorded.
  void Reset();
  // Runs what was recorded, in order, then forgets it. False when a dispatch was skipped or the
  // GPU failed (each logged).
  bool Execute();
  // The root constants of every push in the last execution, in recorded order: what the game
  // and any add-on handed the list, whether or not a dispatch used them.
  std::vector<ReceivedConstants> LastExecutedConstants() const;

  const NativeCommandList& native() const { return native_; }
  Device& device() { return device_; }

 private:
  struct BindPipeline {
    api::pipeline pipeline;
  };
  struct BindTables {
    api::pipeline_layout layout;
    uint32_t first;
    std::vector<api::descriptor_table> tables;
  };
  using PushConstants = ReceivedConstants;
  struct PushDescriptors {
    api::pipeline_layout layout;
    uint32_t param;
    uint32_t offset;
    std::vector<Descriptor> descriptors;
  };
  struct Dispatch {
    uint32_t groups[3];
  };
  struct CopyBuffer {
    api::resource source;
    uint64_t source_offset;
    api::resource dest;
    uint64_t dest_offset;
    uint64_t size;
  };
  struct CopyResource {
    api::resource source;
    api::resource dest;
  };
  struct Barrier {
    api::resource resource;
    api::resource_usage from;
    api::resource_usage to;
  };
  // A barrier the device refused (logged when recorded): the execution fails.
  struct RefusedBarrier {};
  using Command = std::variant<BindPipeline, BindTables, PushConstants, PushDescriptors, Dispatch,
                               CopyBuffer, CopyResource, Barrier, RefusedBarrier>;

  // What the commands so far have bound, while executing.
  struct ComputeState {
    api::pipeline pipeline{0};
    api::pipeline_layout layout{0};
    std::map<uint32_t, api::descriptor_table> tables;
    std::map<uint32_t, std::vector<Descriptor>> pushed;
    std::vector<std::byte> constants;
  };

  void Record(Command command);
  // Runs the dispatches gathered so far and forgets them; false when the GPU failed (logged).
  bool RunGathered(std::vector<gpu::Dispatch>& dispatches) const;
  void UseLayout(ComputeState& state, api::pipeline_layout layout) const;
  void Apply(ComputeState& state, const Command& command, std::vector<gpu::Dispatch>& dispatches,
             bool& ok) const;
  // The compute-core dispatch for the state, or an error text.
  std::variant<gpu::Dispatch, std::string> Build(const ComputeState& state,
                                                 const Dispatch& dispatch) const;

  Device& device_;
  NativeCommandList native_;
  mutable std::mutex mutex_;
  std::vector<Command> commands_;
  std::vector<ReceivedConstants> last_executed_constants_;
};

}  // namespace luxara::sim
