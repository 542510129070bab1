// The game-settings probe: which registry readings turn the game's effect switches off, how the
// HDR menu's peak becomes the three nits values, and the once-a-second throttle.
#include <atomic>
#include <cmath>
#include <cstdint>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "addon/game_probes.h"
#include "addon/injection.h"
#include "tests/unit/game_probes/registry_file.h"

namespace luxara::starbolt {
namespace {

using testing::kGameSection;
using testing::RegistryFile;

// The fake clock counts in nanoseconds, so one second is 1,000,000,000 ticks. The throttle tests
// step in whole, half and off-by-one parts of it.
constexpr int64_t kSecond = 1'000'000'000;

// Shared by the tests of this file because the clock is a plain function without state of its own.
// SetUp sets it again before each test.
int64_t fake_now = 0;
int64_t FakeClock() {
  return fake_now;
}

class ProbeTest : public ::testing::Test {
 protected:
  // The probe reports through globals that outlive a test, so each test starts from known values:
  // effects on and nits at zero. Zero nits let a test recognise values that no probe has written.
  void SetUp() override {
    fake_now = 5 * kSecond;
    gameBloomOn = true;
    gameChromaticAberrationOn = true;
    gameVignetteOn = true;
    gameMenuPeakNits = 0.0f;
    gamePeakOutputNits = 0.0f;
    gamePaperWhiteNits = 0.0f;
  }

  // Writes the game's key with `values` (lines "Name=type:data") and probes a second later.
  void ProbeWith(const std::string& values) {
    // The file must be complete before Run, since the probe reads it during that call. The clock
    // moves by exactly one second, which is just enough to pass the throttle.
    registry_.Write(kGameSection + values);
    fake_now += kSecond;
    probe_.Run();
  }

