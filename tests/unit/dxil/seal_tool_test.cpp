// luxara-dxil-seal run as the build runs it: a sound container comes out sealed, a faulty one
// leaves no output and a message naming the file and the fault, and a wrong command line says
// how to call it.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "tests/support/run_tool.h"
#include "tests/unit/dxil/container_builder.h"
#include "tools/dxil-container/container_reader.h"

namespace luxara::testing {
namespace {

namespace fs = std::filesystem;
using ::testing::HasSubstr;
using tests::RunTool;
using tests::ToolRun;

// Gives each test a folder named after it, so tests can use the same file names without meeting
// each other's files. Nothing is removed afterwards, which leaves the files of a failed run to
// look at.
class SealTool : public ::testing::Test {
 protected:
  void SetUp() override {
    const auto* test = ::testing::UnitTest::GetInstance()->current_test_info();
    directory_ = fs::path(LUXARA_TEST_OUTPUT_DIR) / "seal_tool" / test->name();
    // Files of an earlier run have to go first: an old out.dxil would fail the test that expects
    // no output.
    fs::remove_all(directory_);
    fs::create_directories(directory_);
  }

  std::string PathOf(const std::string& name) const { return (directory_ / name).string(); }

  std::string Write(const std::string& name, const std::vector<uint8_t>& bytes) const {
    // The stream is a temporary, so it is flushed and closed at the end of this statement, before
    // the tool is started on the path. Binary mode keeps bytes that look like line ends unchanged.
    std::ofstream(PathOf(name), std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()),
               static_cast<std::streamsize>(bytes.size()));
    return PathOf(name);
  }

  static std::vector<uint8_t> Read(const std::string& path) {
    // A file that cannot be opened reads as an empty vector, so a missing output shows up as a
    // failed comparison.
    std::ifstream file(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
  }

  static ToolRun Seal(const std::string& arguments) {
    return RunTool(LUXARA_DXIL_SEAL_TOOL, arguments);
  }

  fs::path directory_;
};

TEST_F(SealTool, WritesTheSealedContainerAndLeavesTheInputAsItWas) {
  const std::vector<uint8_t> unsealed = ContainerBuilder().Bytes(false);
  const std::string in = Write("in.dxil", unsealed);
  const ToolRun run = Seal(in + " " + PathOf("out.dxil"));
  ASSERT_EQ(run.exit_status, 0) << run.output;
  EXPECT_EQ(run.output, "");
  EXPECT_EQ(Read(in), unsealed);
  const std::vector<uint8_t> out = Read(PathOf("out.dxil"));
  // The output is judged three ways: against the builder's own sealed bytes, by the container
  // reader verifying the digest, and by the tool's `--check`.
  EXPECT_EQ(out, ContainerBuilder().Bytes(true));
  EXPECT_TRUE(dxil::ReadContainer(out, dxil::DigestCheck::kVerify).ok());
  EXPECT_EQ(Seal("--check " + PathOf("out.dxil")).exit_status, 0);
}

TEST_F(SealTool, RefusesAFaultyContainerAndWritesNothing) {
  ContainerBuilder builder;
  builder.parts.pop_back();
  const std::string in = Write("in.dxil", builder.Bytes(false));
  const ToolRun run = Seal(in + " " + PathOf("out.dxil"));
  EXPECT_EQ(run.exit_status, 1);
  // The whole output is compared, so an extra line would fail the test as well.
  EXPECT_EQ(run.output, "luxara-dxil-seal: " + in + ": missing DXIL part\n");
  EXPECT_FALSE(fs::exists(PathOf("out.dxil")));
}

TEST_F(SealTool, ChecksTheDigestOfAFileAsTheRuntimeWould) {
  const std::string unsealed = Write("unsealed.dxil", ContainerBuilder().Bytes(false));
  const ToolRun run = Seal("--check " + unsealed);
  EXPECT_EQ(run.exit_status, 1);
  EXPECT_THAT(run.output, HasSubstr(unsealed + ": unsigned: the digest is all zeros"));
}

TEST_F(SealTool, ShowsTheBindingsAndTheThreadGroup) {
  const ToolRun run = Seal("--show " + Write("sealed.dxil", ContainerBuilder().Bytes()));
  ASSERT_EQ(run.exit_status, 0) << run.output;
  EXPECT_THAT(run.output, HasSubstr("thread group 8 x 8 x 1\n"));
  EXPECT_THAT(run.output, HasSubstr("shader resource t5-t6 space 0 (type 3, kind 4)\n"));
  // The numbers are the sizes of the parts' data, without the part headers. DXIL(40) is 24 bytes
  // of header and 16 of bitcode.
  EXPECT_THAT(run.output, HasSubstr("SFI0(8) ISG1(8) OSG1(8) PSV0(164) DXIL(40)\n"));
}

TEST_F(SealTool, SaysWhatCannotBeReadOrWritten) {
  const ToolRun missing = Seal(PathOf("absent.dxil") + " " + PathOf("out.dxil"));
  EXPECT_EQ(missing.exit_status, 1);
  EXPECT_THAT(missing.output, HasSubstr("absent.dxil: cannot be read"));
  // The input is a good one here, so the run gets as far as the writing.
  const std::string in = Write("in.dxil", ContainerBuilder().Bytes(false));
  const ToolRun unwritable = Seal(in + " " + PathOf("no-such-folder/out.dxil"));
  EXPECT_EQ(unwritable.exit_status, 1);
  EXPECT_THAT(unwritable.output, HasSubstr("no-such-folder/out.dxil: cannot be written"));
}

TEST_F(SealTool, ExplainsItsCommandLine) {
  // "--seal a" has two words, as a correct call does, so counting the arguments is not enough to
  // refuse it.
  for (const std::string arguments : {"", "one", "a b c", "--seal a"}) {
    const ToolRun run = Seal(arguments);
    EXPECT_EQ(run.exit_status, 2) << arguments;
    EXPECT_THAT(run.output, HasSubstr("usage: luxara-dxil-seal IN OUT")) << arguments;
  }
}

}  // namespace
}  // namespace luxara::testing
