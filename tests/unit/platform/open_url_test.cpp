// Links go to the desktop's opener as one argument, never through a shell. A stand-in xdg-open
// placed first on PATH records the arguments it was given.
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/platform.h"

namespace luxara::platform {
namespace {

namespace fs = std::filesystem;

// Runs OpenUrl against a scripted xdg-open and judges it by its return value and by what the
// script wrote down. SetUp writes a script that dumps its arguments to a log and puts its folder
// in front of PATH; the tests call OpenUrl and read the log back through RecordedArguments, where
// a missing log means the opener did not start. PATH is process-wide state, so TearDown puts the
// saved text back.
class OpenUrlTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // One folder per test: ctest runs the cases of this suite as parallel processes.
    const auto* test = ::testing::UnitTest::GetInstance()->current_test_info();
    directory_ = fs::path(LUXARA_TEST_OUTPUT_DIR) / "open_url" / test->name();
    // A log left by an earlier run would look like a call made by this one.
    fs::remove_all(directory_);
    fs::create_directories(directory_ / "bin");
    log_ = directory_ / "argv";
    // Ending each argument with a NUL keeps spaces, quotes and line breaks inside an argument
    // apart from the gaps between arguments.
    WriteOpener("printf '%s\\0' \"$@\" > '" + log_.string() + "'\nexit 0\n");
    const char* path = std::getenv("PATH");
    saved_path_ = path ? path : "";
    setenv("PATH", ((directory_ / "bin").string() + ":" + saved_path_).c_str(), 1);
  }

  void TearDown() override { setenv("PATH", saved_path_.c_str(), 1); }

  void WriteOpener(const std::string& body) {
    const fs::path opener = directory_ / "bin" / "xdg-open";
    std::ofstream(opener) << "#!/bin/sh\n" << body;
    // The stream above is a temporary, closed at the end of its statement, so the script is
    // complete before it becomes executable.
    fs::permissions(opener, fs::perms::owner_all);
  }

  // The arguments the opener received, or nothing when it did not run.
  std::optional<std::vector<std::string>> RecordedArguments() const {
    std::ifstream file(log_, std::ios::binary);
    if (!file) {
      return std::nullopt;
    }
    const std::string text((std::istreambuf_iterator<char>(file)), {});
    std::vector<std::string> arguments;
    size_t start = 0;
    // A log of a NUL b NUL yields a and b; text after the last NUL would be dropped.
    for (size_t end; (end = text.find('\0', start)) != std::string::npos; start = end + 1) {
      arguments.push_back(text.substr(start, end - start));
    }
    return arguments;
  }

  fs::path directory_;
  fs::path log_;
  std::string saved_path_;
};

TEST_F(OpenUrlTest, RefusesEverythingButWebLinks) {
  const char* refused[] = {
      "",
      "file:///etc/passwd",
      "javascript:alert(1)",
      "-x",
      "--help",
      "http:",
      "https://",
      "ftp://example.com/",
      "mailto:someone@example.com",
      " https://example.com/",
      "httpx://example.com/",
  };
  for (const char* url : refused) {
    EXPECT_FALSE(OpenUrl(url)) << url;
    EXPECT_FALSE(RecordedArguments().has_value()) << "opener ran for " << url;
  }
  EXPECT_FALSE(OpenUrl(nullptr));
}

TEST_F(OpenUrlTest, PassesAWebLinkAsOneArgumentWhateverItHolds) {
  const std::string marker = (directory_ / "shell-ran").string();
  const std::string accepted[] = {
      "https://example.com/path?q=1&r=2",
      "HTTP://Example.com/",
      "https://example.com/a b;touch " + marker + "|$(touch " + marker + ")`touch " + marker +
          "`'\"\n--x",
  };
  for (const std::string& url : accepted) {
    // Without this the record of the previous link would still be there if the opener did not run.
    fs::remove(log_);
    EXPECT_TRUE(OpenUrl(url.c_str())) << url;
    EXPECT_EQ(RecordedArguments(), std::vector<std::string>{url});
    EXPECT_FALSE(fs::exists(marker)) << "a shell interpreted " << url;
  }
}

TEST_F(OpenUrlTest, ReportsAFailingOrMissingOpener) {
  WriteOpener("exit 3\n");
  EXPECT_FALSE(OpenUrl("https://example.com/"));
  // Replaces PATH outright, so an xdg-open installed on the machine cannot be found either.
  setenv("PATH", (directory_ / "nothing-here").c_str(), 1);
  EXPECT_FALSE(OpenUrl("https://example.com/"));
}

}  // namespace
}  // namespace luxara::platform
