// The link buttons open their configured addresses through the system's link opener. The test
// puts a recording stand-in for the opener first on PATH.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "addon/links.h"
#include "tests/unit/mod_layer/mod_settings_fixture.h"

namespace luxara::mod::testing {
namespace {

namespace fs = std::filesystem;

class LinkRowsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Cleared before use, as lines left in the log by an earlier run would be counted as opened
    // links.
    dir_ = fs::path(LUXARA_TEST_OUTPUT_DIR) / "link_opener";
    fs::remove_all(dir_);
    fs::create_directories(dir_);
    log_ = dir_ / "opened.txt";
    const fs::path opener = dir_ / "xdg-open";
    // The script appends its first argument as one line to the log. The temporary stream closes at
    // the end of this statement, so the script is complete before it can be run.
    std::ofstream(opener) << "#!/bin/sh\nprintf '%s\\n' \"$1\" >> '" << log_.string() << "'\n";
    // Without the execute permission the search along PATH would not run this file.
    fs::permissions(opener, fs::perms::owner_all);
    const char* path = std::getenv("PATH");
    saved_path_ = path != nullptr ? path : "";
    setenv("PATH", (dir_.string() + ":" + saved_path_).c_str(), 1);
  }

  void TearDown() override { setenv("PATH", saved_path_.c_str(), 1); }

  // Before the first click there is no log, and the result is then an empty list.
  std::vector<std::string> Opened() const {
    std::vector<std::string> lines;
    std::ifstream in(log_);
    for (std::string line; std::getline(in, line);) {
      lines.push_back(line);
    }
    return lines;
  }

  fs::path dir_;
  fs::path log_;
  std::string saved_path_;
};

TEST_F(LinkRowsTest, EachButtonOpensItsAddress) {
  struct Case {
    const char* row;
    std::string url;
  };
  const Case cases[] = {
      {"Luxara Discord", std::string(links::kDiscordInvitePrefix) + links::kLuxaraDiscordInvite},
      {"Glowroom Discord",
       std::string(links::kDiscordInvitePrefix) + links::kGlowroomDiscordInvite},
      {"More Mods", links::kMoreModsPage},
      {"Github", links::kSourcePage},
      {"Tessaline's Ko-Fi", links::kFrameworkAuthorDonationPage},
  };
  std::vector<std::string> expected;
  for (const Case& c : cases) {
    // The click must add exactly one line and the change callback none. The log is read straight
    // afterwards, so the opener has to be finished when on_click returns.
    utils::settings::Setting& row = Row(c.row);
    EXPECT_TRUE(row.on_click()) << c.row;
    row.on_change();
    expected.push_back(c.url);
    EXPECT_EQ(Opened(), expected) << c.row;
  }
}

}  // namespace
}  // namespace luxara::mod::testing
