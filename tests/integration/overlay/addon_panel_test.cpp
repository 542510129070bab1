// The real add-on's settings panel in the host's overlay: loaded into the simulation host with
// the 19250 table over Dear ImGui 1.86, driven by scripted mouse and keyboard input, and judged
// by what it stores in the host's configuration and what the picture shows.
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "sim/device/device.h"
#include "sim/device/display.h"
#include "sim/device/swapchain.h"
#include "sim/host/sim_host.h"
#include "sim/imgui/overlay_window.h"
#include "sim/imgui/panel_driver.h"

namespace luxara::testing {
namespace {

using reshade::api::addon_event;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::Not;

// Each of the two presets has its own section, so one key can hold different values under them;
// kGlobal holds rows such as SettingsMode that are stored outside the presets.
constexpr char kPreset1[] = "luxara-preset1";
constexpr char kPreset2[] = "luxara-preset2";
constexpr char kGlobal[] = "luxara";
constexpr char kResetIcon[] = "\xef\x83\xa2";

// Gives each test a freshly reset host, its own configuration file and a newly loaded add-on with
// a settled panel. Tests act through driver_, then read the result from the rows, the
// configuration, the file on disk or the drawn frame.
class AddonPanelTest : public ::testing::Test {
 protected:
  // The order counts: configuration path and ImGui table must be in place when the add-on loads,
  // and the first present comes before the window is made, so that the panel is drawn with HDR
  // output already in place. A failed ASSERT returns from here; the test body is then skipped, but
  // TearDown still runs.
  void SetUp() override {
    sim::ResetHost();
    const auto* test = ::testing::UnitTest::GetInstance()->current_test_info();
    // Named after the test, so tests do not read each other's settings. The remove below clears
    // what an earlier run left; a peak stored then would hide the default of 1000 that is
    // expected.
    config_path_ = ::testing::TempDir() + "luxara_overlay_" + test->name() + ".ini";
    std::filesystem::remove(config_path_);
    ASSERT_THAT(sim::SetConfigPath(config_path_), IsEmpty());
    sim::imgui::InstallHostImGuiTable();
    sim::LoadOutcome load = sim::LoadAddon(LUXARA_ADDON_PATH);
    ASSERT_TRUE(load.loaded) << load.error;
    addon_ = load.addon;
    // Set once the load has succeeded, so TearDown does not try to unload an add-on that never
    // came up.
    loaded_ = true;
    ASSERT_EQ(sim::Overlays().size(), 1u);
    ASSERT_EQ(sim::Overlays()[0].title, "Luxara");
    PresentInHdr();
    window_ = std::make_unique<sim::imgui::OverlayWindow>();
    window_->Settle();
    driver_ = std::make_unique<sim::imgui::PanelDriver>(*window_);
  }

  void TearDown() override {
    // Taken down in the reverse of SetUp: the driver works on the window, and the window draws the
    // add-on's overlay, so both must be gone before the add-on is unloaded.
    driver_.reset();
    window_.reset();
    if (loaded_) {
      // A copy left mapped would carry this test's values into the next one.
      EXPECT_TRUE(sim::UnloadAddon(addon_).unloaded);
    }
    sim::ResetHost();
  }

  // The game's swap chain comes up and presents in HDR10 on a 1000-nit display: the panel's
  // rows are live only while the game outputs HDR.
  void PresentInHdr() {
    sim::FireEvent<addon_event::init_swapchain>(static_cast<reshade::api::swapchain*>(&swapchain_),
                                                false);
    Present();
  }

  // One present of the whole picture: no queue, no source or destination rectangle and a dirty
  // count of zero. A test that changes the swap chain's colour space calls this afterwards, so the
  // add-on gets an event in which to see it.
  void Present() {
    auto* chain = static_cast<reshade::api::swapchain*>(&swapchain_);
    sim::FireEvent<addon_event::present>(static_cast<reshade::api::command_queue*>(nullptr), chain,
                                         static_cast<const reshade::api::rect*>(nullptr),
                                         static_cast<const reshade::api::rect*>(nullptr),
                                         uint32_t{0},
                                         static_cast<const reshade::api::rect*>(nullptr));
  }

