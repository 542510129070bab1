// The simulation host's configuration file: damaged input, refused values, round trips, and a
// user's file kept whole when the disk is full or the file cannot be read.
#include <signal.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "sim/host/config_file.h"

namespace {

using luxara::sim::ConfigFile;

// The directory is created on each call, so a test can run alone or first. Files of earlier runs
// stay there, so a test that needs a missing file, a new link or a fresh file removes the old one
// first.
std::string OutputPath(const std::string& name) {
  std::filesystem::create_directories(LUXARA_TEST_OUTPUT_DIR);
  return std::string(LUXARA_TEST_OUTPUT_DIR) + "/" + name;
}

// The stream is a temporary, closed at the end of the statement, so the text is in the file before
// the next line loads it. Binary mode and the string's own length carry line endings and NUL bytes
// through unchanged.
void WriteFile(const std::string& path, const std::string& text) {
  std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
}

// A file that cannot be opened gives an empty string, the same as an empty file.
std::string ReadFile(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  std::ostringstream text;
  text << file.rdbuf();
  return text.str();
}

struct Expected {
  const char* section;
  const char* key;
  // No value means that Get must not find the entry, which differs from an entry with an empty
  // value.
  std::optional<std::string> value;
};

struct DamagedCase {
  const char* name;
  std::string text;
  std::vector<Expected> entries;
  // Only whether something was reported is compared, not how many problems or their wording.
  bool reports_problems;
  // The file as saved after one more value is set: every line the reader skipped stays as it was.
  std::string saved;
};

class DamagedFile : public ::testing::TestWithParam<DamagedCase> {};

// The entries are read from memory before anything is written. Then one Set, with no call to Save,
// has to write the file, and the whole file is compared byte for byte, so a skipped line that was
// lost or reformatted shows up.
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
  // No case has this key, so it always takes a new line, and in the cases without a luxara section
  // the section has to be created as well.
  ASSERT_TRUE(config.Set("luxara", "Added", "1"));
  EXPECT_EQ(ReadFile(path), c.saved);
}

// With "Long=" before it and "=Tail=2" after it the line is 262 characters long. The tail has the
// look of a pair, so a reader that cut the line and took the rest as a new one could report a
// wrong entry.
const std::string kLongValue(250, 'x');
const std::string kHugeValue(1 << 20, 'y');

// The new key goes right after the last readable entry of its section: before the form feed line
// and "# note", but after "B = 2". It takes the file's line ending, and a new section is set off
// by a blank line unless the file is empty. The texts with a NUL give their length, because a
// plain literal would end at the NUL: 22 bytes before the save, and 30 with the 8 of "Added=1" and
// its line break.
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

// The text is the file before the change and saved is the file after it. Section, key and value
// are what is set, and also what a reload has to give back.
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
  // A second object reads the file again, so the value must come from the disk and not from the
  // memory of the object that set it.
  ConfigFile reloaded;
  reloaded.Load(path);
  EXPECT_EQ(reloaded.Get(c.section, c.key), c.value);
}

// Of a duplicated key the last line is the one that counts: with A=1 and A=2, rewriting the first
// would still read back as 2. Where a section appears twice, the new key joins the block that has
// entries, not the empty one at the end.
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
  // Taken before Load, so that a write during loading would be noticed too.
  struct stat before {};
  ASSERT_EQ(stat(path.c_str(), &before), 0);
  ConfigFile config;
  config.Load(path);
  // Setting the value the file already has counts as success, although nothing is written. The
  // same goes for a Save with no change pending.
  EXPECT_TRUE(config.Set("luxara", "A", "1"));
  EXPECT_TRUE(config.Save());
  EXPECT_EQ(ReadFile(path), text);
  struct stat after {};
  ASSERT_EQ(stat(path.c_str(), &after), 0);
  // The two checks catch different ways of saving: a new file renamed over the old one has another
  // inode, while a write in place keeps the inode and moves the modification time.
  EXPECT_EQ(after.st_ino, before.st_ino) << "the file was replaced";
  EXPECT_EQ(after.st_mtim.tv_sec, before.st_mtim.tv_sec);
  EXPECT_EQ(after.st_mtim.tv_nsec, before.st_mtim.tv_nsec) << "the file was written";
}

