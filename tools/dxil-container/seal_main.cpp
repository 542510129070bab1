// luxara-dxil-seal: the build's last step for a DXIL container.
//   luxara-dxil-seal IN OUT   checks IN, writes it to OUT with the runtime's digest, reads OUT
//                             back and verifies it
//   luxara-dxil-seal --check FILE   verifies FILE as the runtime would find it, digest included
//   luxara-dxil-seal --show FILE    prints FILE's parts, bindings and thread-group size
// Exit status 0 on success, 1 on a faulty container or file, 2 on a wrong command line.
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "tools/dxil-container/container_reader.h"
#include "tools/dxil-container/container_seal.h"

namespace {

using luxara::dxil::Container;
using luxara::dxil::DigestCheck;
using luxara::dxil::ReadContainer;
using luxara::dxil::ReadResult;

constexpr char kTool[] = "luxara-dxil-seal";
constexpr char kUsage[] = "usage: luxara-dxil-seal IN OUT | --check FILE | --show FILE\n";

int Fail(const std::string& path, const std::string& fault) {
  std::fprintf(stderr, "%s: %s: %s\n", kTool, path.c_str(), fault.c_str());
  return 1;
}

std::optional<std::vector<uint8_t>> ReadFile(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  if (!file) {
    return std::nullopt;
  }
  std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(file)),
                             std::istreambuf_iterator<char>());
  if (file.bad()) {
    return std::nullopt;
  }
  return bytes;
}

bool WriteFile(const std::string& path, const std::vector<uint8_t>& bytes) {
  std::ofstream file(path, std::ios::binary | std::ios::trunc);
  file.write(reinterpret_cast<const char*>(bytes.data()),
             static_cast<std::streamsize>(bytes.size()));
  file.close();
  return static_cast<bool>(file);
}

void Show(const Container& container) {
  std::printf("digest %s, %u bytes, %zu parts:", luxara::dxil::DigestText(container.digest).c_str(),
              container.total_size, container.parts.size());
  for (const luxara::dxil::Part& part : container.parts) {
    std::printf(" %s(%zu)", luxara::dxil::FourCcText(part.fourcc).c_str(), part.data.size());
  }
  const luxara::dxil::ProgramHeader& program = container.program;
  std::printf("\nprogram kind %u, shader model %u.%u, bitcode %zu bytes\n", program.shader_kind,
              program.shader_model_major, program.shader_model_minor, program.bitcode.size());
  const luxara::dxil::PipelineState& state = container.pipeline_state;
  if (state.thread_group) {
    std::printf("thread group %u x %u x %u\n", (*state.thread_group)[0], (*state.thread_group)[1],
                (*state.thread_group)[2]);
  }
  for (const luxara::dxil::ResourceBinding& binding : state.bindings) {
    const char letter = luxara::dxil::RegisterLetter(binding.resource_class);
    std::printf("%s %c%u-%c%u space %u (type %u, kind %u)\n",
                luxara::dxil::ResourceClassName(binding.resource_class), letter,
                binding.lower_register, letter, binding.upper_register, binding.space, binding.type,
                binding.kind);
  }
}

int Inspect(const std::string& path, bool show) {
  const std::optional<std::vector<uint8_t>> bytes = ReadFile(path);
  if (!bytes) {
    return Fail(path, "cannot be read");
  }
  const ReadResult read = ReadContainer(*bytes, DigestCheck::kVerify);
  if (!read.ok()) {
    return Fail(path, read.fault);
  }
  if (show) {
    Show(read.container);
  }
  return 0;
}

int Seal(const std::string& in, const std::string& out) {
  std::optional<std::vector<uint8_t>> bytes = ReadFile(in);
  if (!bytes) {
    return Fail(in, "cannot be read");
  }
  const std::string fault = luxara::dxil::SealContainer(*bytes);
  if (!fault.empty()) {
    return Fail(in, fault);
  }
  if (!WriteFile(out, *bytes)) {
    std::remove(out.c_str());
    return Fail(out, "cannot be written");
  }
  // What lies on disk is what the build embeds: verify that, not the copy in memory.
  const std::optional<std::vector<uint8_t>> written = ReadFile(out);
  if (!written || *written != *bytes) {
    std::remove(out.c_str());
    return Fail(out, "reads back different from what was written");
  }
  const ReadResult verified = ReadContainer(*written, DigestCheck::kVerify);
  if (!verified.ok()) {
    std::remove(out.c_str());
    return Fail(out, verified.fault);
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fputs(kUsage, stderr);
    return 2;
  }
  const std::string_view first = argv[1];
  if (first == "--check" || first == "--show") {
    return Inspect(argv[2], first == "--show");
  }
  if (first.starts_with("-")) {
    std::fputs(kUsage, stderr);
    return 2;
  }
  return Seal(argv[1], argv[2]);
}