  // An empty optional means the key is not in the configuration, which tells a row that was not
  // saved from one saved at its default. Values come back as text, so 1.35 is compared as "1.35".
  std::optional<std::string> Stored(const char* section, const char* key) {
    return sim::ConfigValue(section, key);
  }

  // Reads the file itself rather than asking the host, so a value that has not been written out
  // does not count. A missing file gives an empty text.
  std::string ConfigFile() {
    std::ifstream file(config_path_);
    std::stringstream text;
    text << file.rdbuf();
    return text.str();
  }

  // The result points into rows, or is null if no row has that key. With a temporary, as in
  // Row(driver_->Rows(), key)->value, it may be used up to the end of that expression and must not
  // be kept.
  const sim::imgui::PanelRow* Row(const std::vector<sim::imgui::PanelRow>& rows,
                                  const std::string& key) {
    for (const auto& row : rows) {
      if (row.key == key)
        return &row;
    }
    return nullptr;
  }

  // Fails with the driver's reason if the row refuses the value. The ASSERT ends this helper, not
  // the test that called it, so the test's later checks still run.
  void Set(const char* key, const char* value) {
    std::string error;
    ASSERT_TRUE(driver_->SetRow(key, value, error)) << error;
  }

  // 0 selects Off; 1 and 2 select the presets stored under kPreset1 and kPreset2.
  void SelectPreset(int preset) {
    std::string error;
    ASSERT_TRUE(driver_->SelectPreset(preset, error)) << error;
  }