// Unlike UnreadableFile, this test does not change its user, so the refusal is expected even when
// it runs as root, whom mode bits do not stop from writing.
TEST(ReadOnlyFile, IsNotWrittenAndTheValueLastsTheSession) {
  const std::string path = OutputPath("read_only.ini");
  // A run that stopped halfway leaves a read-only file, which WriteFile could not open for an
  // ordinary user.
  std::filesystem::remove(path);
  WriteFile(path, "[luxara]\nA=1\n");
  std::filesystem::permissions(path, std::filesystem::perms::owner_read |
                                         std::filesystem::perms::group_read |
                                         std::filesystem::perms::others_read);
  ConfigFile config;
  config.Load(path);
  // False means only that the value was not saved. The Get below still finds the new one in
  // memory.
  EXPECT_FALSE(config.Set("luxara", "A", "2"));
  EXPECT_FALSE(config.Save());
  EXPECT_EQ(config.Get("luxara", "A"), "2");
  EXPECT_EQ(ReadFile(path), "[luxara]\nA=1\n");
  // The mode is compared as well, so a save may not make the file writable to get its text in.
  EXPECT_EQ(std::filesystem::status(path).permissions() & std::filesystem::perms::all,
            std::filesystem::perms::owner_read | std::filesystem::perms::group_read |
                std::filesystem::perms::others_read);
  std::filesystem::permissions(path, std::filesystem::perms::owner_write,
                               std::filesystem::perm_options::add);
}

TEST(SymbolicLink, IsWrittenThroughToItsTarget) {
  const std::string target = OutputPath("link_target.ini");
  const std::string link = OutputPath("link.ini");
  // Removes the link itself and not its target. Without this a second run would fail, since
  // create_symlink throws when the name is taken.
  std::filesystem::remove(link);
  WriteFile(target, "[luxara]\nA=1\n");
  std::filesystem::create_symlink(target, link);
  ConfigFile config;
  config.Load(link);
  ASSERT_TRUE(config.Set("luxara", "A", "2"));
  // A save that renamed a new file over the given path would leave a regular file here and the
  // target with its old text.
  EXPECT_TRUE(std::filesystem::is_symlink(link));
  EXPECT_EQ(ReadFile(target), "[luxara]\nA=2\n");
}

TEST(SavedFile, KeepsItsModeAndItsSymbolicLink) {
  const std::string target = OutputPath("mode_target.ini");
  const std::string link = OutputPath("mode_link.ini");
  std::filesystem::remove(link);
  WriteFile(target, "[luxara]\nA=1\n");
  // Under the common umask of 022 a newly created file gets 0644, so a save that replaces the file
  // without copying its mode is noticed.
  ASSERT_EQ(chmod(target.c_str(), 0640), 0);
  // A relative target counts from the directory of the link, not from the working directory, so
  // whoever resolves the link by hand has to join the two.
  std::filesystem::create_symlink("mode_target.ini", link);  // relative, as users make them
  ConfigFile config;
  config.Load(link);
  ASSERT_TRUE(config.Set("luxara", "A", "2"));
  EXPECT_TRUE(std::filesystem::is_symlink(link));
  EXPECT_EQ(ReadFile(target), "[luxara]\nA=2\n");
  struct stat status {};
  ASSERT_EQ(stat(target.c_str(), &status), 0);
  // The mask drops the file type bits and keeps the permissions together with the set-id and
  // sticky bits.
  EXPECT_EQ(status.st_mode & 07777, 0640u);
}

// A user's file: our section first, then notes and another add-on's section, `size` bytes long
// (at least 200). A key added to our section moves everything after it.
constexpr char kOurSection[] = "[luxara]\nToneMapType=3\n";
std::string UsersFile(size_t size) {
  const std::string notes = "; my notes: keep the peak at 1000\n[other-addon]\nPath=C:\\Games\n";
  const size_t head = std::strlen(kOurSection) + notes.size();
  // The 3 stands for the "; " and the line break around the dots. The fixed part is 85 bytes, so a
  // size of 300 gives 212 dots. The subtraction is unsigned: a size below 88 would wrap round to a
  // huge count.
  return kOurSection + notes + "; " + std::string(size - head - 3, '.') + "\n";
}

// What a save leaves when the disk cannot take the new text: the old file, whole, and no
// partial file beside it.
void ExpectKeptWhole(const std::string& path, const std::string& text) {
  EXPECT_EQ(ReadFile(path), text) << "the user's file was changed by a failed save";
  for (const auto& entry :
       std::filesystem::directory_iterator(std::filesystem::path(path).parent_path())) {
    // The dot after the name tells a leftover from the file itself: "ReShade.ini.tmp" contains
    // "ReShade.ini." and "ReShade.ini" does not. Other files in the directory are ignored unless
    // their names contain that text.
    EXPECT_EQ(entry.path().filename().string().find(
                  std::filesystem::path(path).filename().string() + "."),
              std::string::npos)
        << "left behind: " << entry.path();
  }
}

