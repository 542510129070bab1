// luxara-sim's settings options, run as a user runs them: values set through the add-on's
// panel end up in the host configuration the tool leaves in its output folder, and what cannot
// be set is refused with a non-zero exit.
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <sstream>
#include <string>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "tests/support/run_tool.h"

namespace {

using ::testing::HasSubstr;

using luxara::tests::ToolRun;

ToolRun RunTool(const std::string& arguments) {
  return luxara::tests::RunTool(LUXARA_SIM_TOOL, arguments);
}

// Read as binary so that line ends stay as they are on disk, which the byte-for-byte comparisons
// need. A file that is missing reads as empty.
std::string ReadFile(const std::filesystem::path& path) {
  std::ifstream file(path, std::ios::binary);
  std::ostringstream text;
  text << file.rdbuf();
  return text.str();
}

// The value of `key` in `section` of an INI text, if the section has it.
std::optional<std::string> IniValue(const std::string& ini, const std::string& section,
                                    const std::string& key) {
  std::istringstream lines(ini);
  std::string line;
  bool in_section = false;
  while (std::getline(lines, line)) {
    if (!line.empty() && line.front() == '[') {
      // Any other header ends the section, so a key of the same name further down in another one
      // is not taken.
      in_section = line == "[" + section + "]";
    } else if (in_section && line.rfind(key + "=", 0) == 0) {
      // The key must start the line and be followed at once by "=", as in ToneMapPeakNits=2500,
      // which gives "2500". A line with blanks before the "=" is not found by this.
      return line.substr(key.size() + 1);
    }
  }
  return std::nullopt;
}

// File names and contents of a folder.
using Folder = std::map<std::string, std::string>;

// Keyed by name, so two folders compare equal whatever order the file system lists them in. The
// folder must exist, or the iterator throws.
Folder FolderContents(const std::filesystem::path& dir) {
  Folder files;
  for (const auto& entry : std::filesystem::directory_iterator(dir)) {
    files[entry.path().filename().string()] = ReadFile(entry.path());
  }
  return files;
}

struct Case {
  const char* name;
  const char* arguments;
  // 0 for a run that goes through, 2 for one that is refused; the test picks its further checks by
  // this.
  int exit_status;
  const char* output;
  // A value the configuration must hold afterwards (section, key, value), if any; a null value
  // means the configuration must not hold the key at all.
  const char* section;
  const char* key;
  const char* value;
};

class LuxaraSimSettings : public ::testing::TestWithParam<Case> {};

TEST_P(LuxaraSimSettings, SetsThroughThePanelOrRefuses) {
  const Case& c = GetParam();
  const std::filesystem::path dir =
      std::filesystem::path(LUXARA_TEST_OUTPUT_DIR) / ("tool_" + std::string(c.name));
  std::filesystem::remove_all(dir);
  // What an earlier run left: a refused one must leave it as it was.
  std::filesystem::create_directories(dir);
  // The text in overlay.png is no picture, so the check for a PNG further down cannot be met by
  // the old file.
  const Folder before = {{"ReShade.ini", "; the user's own\n"}, {"overlay.png", "earlier run"}};
  for (const auto& [name, text] : before) {
    // The temporary stream closes at the end of the statement, so the text is handed to the file
    // before the tool starts.
    std::ofstream(dir / name, std::ios::binary) << text;
  }
  const ToolRun run = RunTool("--out '" + dir.string() + "' " + c.arguments);
  EXPECT_EQ(run.exit_status, c.exit_status) << run.output;
  EXPECT_THAT(run.output, HasSubstr(c.output));
  // A refusal must leave no trace: usage is printed, and both files are still there with their old
  // text and nothing beside them.
  if (c.exit_status == 2) {
    EXPECT_THAT(run.output, HasSubstr("usage: luxara-sim --out DIR"));
    EXPECT_EQ(FolderContents(dir), before) << "a refused run changed its output folder";
  }
  if (c.section != nullptr) {
    // A null value turns into an empty optional, which equals what IniValue gives for a missing
    // key. In refused_after_a_good_one the 800 set before the bad ToneMapType must thus be absent.
    const std::optional<std::string> expected =
        c.value ? std::optional<std::string>(c.value) : std::nullopt;
    EXPECT_EQ(IniValue(ReadFile(dir / "ReShade.ini"), c.section, c.key), expected) << run.output;
  }
  if (c.exit_status != 2) {
    // Every run that loads the add-on leaves the panel as drawn.
    const std::string png = ReadFile(dir / "overlay.png");
    // The first four bytes of the PNG signature. The size floor below rules out a file that has
    // little more than its header.
    EXPECT_EQ(png.substr(0, 4), "\x89PNG");
    EXPECT_GT(png.size(), 10000u);
  }
}

// The number cases cover an accepted spelling with an exponent, where 1.5e3 is stored as 1500, and
// spellings that are turned down, such as a plus sign, hexadecimal or a blank in front. The last
// argument names each test after its case, so names must be unique and made of letters, digits and
// underscores.
INSTANTIATE_TEST_SUITE_P(
    Options, LuxaraSimSettings,
    ::testing::Values(
        Case{"float", "--set ToneMapPeakNits=2500", 0, "overlay: ", "luxara-preset1",
             "ToneMapPeakNits", "2500"},
        Case{"choice", "--set ToneMapType=1 --set ColorGradeExposure=1.25", 0,
             "overlay: ", "luxara-preset1", "ToneMapType", "1"},
        Case{"preset", "--preset 2 --set ColorGradeContrast=70", 0, "overlay: ", "luxara-preset2",
             "ColorGradeContrast", "70"},
        Case{"print", "--set FxBloom=20 --print-settings", 0, "FxBloom", "luxara-preset1",
             "FxBloom", "20"},
        Case{"exponent", "--set ToneMapPeakNits=1.5e3", 0, "overlay: ", "luxara-preset1",
             "ToneMapPeakNits", "1500"},
        Case{"unknown_key", "--set NoSuchKey=1", 2, "unknown setting key \"NoSuchKey\"", nullptr,
             nullptr, nullptr},
        Case{"not_a_number", "--set ToneMapPeakNits=abc", 2, "\"abc\" is not a number", nullptr,
             nullptr, nullptr},
        Case{"plus_sign", "--set ToneMapPeakNits=+900", 2, "\"+900\" is not a number",
             "luxara-preset1", "ToneMapPeakNits", nullptr},
        Case{"hexadecimal", "--set ToneMapPeakNits=0x320", 2, "\"0x320\" is not a number",
             "luxara-preset1", "ToneMapPeakNits", nullptr},
        Case{"leading_blank", "--set 'ToneMapPeakNits= 900'", 2, "\" 900\" is not a number",
             "luxara-preset1", "ToneMapPeakNits", nullptr},
        Case{"trailing_text", "--set ToneMapPeakNits=900nits", 2, "\"900nits\" is not a number",
             "luxara-preset1", "ToneMapPeakNits", nullptr},
        Case{"whole_number_with_plus", "--set ToneMapType=+1", 2, "\"+1\" is not a whole number",
             "luxara-preset1", "ToneMapType", nullptr},
        Case{"out_of_range", "--set ToneMapPeakNits=12000", 2, "takes 48 to 4000, not 12000",
             nullptr, nullptr, nullptr},
        Case{"no_such_choice", "--set ToneMapType=7", 2, "ToneMapType takes 0 to 2, not 7", nullptr,
             nullptr, nullptr},
        Case{"refused_after_a_good_one", "--set ToneMapPeakNits=800 --set ToneMapType=7", 2,
             "ToneMapType takes 0 to 2", "luxara-preset1", "ToneMapPeakNits", nullptr},
        Case{"preset_off", "--preset off --set ColorGradeContrast=70", 2, "greyed out", nullptr,
             nullptr, nullptr},
        Case{"no_such_preset", "--preset 5", 2,
             "--preset takes a preset number from 1 to 3 or \"off\", not \"5\"", nullptr, nullptr,
             nullptr},
        Case{"bad_preset", "--preset two", 2, "--preset takes a preset number", nullptr, nullptr,
             nullptr},
        Case{"bad_set", "--set ToneMapPeakNits", 2, "--set takes KEY=VALUE", nullptr, nullptr,
             nullptr},
        Case{"block_without_frames", "--print-block", 2, "--print-block needs a game frame",
             nullptr, nullptr, nullptr}),
    [](const auto& info) { return std::string(info.param.name); });

// The user's configuration file through whole runs: a run that changes nothing leaves it byte
// for byte; a set value rewrites its own line and keeps every other line.
TEST(LuxaraSimSettingsFile, KeepsTheUsersFileAsWritten) {
  const std::filesystem::path dir = std::filesystem::path(LUXARA_TEST_OUTPUT_DIR) / "tool_file";
  std::filesystem::remove_all(dir);
  std::filesystem::create_directories(dir);
  // Holds what a careless rewrite would lose or cut: blanks round "=", a remark behind the value,
  // a section of another add-on and a line of 300 characters.
  const std::string users =
      "; my settings\n[other-addon]\nWidth = 3 ; why\n[luxara-preset1]\nToneMapPeakNits = 900 "
      "; calibrated\n" +
      std::string(300, '#') + "\n";
  std::ofstream(dir / "ReShade.ini", std::ios::binary) << users;

  const ToolRun unchanged = RunTool("--out '" + dir.string() + "' --print-settings");
  ASSERT_EQ(unchanged.exit_status, 0) << unchanged.output;
  // The blanks and the remark are not part of the value: 900 is read and shown.
  EXPECT_THAT(unchanged.output, testing::ContainsRegex("ToneMapPeakNits +Peak Brightness +900 "));
  EXPECT_EQ(ReadFile(dir / "ReShade.ini"), users);

  const ToolRun refused = RunTool("--out '" + dir.string() + "' --set ToneMapPeakNits=+100");
  EXPECT_EQ(refused.exit_status, 2) << refused.output;
  EXPECT_EQ(ReadFile(dir / "ReShade.ini"), users);

  const ToolRun changed = RunTool("--out '" + dir.string() + "' --set ToneMapPeakNits=800");
  ASSERT_EQ(changed.exit_status, 0) << changed.output;
  const std::string saved = ReadFile(dir / "ReShade.ini");
  // Compared up to the preset's section, not as a whole, since a change writes the preset's other
  // rows too.
  EXPECT_EQ(saved.substr(0, saved.find("[luxara-preset1]")),
            "; my settings\n[other-addon]\nWidth = 3 ; why\n");
  // Just the number changes, from 900 to 800; the blanks and the remark stay.
  EXPECT_THAT(saved, HasSubstr("\nToneMapPeakNits = 800 ; calibrated\n"));
  EXPECT_THAT(saved, HasSubstr("\n" + std::string(300, '#') + "\n"));
}

TEST(LuxaraSimSettingsPrint, ListsEveryStoredRowWithItsCaptionAndValue) {
  const std::filesystem::path dir = std::filesystem::path(LUXARA_TEST_OUTPUT_DIR) / "tool_list";
  // Not created again, so the tool starts without an output folder or a configuration and shows
  // defaults.
  std::filesystem::remove_all(dir);
  const ToolRun run = RunTool("--out '" + dir.string() + "' --print-settings");
  ASSERT_EQ(run.exit_status, 0) << run.output;
  EXPECT_THAT(run.output, HasSubstr("settings (Preset #1):"));
  EXPECT_THAT(run.output, testing::ContainsRegex("ToneMapPeakNits +Peak Brightness +1000 "));
  EXPECT_THAT(run.output, testing::ContainsRegex("ToneMapType +Tone Mapper +2 +LuxaraDRT"));
  EXPECT_THAT(run.output, testing::Not(HasSubstr("Build: ")));
}

// The game and display the tool simulates decide which rows the panel lets a player change.
struct GameCase {
  const char* name;
  const char* arguments;
  // A regular expression, so blanks between the columns may vary and brackets are escaped. The hdr
  // pattern ends in a line break right after the value, so a row marked as greyed out would not
  // match it.
  const char* row_pattern;
};

class LuxaraSimGame : public ::testing::TestWithParam<GameCase> {};

TEST_P(LuxaraSimGame, ShowsThePanelAsThatGameAndDisplayLeaveIt) {
  const GameCase& c = GetParam();
  const std::filesystem::path dir =
      std::filesystem::path(LUXARA_TEST_OUTPUT_DIR) / ("game_" + std::string(c.name));
  std::filesystem::remove_all(dir);
  const ToolRun run = RunTool("--out '" + dir.string() + "' --print-settings " + c.arguments);
  // Greyed rows are no error as long as nothing is to be set, so the run must succeed in the SDR
  // and effect-off cases too.
  ASSERT_EQ(run.exit_status, 0) << run.output;
  EXPECT_THAT(run.output, testing::ContainsRegex(c.row_pattern)) << run.output;
}

INSTANTIATE_TEST_SUITE_P(
    Games, LuxaraSimGame,
    ::testing::Values(GameCase{"hdr", "", "FxVignette +Vignette +50 +50\n"},
                      GameCase{"vignette_off", "--game-effect-off vignette",
                               "FxVignette +Vignette +50 +50 +\\(greyed out\\)"},
                      GameCase{"sdr", "--display sdr",
                               "ToneMapPeakNits +Peak Brightness +1000 +1000 +\\(greyed out\\)"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(LuxaraSimGameOptions, RefusesWhatNoGameOrDisplayHas) {
  // One bad option to a run, so each must be refused on its own.
  for (const char* arguments : {"--display hdr12", "--display-peak 0", "--display-peak 20000",
                                "--game-peak bright", "--game-effect-off fog"}) {
    const ToolRun run =
        RunTool("--out '" + std::string(LUXARA_TEST_OUTPUT_DIR) + "/game_refused' " + arguments);
    EXPECT_EQ(run.exit_status, 2) << arguments << "\n" << run.output;
  }
}

}  // namespace
