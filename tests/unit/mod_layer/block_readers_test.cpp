// The block is written by the settings on the overlay thread and by the present handler on the
// presenting thread while the render threads read it for every push. Run under the thread
// sanitizer too: a plain store to any field beside the reader's atomic loads is reported there.
#include <atomic>
#include <thread>
#include <vector>

#include "addon/injection.h"
#include "sim/device/unsimulated.h"
#include "tests/unit/mod_layer/mod_settings_fixture.h"
#include "utils/settings.h"

namespace luxara::starbolt::testing {
namespace {

namespace settings = utils::settings;

class HdrSwapchain final : public sim::UnsimulatedSwapchain {
 public:
  reshade::api::device* get_device() override { return nullptr; }
  reshade::api::color_space get_color_space() const override {
    return reshade::api::color_space::hdr10_st2084;
  }
};

TEST_F(ModSettingsTest, ThePushReaderSeesEveryWriterWholeAndOnlyWhatTheyWrote) {
  const float game_nits[] = {100.0f, 203.0f, 400.0f};
  std::vector<GamePeakSolution> solutions;
  for (float nits : game_nits) {
    solutions.push_back(SolveGamePeak(nits, Row("ToneMapPeakNits").GetValue()));
  }
  const auto is_solution = [&](const ShaderInjectData& block) {
    for (const GamePeakSolution& s : solutions) {
      if (block.gamePeakInput == s.game_peak_input &&
          block.highlightExtension == s.highlight_extension) {
        return true;
      }
    }
    return false;
  };
  ASSERT_TRUE(settings::UpdateSettings({{"ToneMapGameNits", game_nits[0]}}));

  std::atomic<bool> running{true};
  std::atomic<int> changes{0};
  std::atomic<int> presents{0};
  std::atomic<int> torn{0};
  std::thread overlay([&] {
    for (int i = 0; running.load(); ++i) {
      settings::UpdateSettings({{"ToneMapGameNits", game_nits[i % 3]}});
      changes.fetch_add(1);
    }
  });
  std::thread presenting([&] {
    HdrSwapchain chain;
    while (running.load()) {
      OnPresent(nullptr, &chain, nullptr, nullptr, 0, nullptr);
      presents.fetch_add(1);
    }
  });
  // Read for as long as it takes both writers to have written many times beside the reads.
  constexpr int kWrites = 500;
  while (changes.load() < kWrites || presents.load() < kWrites) {
    const ShaderInjectData block = ReadShaderInjection();
    // The two solved fields are written one after the other, so a reader may pair an old one
    // with a new one; each on its own must be a value that was written.
    bool peak_input_known = false;
    bool extension_known = false;
    for (const GamePeakSolution& s : solutions) {
      peak_input_known |= block.gamePeakInput == s.game_peak_input;
      extension_known |= block.highlightExtension == s.highlight_extension;
    }
    if (!peak_input_known || !extension_known) {
      torn.fetch_add(1);
    }
  }
  running.store(false);
  overlay.join();
  presenting.join();

  EXPECT_EQ(torn.load(), 0);
  EXPECT_EQ(ReadShaderInjection().gameHdrOn, 1.0f);
  EXPECT_TRUE(is_solution(ReadShaderInjection()));
}

}  // namespace
}  // namespace luxara::starbolt::testing