  RegistryFile registry_;
  // A new fixture object is built for each test, so the probe starts without a previous run or a
  // remembered menu peak.
  GameSettingsProbe probe_{FakeClock};
};

struct SwitchCase {
  const char* what;
  std::string values;
  bool bloom;
  bool chromatic_aberration;
  bool vignette;
};

// The cases run in turn on one probe, each a second after the last. A numeric zero turns an effect
// off, while 2 and 4294967295 both leave it on, and a text value is treated like an absent one.
TEST_F(ProbeTest, AnEffectIsOffOnlyWhenItsValueReadsZero) {
  const SwitchCase cases[] = {
      {"no values at all", "", true, true, true},
      {"all on", "Bloom=dword:1\nChromaticAberration=dword:1\nVignette=dword:1\n", true, true,
       true},
      {"all off", "Bloom=dword:0\nChromaticAberration=dword:0\nVignette=dword:0\n", false, false,
       false},
      {"vignette off alone", "Vignette=dword:0\n", true, true, false},
      {"any non-zero is on", "Bloom=dword:2\nChromaticAberration=dword:4294967295\n", true, true,
       true},
      {"chromatic aberration off", "ChromaticAberration=dword:0\n", true, false, true},
      {"wrong type counts as missing", "Bloom=sz:0\nVignette=sz:off\n", true, true, true},
      {"deleted again after being off", "", true, true, true},
  };
  for (const SwitchCase& c : cases) {
    SCOPED_TRACE(c.what);
    // Start from the opposite of the expectation so that a probe that did not run shows.
    gameBloomOn = !c.bloom;
    gameChromaticAberrationOn = !c.chromatic_aberration;
    gameVignetteOn = !c.vignette;
    ProbeWith(c.values);
    EXPECT_EQ(gameBloomOn, c.bloom);
    EXPECT_EQ(gameChromaticAberrationOn, c.chromatic_aberration);
    EXPECT_EQ(gameVignetteOn, c.vignette);
  }
}

TEST_F(ProbeTest, AMissingFileLeavesEffectsOnAndNitsUntouched) {
  // Starting from off makes the later check meaningful: with no file to read, the probe must still
  // switch the effect back on.
  gameVignetteOn = false;
  registry_.Remove();
  fake_now += kSecond;
  probe_.Run();
  EXPECT_TRUE(gameVignetteOn);
  EXPECT_EQ(gameMenuPeakNits, 0.0f);
  EXPECT_EQ(gamePeakOutputNits, 0.0f);
  EXPECT_EQ(gamePaperWhiteNits, 0.0f);
}

TEST_F(ProbeTest, MenuPeakGivesOutputPeakAndRoundedPaperWhite) {
  // The stored number is in thousandths of a nit: 1000000 / 1000 = 1000 nits for the menu peak,
  // and 1000 * 0.8 = 800 nits for the output peak.
  ProbeWith("HDRMaxNits=dword:1000000\n");
  EXPECT_EQ(gameMenuPeakNits, 1000.0f);
  EXPECT_EQ(gamePeakOutputNits, 800.0f);
  // Paper white is where scene value 1.0 lands on the curve built for the output peak of 800, not
  // for the menu's 1000.
  const double paper_white = GameCurveNits(1.0, GamePeakParameter(800.0));
  EXPECT_EQ(gamePaperWhiteNits, static_cast<float>(std::round(paper_white)));
  // A plausible paper white for an 800-nit curve, and a whole number.
  EXPECT_GT(gamePaperWhiteNits, 50.0f);
  EXPECT_LT(gamePaperWhiteNits, 800.0f);
  EXPECT_EQ(gamePaperWhiteNits, std::round(gamePaperWhiteNits));
}

TEST_F(ProbeTest, ThousandthsOfANitAreKept) {
  // 654321 becomes 654.321 nits rather than being cut to 654, and the output peak follows as about
  // 523.457. The float comparison allows for rounding in the division and the product.
  ProbeWith("HDRMaxNits=dword:654321\n");
  EXPECT_FLOAT_EQ(gameMenuPeakNits, 654.321f);
  EXPECT_FLOAT_EQ(gamePeakOutputNits, 654.321f * 0.8f);
}

TEST_F(ProbeTest, TheSameMenuPeakAgainRecomputesNothing) {
  ProbeWith("HDRMaxNits=dword:1000000\n");
  // Marks that only a recomputation would overwrite.
  gameMenuPeakNits = -1.0f;
  gamePeakOutputNits = -2.0f;
  gamePaperWhiteNits = -3.0f;
  ProbeWith("HDRMaxNits=dword:1000000\n");
  EXPECT_EQ(gameMenuPeakNits, -1.0f);
  EXPECT_EQ(gamePeakOutputNits, -2.0f);
  EXPECT_EQ(gamePaperWhiteNits, -3.0f);

  // A different reading must overwrite all three marks: 600000 gives 600, then 600 * 0.8 = 480,
  // then the paper white for 480.
  ProbeWith("HDRMaxNits=dword:600000\n");
  EXPECT_EQ(gameMenuPeakNits, 600.0f);
  EXPECT_EQ(gamePeakOutputNits, 480.0f);
  EXPECT_EQ(gamePaperWhiteNits,
            static_cast<float>(std::round(GameCurveNits(1.0, GamePeakParameter(480.0)))));
}

TEST_F(ProbeTest, AMissingMenuPeakKeepsTheLastReading) {
  ProbeWith("HDRMaxNits=dword:1000000\n");
  // A text value under the right name counts as no reading, so the 1000 nits from the probe before
  // must survive.
  ProbeWith("HDRMaxNits=sz:1000000\n");
  EXPECT_EQ(gameMenuPeakNits, 1000.0f);
  ProbeWith("");
  EXPECT_EQ(gamePeakOutputNits, 800.0f);
}

TEST_F(ProbeTest, ReadsTheRegistryAtMostOnceASecond) {
  registry_.Write(kGameSection + "Vignette=dword:0\nHDRMaxNits=dword:1000000\n");
  probe_.Run();  // the first probe always runs
  EXPECT_FALSE(gameVignetteOn);

  registry_.Write(kGameSection + "Vignette=dword:1\nHDRMaxNits=dword:500000\n");
  // One nanosecond short of a second since the first probe, so the new file contents must stay
  // unseen.
  fake_now += kSecond - 1;
  probe_.Run();
  EXPECT_FALSE(gameVignetteOn);
  EXPECT_EQ(gameMenuPeakNits, 1000.0f);

  // The clock now stands exactly one second after the last run, and that boundary already allows
  // the next probe.
  fake_now += 1;
  probe_.Run();
  EXPECT_TRUE(gameVignetteOn);
  EXPECT_EQ(gameMenuPeakNits, 500.0f);

  // The throttle counts from the last probe that ran, not from the last call.
  registry_.Write(kGameSection + "Vignette=dword:0\n");
  // The call at half a second is refused, and so is the one at 999,999,999 ns. Had the refused
  // calls restarted the wait, the last step of 1 ns would not let the probe run and vignette would
  // still be on.
  fake_now += kSecond / 2;
  probe_.Run();
  fake_now += kSecond / 2 - 1;
  probe_.Run();
  EXPECT_TRUE(gameVignetteOn);
  fake_now += 1;
  probe_.Run();
  EXPECT_FALSE(gameVignetteOn);
}

TEST_F(ProbeTest, TheFirstProbeRunsWhateverTheClockReads) {
  // With the clock at 0, a last-run time that merely started at zero would look like a probe just
  // made and block this one.
  fake_now = 0;
  registry_.Write(kGameSection + "Bloom=dword:0\n");
  probe_.Run();
  EXPECT_FALSE(gameBloomOn);
}

}  // namespace
}  // namespace luxara::starbolt

namespace luxara::starbolt {
namespace {

std::atomic<int64_t> shared_now{0};
int64_t AdvancingClock() {
  // Every reading is a second after the last: no run is throttled, so runs overlap.
  return shared_now.fetch_add(1'000'000'000) + 1'000'000'000;
}

// Two presenting threads run the probe at once; each reading is whole and the values end as the
// registry says.
TEST(ProbeThreads, TwoPresentingThreadsProbeSafely) {
  RegistryFile registry;
  registry.Write(kGameSection + "Vignette=dword:0\nHDRMaxNits=dword:500000\n");
  GameSettingsProbe probe(AdvancingClock);
  std::vector<std::thread> presenters;
  for (int t = 0; t < 2; ++t) {
    presenters.emplace_back([&probe] {
      for (int i = 0; i < 200; ++i) {
        probe.Run();
      }
    });
  }
  for (std::thread& presenter : presenters) {
    presenter.join();
  }
  EXPECT_FALSE(gameVignetteOn);
  EXPECT_EQ(gameMenuPeakNits, 500.0f);
  EXPECT_EQ(gamePeakOutputNits, 400.0f);
}

}  // namespace
}  // namespace luxara::starbolt
