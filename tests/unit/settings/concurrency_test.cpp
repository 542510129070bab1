// The panel drawn while another thread changes values and a third reads the bound block, as the
// injection engine does. Meant to run under the thread sanitizer as well.
#include <atomic>
#include <cmath>
#include <thread>

#include "tests/unit/settings/settings_fixture.h"

namespace luxara::testing {
namespace {

// Stresses one table of settings from three threads: the test thread draws frames that move Peak,
// a second updates and resets the rows, and a third polls the bound floats. The polling thread
// checks that what it reads is a value the rows could have held and counts the misses, which the
// test thread judges after the joins.
class ConcurrencyTest : public SettingsTest {};

TEST_F(ConcurrencyTest, PanelUpdatesAndEngineReadsRunSideBySide) {
  float peak_bound = 0.0f;
  float strength_bound = 0.0f;
  Setting peak{.key = "Peak",
               .binding = &peak_bound,
               .default_value = 1000.0f,
               .can_reset = true,
               .label = "Peak",
               .max = 4000.0f};
  Setting strength{.key = "Strength",
                   .binding = &strength_bound,
                   .value_type = SettingValueType::INTEGER,
                   .default_value = 50.0f,
                   .can_reset = true,
                   .label = "Strength"};
  table_ = {&peak, &strength};
  // The bound floats start at 0, which the Peak check below would count as bad, so they must hold
  // the defaults before the threads start.
  Attach();

  constexpr int kFrames = 300;
  std::atomic<bool> drawing{true};
  std::atomic<int> bad_reads{0};

  std::thread updater([&] {
    for (int i = 0; drawing.load(); ++i) {
      // Gives whole numbers from 0 to 99, the range the engine thread accepts; a reset to 50 falls
      // inside it too.
      settings::UpdateSettings({{"Strength", static_cast<float>(i % 100)}});
      if (i % 7 == 0) {
        settings::ResetSettings(false);
      }
    }
  });
  std::thread engine([&] {
    while (drawing.load()) {
      // The float itself is plain, so the read goes through atomic_ref; relaxed order is enough
      // because each value is judged alone.
      const float peak_now = std::atomic_ref<float>(peak_bound).load(std::memory_order_relaxed);
      const float strength_now =
          std::atomic_ref<float>(strength_bound).load(std::memory_order_relaxed);
      const bool peak_valid = peak_now == 1000.0f || peak_now == 2000.0f || peak_now == 3000.0f;
      const bool strength_valid =
          strength_now >= 0.0f && strength_now < 100.0f && std::floor(strength_now) == strength_now;
      if (!peak_valid || !strength_valid) {
        bad_reads.fetch_add(1);
      }
    }
  });

  for (int frame = 0; frame < kFrames; ++frame) {
    imgui_.ScriptSliderFloat("Peak", frame % 2 == 0 ? 2000.0f : 3000.0f);
    DrawFrame();
  }
  // Both loops run until this flag drops, so it has to come before the joins.
  drawing.store(false);
  updater.join();
  engine.join();

  EXPECT_EQ(bad_reads.load(), 0) << "the engine saw a value no row ever held";
  EXPECT_EQ(imgui_.PendingScripts(), 0u);
  EXPECT_EQ(peak_bound, peak.value) << "the bound value follows the row";
  EXPECT_EQ(strength_bound, static_cast<float>(strength.value_as_int));
  EXPECT_TRUE(host_.Stored("luxara-preset1", "Peak").has_value());
}

}  // namespace
}  // namespace luxara::testing