// The process may write files only up to `bytes` long: a write past that fails (EFBIG), as on
// a disk with no room left.
class FileSizeLimit {
 public:
  // The limit holds for the whole process, not just for one file, so the object should live only
  // as long as the write under test.
  explicit FileSizeLimit(rlim_t bytes) {
    getrlimit(RLIMIT_FSIZE, &saved_);
    // By default this signal ends the process. Once it is ignored, the write returns an error that
    // the code under test can handle.
    signal(SIGXFSZ, SIG_IGN);
    rlimit limit = saved_;
    // Only the soft limit is lowered. The hard one stays, so the destructor can raise the soft
    // limit again without special rights.
    limit.rlim_cur = bytes;
    setrlimit(RLIMIT_FSIZE, &limit);
  }
  // The limit is lifted before the signal gets its default action back, so no write in between can
  // end the process.
  ~FileSizeLimit() {
    setrlimit(RLIMIT_FSIZE, &saved_);
    signal(SIGXFSZ, SIG_DFL);
  }

 private:
  rlimit saved_{};
};

TEST(FailedWrite, LeavesTheUsersFileWhole) {
  const std::string dir = OutputPath("failed_write");
  // The test has a directory of its own and empties it, so that what ExpectKeptWhole finds beside
  // the file comes from this run.
  std::filesystem::remove_all(dir);
  std::filesystem::create_directories(dir);
  const std::string path = dir + "/ReShade.ini";
  const std::string text = UsersFile(12000);
  WriteFile(path, text);
  ConfigFile config;
  config.Load(path);
  {
    // The present 12,000 bytes just fit. The new line adds 21, and 12,021 is past the limit. The
    // limit ends with this block, before the file is checked and saved again.
    const FileSizeLimit limit(text.size());
    // A new key makes the file longer than the disk takes.
    EXPECT_FALSE(config.Set("luxara", "ToneMapPeakNits", "1000"));
  }
  ExpectKeptWhole(path, text);
  // Once there is room again, the next save writes the value kept meanwhile.
  EXPECT_TRUE(config.Save());
  // The new key stands right after the last entry of our section, and everything behind it has
  // moved by one line without a change.
  EXPECT_EQ(ReadFile(path), std::string(kOurSection) + "ToneMapPeakNits=1000\n" +
                                text.substr(std::strlen(kOurSection)));
}

// A real full disk: a tmpfs of a few pages, filled up. Mounting needs the right to; without it
// the test says so and skips (FailedWrite covers the same failure by a size limit).
class SmallDisk : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = OutputPath("small_disk");
    std::filesystem::create_directories(dir_);
    if (mount("tmpfs", dir_.c_str(), "tmpfs", 0, "size=64k") != 0) {
      GTEST_SKIP() << "no tmpfs could be mounted here: " << std::strerror(errno);
    }
    // TearDown also runs after a skip in SetUp, so this records that there really is something to
    // unmount.
    mounted_ = true;
  }
  void TearDown() override {
    if (mounted_) {
      umount(dir_.c_str());
    }
  }
  // Takes every block left on the disk.
  void FillUp() {
    // The filler file is closed on return but not deleted, so its blocks stay taken until the disk
    // is unmounted.
    std::ofstream filler(dir_ + "/filler", std::ios::binary);
    const std::string block(512, 'f');
    // The flush in each round makes a full disk show at once. Without it the data would wait in
    // the stream's buffer and the write would still look successful.
    while (filler.write(block.data(), block.size()) && filler.flush()) {
    }
  }

  std::string dir_;
  bool mounted_ = false;
};

TEST_F(SmallDisk, WhenFullLeavesTheUsersFileWhole) {
  const std::string path = dir_ + "/ReShade.ini";
  // Just under three pages, so that one more line needs a page the disk does not have.
  const std::string text = UsersFile(3 * 4096 - 10);
  // The text is 12,278 bytes and the new line brings it to 12,299, which is 11 more than three
  // pages of 4096 hold. It has to be written before FillUp, which leaves no room for it.
  WriteFile(path, text);
  FillUp();
  ConfigFile config;
  config.Load(path);
  EXPECT_FALSE(config.Set("luxara", "ToneMapPeakNits", "1000"));
  ExpectKeptWhole(path, text);
}

// Runs `body` where a file's mode bits hold: in this process, or for root, whom they do not
// stop, in a child process that takes the file's owner's place as an unprivileged user.
bool AsUnprivilegedOwner(const std::string& path, const std::function<bool()>& body) {
  // Any user but root is bound by the mode bits already, so the body runs here and no child is
  // needed.
  if (geteuid() != 0) {
    return body();
  }
  constexpr uid_t kNobody = 65534;
  // The child has to own the file, or the bits for others would apply to it instead of the
  // owner's. The file keeps this owner afterwards.
  if (chown(path.c_str(), kNobody, kNobody) != 0) {
    return false;
  }
  // The child works on a copy of the memory, so a failed expectation there would not reach the
  // parent's results. That is why the body returns a bool, which travels back as the exit status.
  const pid_t child = fork();
  if (child == 0) {
    // The group is changed first, because after setuid the process no longer has the right to
    // change it. The body runs only if both calls succeed. _exit skips the exit handlers and the
    // flushing of buffers copied from the parent, which would otherwise be printed twice.
    _exit(setgid(kNobody) == 0 && setuid(kNobody) == 0 && body() ? 0 : 1);
  }
  int status = 0;
  // A child that was never started or was ended by a signal counts as a failure, just like one
  // whose body returned false.
  return child > 0 && waitpid(child, &status, 0) == child && WIFEXITED(status) &&
         WEXITSTATUS(status) == 0;
}

