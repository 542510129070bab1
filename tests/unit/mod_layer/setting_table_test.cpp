// The mod's settings table as attached: rows, order, enable rules, what each row writes into
// the injected block, and the block as the first load without stored values leaves it.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <regex>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "addon/game_probes.h"
#include "addon/injection.h"
#include "addon/links.h"
#include "addon/setting_table.h"
#include "templates/settings.h"
#include "tests/unit/mod_layer/mod_settings_fixture.h"
#include "utils/shader.h"

namespace luxara::starbolt::testing {
namespace {

namespace settings = utils::settings;
using settings::SettingValueType;

std::vector<std::string> RowNames() {
  std::vector<std::string> names;
  for (const settings::Setting* row : AdjustedTable()) {
    names.push_back(RowName(*row));
  }
  return names;
}

// Compares the whole list of names, so a row that is added, dropped, renamed or moved has to be
// changed here too.
TEST_F(ModSettingsTest, TableOrderAfterTheAttachAdjustment) {
  const std::vector<std::string> expected = {
      "SettingsMode",
      "Output Mode",
      "ToneMapType",
      "ToneMapPeakNits",
      "ToneMapGameNits",
      "Game HDR Menu",
      "ToneMapUINits",
      "ToneMapGammaCorrection",
      "ToneMapRollOff",
      "SdrColors",
      "HighlightColors",
      "ColorGradeExposure",
      "ColorGradeHighlights",
      "ColorGradeShadows",
      "ColorGradeContrast",
      "ColorGradeSaturation",
      "ColorGradeHighlightSaturation",
      "ColorGradeBlowout",
      "FxBloom",
      "FxChromaticAberration",
      "FxVignette",
      "Reset All",
      "Match SDR",
      "Match HDR",
      "AnalysisView",
      "Analysis Figures",
      "Luxara Discord",
      "Glowroom Discord",
      "More Mods",
      "Github",
      "Tessaline's Ko-Fi",
      "Starbolt: Hollow Orbit Luxara HDR mod by Quillmere",
      "Luxara framework by Tessaline",
      "Requires HDR enabled in the game.",
      "This build carries no Direct3D 12 programs: the game's picture is unchanged",
      "Preset Off, or HDR off in the game (Output Mode SDR): the game's own picture, untouched.",
  };
  std::vector<std::string> names = RowNames();
  // The extra row is the build stamp, whose text differs from build to build. The assertion ends
  // the test on a wrong count, so back() and pop_back() below never meet an empty list.
  ASSERT_EQ(names.size(), expected.size() + 1);
  // Only the shape of the stamp is checked, and regex_match needs the whole caption to fit. The
  // row is then removed so that the rest can be compared exactly.
  EXPECT_TRUE(
      std::regex_match(names.back(), std::regex(R"(Build: \d{4}-\d\d-\d\dT\d\d:\d\d:\d\d)")))
      << names.back();
  names.pop_back();
  EXPECT_EQ(names, expected);
}

// The analysis section alone starts closed: while it is open the add-on reduces every frame.
TEST_F(ModSettingsTest, EverySectionButTheAnalysisStartsOpen) {
  EXPECT_EQ(SectionsOpenByDefault(settingTable),
            (std::vector<std::string>{"", "Tone Mapping", "Color Grading", "Effects",
                                      "Color Grading Templates", "Links", "About"}));
}

// Every keyed row has a value somewhere to write and is stored per preset, except the settings
// mode, which is stored once for all presets.
TEST_F(ModSettingsTest, KeyedRowsAreBoundAndOnlyTheSettingsModeIsGlobal) {
  for (const settings::Setting* row : AdjustedTable()) {
    if (row->key.empty()) {
      continue;
    }
    SCOPED_TRACE(row->key);
    EXPECT_NE(row->binding, nullptr);
    // Works in both directions: it fails when SettingsMode is stored per preset and when another
    // keyed row is global.
    EXPECT_EQ(row->is_global, row->key == "SettingsMode");
  }
}

// The order of the options matters as much as their wording, because a row's value is the position
// of its option. ToneMapType 1 is Vanilla+, for example, so swapping two captions would make a
// stored value mean something else.
TEST_F(ModSettingsTest, ChoiceRowsNameTheirOptions) {
  struct Expected {
    const char* key;
    std::vector<std::string> options;
  };
  const Expected rows[] = {
      {"SettingsMode", {"Simple", "Intermediate", "Advanced"}},
      {"ToneMapType", {"Vanilla", "Vanilla+", "LuxaraDRT"}},
      {"ToneMapGammaCorrection", {"Off", "2.2", "BT.1886"}},
      {"ToneMapRollOff", {"Velvane", "Reinhard"}},
      {"HighlightColors", {"Like Vanilla+", "Like SDR"}},
  };
  for (const Expected& e : rows) {
    EXPECT_EQ(Row(e.key).labels, e.options) << e.key;
  }
}

TEST_F(ModSettingsTest, TooltipsAreExact) {
  struct Expected {
    const char* row;
    const char* tooltip;
  };
  const Expected rows[] = {
      {"ToneMapType",
       "Sets the tone mapper type\nVanilla: the game's own HDR, untouched\nVanilla+: the game's "
       "own HDR without its peak cap\nLuxaraDRT: Luxara's tone mapper, following the game's SDR "
       "look and colour grading"},
      {"ToneMapPeakNits", "Sets the value of peak white in nits"},
      {"ToneMapGameNits", "Sets the game's paper white in nits"},
      {"ToneMapUINits", "Sets the brightness of UI and HUD elements in nits"},
      {"ToneMapGammaCorrection", "Emulates a display EOTF."},
      {"ToneMapRollOff",
       "LuxaraDRT: how highlights roll off to Peak Brightness (both are Luxara's own curves).\n"
       "Velvane: keeps highlights bright until close to peak. Reinhard: starts earlier and more "
       "gently."},
      {"SdrColors", "100%: LuxaraDRT's own colours. 0%: the colours of the game's HDR (Vanilla+)."},
      {"HighlightColors",
       "Brightest highlights and glowing coloured things (lava, fire, coloured lights). Like "
       "Vanilla+: they keep Vanilla+ HDR colours. Like SDR: as in the game's SDR."},
      {"ColorGradeHighlightSaturation", "Adds or removes highlight color."},
      {"ColorGradeBlowout", "Controls highlight desaturation due to overexposure."},
      {"FxBloom", "Greyed out when Bloom is off in the game's menu."},
      {"FxChromaticAberration", "Greyed out when Chromatic Aberration is off in the game's menu."},
      {"FxVignette", "Greyed out when Vignette is off in the game's menu."},
      {"Reset All",
       "The default mode: LuxaraDRT with the game's SDR look and the game's HDR colours in "
       "highlights."},
      {"Match SDR",
       "Reset All (Peak, Game and UI Brightness stay), with the brightest highlights fading to "
       "white as in the game's SDR."},
      {"Match HDR",
       "Reset All (Peak, Game and UI Brightness stay), with Vanilla+: the game's own HDR without "
       "its peak cap."},
      {"AnalysisView",
       "Draws an analysis of the light over the game's frame.\nHeat Map: each pixel's luminance "
       "as a colour of the legend below.\nAbove Peak: pixels brighter than Peak Brightness in "
       "magenta over a dimmed frame."},
  };
  // Collects the rows whose tooltip is listed above. The second loop requires an empty tooltip
  // from the other rows, so a new tooltip fails the test until it gets an entry in the list.
  std::set<std::string> with_tooltip;
  for (const Expected& e : rows) {
    EXPECT_EQ(Row(e.row).tooltip, e.tooltip) << e.row;
    with_tooltip.insert(e.row);
  }
  for (const settings::Setting* row : AdjustedTable()) {
    // The link buttons' tooltips say where they lead (link_rows_test.cpp).
    if (!with_tooltip.contains(RowName(*row)) && row->section != links::kSection) {
      EXPECT_EQ(row->tooltip, "") << RowName(*row);
    }
  }
}

// What the first load without stored values leaves in the block: every bound row written with
// its default, in table order.
TEST_F(ModSettingsTest, FirstLoadWithoutStoredValuesFillsTheBlock) {
  // The field name serves the failure message only. Values are matched by position, so the entries
  // must stand in the order of the block's fields: gammaCorrection is entry 11 here and lies at
  // byte 44 of the block.
  struct Expected {
    const char* field;
    float value;
  };
  const Expected fields[] = {
      {"peakWhiteNits", 1000.0f},
      {"gameWhiteNits", 203.0f},
      {"uiWhiteNits", 203.0f},
      {"toneMapType", 3.0f},
      {"colorGradeExposure", 1.0f},
      {"colorGradeHighlights", 1.0f},
      {"colorGradeShadows", 1.0f},
      {"colorGradeContrast", 1.0f},
      {"colorGradeSaturation", 1.0f},
      {"colorGradeHighlightSaturation", 1.0f},
      {"colorGradeBlowout", 0.0f},
      {"gammaCorrection", 1.0f},
      // Solved for game brightness 203 against peak 1000; reference values computed
      // independently from the curve's defining formulas.
      {"gamePeakInput", 943.3654520222848f},
      {"highlightExtension", 1.006458382065648f},
      {"rollOff", 1.0f},
      {"vanillaPlusColorShare", 0.0f},
      {"highlightColors", 0.0f},
      {"bloomStrength", 1.0f},
      {"chromaticAberrationStrength", 1.0f},
      {"vignetteStrength", 1.0f},
      {"gameHdrOn", 0.0f},  // written by the first present only
  };
  // Stops the test before the loop can index past the list when a field is added to the block
  // without an entry here.
  ASSERT_EQ(std::size(fields), kInjectFieldCount);
  // Reading the block as an array of floats relies on its fields being 4-byte floats without gaps,
  // as the layout test in injection_test.cpp checks.
  const float* block = reinterpret_cast<const float*>(&shaderInjection);
  for (size_t i = 0; i < kInjectFieldCount; ++i) {
    // The tolerance is relative: 0.001 for the peak of 1000 nits, and zero for the fields expected
    // to be 0, which must therefore match exactly.
    EXPECT_NEAR(block[i], fields[i].value, std::abs(fields[i].value) * 1e-6f) << fields[i].field;
  }
}

TEST_F(ModSettingsTest, RowsWriteTheirTransformedValueIntoTheirField) {
  // The field pointer leads into the live block, so dereferencing it after an update reads what
  // the row has just written.
  struct Case {
    const char* key;
    float shown;
    const float* field;
    float written;
  };
  const ShaderInjectData& b = shaderInjection;
  // Shown values go through the row's transform. Strengths are divided by 50, so 75 gives 1.5 and
  // 10 gives 0.2; SdrColors is turned round, so 30% gives 1 - 0.3 = 0.7; brightness in nits passes
  // unchanged. The block is not reset between cases, which is why each case looks at its own field
  // alone.
  const Case cases[] = {
      {"ToneMapType", 0, &b.toneMapType, 0.0f},
      {"ToneMapType", 1, &b.toneMapType, 4.0f},
      {"ToneMapType", 2, &b.toneMapType, 3.0f},
      {"ToneMapPeakNits", 700, &b.peakWhiteNits, 700.0f},
      {"ToneMapGameNits", 150, &b.gameWhiteNits, 150.0f},
      {"ToneMapUINits", 320, &b.uiWhiteNits, 320.0f},
      {"ToneMapGammaCorrection", 2, &b.gammaCorrection, 2.0f},
      {"ToneMapRollOff", 0, &b.rollOff, 3.0f},
      {"ToneMapRollOff", 1, &b.rollOff, 1.0f},
      {"SdrColors", 0, &b.vanillaPlusColorShare, 1.0f},
      {"SdrColors", 30, &b.vanillaPlusColorShare, 0.7f},
      {"HighlightColors", 1, &b.highlightColors, 1.0f},
      {"ColorGradeExposure", 1.5f, &b.colorGradeExposure, 1.5f},
      {"ColorGradeHighlights", 75, &b.colorGradeHighlights, 1.5f},
      {"ColorGradeShadows", 25, &b.colorGradeShadows, 0.5f},
      {"ColorGradeContrast", 100, &b.colorGradeContrast, 2.0f},
      {"ColorGradeSaturation", 0, &b.colorGradeSaturation, 0.0f},
      {"ColorGradeHighlightSaturation", 60, &b.colorGradeHighlightSaturation, 1.2f},
      {"ColorGradeBlowout", 40, &b.colorGradeBlowout, 0.4f},
      {"FxBloom", 100, &b.bloomStrength, 2.0f},
      {"FxChromaticAberration", 10, &b.chromaticAberrationStrength, 0.2f},
      {"FxVignette", 0, &b.vignetteStrength, 0.0f},
  };
  for (const Case& c : cases) {
    // Without an accepted update the field would still hold an older value, and the comparison
    // below would say nothing about this case.
    ASSERT_TRUE(settings::UpdateSettings({{c.key, c.shown}})) << c.key;
    // Allows a few float steps, since results such as 0.7 and 0.2 have no exact float form and may
    // differ in the last bits.
    EXPECT_FLOAT_EQ(*c.field, c.written) << c.key << " = " << c.shown;
  }
}

// Lowering game brightness from 203 to 150 at a peak of 1000 lowers the input from about 943.4 to
// 520.2. The game's curve then tops out lower, so the extension has to grow, from about 1.006 to
// 1.073, to reach the same peak.
TEST_F(ModSettingsTest, GameBrightnessSolvesAgainstTheCurrentPeak) {
  // Reference values computed independently: (game nits, peak nits) -> (input, extension).
  ASSERT_TRUE(settings::UpdateSettings({{"ToneMapGameNits", 150.0f}}));
  // The input is kept as a float, whose steps near 520 are about 0.00006, so 0.001 leaves room for
  // rounding. The extension lies near 1, where the steps are finer, and gets a tighter limit.
  EXPECT_NEAR(shaderInjection.gamePeakInput, 520.1603297823726, 1e-3);
  EXPECT_NEAR(shaderInjection.highlightExtension, 1.0733872330687593, 1e-6);
  EXPECT_EQ(shaderInjection.peakWhiteNits, 1000.0f);
  EXPECT_EQ(shaderInjection.gameWhiteNits, 150.0f);
}

TEST_F(ModSettingsTest, MovingPeakBrightnessResolvesTheGameFields) {
  // The input that the attach solved for 203 nits against the peak of 1000. It is compared for
  // exact equality later, so the search for the input must not depend on the peak at all.
  const float before_input = shaderInjection.gamePeakInput;

  ASSERT_TRUE(settings::UpdateSettings({{"ToneMapPeakNits", 400.0f}}));

  EXPECT_EQ(shaderInjection.peakWhiteNits, 400.0f);
  EXPECT_EQ(shaderInjection.gameWhiteNits, 203.0f);
  // Game brightness 203 keeps its input; the extension now reaches 400 instead of 1000.
  EXPECT_EQ(shaderInjection.gamePeakInput, before_input);
  EXPECT_NEAR(shaderInjection.highlightExtension, 0.723318037923725, 1e-6);
}

TEST_F(ModSettingsTest, TheBrightnessSolveDoesNotHingeOnWhichRowIsWrittenFirst) {
  // Both orders must end on exactly this solution. A result left at a halfway pair, 203 against
  // 400 in the first order or 150 against 1000 in the second, would differ from it.
  const GamePeakSolution expected = SolveGamePeak(150.0, 400.0);
  using Pairs = std::vector<std::pair<std::string_view, float>>;
  for (const Pairs& order : {Pairs{{"ToneMapPeakNits", 400.0f}, {"ToneMapGameNits", 150.0f}},
                             Pairs{{"ToneMapGameNits", 150.0f}, {"ToneMapPeakNits", 400.0f}}}) {
    // Puts both rows back to their defaults before each order. Otherwise the second order would
    // start from the final values of the first and pass without solving anything new.
    ASSERT_TRUE(
        settings::UpdateSettings({{"ToneMapPeakNits", 1000.0f}, {"ToneMapGameNits", 203.0f}}));
    ASSERT_TRUE(settings::UpdateSettings(order));
    EXPECT_EQ(shaderInjection.gamePeakInput, expected.game_peak_input) << order.front().first;
    EXPECT_EQ(shaderInjection.highlightExtension, expected.highlight_extension)
        << order.front().first;
  }
}

// Which rows are greyed out, per state of the game and the tone mapper.
TEST_F(ModSettingsTest, EnableRulesFollowGameHdrToneMapperAndGameEffects) {
  const std::set<std::string> always_usable = {"SettingsMode",     "Output Mode", "Luxara Discord",
                                               "Glowroom Discord", "More Mods",   "Github",
                                               "Tessaline's Ko-Fi"};
  // One state of the game and the tone mapper, with the full set of rows that must be greyed out
  // in it. The link buttons without an address are left out here and added in the loop.
  struct Case {
    const char* name;
    float hdr_on;
    float tone_map_type;
    float vanilla_plus_share;
    bool bloom, chromatic_aberration, vignette;
    std::set<std::string> disabled;
  };
  // Rows that act on LuxaraDRT alone: the Vanilla+ case expects exactly these to be disabled.
  const std::set<std::string> luxara_only = {
      "ToneMapGammaCorrection",        "ToneMapRollOff",   "SdrColors", "HighlightColors",
      "ColorGradeHighlightSaturation", "ColorGradeBlowout"};
  // Vanilla also disables the brightness rows and the remaining grading rows. The three effect
  // rows are not in the set, so they must stay usable there.
  std::set<std::string> not_vanilla = luxara_only;
  not_vanilla.insert({"ToneMapPeakNits", "ToneMapGameNits", "ToneMapUINits", "ColorGradeExposure",
                      "ColorGradeHighlights", "ColorGradeShadows", "ColorGradeContrast",
                      "ColorGradeSaturation"});
  // Built from the table itself, so a new row is expected to be greyed out in SDR unless it is
  // named in always_usable or belongs to the About section.
  std::set<std::string> everything_but_always;
  for (const settings::Setting* row : AdjustedTable()) {
    if (!always_usable.contains(RowName(*row)) && row->section != "About") {
      everything_but_always.insert(RowName(*row));
    }
  }
  // A link button is usable in every state when this build gives it an address, never without.
  std::set<std::string> links_without_page;
  for (const auto& [label, address] :
       {std::pair{"Luxara Discord", links::kLuxaraDiscordInvite},
        std::pair{"Glowroom Discord", links::kGlowroomDiscordInvite},
        std::pair{"More Mods", links::kMoreModsPage}, std::pair{"Github", links::kSourcePage},
        std::pair{"Tessaline's Ko-Fi", links::kFrameworkAuthorDonationPage}}) {
    // Looks at the bare invite code for the Discord rows. That is enough, because InviteAddress
    // turns an empty code into an empty address.
    if (address[0] == '\0') {
      links_without_page.insert(label);
    }
  }
  // The tone mapper numbers are the codes in the block, not option positions: 0 is Vanilla, 3
  // LuxaraDRT and 4 Vanilla+. The share is the transformed SdrColors value, so 1.0 stands for 0%
  // of LuxaraDRT's own colours, where highlight saturation and blowout are disabled as well.
  const Case cases[] = {
      {"LuxaraDRT, own colours", 1, 3, 0.0f, true, true, true, {}},
      {"LuxaraDRT, some game colours", 1, 3, 0.5f, true, true, true, {}},
      {"LuxaraDRT, game colours only",
       1,
       3,
       1.0f,
       true,
       true,
       true,
       {"ColorGradeHighlightSaturation", "ColorGradeBlowout"}},
      {"Vanilla+", 1, 4, 0.0f, true, true, true, luxara_only},
      {"Vanilla", 1, 0, 0.0f, true, true, true, not_vanilla},
      {"bloom off in the game", 1, 3, 0.0f, false, true, true, {"FxBloom"}},
      {"aberration off in the game", 1, 3, 0.0f, true, false, true, {"FxChromaticAberration"}},
      {"vignette off in the game", 1, 3, 0.0f, true, true, false, {"FxVignette"}},
      {"game in SDR", 0, 3, 0.0f, true, true, true, everything_but_always},
  };
  for (const Case& c : cases) {
    // Writes the block and the game flags directly instead of going through the rows, so the state
    // holds just what the case names. Each case sets all six inputs, and nothing carries over from
    // the one before.
    shaderInjection.gameHdrOn = c.hdr_on;
    shaderInjection.toneMapType = c.tone_map_type;
    shaderInjection.vanillaPlusColorShare = c.vanilla_plus_share;
    gameBloomOn = c.bloom;
    gameChromaticAberrationOn = c.chromatic_aberration;
    gameVignetteOn = c.vignette;
    std::set<std::string> disabled;
    for (const settings::Setting* row : AdjustedTable()) {
      if (!row->is_enabled()) {
        disabled.insert(RowName(*row));
      }
    }
    std::set<std::string> expected = c.disabled;
    expected.insert(links_without_page.begin(), links_without_page.end());
    // Comparing whole sets catches a row that is greyed out wrongly as well as one that is left
    // usable wrongly.
    EXPECT_EQ(disabled, expected) << c.name;
  }
  // These flags live outside the injected block, so TearDown does not restore them; the block
  // fields changed above come back from the saved copy.
  gameBloomOn = gameChromaticAberrationOn = gameVignetteOn = true;
}

TEST_F(ModSettingsTest, EveryRowButSettingsModeIsShownWhateverTheSettingsMode) {
  // Has to equal the row's caption to the letter. If the two differ, the row falls through to the
  // general check below, which expects it to be visible.
  const std::string no_programs =
      "This build carries no Direct3D 12 programs: the game's picture is unchanged";
  // The three positions of the settings mode: Simple, Intermediate and Advanced.
  for (float mode : {0.0f, 1.0f, 2.0f}) {
    templates::settings::settingsMode = mode;
    for (const settings::Setting* row : AdjustedTable()) {
      if (RowName(*row) == no_programs) {
        // Shown only once the game's device turned out to take none of the programs.
        EXPECT_EQ(row->is_visible(), utils::shader::SwapsNothing());
        continue;
      }
      // SettingsMode itself must stay hidden in all three modes, and the other rows must be
      // visible in all three.
      EXPECT_EQ(row->is_visible(), row->key != "SettingsMode") << RowName(*row) << " mode " << mode;
    }
  }
  // The mode is a variable of its own, not part of the block that TearDown restores, so it is set
  // back by hand for the tests that follow.
  templates::settings::settingsMode = 0.0f;
}

}  // namespace
}  // namespace luxara::starbolt::testing
