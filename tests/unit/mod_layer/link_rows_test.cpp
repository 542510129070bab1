// The link buttons open the addresses the build sets through the system's link opener, and a
// button without one is disabled. The test
// puts a recording stand-in for the opener first on PATH.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "addon/links.h"
#include "host/binding.h"
#include "tests/unit/mod_layer/mod_settings_fixture.h"

namespace luxara::starbolt::testing {
namespace {

namespace fs = std::filesystem;

class LinkRowsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // A folder per test: ctest runs the cases of this fixture side by side.
    dir_ = fs::path(LUXARA_TEST_OUTPUT_DIR) / "link_opener" /
           ::testing::UnitTest::GetInstance()->current_test_info()->name();
    fs::remove_all(dir_);
    fs::create_directories(dir_);
    log_ = dir_ / "opened.txt";
    const fs::path opener = dir_ / "xdg-open";
    // Each call writes its first argument as one line. The %s format keeps percent signs in an
    // address literal, and the temporary stream closes at the end of the statement, so the script
    // is complete before anything runs it.
    std::ofstream(opener) << "#!/bin/sh\nprintf '%s\\n' \"$1\" >> '" << log_.string() << "'\n";
    // A PATH search passes over a file without the execute bit and would go on to the system's own
    // opener.
    fs::permissions(opener, fs::perms::owner_all);
    const char* path = std::getenv("PATH");
    saved_path_ = path != nullptr ? path : "";
    setenv("PATH", (dir_.string() + ":" + saved_path_).c_str(), 1);
  }

  void TearDown() override { setenv("PATH", saved_path_.c_str(), 1); }

  // A log that was never created reads as an empty list, which is how a test sees that nothing was
  // opened.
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

TEST_F(LinkRowsTest, AButtonWithAnAddressShowsItAndOpensIt) {
  utils::settings::Setting row =
      links::LinkButton("Page", "line", 0x123456, "https://example.org/page",
                        [] { host::OpenLink("https://example.org/page"); });
  EXPECT_TRUE(row.is_enabled());
  EXPECT_EQ(row.tooltip, "Opens https://example.org/page");
  EXPECT_EQ(row.section, links::kSection);
  row.on_change();
  // The log is read right after on_change, so the opener must have finished by the time the
  // callback returns.
  EXPECT_EQ(Opened(), std::vector<std::string>{"https://example.org/page"});
}

TEST_F(LinkRowsTest, AButtonWithoutAnAddressIsDisabledAndOpensNothing) {
  bool opened = false;
  utils::settings::Setting row =
      links::LinkButton("Page", "line", 0x123456, "", [&opened] { opened = true; });
  EXPECT_FALSE(row.is_enabled());
  EXPECT_EQ(row.tooltip, links::kNoPageTooltip);
  // Runs the callback although the row is disabled: the empty address alone has to keep the given
  // action from running.
  row.on_change();
  EXPECT_FALSE(opened);
  EXPECT_TRUE(Opened().empty());
  // An empty invite code must give an empty address and not the bare prefix, or the button would
  // count as having a page.
  EXPECT_EQ(links::InviteAddress(""), "");
  EXPECT_EQ(links::InviteAddress("abc"), std::string(links::kDiscordInvitePrefix) + "abc");
}

// The table's five buttons lead where this build says, and only there.
TEST_F(LinkRowsTest, TheTablesButtonsFollowTheBuildsAddresses) {
  struct Case {
    const char* row;
    std::string url;
  };
  const Case cases[] = {
      {"Luxara Discord", links::InviteAddress(links::kLuxaraDiscordInvite)},
      {"Glowroom Discord", links::InviteAddress(links::kGlowroomDiscordInvite)},
      {"More Mods", links::kMoreModsPage},
      {"Github", links::kSourcePage},
      {"Tessaline's Ko-Fi", links::kFrameworkAuthorDonationPage},
  };
  std::vector<std::string> expected;
  for (const Case& c : cases) {
    utils::settings::Setting& row = Row(c.row);
    EXPECT_EQ(row.is_enabled(), !c.url.empty()) << c.row;
    EXPECT_EQ(row.tooltip, c.url.empty() ? links::kNoPageTooltip : "Opens " + c.url) << c.row;
    EXPECT_TRUE(row.on_click()) << c.row;
    row.on_change();
    if (!c.url.empty()) {
      expected.push_back(c.url);
    }
    // The expected list grows across the loop and the whole log is compared after each button: one
    // with an address adds exactly one line, one without adds none.
    EXPECT_EQ(Opened(), expected) << c.row;
  }
}

}  // namespace
}  // namespace luxara::starbolt::testing
