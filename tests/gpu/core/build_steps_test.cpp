// The build steps that turn HLSL into embedded bytes refuse to let anything unvalidated, unsigned,
// unsealed or mislabelled through. They run here as the build runs them: cmake -P on the scripts
// of tools/cmake, with stand-in compilers and seal tools written by the test.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace luxara::sim::gpu {
namespace {

namespace fs = std::filesystem;

const fs::path kTools = fs::path(LUXARA_SOURCE_DIR) / "tools" / "cmake";

class BuildStepsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::path(LUXARA_TEST_OUTPUT_DIR) / "build_steps" /
           ::testing::UnitTest::GetInstance()->current_test_info()->name();
    // Files from an earlier run must go first, since the tests take the existence of an output as
    // a sign of success.
    fs::remove_all(dir_);
    fs::create_directories(dir_);
  }

  // Replaces an existing file of that name, which lets loops rewrite a tool for each case. The
  // temporary stream closes at the end of its statement, so the content is complete before the
  // path is returned.
  fs::path Write(const std::string& name, const std::string& content) {
    const fs::path path = dir_ / name;
    std::ofstream(path, std::ios::binary) << content;
    return path;
  }

  // A stand-in tool: a shell script with the given body.
  fs::path FakeTool(const std::string& name, const std::string& body) {
    const fs::path path = Write(name, "#!/bin/sh\n" + body);
    // A newly written file is not executable, and the build script has to start this one as a
    // program.
    fs::permissions(path, fs::perms::owner_all);
    return path;
  }

  // A stand-in compiler: a shell script that writes `printf_bytes` to the file after -Fo.
  fs::path FakeDxc(const std::string& printf_bytes, int exit_code = 0) {
    // Shifts arguments until -Fo is first, which makes $2 the output path. The bytes become a
    // printf format inside single quotes, so arbitrary data must go through Escaped first. The
    // exit comes after the write: a failing compiler still leaves a plausible file behind.
    return FakeTool("dxc", "while [ \"$1\" != -Fo ]; do shift; done\nprintf '" + printf_bytes +
                               "' > \"$2\"\nexit " + std::to_string(exit_code) + "\n");
  }

  std::string Read(const fs::path& path) {
    std::ifstream file(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
  }

  // Runs cmake -P script with the -D definitions; true when it succeeded.
  bool RunScript(const std::string& script, const std::vector<std::string>& definitions) {
    // The definitions must come before -P, or cmake does not set them for the script. The single
    // quotes keep the shell from acting on characters such as the | in manifest-style values, so a
    // definition must not contain a single quote itself.
    std::string command = "cmake";
    for (const std::string& definition : definitions) {
      command += " '-D" + definition + "'";
    }
    command += " -P '" + (kTools / script).string() + "' > '" + (dir_ / "log").string() + "' 2>&1";
    return std::system(command.c_str()) == 0;
  }

  fs::path dir_;
};

// 16 digest bytes after the magic: zero when the validator did not sign the container.
const std::string kDxbc = "DXBC";
const std::string kZeroDigest(16 * 4, '0');

// Turns each byte into a backslash and three octal digits for printf: 'D' is 68, which gives \104,
// and a zero byte gives \000. The fixed width keeps a digit that follows from being read as part
// of the escape, and masking with 7 makes bytes above 127 work even where char is signed.
std::string Escaped(const std::string& bytes) {
  std::string text;
  for (const char c : bytes) {
    text +=
        "\\" + std::to_string((c >> 6) & 7) + std::to_string((c >> 3) & 7) + std::to_string(c & 7);
  }
  return text;
}

