#include "mods/peak_target.h"

#include <unordered_set>

#include "host/binding.h"
#include "mods/shader_log.h"
#include "platform/platform.h"
#include "utils/resource.h"
#include "utils/swapchain.h"

namespace luxara::mods::shader {

namespace {

// The command lists already logged for a missing record. Touched only on that failure, which
// only command lists made before the swap-chain utility attached can meet.
struct MissingRecords {
  platform::RwLock lock;
  std::unordered_set<const void*> logged;
};

MissingRecords& Missing() {
  static MissingRecords missing;
  return missing;
}

// True the first time `cmd_list` is seen here.
bool FirstMiss(const void* cmd_list) {
  MissingRecords& missing = Missing();
  platform::ExclusiveLock hold(missing.lock);
  return missing.logged.insert(cmd_list).second;
}

}  // namespace

int32_t PeakIndexIn(const float* target, std::span<const float> block) {
  if (target == nullptr) {
    return -1;
  }
  for (size_t i = 0; i < block.size(); ++i) {
    if (&block[i] == target) {
      return static_cast<int32_t>(i);
    }
  }
  Log(host::kLogWarning, "mods::shader(",
      "peak_nits_target is not a value of the block: " + AddressDecimal(target) + ")");
  return -1;
}

float PeakNitsOf(utils::command_action::CommandAction& action) {
  if (action.swapchain_state == nullptr) {
    action.swapchain_state = utils::swapchain::GetSwapchainState(action.cmd_list);
  }
  const utils::swapchain::SwapchainState* state = action.swapchain_state;
  if (state == nullptr) {
    if (FirstMiss(action.cmd_list)) {
      Log(host::kLogError, "mods::shader::OnCommandAction(", "swapchain state is null)");
    }
    return kUnknownPeak;
  }
  if (state->render_targets.empty()) {
    return kUnknownPeak;
  }
  return utils::resource::GetResourceTag(state->render_targets[0]);
}

void ForgetPeakLogs() {
  MissingRecords& missing = Missing();
  platform::ExclusiveLock hold(missing.lock);
  missing.logged.clear();
}

}  // namespace luxara::mods::shader