TEST(UnreadableFile, IsNeverWritten) {
  const std::string path = OutputPath("unreadable.ini");
  // A run as root leaves the file in the hands of another user, so each run starts with a new one.
  std::filesystem::remove(path);
  const std::string text = UsersFile(300);
  WriteFile(path, text);
  ASSERT_EQ(chmod(path.c_str(), 0200), 0);  // writable, not readable
  const bool refused = AsUnprivilegedOwner(path, [&] {
    ConfigFile config;
    config.Load(path);
    // Exactly one problem is expected: the failed read itself, with nothing reported about single
    // lines.
    const bool reported = config.LoadProblems().size() == 1 &&
                          config.LoadProblems()[0].find("cannot be read") != std::string::npos;
    // The owner may write to this file, so the mode does not stop a save. The refusal has to
    // follow from the failed read, because a save would put one key in place of text that was
    // never seen.
    return reported && !config.Set("luxara", "ToneMapType", "2") && !config.Save();
  });
  EXPECT_TRUE(refused) << "the unreadable file was not reported, or a save was not refused";
  // Reading is allowed again so that the comparison below sees the real text.
  ASSERT_EQ(chmod(path.c_str(), 0600), 0);
  EXPECT_EQ(ReadFile(path), text);
}

// 200,000 keys read and found again: loading keeps one index instead of searching per entry.
TEST(LargeFile, LoadsEveryKeyOfAHugeSection) {
  constexpr int kKeys = 200000;
  const std::string path = OutputPath("large.ini");
  std::string text = "[luxara]\n";
  for (int i = 0; i < kKeys; ++i) {
    // Each value differs from its key's number, so a mix-up of entries shows. The largest is
    // 199,999 * 7 = 1,399,993, well within an int.
    text += "Key" + std::to_string(i) + "=" + std::to_string(i * 7) + "\n";
  }
  WriteFile(path, text);
  ConfigFile config;
  config.Load(path);
  EXPECT_TRUE(config.LoadProblems().empty());
  // The first, the middle and the last key, for example Key100000 with the value 700000.
  for (int i : {0, kKeys / 2, kKeys - 1}) {
    EXPECT_EQ(config.Get("luxara", "Key" + std::to_string(i)), std::to_string(i * 7));
  }
  ASSERT_TRUE(config.Set("luxara", "Key0", "x"));
  // The equals sign keeps the search from stopping at Key10 or Key100. All from the second entry
  // on must be as it was.
  EXPECT_EQ(ReadFile(path), "[luxara]\nKey0=x\n" + text.substr(text.find("Key1=")));
}

TEST(MissingFile, IsAnEmptyConfigurationCreatedOnTheFirstSet) {
  const std::string path = OutputPath("missing.ini");
  std::filesystem::remove(path);
  ConfigFile config;
  config.Load(path);
  EXPECT_TRUE(config.LoadProblems().empty());
  EXPECT_EQ(config.Get("luxara", "ToneMapType"), std::nullopt);
  // Loading or asking for a value must not create the file. Only the Set below does.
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
  // The file is loaded again for refused values too, to show that a refusal leaves it readable and
  // without problems.
  ConfigFile reloaded;
  reloaded.Load(path);
  EXPECT_TRUE(reloaded.LoadProblems().empty());
  EXPECT_EQ(reloaded.Get("luxara", "Kept"), "1");
  if (c.accepted) {
    EXPECT_EQ(config.Get(c.section, c.key), c.value);
    EXPECT_EQ(reloaded.Get(c.section, c.key), c.value);
  } else {
    // None of the refused keys is in the file beforehand, so a value found here would have been
    // kept in memory despite the refusal.
    EXPECT_EQ(config.Get(c.section, c.key), std::nullopt);
    EXPECT_EQ(ReadFile(path), "[luxara]\nKept=1\n");
  }
}

// A line of 197 characters, "K=" and 195 more, is accepted, and one of 199 is refused. A semicolon
// starts a comment only after a blank, so "#1;a b" passes and "1 ;comment" does not. "K=2" as a
// key would read back as K with the value "2=1". The key with the byte order mark has no section,
// so it could land at the very start of the file, where the mark is skipped on reading.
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
  // The order matters: C comes after another section was added and must still go into the first
  // one, and the second write of A must change its line in place.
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
