#include "sim/host/config_file.h"

#include <ini.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <istream>
#include <sstream>

namespace luxara::sim {

namespace {

struct Entry {
  std::string section;
  std::string key;
  std::string value;
};

struct ParseState {
  std::istream* input = nullptr;
  int line_number = 0;
  std::vector<Entry> entries;
  std::vector<std::string> problems;
};

// Hands libinih one whole line at a time. libinih cuts a line longer than its buffer and reads
// the rest as a line of its own, which would turn the tail of a long value into a bogus entry;
// such a line is skipped whole instead. Leading blanks are dropped so that an indented line is
// never taken as the continuation of the previous value.
char* ReadLine(char* buffer, int capacity, void* stream) {
  auto* state = static_cast<ParseState*>(stream);
  std::string line;
  if (!std::getline(*state->input, line)) {
    return nullptr;
  }
  ++state->line_number;
  if (!line.empty() && line.back() == '\r') {
    line.pop_back();
  }
  line.erase(0, line.find_first_not_of(" \t"));
  // Room for the line break and the terminator.
  if (line.size() + 2 > static_cast<size_t>(capacity)) {
    state->problems.push_back("line " + std::to_string(state->line_number) + " is longer than " +
                              std::to_string(capacity - 2) + " characters and was skipped");
    line.clear();
  }
  std::memcpy(buffer, line.data(), line.size());
  buffer[line.size()] = '\n';
  buffer[line.size() + 1] = '\0';
  return buffer;
}

int OnEntry(void* user, const char* section, const char* key, const char* value) {
  auto* state = static_cast<ParseState*>(user);
  state->entries.push_back({section, key, value});
  return 1;
}

ParseState Parse(std::istream& input) {
  ParseState state;
  state.input = &input;
  const int first_error = ini_parse_stream(ReadLine, &state, OnEntry, &state);
  if (first_error > 0) {
    state.problems.push_back("line " + std::to_string(first_error) +
                             " (the first malformed line) and any other malformed lines were "
                             "skipped");
  }
  return state;
}

}  // namespace

void ConfigFile::Load(const std::string& path) {
  path_ = path;
  sections_.clear();
  problems_.clear();
  if (path.empty()) {
    return;
  }
  std::ifstream file(path, std::ios::binary);
  if (!file) {
    return;
  }
  ParseState state = Parse(file);
  for (const Entry& entry : state.entries) {
    Store(entry.section, entry.key, entry.value);
  }
  problems_ = std::move(state.problems);
}

std::optional<std::string> ConfigFile::Get(const std::string& section,
                                           const std::string& key) const {
  for (const Section& s : sections_) {
    if (s.name != section) {
      continue;
    }
    for (const auto& [k, v] : s.entries) {
      if (k == key) {
        return v;
      }
    }
  }
  return std::nullopt;
}

bool ConfigFile::Set(const std::string& section, const std::string& key, const std::string& value) {
  if (key.empty()) {
    return false;
  }
  // Read the line back exactly as Load would: anything the reader would change is refused.
  std::istringstream probe("[" + section + "]\n" + key + "=" + value + "\n");
  const ParseState state = Parse(probe);
  if (!state.problems.empty() || state.entries.size() != 1 || state.entries[0].section != section ||
      state.entries[0].key != key || state.entries[0].value != value) {
    return false;
  }
  Store(section, key, value);
  return Save();
}

void ConfigFile::Store(const std::string& section, const std::string& key,
                       const std::string& value) {
  auto s = std::find_if(sections_.begin(), sections_.end(),
                        [&](const Section& candidate) { return candidate.name == section; });
  if (s == sections_.end()) {
    sections_.push_back({section, {}});
    s = std::prev(sections_.end());
  }
  // A key given twice keeps its last value, as readers of such files expect.
  auto entry = std::find_if(s->entries.begin(), s->entries.end(),
                            [&](const auto& candidate) { return candidate.first == key; });
  if (entry == s->entries.end()) {
    s->entries.emplace_back(key, value);
  } else {
    entry->second = value;
  }
}

bool ConfigFile::Save() const {
  if (path_.empty()) {
    return true;
  }
  // Written beside the file and renamed over it, so a crash never leaves half a file.
  const std::string temporary = path_ + ".tmp";
  {
    std::ofstream file(temporary, std::ios::binary | std::ios::trunc);
    if (!file) {
      return false;
    }
    bool first = true;
    for (const Section& s : sections_) {
      if (!s.name.empty() || !first) {
        file << (first ? "" : "\n") << "[" << s.name << "]\n";
      }
      for (const auto& [k, v] : s.entries) {
        file << k << "=" << v << "\n";
      }
      first = false;
    }
    if (!file.flush()) {
      return false;
    }
  }
  return std::rename(temporary.c_str(), path_.c_str()) == 0;
}

}  // namespace luxara::sim
