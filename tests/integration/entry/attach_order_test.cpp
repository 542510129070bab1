// The attach adjusts the mod's setting table before the settings module loads the stored
// values: rows the adjustment inserts must get their stored values like every other row, or a
// player's choices in them would silently fall back to the defaults at every start.
#include <filesystem>
#include <fstream>
#include <string>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "tests/support/run_tool.h"

namespace {

using ::testing::ContainsRegex;

TEST(AttachOrder, RowsInsertedAtAttachLoadTheirStoredValues) {
  const std::filesystem::path dir = std::filesystem::path(LUXARA_TEST_OUTPUT_DIR) / "attach_order";
  std::filesystem::remove_all(dir);
  std::filesystem::create_directories(dir);
  // Every row the adjustment inserts, each stored away from its default.
  std::ofstream(dir / "ReShade.ini") << "[luxara-preset1]\n"
                                        "ToneMapRollOff=0\n"
                                        "SdrColors=40\n"
                                        "HighlightColors=1\n";

  const luxara::tests::ToolRun run =
      luxara::tests::RunTool(LUXARA_SIM_TOOL, "--out '" + dir.string() + "' --print-settings");
  ASSERT_EQ(run.exit_status, 0) << run.output;
  EXPECT_THAT(run.output, ContainsRegex("ToneMapRollOff +Roll-Off +0 +Velvane"));
  EXPECT_THAT(run.output, ContainsRegex("SdrColors +LuxaraDRT Colors +40 +40%"));
  EXPECT_THAT(run.output, ContainsRegex("HighlightColors +Highlight Colors +1 +Like SDR"));
}

}  // namespace
