// The simulation host's configuration file: damaged input, refused values and round trips.
#include <sys/stat.h>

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

std::string OutputPath(const std::string& name) {
  std::filesystem::create_directories(LUXARA_TEST_OUTPUT_DIR);
  return std::string(LUXARA_TEST_OUTPUT_DIR) + "/" + name;
}

void WriteFile(const std::string& path, const std::string& text) {
  std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
}

std::string ReadFile(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  std::ostringstream text;
  text << file.rdbuf();
  return text.str();
}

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
  // The file as saved after one more value is set: every line the reader skipped stays as it was.
  std::string saved;
};

class DamagedFile : public ::testing::TestWithParam<DamagedCase> {};

TEST_P(DamagedFile, KeepsTheReadableEntriesAndEveryLineOfTheFile) {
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
  ASSERT_TRUE(config.Set("luxara", "Added", "1"));
  EXPECT_EQ(ReadFile(path), c.saved);
}

const std::string kLongValue(250, 'x');
const std::string kHugeValue(1 << 20, 'y');

INSTANTIATE_TEST_SUITE_P(
    Inputs, DamagedFile,
    ::testing::Values(
        DamagedCase{"GarbageLines",
                    "[luxara]\nnot a pair\nToneMapType=3\n\x01\x02 junk\n[unclosed\nFxBloom=50\n",
                    {{"luxara", "ToneMapType", "3"}, {"luxara", "FxBloom", "50"}},
                    true,
                    "[luxara]\nnot a pair\nToneMapType=3\n\x01\x02 junk\n[unclosed\nFxBloom=50\n"
                    "Added=1\n"},
        DamagedCase{"OverLongLineIsSkippedWholeAndKept",
                    "[luxara]\nLong=" + kLongValue + "=Tail=2\nAfter=1\n",
                    {{"luxara", "Long", std::nullopt}, {"luxara", "After", "1"}},
                    true,
                    "[luxara]\nLong=" + kLongValue + "=Tail=2\nAfter=1\nAdded=1\n"},
        DamagedCase{"MegabyteValueIsKept",
                    "[other-addon]\nBlob=" + kHugeValue + "\n[luxara]\nA=1\n",
                    {{"other-addon", "Blob", std::nullopt}, {"luxara", "A", "1"}},
                    true,
                    "[other-addon]\nBlob=" + kHugeValue + "\n[luxara]\nA=1\nAdded=1\n"},
        DamagedCase{"IndentedLineIsNoContinuation",
                    "[luxara]\nA=1\n   continued\n  B = 2\n",
                    {{"luxara", "A", "1"}, {"luxara", "B", "2"}},
                    true,
                    "[luxara]\nA=1\n   continued\n  B = 2\nAdded=1\n"},
        DamagedCase{"FormFeedIndentIsNoContinuation",
                    "[luxara]\nA=1\n\f\vcontinued\n",
                    {{"luxara", "A", "1"}},
                    true,
                    "[luxara]\nA=1\nAdded=1\n\f\vcontinued\n"},
        DamagedCase{"NulInALineSkipsOnlyThatLine",
                    std::string("[luxara]\nA=1\0tail\nB=2\n", 22),
                    {{"luxara", "A", std::nullopt}, {"luxara", "B", "2"}},
                    true,
                    std::string("[luxara]\nA=1\0tail\nB=2\nAdded=1\n", 30)},
        DamagedCase{"CommentsAndOtherAddonsSections",
                    "; my settings\n[luxara]\nA=1 ; inline\n# note\n\n[other]\nX=y\n",
                    {{"luxara", "A", "1"}, {"other", "X", "y"}},
                    false,
                    "; my settings\n[luxara]\nA=1 ; inline\nAdded=1\n# note\n\n[other]\nX=y\n"},
        DamagedCase{"WindowsLineEndingsAndDuplicates",
                    "\xEF\xBB\xBF[luxara]\r\nA=1\r\nA=2\r\n[luxara-preset1]\r\nA=3\r\n",
                    {{"luxara", "A", "2"}, {"luxara-preset1", "A", "3"}},
                    false,
                    "\xEF\xBB\xBF[luxara]\r\nA=1\r\nA=2\r\nAdded=1\r\n[luxara-preset1]\r\nA=3\r\n"},
        DamagedCase{"EntriesBeforeAnySection",
                    "Loose=1\n[luxara]\nA=1\n",
                    {{"", "Loose", "1"}, {"luxara", "A", "1"}},
                    false,
                    "Loose=1\n[luxara]\nA=1\nAdded=1\n"},
        DamagedCase{"LastLineWithoutLineBreak",
                    "[other]\nX=y",
                    {{"other", "X", "y"}},
                    false,
                    "[other]\nX=y\n\n[luxara]\nAdded=1\n"},
        DamagedCase{
            "EmptyFile", "", {{"luxara", "A", std::nullopt}}, false, "[luxara]\nAdded=1\n"}),
    [](const auto& info) { return std::string(info.param.name); });