TEST_F(BuildStepsTest, OnlyASignedDxilContainerComesOutOfTheDxilStep) {
  // Both containers are 32 bytes long with the same magic and the same zero tail, so only the
  // digest tells them apart.
  const std::string signed_container = kDxbc + std::string(16, '\x5a') + std::string(12, '\0');
  const std::string unsigned_container = kDxbc + std::string(28, '\0');
  struct Case {
    const char* what;
    std::string output;
    int exit_code;
    bool check_passes;  // luxara-dxil-seal --check's verdict on the container
    bool accepted;
  };
  // Each refused case has a single defect while everything else passes. The unsigned container,
  // for example, satisfies the check tool, so the step has to look at the digest itself.
  const Case cases[] = {
      {"a signed container", signed_container, 0, true, true},
      {"a signed container whose digest or parts are wrong", signed_container, 0, false, false},
      {"an unsigned container", unsigned_container, 0, true, false},
      {"bytes without the DXBC magic", "SPIRV-but-called-DXIL-00000000000", 0, true, false},
      {"a compiler that failed", signed_container, 1, true, false},
  };
  const fs::path source = Write("program.hlsl", "[numthreads(8, 8, 1)] void main() {}\n");
  for (const Case& c : cases) {
    const fs::path output = dir_ / "program.dxil";
    // Exits with 2 unless it is called as --check with an existing file, so the accepted case also
    // proves that the step calls the tool properly.
    const fs::path check =
        FakeTool("check", "[ \"$1\" = --check ] && [ -f \"$2\" ] || exit 2\nexit " +
                              std::string(c.check_passes ? "0" : "1") + "\n");
    const bool succeeded = RunScript(
        "compile_dxil.cmake",
        {"COMPILER=" + FakeDxc(Escaped(c.output), c.exit_code).string(), "CHECK=" + check.string(),
         "SOURCE=" + source.string(), "OUTPUT=" + output.string()});
    EXPECT_EQ(succeeded, c.accepted) << c.what;
    // The cases share one output path and the accepted one comes first. The refused cases
    // therefore also require the step to remove a stale output, not merely to write none.
    EXPECT_EQ(fs::exists(output), c.accepted) << c.what;
  }
}

TEST_F(BuildStepsTest, OnlyASealedContainerComesOutOfTheMesaDxilStep) {
  // The stand-in compiler insists on its arguments arriving whole (the register,space pair holds a
  // comma), then writes the container after -o; the stand-in seal writes IN plus a mark to OUT.
  const std::string container = kDxbc + std::string(28, '\0');
  struct Case {
    const char* what;
    std::string output;
    int compiler_exit;
    int seal_exit;
    bool accepted;
  };
  // The accepted container has an all-zero digest, unlike in the DXIL step: here the compiler's
  // output needs the magic, and signing is left to the seal.
  const Case cases[] = {
      {"a container the seal accepts", container, 0, 0, true},
      {"a container the seal refuses", container, 0, 1, false},
      {"bytes without the DXBC magic", "SPIRV-but-called-DXIL-00000000000", 0, 0, false},
      {"a compiler that failed", container, 1, 0, false},
  };
  const fs::path input = Write("program.spv", "words");
  for (const Case& c : cases) {
    const fs::path output = dir_ / "program.dxil";
    // The | in ARGUMENTS separates arguments, so --push-constants and 13,31 must arrive as two. If
    // the comma split the pair, the tool would exit with 3 and the accepted case would fail.
    const fs::path compiler = FakeTool("spirv-to-dxil",
                                       "[ \"$1 $2\" = '--push-constants 13,31' ] || exit 3\n"
                                       "while [ \"$1\" != -o ]; do shift; done\nprintf '" +
                                           Escaped(c.output) + "' > \"$2\"\nexit " +
                                           std::to_string(c.compiler_exit) + "\n");
    // Writes its output before exiting, so a refusing seal leaves a file that the step must not
    // pass on.
    const fs::path seal = FakeTool("seal", "{ cat \"$1\"; printf sealed; } > \"$2\"\nexit " +
                                               std::to_string(c.seal_exit) + "\n");
    const bool succeeded = RunScript(
        "compile_mesa_dxil.cmake",
        {"COMPILER=" + compiler.string(), "SEAL=" + seal.string(), "SOURCE=" + input.string(),
         "OUTPUT=" + output.string(), "ARGUMENTS=--push-constants|13,31"});
    EXPECT_EQ(succeeded, c.accepted) << c.what;
    EXPECT_EQ(fs::exists(output), c.accepted) << c.what;
    if (c.accepted) {
      // The mark shows that the output is what the seal wrote and not the compiler's raw file.
      EXPECT_EQ(Read(output), c.output + "sealed") << c.what;
    }
    // The intermediate files must be gone after failures as well as after success.
    for (const char* leftover : {"program.dxil.unsealed", "program.dxil.sealed"}) {
      EXPECT_FALSE(fs::exists(dir_ / leftover)) << c.what << ": " << leftover;
    }
  }
}

