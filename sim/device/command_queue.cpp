/*
 * Runs the immediate list's recorded work ahead of each submitted list and reports their success.
 */
#include "sim/device/command_queue.h"

namespace luxara::sim {

void CommandQueue::flush_immediate_command_list() const {
  immediate_.Execute();
}

bool CommandQueue::Execute(CommandList& list) {
  const bool immediate_ok = immediate_.Execute();
  // The submitted list stands left of && so that it runs even when the immediate list failed.
  return list.Execute() && immediate_ok;
}

}  // namespace luxara::sim
