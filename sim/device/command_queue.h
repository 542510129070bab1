// The simulated command queue: runs the command lists the game executes on it, and keeps the
// immediate command list through which the host lets add-ons record outside the game's lists.
#pragma once

#include "sim/device/command_list.h"
#include "sim/device/device.h"
#include "sim/device/unsimulated.h"

namespace luxara::sim {

class CommandQueue final : public UnsimulatedCommandQueue {
 public:
  explicit CommandQueue(Device& device) : device_(device), immediate_(device) {}
  CommandQueue(const CommandQueue&) = delete;
  CommandQueue& operator=(const CommandQueue&) = delete;

  api::device* get_device() override { return &device_; }
  api::command_queue_type get_type() const override {
    return static_cast<api::command_queue_type>(
        static_cast<uint32_t>(api::command_queue_type::graphics) |
        static_cast<uint32_t>(api::command_queue_type::compute));
  }
  // Every execution finishes before it returns.
  void wait_idle() const override {}
  void flush_immediate_command_list() const override;
  api::command_list* get_immediate_command_list() override { return &immediate_; }

  // ExecuteCommandLists of one list: the immediate list's work first, as the host flushes it.
  bool Execute(CommandList& list);

 private:
  Device& device_;
  mutable CommandList immediate_;
};

}  // namespace luxara::sim
