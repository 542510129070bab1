/*
 * Spaces presents one interval apart by sleeping, then spinning on the clock until the deadline.
 * Each sleep adds its overshoot to a history, and the estimate drawn from it shortens later
 * sleeps. When the estimate leaves nothing to sleep, no new samples arrive, so a separate count of
 * such frames lets it shrink. A change of rate discards both history and estimate.
 */
#include "utils/frame_pacing.h"

#include <algorithm>
#include <chrono>
#include <thread>

#include "platform/platform.h"

#if defined(__x86_64__) || defined(_M_X64)
#include <immintrin.h>
#endif

namespace luxara::utils::swapchain {
namespace {

void SleepMilliseconds(int64_t milliseconds) {
  std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
}

void PauseHint() {
#if defined(__x86_64__) || defined(_M_X64)
  _mm_pause();
#endif
}

}  // namespace

FramePacer::Clock FramePacer::SystemClock() {
  return {&platform::SteadyNanoseconds, &SleepMilliseconds, &PauseHint};
}

void FramePacer::OnPresent() {
  if (target_rate_ != last_rate_) {
    oversleep_ns_ = 0;
    history_.clear();
    last_rate_ = target_rate_;
  }
  // The negated comparison also returns for NaN, as well as for zero and negative rates.
  if (!(target_rate_ > 0.0f)) {
    return;
  }
  const auto interval = static_cast<int64_t>(1e9 / static_cast<double>(target_rate_));
  const int64_t deadline = last_present_ns_ + interval;
  int64_t now = clock_.now_ns();
  if (deadline > now) {
    const int64_t budget = deadline - now - oversleep_ns_;
    if (budget > 0) {
      SleepUntil(budget, now);
    } else {
      CountFrameWithoutSleep(interval);
    }
    while ((now = clock_.now_ns()) < deadline) {
      clock_.pause();
    }
  }
  // Stores the actual time, not the deadline, so a late frame shifts the schedule and later frames
  // don't rush to catch up.
  last_present_ns_ = now;
}

// Sleeps `budget` nanoseconds (in whole milliseconds) and learns how much sleeps overshoot.
void FramePacer::SleepUntil(int64_t budget, int64_t before) {
  // Truncates: a 10.7 ms budget asks for 10 ms, and OnPresent spins through the remainder.
  const int64_t asked_ms = budget / 1000000;
  clock_.sleep_ms(asked_ms);
  const int64_t overshoot = clock_.now_ns() - before - asked_ms * 1000000;
  if (history_.size() == kMaxSamples) {
    history_.erase(history_.begin());
  }
  history_.push_back(overshoot);
  if (history_.size() >= kMinSamplesForEstimate) {
    // Sorts a copy, because history_ must stay in arrival order for the oldest sample to be
    // evicted first.
    std::vector<int64_t> sorted = history_;
    // 100 samples give index 1, the second smallest; if that is 0.4 ms, the estimate becomes 0.6
    // ms.
    const size_t one_percent = sorted.size() / 100;
    std::nth_element(sorted.begin(), sorted.begin() + static_cast<ptrdiff_t>(one_percent),
                     sorted.end());
    oversleep_ns_ = static_cast<int64_t>(1.5 * static_cast<double>(sorted[one_percent]));
  }
  frames_without_sleep_ = 0;
}

// A frame that came too late to sleep: after a second's worth of them, trust sleeps a little
// more again when even the best sleep overshoots far less than a frame.
void FramePacer::CountFrameWithoutSleep(int64_t interval) {
  // At a target of 60, the 61st such frame passes this check.
  if (static_cast<float>(++frames_without_sleep_) <= target_rate_) {
    return;
  }
  frames_without_sleep_ = 0;
  if (history_.empty()) {
    oversleep_ns_ = 0;
    return;
  }
  const int64_t smallest = *std::min_element(history_.begin(), history_.end());
  if (static_cast<double>(interval) > 1.5 * static_cast<double>(smallest)) {
    oversleep_ns_ = static_cast<int64_t>(0.9 * static_cast<double>(oversleep_ns_));
  }
}

}  // namespace luxara::utils::swapchain
