// The panel on the overlay thread and the game's frames on the render thread at once, as a
// player moves a slider while the game runs. Run under the tsan preset, an unguarded access to
// the block between the panel's writes and the push is reported as a data race.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "sim/device/display.h"
#include "tests/gpu/addon_frame/addon_frame_fixture.h"

namespace luxara::tests {
namespace {

// Peak Brightness values in the order the player sets them; each also re-solves fields 12 and
// 13, so one change writes three fields.
const std::vector<std::string> kPeaks = {"700", "750", "800", "850", "900"};

size_t PeakIndex(float peak) {
  for (size_t i = 0; i < kPeaks.size(); ++i) {
    if (std::stof(kPeaks[i]) == peak) {
      return i;
    }
  }
  return kPeaks.size();
}

// Whether every field of `block` holds the value that field has in one of `known`: a torn
// field, or a value no setting ever produced, holds none.
bool EveryFieldIsAKnownValue(const starbolt::ShaderInjectData& block,
                             const std::vector<starbolt::ShaderInjectData>& known) {
  for (size_t i = 0; i < starbolt::kInjectFieldCount; ++i) {
    const float value = starbolt::InjectionFloats(block)[i];
    if (std::none_of(known.begin(), known.end(), [&](const starbolt::ShaderInjectData& k) {
          return starbolt::InjectionFloats(k)[i] == value;
        })) {
      return false;
    }
  }
  return true;
}

TEST_F(AddonFrame, APanelChangeOnTheOverlayThreadReachesTheNextFramesPushWhole) {
  StartWithAddon(ShippedGame(sim::kDxgiColorSpaceHdr10));
  // The block each value gives, set one at a time, last to first: the run below starts at the
  // first value.
  std::vector<starbolt::ShaderInjectData> known(kPeaks.size());
  for (size_t i = kPeaks.size(); i-- > 0;) {
    SetRows({{"ToneMapPeakNits", kPeaks[i]}});
    NextFrame();
    const auto pushes = game().LastFrameConstants();
    ASSERT_FALSE(pushes.empty());
    known[i] = BlockOf(pushes.back());
    ASSERT_EQ(PeakIndex(known[i].peakWhiteNits), i);
  }

  std::atomic<size_t> published{0};  // index of the last value the panel has taken
  std::atomic<size_t> frames_seen_published{0};
  std::atomic<bool> done{false};
  std::thread render([&] {
    while (!done.load()) {
      const size_t before = published.load();
      if (!game().RenderFrame()) {
        ADD_FAILURE() << "a frame failed";
        return;
      }
      for (const sim::ReceivedConstants& push : game().LastFrameConstants()) {
        const starbolt::ShaderInjectData block = BlockOf(push);
        EXPECT_TRUE(EveryFieldIsAKnownValue(block, known)) << "a half-written block was pushed";
        const size_t seen = PeakIndex(block.peakWhiteNits);
        EXPECT_GE(seen, before) << "value " << kPeaks[before]
                                << " was taken before the frame began, but not pushed";
      }
      frames_seen_published.store(before);
    }
  });
  // The overlay thread: each change, then wait for a frame begun after it.
  for (size_t i = 1; i < kPeaks.size(); ++i) {
    SetRows({{"ToneMapPeakNits", kPeaks[i]}});
    published.store(i);
    while (frames_seen_published.load() < i && !HasFailure()) {
      std::this_thread::yield();
    }
  }
  done.store(true);
  render.join();
  NextFrame();
  const auto pushes = game().LastFrameConstants();
  ASSERT_FALSE(pushes.empty());
  for (const sim::ReceivedConstants& push : pushes) {
    const starbolt::ShaderInjectData block = BlockOf(push);
    EXPECT_EQ(std::memcmp(&block, &known.back(), sizeof(block)), 0)
        << "the last value's block differs from when it was set alone";
  }
}

}  // namespace
}  // namespace luxara::tests
