// Frame pacing on present: holds each frame until its slot at the target rate, sleeping for
// most of the wait (less what sleeps have been seen to overshoot) and spinning for the rest.
// A target of 0 turns it off; nothing in this add-on sets one.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace luxara::utils::swapchain {

class FramePacer {
 public:
  // What the pacer needs of the machine, replaceable for tests.
  struct Clock {
    int64_t (*now_ns)();
    void (*sleep_ms)(int64_t milliseconds);
    void (*pause)();
  };
  static Clock SystemClock();

  explicit FramePacer(Clock clock = SystemClock()) : clock_(clock) {}

  void SetTargetRate(float frames_per_second) { target_rate_ = frames_per_second; }
  // Waits until this frame's deadline at the target rate; returns at once when the target is 0.
  void OnPresent();

  int64_t OversleepEstimate() const { return oversleep_ns_; }
  size_t SampleCount() const { return history_.size(); }

 private:
  static constexpr size_t kMaxSamples = 1000;
  static constexpr size_t kMinSamplesForEstimate = 100;

  void SleepUntil(int64_t budget, int64_t before);
  void CountFrameWithoutSleep(int64_t interval);

  Clock clock_;
  float target_rate_ = 0.0f;
  float last_rate_ = 0.0f;
  int64_t last_present_ns_ = 0;
  int64_t oversleep_ns_ = 0;
  std::vector<int64_t> history_;
  uint32_t frames_without_sleep_ = 0;
};

}  // namespace luxara::utils::swapchain
