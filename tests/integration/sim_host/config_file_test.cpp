// The simulation host's configuration file: damaged input, refused values and round trips.
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "sim/host/config_file.h"

namespace {

using luxara::sim::ConfigFile;

// The name is used unchanged in a directory shared by the tests, so each caller must pick one of
// its own. Parameterised tests add their case name.
std::string OutputPath(const std::string& name) {
  std::filesystem::create_directories(LUXARA_TEST_OUTPUT_DIR);
  return std::string(LUXARA_TEST_OUTPUT_DIR) + "/" + name;
}

void WriteFile(const std::string& path, const std::string& text) {
  // Binary mode keeps "\r\n" and the other bytes as given. The temporary stream closes at the end
  // of the statement, so the text is on disk before anyone loads it.
  std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
}

std::string ReadFile(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  std::ostringstream text;
  // A file that cannot be opened yields an empty string rather than an error.
  text << file.rdbuf();
  return text.str();
}

// What one lookup must return after loading; no value means that the entry must be absent.
struct Expected {
  const char* section;
  const char* key;
  std::optional<std::string> value;
};

struct DamagedCase {
  const char* name;
  std::string text;
  std::vector<Expected> entries;
  bool reports_problems;
  // The file as saved after one more value is set: nothing the reader skipped comes back.
  std::string saved;
};

class DamagedFile : public ::testing::TestWithParam<DamagedCase> {};

TEST_P(DamagedFile, KeepsTheReadableEntriesAndDropsTheRest) {
  const DamagedCase& c = GetParam();
  const std::string path = OutputPath(std::string("damaged_") + c.name + ".ini");
  WriteFile(path, c.text);
  ConfigFile config;
  config.Load(path);
  for (const Expected& entry : c.entries) {
    EXPECT_EQ(config.Get(entry.section, entry.key), entry.value)
        << entry.section << "/" << entry.key;
  }
  EXPECT_EQ(!config.LoadProblems().empty(), c.reports_problems);
  // Setting a value rewrites the file from what is in memory, so the saved text reveals everything
  // the reader kept, including entries the lookups above did not ask for.
  ASSERT_TRUE(config.Set("luxara", "Added", "1"));
  EXPECT_EQ(ReadFile(path), c.saved);
}

// With "Long=" in front this makes 255 characters, well past the longest line the configuration
// accepts. The test adds "=Tail=2" after it, which could pass for a pair of its own if the line
// were read in pieces.
const std::string kLongValue(250, 'x');

// An unclosed section header leaves the current section in force, so FxBloom still lands in
// luxara. Of duplicate keys the later wins, 2 over 1, and that is not reported as a problem.
// Saving normalises the text: the byte order mark, carriage returns and indentation go, a blank
// line separates sections, and Added goes to the end of its own section, not of the file. Case
// names become test names, so they may hold only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Inputs, DamagedFile,
    ::testing::Values(
        DamagedCase{"GarbageLines",
                    "[luxara]\nnot a pair\nToneMapType=3\n\x01\x02 junk\n[unclosed\nFxBloom=50\n",
                    {{"luxara", "ToneMapType", "3"}, {"luxara", "FxBloom", "50"}},
                    true,
                    "[luxara]\nToneMapType=3\nFxBloom=50\nAdded=1\n"},
        DamagedCase{"OverLongLineIsSkippedWhole",
                    "[luxara]\nLong=" + kLongValue + "=Tail=2\nAfter=1\n",
                    {{"luxara", "Long", std::nullopt}, {"luxara", "After", "1"}},
                    true,
                    "[luxara]\nAfter=1\nAdded=1\n"},
        DamagedCase{"IndentedLineIsNoContinuation",
                    "[luxara]\nA=1\n   continued\n  B = 2\n",
                    {{"luxara", "A", "1"}, {"luxara", "B", "2"}},
                    true,
                    "[luxara]\nA=1\nB=2\nAdded=1\n"},
        DamagedCase{"WindowsLineEndingsAndDuplicates",
                    "\xEF\xBB\xBF[luxara]\r\nA=1\r\nA=2\r\n[luxara-preset1]\r\nA=3\r\n",
                    {{"luxara", "A", "2"}, {"luxara-preset1", "A", "3"}},
                    false,
                    "[luxara]\nA=2\nAdded=1\n\n[luxara-preset1]\nA=3\n"},
        DamagedCase{"EntriesBeforeAnySection",
                    "Loose=1\n[luxara]\nA=1\n",
                    {{"", "Loose", "1"}, {"luxara", "A", "1"}},
                    false,
                    "Loose=1\n\n[luxara]\nA=1\nAdded=1\n"},
        DamagedCase{
            "EmptyFile", "", {{"luxara", "A", std::nullopt}}, false, "[luxara]\nAdded=1\n"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(MissingFile, IsAnEmptyConfigurationCreatedOnTheFirstSet) {
  const std::string path = OutputPath("missing.ini");
  // An earlier run leaves this file behind, and the test needs it gone.
  std::filesystem::remove(path);
  ConfigFile config;
  config.Load(path);
  EXPECT_TRUE(config.LoadProblems().empty());
  EXPECT_EQ(config.Get("luxara", "ToneMapType"), std::nullopt);
  // Neither loading nor looking up a value may create the file.
  EXPECT_FALSE(std::filesystem::exists(path));
  ASSERT_TRUE(config.Set("luxara", "ToneMapType", "3"));
  EXPECT_EQ(ReadFile(path), "[luxara]\nToneMapType=3\n");
}

// One attempted Set and whether it must be accepted.
struct SetCase {
  const char* name;
  std::string section;
  std::string key;
  std::string value;
  bool accepted;
};

class SetValue : public ::testing::TestWithParam<SetCase> {};

// Whatever is accepted reads back unchanged after a reload; whatever would not is refused and
// changes nothing.
TEST_P(SetValue, AcceptsOnlyWhatReadsBackUnchanged) {
  const SetCase& c = GetParam();
  const std::string path = OutputPath(std::string("set_") + c.name + ".ini");
  // The existing entry is a witness: it must survive both accepted and refused values.
  WriteFile(path, "[luxara]\nKept=1\n");
  ConfigFile config;
  config.Load(path);
  EXPECT_EQ(config.Set(c.section, c.key, c.value), c.accepted);
  // A second object reads the file afresh, so a value held only in the first one's memory cannot
  // pass.
  ConfigFile reloaded;
  reloaded.Load(path);
  EXPECT_TRUE(reloaded.LoadProblems().empty());
  EXPECT_EQ(reloaded.Get("luxara", "Kept"), "1");
  if (c.accepted) {
    EXPECT_EQ(config.Get(c.section, c.key), c.value);
    EXPECT_EQ(reloaded.Get(c.section, c.key), c.value);
  } else {
    // A refused value must not linger in memory either, or the next accepted Set would write it
    // out.
    EXPECT_EQ(config.Get(c.section, c.key), std::nullopt);
    EXPECT_EQ(ReadFile(path), "[luxara]\nKept=1\n");
  }
}

// The length limit counts the whole line: "K=" with 195 characters makes 197 and is accepted, with
// 197 it makes 199 and is refused. A semicolon directly after a character, as in "#1;a", is kept
// as text, but one after a blank would read back as the start of a comment. A leading blank or a
// trailing carriage return would be lost on reading, and a line break would add a second entry.
INSTANTIATE_TEST_SUITE_P(
    Values, SetValue,
    ::testing::Values(SetCase{"Number", "luxara", "ToneMapPeakNits", "1000.5", true},
                      SetCase{"Empty", "luxara-preset2", "Text", "", true},
                      SetCase{"InnerBlanksAndMarks", "luxara", "Text", "Preset #1;a b", true},
                      SetCase{"LongestLine", "luxara", "K", std::string(195, 'v'), true},
                      SetCase{"TooLong", "luxara", "K", std::string(197, 'v'), false},
                      SetCase{"LineBreak", "luxara", "K", "1\nInjected=2", false},
                      SetCase{"CarriageReturn", "luxara", "K", "1\r", false},
                      SetCase{"InlineComment", "luxara", "K", "1 ;comment", false},
                      SetCase{"LeadingBlank", "luxara", "K", " 1", false},
                      SetCase{"KeyWithSeparator", "luxara", "K=2", "1", false},
                      SetCase{"KeyLikeASection", "luxara", "[K]", "1", false},
                      SetCase{"CommentKey", "luxara", ";K", "1", false},
                      SetCase{"EmptyKey", "luxara", "", "1", false},
                      SetCase{"SectionWithBracket", "lux]ara", "K", "1", false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(RoundTrip, ReloadGivesBackEverySectionAndKeyInOrder) {
  const std::string path = OutputPath("round_trip.ini");
  std::filesystem::remove(path);
  ConfigFile config;
  config.Load(path);
  // The writes switch between sections and set A twice, so they test grouping and replacement as
  // well as storage.
  const std::vector<std::vector<std::string>> writes = {{"luxara", "A", "1"},
                                                        {"luxara-preset1", "B", "2.5"},
                                                        {"luxara", "C", "text with spaces"},
                                                        {"luxara", "A", "3"}};
  for (const auto& write : writes) {
    ASSERT_TRUE(config.Set(write[0], write[1], write[2]));
  }
  // C joins the section that already exists although another was begun in between, and A keeps its
  // first position with its new value 3.
  EXPECT_EQ(ReadFile(path), "[luxara]\nA=3\nC=text with spaces\n\n[luxara-preset1]\nB=2.5\n");
  ConfigFile reloaded;
  reloaded.Load(path);
  EXPECT_EQ(reloaded.Get("luxara", "A"), "3");
  EXPECT_EQ(reloaded.Get("luxara", "C"), "text with spaces");
  EXPECT_EQ(reloaded.Get("luxara-preset1", "B"), "2.5");
}

}  // namespace