TEST_F(BuildStepsTest, SpirvThatFailsValidationLeavesNoOutput) {
  // glslang accepts a register on a push-constant block, and Vulkan's rules do not.
  const fs::path invalid = Write("invalid.hlsl",
                                 "[[vk::push_constant]] cbuffer block : register(b13, space50) {\n"
                                 "  float x;\n};\nRWStructuredBuffer<float> r : register(u0);\n"
                                 "[numthreads(1, 1, 1)] void main() { r[0] = x; }\n");
  const fs::path valid = Write("valid.hlsl",
                               "[[vk::push_constant]] cbuffer block {\n  float x;\n};\n"
                               "RWStructuredBuffer<float> r : register(u0);\n"
                               "[numthreads(1, 1, 1)] void main() { r[0] = x; }\n");
  // This test runs the real glslangValidator and spirv-val, which must be on the path. The valid
  // source differs only in lacking the register, so its success shows that the refusal is not
  // caused by the flags or the setup.
  for (const auto& [source, accepted] : {std::pair{invalid, false}, std::pair{valid, true}}) {
    const fs::path output = dir_ / (source.stem().string() + ".spv");
    const bool succeeded = RunScript(
        "compile_hlsl.cmake", {"COMPILER=glslangValidator", "VALIDATOR=spirv-val",
                               "SOURCE=" + source.string(), "OUTPUT=" + output.string(),
                               "DEPFILE=" + output.string() + ".d", "FLAGS=-D,-V,-S,comp,-e,main"});
    EXPECT_EQ(succeeded, accepted) << source;
    EXPECT_EQ(fs::exists(output), accepted) << source;
  }
}

TEST_F(BuildStepsTest, EmbeddingChecksTheMagicOfEachFormat) {
  // The SPIR-V magic number 0x07230203 in little-endian order, then 16 zero bytes: 20 bytes, the
  // size of a five-word header. The explicit length keeps the literal's terminating zero out.
  const fs::path spirv =
      Write("ok.spv", std::string("\x03\x02\x23\x07", 4) + std::string(16, '\0'));
  // The file extension and the manifest label both say DXIL while the bytes are SPIR-V, so neither
  // may be taken as proof of the format.
  const fs::path not_dxil = Write("fake.dxil", std::string("\x03\x02\x23\x07", 4));
  struct Case {
    const char* what;
    std::string entry;
    bool accepted;
  };
  const Case cases[] = {
      {"SPIR-V as SPIR-V", "A|kLuxara|kSpirv|" + spirv.string(), true},
      {"SPIR-V labelled DXIL", "A|kLuxara|kDxil|" + not_dxil.string(), false},
      {"other bytes labelled SPIR-V", "A|kLuxara|kSpirv|" + (dir_ / "log").string(), false},
  };
  for (const Case& c : cases) {
    Write("log", "not a program");
    const fs::path manifest =
        Write("manifest", "namespace test\nfunction Programs\nprogram " + c.entry + "\n");
    const fs::path output = dir_ / "programs.cpp";
    // All cases write to the same path, so the accepted case's file would otherwise make the
    // refused ones look as if they had produced output.
    fs::remove(output);
    EXPECT_EQ(RunScript("embed_bytes.cmake",
                        {"MANIFEST=" + manifest.string(), "OUTPUT=" + output.string()}),
              c.accepted)
        << c.what;
    EXPECT_EQ(fs::exists(output), c.accepted) << c.what;
  }
}

}  // namespace
}  // namespace luxara::sim::gpu
