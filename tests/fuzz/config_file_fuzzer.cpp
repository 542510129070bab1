// The simulation host's configuration file: any file, then one value set. A load never changes
// the file; a refused value changes nothing; an accepted one reads back after a reload, without
// changing another key's value, and setting it again writes nothing.
//
// Input: the file's text, then optionally a 0xFF byte and "section\nkey\nvalue\nother-key".
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "sim/host/config_file.h"

namespace {

using luxara::sim::ConfigFile;

const std::string& Path() {
  static const std::string path = "/tmp/luxara-config-fuzz-" + std::to_string(getpid()) + ".ini";
  return path;
}

std::string ReadFile() {
  std::ifstream file(Path(), std::ios::binary);
  std::ostringstream text;
  text << file.rdbuf();
  return text.str();
}

void Require(bool condition, const char* what) {
  if (!condition) {
    std::fprintf(stderr, "config file fuzzer: %s\n", what);
    std::abort();
  }
}

std::vector<std::string> Fields(std::string_view text) {
  std::vector<std::string> fields;
  for (size_t start = 0; fields.size() < 4;) {
    const size_t end = text.find('\n', start);
    fields.emplace_back(text.substr(start, end == std::string_view::npos ? end : end - start));
    if (end == std::string_view::npos) {
      break;
    }
    start = end + 1;
  }
  fields.resize(4);
  return fields;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  const size_t split = input.find('\xFF');
  const std::string file_text(input.substr(0, split));
  { std::ofstream(Path(), std::ios::binary | std::ios::trunc) << file_text; }
  ConfigFile config;
  config.Load(Path());
  Require(config.Save(), "saving an unchanged file failed");
  Require(ReadFile() == file_text, "loading changed the file");
  if (split == std::string_view::npos) {
    return 0;
  }
  const std::vector<std::string> f = Fields(input.substr(split + 1));
  const std::string &section = f[0], &key = f[1], &value = f[2], &other = f[3];
  const auto other_before = config.Get(section, other);
  if (!config.Set(section, key, value)) {
    Require(ReadFile() == file_text, "a refused value changed the file");
    return 0;
  }
  const std::string saved = ReadFile();
  ConfigFile reloaded;
  reloaded.Load(Path());
  Require(reloaded.Get(section, key) == value, "the set value did not read back");
  if (other != key) {
    Require(reloaded.Get(section, other) == other_before, "another key changed");
  }
  Require(reloaded.Set(section, key, value), "setting the same value again failed");
  Require(ReadFile() == saved, "setting the same value again wrote the file");
  return 0;
}