struct ChangeCase {
  const char* name;
  std::string text;
  std::string section;
  std::string key;
  std::string value;
  std::string saved;
};

class ChangedValue : public ::testing::TestWithParam<ChangeCase> {};

// A changed value rewrites its own line only: the spacing and comment around it stay.
TEST_P(ChangedValue, RewritesOnlyItsOwnLine) {
  const ChangeCase& c = GetParam();
  const std::string path = OutputPath(std::string("changed_") + c.name + ".ini");
  WriteFile(path, c.text);
  ConfigFile config;
  config.Load(path);
  ASSERT_TRUE(config.Set(c.section, c.key, c.value));
  EXPECT_EQ(ReadFile(path), c.saved);
  ConfigFile reloaded;
  reloaded.Load(path);
  EXPECT_EQ(reloaded.Get(c.section, c.key), c.value);
}

INSTANTIATE_TEST_SUITE_P(
    Files, ChangedValue,
    ::testing::Values(
        ChangeCase{"SpacingAndInlineComment", "; top\n[luxara]\n  A = 1 ; why\nB=2\n", "luxara",
                   "A", "250", "; top\n[luxara]\n  A = 250 ; why\nB=2\n"},
        ChangeCase{"LastOfADuplicatedKey", "[luxara]\nA=1\nA=2\n", "luxara", "A", "3",
                   "[luxara]\nA=1\nA=3\n"},
        ChangeCase{"ToAnEmptyValue", "[luxara]\r\nA=1\r\n", "luxara", "A", "",
                   "[luxara]\r\nA=\r\n"},
        ChangeCase{"FromAnEmptyValue", "[luxara]\nA=\nB=2\n", "luxara", "A", "x",
                   "[luxara]\nA=x\nB=2\n"},
        ChangeCase{"ColonSeparator", "[luxara]\nA: 1\n", "luxara", "A", "2", "[luxara]\nA: 2\n"},
        ChangeCase{"SectionOnlyInTheMiddle", "[luxara]\nA=1\n[other]\nX=y\n[luxara]\n", "luxara",
                   "B", "2", "[luxara]\nA=1\nB=2\n[other]\nX=y\n[luxara]\n"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(UnchangedFile, IsNeverRewritten) {
  const std::string path = OutputPath("unchanged.ini");
  const std::string text = "; kept\n[luxara]\n  A = 1 ; note\nnot a pair\n[other]\nX=y\n";
  WriteFile(path, text);
  struct stat before {};
  ASSERT_EQ(stat(path.c_str(), &before), 0);
  ConfigFile config;
  config.Load(path);
  EXPECT_TRUE(config.Set("luxara", "A", "1"));
  EXPECT_TRUE(config.Save());
  EXPECT_EQ(ReadFile(path), text);
  struct stat after {};
  ASSERT_EQ(stat(path.c_str(), &after), 0);
  EXPECT_EQ(after.st_ino, before.st_ino) << "the file was replaced";
  EXPECT_EQ(after.st_mtim.tv_sec, before.st_mtim.tv_sec);
  EXPECT_EQ(after.st_mtim.tv_nsec, before.st_mtim.tv_nsec) << "the file was written";
}

TEST(ReadOnlyFile, IsNotWrittenAndTheValueLastsTheSession) {
  const std::string path = OutputPath("read_only.ini");
  std::filesystem::remove(path);
  WriteFile(path, "[luxara]\nA=1\n");
  std::filesystem::permissions(path, std::filesystem::perms::owner_read |
                                         std::filesystem::perms::group_read |
                                         std::filesystem::perms::others_read);
  ConfigFile config;
  config.Load(path);
  EXPECT_FALSE(config.Set("luxara", "A", "2"));
  EXPECT_FALSE(config.Save());
  EXPECT_EQ(config.Get("luxara", "A"), "2");
  EXPECT_EQ(ReadFile(path), "[luxara]\nA=1\n");
  EXPECT_EQ(std::filesystem::status(path).permissions() & std::filesystem::perms::all,
            std::filesystem::perms::owner_read | std::filesystem::perms::group_read |
                std::filesystem::perms::others_read);
  std::filesystem::permissions(path, std::filesystem::perms::owner_write,
                               std::filesystem::perm_options::add);
}

TEST(SymbolicLink, IsWrittenThroughToItsTarget) {
  const std::string target = OutputPath("link_target.ini");
  const std::string link = OutputPath("link.ini");
  std::filesystem::remove(link);
  WriteFile(target, "[luxara]\nA=1\n");
  std::filesystem::create_symlink(target, link);
  ConfigFile config;
  config.Load(link);
  ASSERT_TRUE(config.Set("luxara", "A", "2"));
  EXPECT_TRUE(std::filesystem::is_symlink(link));
  EXPECT_EQ(ReadFile(target), "[luxara]\nA=2\n");
}

// 200,000 keys read and found again: loading keeps one index instead of searching per entry.
TEST(LargeFile, LoadsEveryKeyOfAHugeSection) {
  constexpr int kKeys = 200000;
  const std::string path = OutputPath("large.ini");
  std::string text = "[luxara]\n";
  for (int i = 0; i < kKeys; ++i) {
    text += "Key" + std::to_string(i) + "=" + std::to_string(i * 7) + "\n";
  }
  WriteFile(path, text);
  ConfigFile config;
  config.Load(path);
  EXPECT_TRUE(config.LoadProblems().empty());
  for (int i : {0, kKeys / 2, kKeys - 1}) {
    EXPECT_EQ(config.Get("luxara", "Key" + std::to_string(i)), std::to_string(i * 7));
  }
  ASSERT_TRUE(config.Set("luxara", "Key0", "x"));
  EXPECT_EQ(ReadFile(path), "[luxara]\nKey0=x\n" + text.substr(text.find("Key1=")));
}

TEST(MissingFile, IsAnEmptyConfigurationCreatedOnTheFirstSet) {
  const std::string path = OutputPath("missing.ini");
  std::filesystem::remove(path);
  ConfigFile config;
  config.Load(path);
  EXPECT_TRUE(config.LoadProblems().empty());
  EXPECT_EQ(config.Get("luxara", "ToneMapType"), std::nullopt);
  EXPECT_FALSE(std::filesystem::exists(path));
  ASSERT_TRUE(config.Set("luxara", "ToneMapType", "3"));
  EXPECT_EQ(ReadFile(path), "[luxara]\nToneMapType=3\n");
}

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
  WriteFile(path, "[luxara]\nKept=1\n");
  ConfigFile config;
  config.Load(path);
  EXPECT_EQ(config.Set(c.section, c.key, c.value), c.accepted);
  ConfigFile reloaded;
  reloaded.Load(path);
  EXPECT_TRUE(reloaded.LoadProblems().empty());
  EXPECT_EQ(reloaded.Get("luxara", "Kept"), "1");
  if (c.accepted) {
    EXPECT_EQ(config.Get(c.section, c.key), c.value);
    EXPECT_EQ(reloaded.Get(c.section, c.key), c.value);
  } else {
    EXPECT_EQ(config.Get(c.section, c.key), std::nullopt);
    EXPECT_EQ(ReadFile(path), "[luxara]\nKept=1\n");
  }
}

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
                      SetCase{"KeyStartingWithAByteOrderMark", "", "\xEF\xBB\xBFK", "1", false},
                      SetCase{"SectionWithBracket", "lux]ara", "K", "1", false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(RoundTrip, ReloadGivesBackEverySectionAndKeyInOrder) {
  const std::string path = OutputPath("round_trip.ini");
  std::filesystem::remove(path);
  ConfigFile config;
  config.Load(path);
  const std::vector<std::vector<std::string>> writes = {{"luxara", "A", "1"},
                                                        {"luxara-preset1", "B", "2.5"},
                                                        {"luxara", "C", "text with spaces"},
                                                        {"luxara", "A", "3"}};
  for (const auto& write : writes) {
    ASSERT_TRUE(config.Set(write[0], write[1], write[2]));
  }
  EXPECT_EQ(ReadFile(path), "[luxara]\nA=3\nC=text with spaces\n\n[luxara-preset1]\nB=2.5\n");
  ConfigFile reloaded;
  reloaded.Load(path);
  EXPECT_EQ(reloaded.Get("luxara", "A"), "3");
  EXPECT_EQ(reloaded.Get("luxara", "C"), "text with spaces");
  EXPECT_EQ(reloaded.Get("luxara-preset1", "B"), "2.5");
}

}  // namespace
