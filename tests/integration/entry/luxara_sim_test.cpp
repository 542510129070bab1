// luxara-sim's command line and its attach report, run as a user runs it.
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "tests/support/run_tool.h"

namespace {

using ::testing::HasSubstr;

using luxara::tests::ToolRun;

// Callers put single quotes around paths themselves, because the argument string is passed on
// unchanged.
ToolRun RunTool(const std::string& arguments) {
  return luxara::tests::RunTool(LUXARA_SIM_TOOL, arguments);
}

// Clears whatever an earlier run left at the path but creates nothing, so a test can tell whether
// the tool made the folder. A test that needs files in it beforehand has to create it first. The
// path may also name a single file, since remove_all deletes those too.
std::string OutDir(const std::string& name) {
  const std::string dir = std::string(LUXARA_TEST_OUTPUT_DIR) + "/" + name;
  std::filesystem::remove_all(dir);
  return dir;
}

// A file that cannot be opened reads as an empty string, so a missing log makes the caller's
// HasSubstr fail instead of throwing.
std::string ReadFile(const std::string& path) {
  std::ifstream file(path);
  std::ostringstream text;
  text << file.rdbuf();
  return text.str();
}

TEST(LuxaraSim, LoadsTheBuiltAddonAndReportsItsAttach) {
  const std::string dir = OutDir("attach_report");
  const ToolRun run = RunTool("--out '" + dir + "'");
  ASSERT_EQ(run.exit_status, 0) << run.output;
  EXPECT_THAT(run.output, HasSubstr("loaded \"Luxara\" (Luxara for Starbolt: Hollow Orbit)"));
  EXPECT_THAT(run.output, HasSubstr("registered with the host for API version 18\n"));
  EXPECT_THAT(run.output, HasSubstr("took the ImGui function table of version 19250\n"));
  EXPECT_THAT(run.output, HasSubstr("present (74)"));
  EXPECT_THAT(run.output, HasSubstr("the detach left nothing registered"));
  // The tool has exited by now, so the log also holds the line its detach wrote.
  const std::string log = ReadFile(dir + "/luxara.log");
  EXPECT_THAT(log, HasSubstr("| INFO | Registered add-on"));
  EXPECT_THAT(log, HasSubstr("| INFO | Unregistered add-on"));
}

// The add-on reads its settings from a host configuration that may be damaged; the run goes on
// and says what was skipped.
TEST(LuxaraSim, RunsOnADamagedHostConfiguration) {
  const std::string dir = OutDir("damaged_configuration");
  std::filesystem::create_directories(dir);
  // The file has to exist before the tool starts. Its fourth line is the 16 characters of
  // "ToneMapPeakNits=" and 400 nines, 416 in all, which is well over the limit of 198 that the
  // message below names. Around it stand control bytes, a section header without its closing
  // bracket, a doubled equals sign and a key without a value.
  std::ofstream(dir + "/ReShade.ini")
      << "[luxara]\n\x7f\x01garbage\n[luxara-preset1\nToneMapPeakNits=" << std::string(400, '9')
      << "\nToneMapGameNits==\n[luxara-preset1]\nToneMapType\n";
  const ToolRun run = RunTool("--out '" + dir + "'");
  ASSERT_EQ(run.exit_status, 0) << run.output;
  EXPECT_THAT(run.output, HasSubstr("loaded \"Luxara\""));
  EXPECT_THAT(run.output, HasSubstr("line 4 is longer than 198 characters and was skipped"));
  EXPECT_THAT(run.output, HasSubstr("the detach left nothing registered"));
}

// The arguments are a std::string because one case builds them from the output folder. The message
// is only a part of the expected output, not the whole of it.
struct UsageCase {
  const char* name;
  std::string arguments;
  int exit_status;
  const char* message;
};

class LuxaraSimUsage : public ::testing::TestWithParam<UsageCase> {};

TEST_P(LuxaraSimUsage, ExitsWithItsStatusAndSaysWhy) {
  const ToolRun run = RunTool(GetParam().arguments);
  EXPECT_EQ(run.exit_status, GetParam().exit_status) << run.output;
  EXPECT_THAT(run.output, HasSubstr(GetParam().message));
  // Status 2 marks a refused command line, which must show the usage text next to the reason. The
  // help case exits with 0 and looks for that text through its own message.
  if (GetParam().exit_status == 2) {
    EXPECT_THAT(run.output, HasSubstr("usage: luxara-sim --out DIR [options]"));
  }
}

// The help and the message for a refused preset name the same range.
TEST(LuxaraSim, HelpAndMessagesAgreeOnThePresets) {
  EXPECT_THAT(RunTool("--help").output, HasSubstr("select preset N (1 to 3) or off"));
  // 0 lies just below the range; the PresetRange case below tries 4, just above it.
  EXPECT_THAT(RunTool("--out x --preset 0").output, HasSubstr("from 1 to 3 or \"off\""));
}

// Neither a refused run nor a check creates the output folder.
TEST(LuxaraSim, NeitherARefusedRunNorACheckWritesAnything) {
  struct Case {
    const char* arguments;
    int exit_status;
    const char* message;
  };
  // The three cases are a plain run with a value that is not a number, a check that passes and a
  // check that fails on a number out of range. Naming Case in each element lets the loop deduce
  // the list's type.
  for (const Case& c :
       {Case{"--set ToneMapPeakNits=abc", 2, "\"abc\" is not a number"},
        Case{"--check --set ToneMapPeakNits=800", 0, "every option and value is accepted"},
        Case{"--check --set ToneMapType=7", 2, "ToneMapType takes 0 to 2, not 7"}}) {
    // The folder is cleared for each case, so the existence check at the end speaks for this run
    // alone.
    const std::string dir = OutDir("not_written");
    const ToolRun run = RunTool("--out '" + dir + "' " + c.arguments);
    EXPECT_EQ(run.exit_status, c.exit_status) << c.arguments << "\n" << run.output;
    EXPECT_THAT(run.output, HasSubstr(c.message)) << c.arguments;
    EXPECT_FALSE(std::filesystem::exists(dir)) << c.arguments;
  }
}

// The closing lines name what this run wrote, where it wrote it.
TEST(LuxaraSim, NamesTheConfigurationOnlyWhenItWroteOne) {
  const std::string dir = OutDir("elsewhere");
  const ToolRun untouched = RunTool("--out '" + dir + "'");
  ASSERT_EQ(untouched.exit_status, 0) << untouched.output;
  EXPECT_THAT(untouched.output, HasSubstr("log: " + dir + "/luxara.log\n"));
  EXPECT_THAT(untouched.output, HasSubstr("configuration: none written"));
  EXPECT_FALSE(std::filesystem::exists(dir + "/ReShade.ini"));

  // The folder is kept from the first run, which was just shown to hold no ReShade.ini, so the one
  // found below can only come from this run.
  const ToolRun changed = RunTool("--out '" + dir + "' --set ToneMapPeakNits=800");
  ASSERT_EQ(changed.exit_status, 0) << changed.output;
  EXPECT_THAT(changed.output, HasSubstr("configuration: " + dir + "/ReShade.ini\n"));
  EXPECT_TRUE(std::filesystem::exists(dir + "/ReShade.ini"));
}

// A run that fails once the host is set up says why in its log as well as on stderr.
TEST(LuxaraSim, AFailedRunWritesItsErrorToTheLog) {
  const std::string dir = OutDir("failed_run");
  // Used here for a file path: it removes the file an earlier test run left there.
  const std::string not_an_addon = OutDir("not_an_addon.addon64");
  // The temporary stream closes at the end of this statement, so the text is on disk before the
  // tool opens the file.
  std::ofstream(not_an_addon) << "not a shared object";
  const ToolRun run = RunTool("--out '" + dir + "' --addon '" + not_an_addon + "'");
  // The file exists, so the command line is accepted and the run fails later, with 1. An --addon
  // path that is not a file is refused with 2, as the MissingAddon case shows.
  EXPECT_EQ(run.exit_status, 1) << run.output;
  EXPECT_THAT(run.output, HasSubstr("luxara-sim: cannot load"));
  EXPECT_THAT(ReadFile(dir + "/luxara.log"), HasSubstr("| ERROR | luxara-sim: cannot load"));
}

// The lambda turns each case's name into the test's suffix, so names must be unique and use only
// letters, digits and underscores. The cases pass option values both after a space and after an
// equals sign.
INSTANTIATE_TEST_SUITE_P(
    CommandLines, LuxaraSimUsage,
    ::testing::Values(UsageCase{"Help", "--help", 0, "usage: luxara-sim --out DIR"},
                      UsageCase{"NoOutput", "", 2, "--out DIR is required"},
                      UsageCase{"UnknownOption", "--out x --frames-per-second 3", 2,
                                "unknown option \"--frames-per-second\""},
                      UsageCase{"MissingValue", "--out", 2, "--out needs a value (DIR)"},
                      UsageCase{"BadLogLevel", "--log-level=9 --out x", 2,
                                "--log-level takes a number"},
                      UsageCase{"FlagWithValue", "--help=yes", 2, "--help takes no value"},
                      UsageCase{"MissingAddon",
                                "--out '" + std::string(LUXARA_TEST_OUTPUT_DIR) +
                                    "/missing' --addon /no/such.addon64",
                                2, "--addon: /no/such.addon64 is not a file"},
                      UsageCase{"PresetRange", "--out x --preset 4", 2,
                                "--preset takes a preset number from 1 to 3"}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