  std::string config_path_;
  sim::LoadedAddon addon_;
  bool loaded_ = false;
  // Declared before swapchain_, which is built from it: members are initialised in the order of
  // declaration.
  sim::Device device_;
  // The 1000 nits given here are where the expected ToneMapPeakNits default of 1000 comes from.
  sim::Swapchain swapchain_{device_, reshade::api::color_space::hdr10_st2084,
                            sim::MakeDisplay(sim::kDxgiColorSpaceHdr10, 1000.0f)};
  std::unique_ptr<sim::imgui::OverlayWindow> window_;
  std::unique_ptr<sim::imgui::PanelDriver> driver_;
};

TEST_F(AddonPanelTest, ThePanelDrawsThroughTheTableWithoutAFault) {
  const sim::imgui::FrameLog& log = window_->LastFrame();
  EXPECT_THAT(log.errors, IsEmpty());
  const auto rows = driver_->Rows();
  const sim::imgui::PanelRow* peak = Row(rows, "ToneMapPeakNits");
  ASSERT_NE(peak, nullptr);
  EXPECT_EQ(peak->caption, "Peak Brightness");
  EXPECT_EQ(peak->value, 1000.0f) << "the default follows the display's peak";
  EXPECT_FALSE(peak->disabled);
  EXPECT_EQ(driver_->CurrentPresetName(), "Preset #1");
  // At its default a row's reset button is there, but greyed out.
  const sim::imgui::ItemRecord* reset = window_->LastFrame().Find("##ResetToneMapPeakNits/");
  ASSERT_NE(reset, nullptr);
  EXPECT_EQ(reset->label, kResetIcon);
  EXPECT_TRUE(reset->disabled);
  const sim::imgui::ItemRecord* bloom = sim::imgui::FindRow(log, "FxBloom");
  ASSERT_NE(bloom, nullptr);
  EXPECT_EQ(bloom->tooltip, "Greyed out when Bloom is off in the game's menu.");
}

TEST_F(AddonPanelTest, ButtonsOfOneGroupShareALine) {
  const sim::imgui::FrameLog& log = window_->LastFrame();
  using sim::imgui::ItemKind;
  const char* line_one[] = {"Luxara Discord", "Glowroom Discord", "More Mods", "Github"};
  const sim::imgui::ItemRecord* first = log.FindLabel(ItemKind::kButton, line_one[0]);
  ASSERT_NE(first, nullptr);
  float right = first->rect.max_x;
  for (const char* label : line_one) {
    SCOPED_TRACE(label);
    const sim::imgui::ItemRecord* button = log.FindLabel(ItemKind::kButton, label);
    ASSERT_NE(button, nullptr);
    EXPECT_EQ(button->rect.min_y, first->rect.min_y);
    if (button != first) {
      // One pixel of slack allows for neighbours whose edges touch or overlap by a fraction.
      EXPECT_GT(button->rect.min_x, right - 1.0f);
    }
    right = button->rect.max_x;
  }
  const sim::imgui::ItemRecord* kofi = log.FindLabel(ItemKind::kButton, "Tessaline's Ko-Fi");
  ASSERT_NE(kofi, nullptr);
  EXPECT_GT(kofi->rect.min_y, first->rect.max_y - 1.0f);
  EXPECT_EQ(kofi->rect.min_x, first->rect.min_x);
}

TEST_F(AddonPanelTest, AChoiceRowCannotBeTypedInto) {
  const sim::imgui::ItemRecord* mode = sim::imgui::FindRow(window_->LastFrame(), "ToneMapType");
  ASSERT_NE(mode, nullptr);
  // Copied out, because the frames that the script runs replace the log that mode points into.
  const sim::imgui::Rect frame = mode->frame;
  EXPECT_EQ(mode->text, "LuxaraDRT");
  // Ctrl+click would open a text field on a slider that takes input; this one must not.
  sim::imgui::InputScript script;
  // Three pixels inside the left edge is the slider's first option. The row starts at LuxaraDRT,
  // which is 2, so the outcomes can be told apart: the click alone gives 0, a typed "1" would give
  // Vanilla+, and a dead click would leave 2.
  script.push_back({{sim::imgui::MouseMove{frame.min_x + 3, frame.CenterY()}}});
  script.push_back({{sim::imgui::Key{sim::imgui::keys::kLeftCtrl, true}}});
  script.push_back({{sim::imgui::MouseButton{0, true}}});
  script.push_back({{sim::imgui::MouseButton{0, false}}});
  // Ctrl is let go before the typing, so the "1" arrives as plain text and not as a key
  // combination.
  script.push_back({{sim::imgui::Key{sim::imgui::keys::kLeftCtrl, false}}});
  sim::imgui::AppendText(script, "1");
  sim::imgui::AppendKeyPress(script, sim::imgui::keys::kEnter);
  script.push_back({{sim::imgui::MouseMove{-1e9f, -1e9f}}});
  sim::imgui::AppendPause(script);
  window_->Run(script);
  // The click itself picks the leftmost option, as a slider does; no typed "1" arrives.
  EXPECT_EQ(Row(driver_->Rows(), "ToneMapType")->shown, "Vanilla");
  EXPECT_EQ(Stored(kPreset1, "ToneMapType"), "0");
}

// Counts pixels whose first three channels are all above 200, as a rough measure of light text in
// an area. Edges are cut to whole pixels and the far edge is left out: x from 10.6 to 14.2 covers
// 10 to 13. Nothing is clipped here, so rect must lie within the image; an empty one gives 0.
int BrightPixels(const sim::imgui::Image& image, const sim::imgui::Rect& rect) {
  int count = 0;
  for (int y = static_cast<int>(rect.min_y); y < static_cast<int>(rect.max_y); ++y) {
    for (int x = static_cast<int>(rect.min_x); x < static_cast<int>(rect.max_x); ++x) {
      const uint8_t* p = image.Pixel(x, y);
      if (p[0] > 200 && p[1] > 200 && p[2] > 200)
        ++count;
    }
  }
  return count;
}

TEST_F(AddonPanelTest, TheRenderedPanelShowsItsTextAndIcons) {
  EXPECT_TRUE(window_->HasGlyph(0xF0E2));
  const sim::imgui::Image image = window_->Render();
  ASSERT_EQ(image.width, window_->Width());
  ASSERT_EQ(image.height, window_->Height());
  std::filesystem::create_directories(LUXARA_TEST_OUTPUT_DIR);
  std::string error;
  EXPECT_TRUE(
      sim::imgui::WritePng(image, std::string(LUXARA_TEST_OUTPUT_DIR) + "/panel.png", error))
      << error;
  const sim::imgui::FrameLog& log = window_->LastFrame();
  // Captions are drawn in light text beside the sliders; the label area is right of the frame.
  const sim::imgui::ItemRecord* peak = sim::imgui::FindRow(log, "ToneMapPeakNits");
  ASSERT_NE(peak, nullptr);
  const sim::imgui::Rect caption{peak->frame.max_x, peak->rect.min_y, peak->rect.max_x,
                                 peak->rect.max_y};
  EXPECT_GT(BrightPixels(image, caption), 30);
  // The whole panel fits in the picture and is not blank below the first rows.
  ASSERT_FALSE(log.items.empty());
  const sim::imgui::Rect last = log.items.back().rect;
  EXPECT_LE(last.max_y, static_cast<float>(image.height));
  EXPECT_GT(BrightPixels(image, last), 10);
  // A live reset button draws its icon brighter than a greyed one.
  Set("ColorGradeExposure", "1.5");
  // Moves the mouse off the panel, since a hovered button may be drawn in another colour and would
  // upset the comparison.
  window_->RunFrame({{sim::imgui::MouseMove{-1e9f, -1e9f}}});
  const sim::imgui::Image after = window_->Render();
  const auto* live = window_->LastFrame().Find("##ResetColorGradeExposure/");
  const auto* grey = window_->LastFrame().Find("##ResetColorGradeShadows/");
  ASSERT_NE(live, nullptr);
  ASSERT_NE(grey, nullptr);
  EXPECT_FALSE(live->disabled);
  EXPECT_TRUE(grey->disabled);
  EXPECT_GT(BrightPixels(after, live->rect), BrightPixels(after, grey->rect));
}

TEST_F(AddonPanelTest, AChangedSliderSavesEveryPresetRowAndTheGlobalRows) {
  struct Case {
    const char* key;
    const char* typed;
    const char* stored;
  };
  const Case cases[] = {
      {"ToneMapPeakNits", "2500", "2500"},
      {"ColorGradeExposure", "1.35", "1.35"},
      {"ToneMapType", "1", "1"},
      {"FxVignette", "0", "0"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.key);
    Set(c.key, c.typed);
    EXPECT_EQ(Stored(kPreset1, c.key), c.stored);
  }
  // Every preset row is written, not only the changed ones, and the global rows with them.
  EXPECT_EQ(Stored(kPreset1, "ColorGradeShadows"), "50");
  EXPECT_EQ(Stored(kPreset1, "ToneMapGameNits"), "203");
  EXPECT_NE(Stored(kGlobal, "SettingsMode"), std::nullopt);
  EXPECT_EQ(Stored(kPreset2, "ToneMapPeakNits"), std::nullopt);
  const std::string file = ConfigFile();
  EXPECT_THAT(file, HasSubstr("[luxara-preset1]"));
  EXPECT_THAT(file, HasSubstr("ToneMapPeakNits=2500"));
  EXPECT_THAT(file, HasSubstr("ColorGradeExposure=1.35"));
  // The panel shows what it stored.
  const auto rows = driver_->Rows();
  EXPECT_EQ(Row(rows, "ToneMapType")->shown, "Vanilla+");
  EXPECT_EQ(Row(rows, "ToneMapPeakNits")->shown, "2500");
}

TEST_F(AddonPanelTest, PresetsKeepTheirOwnValuesAndOffDrawsEverythingGreyed) {
  SelectPreset(2);
  Set("ToneMapPeakNits", "2500");
  EXPECT_EQ(Stored(kPreset2, "ToneMapPeakNits"), "2500");
  // Selecting and changing preset 2 must not have written preset 1, which therefore still shows
  // its default of 1000 below.
  EXPECT_EQ(Stored(kPreset1, "ToneMapPeakNits"), std::nullopt);

  SelectPreset(1);
  EXPECT_EQ(Row(driver_->Rows(), "ToneMapPeakNits")->value, 1000.0f);
  SelectPreset(2);
  EXPECT_EQ(Row(driver_->Rows(), "ToneMapPeakNits")->value, 2500.0f);

  const std::string before_off = ConfigFile();
  SelectPreset(0);
  EXPECT_EQ(driver_->CurrentPresetName(), "Off");
  EXPECT_EQ(ConfigFile(), before_off) << "switching to Off saves nothing";
  for (const auto& row : driver_->Rows()) {
    EXPECT_TRUE(row.disabled) << row.key;
  }
  EXPECT_EQ(window_->LastFrame().Find("##Reset"), nullptr) << "no reset buttons while Off";
  std::string error;
  EXPECT_FALSE(driver_->SetRow("ToneMapPeakNits", "3000", error));
  EXPECT_THAT(error, HasSubstr("greyed out"));

  SelectPreset(2);
  EXPECT_EQ(Row(driver_->Rows(), "ToneMapPeakNits")->value, 2500.0f);
}

TEST_F(AddonPanelTest, WhileTheGameOutputsSdrEveryRowIsGreyed) {
  swapchain_.SetColorSpace(reshade::api::color_space::srgb_nonlinear);
  // The present follows the change of colour space, and the rows are read after both.
  Present();
  for (const auto& row : driver_->Rows()) {
    EXPECT_TRUE(row.disabled) << row.key;
  }
  std::string error;
  EXPECT_FALSE(driver_->SetRow("ColorGradeContrast", "70", error));
  EXPECT_THAT(error, HasSubstr("greyed out"));

  swapchain_.SetColorSpace(reshade::api::color_space::hdr10_st2084);
  Present();
  Set("ColorGradeContrast", "70");
  EXPECT_EQ(Stored(kPreset1, "ColorGradeContrast"), "70");
}

TEST_F(AddonPanelTest, LeavingOffRestoresThePresetsStoredValues) {
  // Both values differ from their defaults, 50 and 2, so a preset that came back from Off with
  // defaults would be noticed.
  Set("ColorGradeContrast", "70");
  Set("ToneMapType", "1");
  SelectPreset(0);
  SelectPreset(1);
  const auto rows = driver_->Rows();
  EXPECT_EQ(Row(rows, "ColorGradeContrast")->value, 70.0f);
  EXPECT_EQ(Row(rows, "ToneMapType")->shown, "Vanilla+");
  EXPECT_FALSE(Row(rows, "ColorGradeContrast")->disabled);
}

TEST_F(AddonPanelTest, ResetButtonsPutRowsBackToTheirDefaults) {
  Set("ToneMapPeakNits", "2500");
  Set("ColorGradeExposure", "1.5");
  std::string error;
  ASSERT_TRUE(driver_->ClickReset("ColorGradeExposure", error)) << error;
  EXPECT_EQ(Stored(kPreset1, "ColorGradeExposure"), "1");
  EXPECT_EQ(Stored(kPreset1, "ToneMapPeakNits"), "2500");
  EXPECT_TRUE(window_->LastFrame().Find("##ResetColorGradeExposure/")->disabled);

  Set("ColorGradeContrast", "70");
  Set("ToneMapType", "1");
  // Three rows are off their defaults at this point: contrast at 70, tone mapper at 1 and the peak
  // still at 2500. One click must put them all back.
  ASSERT_TRUE(driver_->ClickButton("Reset All", error)) << error;
  EXPECT_EQ(Stored(kPreset1, "ColorGradeContrast"), "50");
  EXPECT_EQ(Stored(kPreset1, "ToneMapType"), "2");
  EXPECT_EQ(Stored(kPreset1, "ToneMapPeakNits"), "1000");
  const auto rows = driver_->Rows();
  EXPECT_EQ(Row(rows, "ToneMapType")->shown, "LuxaraDRT");
  EXPECT_THAT(ConfigFile(), Not(HasSubstr("ColorGradeContrast=70")));
}

}  // namespace
}  // namespace luxara::testing
