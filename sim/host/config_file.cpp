#include "sim/host/config_file.h"

#include <fcntl.h>
#include <ini.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <fstream>
#include <istream>
#include <sstream>

namespace luxara::sim {

namespace {

constexpr char kByteOrderMark[] = "\xEF\xBB\xBF";

struct ParsedEntry {
  std::string section;
  std::string key;
  std::string value;
  size_t line;
};

struct ParseState {
  std::istream* input = nullptr;
  // Every line of the input as it was, without its line break.
  std::vector<std::string> lines;
  bool last_line_terminated = true;
  std::vector<ParsedEntry> entries;
  std::vector<std::string> problems;
};

std::string LineProblem(size_t line_number, const std::string& what) {
  return "line " + std::to_string(line_number) + " " + what + " and was skipped";
}

// Hands libinih one whole line at a time and keeps the line as it was. libinih cuts a line longer
// than its buffer and reads the rest as a line of its own, which would turn the tail of a long
// value into a bogus entry; such a line is skipped whole instead, and so is a line holding a NUL,
// whose value libinih would cut there. Leading blanks are dropped so that an indented line is
// never taken as the continuation of the previous value.
char* ReadLine(char* buffer, int capacity, void* stream) {
  auto* state = static_cast<ParseState*>(stream);
  std::string line;
  if (!std::getline(*state->input, line)) {
    return nullptr;
  }
  state->last_line_terminated = !state->input->eof();
  state->lines.push_back(line);
  const size_t line_number = state->lines.size();
  if (!line.empty() && line.back() == '\r') {
    line.pop_back();
  }
  // Every blank the reader skips, form feeds and vertical tabs included.
  line.erase(0, line.find_first_not_of(" \t\v\f\r"));
  // Room for the line break and the terminator.
  if (line.size() + 2 > static_cast<size_t>(capacity)) {
    state->problems.push_back(
        LineProblem(line_number, "is longer than " + std::to_string(capacity - 2) + " characters"));
    line.clear();
  } else if (line.find('\0') != std::string::npos) {
    state->problems.push_back(LineProblem(line_number, "holds a NUL character"));
    line.clear();
  }
  std::memcpy(buffer, line.data(), line.size());
  buffer[line.size()] = '\n';
  buffer[line.size() + 1] = '\0';
  return buffer;
}

int OnEntry(void* user, const char* section, const char* key, const char* value) {
  auto* state = static_cast<ParseState*>(user);
  state->entries.push_back({section, key, value, state->lines.size() - 1});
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

// Whether `line` under `section` reads as exactly the one entry (key, value).
bool ReadsAs(const std::string& section, const std::string& line, const std::string& key,
             const std::string& value) {
  std::istringstream probe("[" + section + "]\n" + line + "\n");
  const ParseState state = Parse(probe);
  return state.problems.empty() && state.entries.size() == 1 &&
         state.entries[0].section == section && state.entries[0].key == key &&
         state.entries[0].value == value;
}

bool IsReadOnly(const std::string& path) {
  struct stat status {};
  return stat(path.c_str(), &status) == 0 && (status.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0;
}

// Overwrites the file in place, so that a symbolic link keeps pointing at it and the file keeps
// its owner and mode.
bool WriteInPlace(const std::string& path, const std::string& text) {
  if (IsReadOnly(path)) {
    return false;
  }
  const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0666);
  if (fd < 0) {
    return false;
  }
  bool ok = true;
  for (size_t written = 0; ok && written < text.size();) {
    const ssize_t n = write(fd, text.data() + written, text.size() - written);
    ok = n > 0;
    written += ok ? static_cast<size_t>(n) : 0;
  }
  ok = ok && ftruncate(fd, static_cast<off_t>(text.size())) == 0;
  return close(fd) == 0 && ok;
}

}  // namespace

std::string ConfigFile::IndexKey(const std::string& section, const std::string& key) {
  return section + '\0' + key;
}

void ConfigFile::Load(const std::string& path) {
  path_ = path;
  lines_.clear();
  entries_.clear();
  section_ends_.clear();
  problems_.clear();
  dirty_ = false;
  if (path.empty()) {
    return;
  }
  std::ifstream file(path, std::ios::binary);
  if (!file) {
    return;
  }
  ParseState state = Parse(file);
  lines_.reserve(state.lines.size());
  for (std::string& line : state.lines) {
    lines_.push_back({std::move(line), true});
  }
  if (!lines_.empty()) {
    lines_.back().terminated = state.last_line_terminated;
  }
  // A key given twice keeps its last value, as readers of such files expect.
  for (ParsedEntry& entry : state.entries) {
    entries_[IndexKey(entry.section, entry.key)] = {entry.line, std::move(entry.value)};
    section_ends_[entry.section] = entry.line;
  }
  problems_ = std::move(state.problems);
}

std::optional<std::string> ConfigFile::Get(const std::string& section,
                                           const std::string& key) const {
  const auto found = entries_.find(IndexKey(section, key));
  if (found == entries_.end()) {
    return std::nullopt;
  }
  return found->second.value;
}

bool ConfigFile::Set(const std::string& section, const std::string& key, const std::string& value) {
  // Read the line back exactly as Load would: anything the reader would change is refused. A key
  // starting with a byte-order mark would lose it on the file's first line.
  if (key.empty() || key.rfind(kByteOrderMark, 0) == 0 ||
      !ReadsAs(section, key + "=" + value, key, value)) {
    return false;
  }
  const auto found = entries_.find(IndexKey(section, key));
  if (found != entries_.end() && found->second.value == value) {
    return true;
  }
  if (found != entries_.end()) {
    Replace(found->second, section, key, value);
  } else {
    Insert(section, key, value);
  }
  dirty_ = true;
  return Save();
}

// Rewrites only the value on the entry's line, keeping the user's spacing and inline comment,
// unless the line would then read differently; then the line becomes a plain key=value.
void ConfigFile::Replace(Entry& entry, const std::string& section, const std::string& key,
                         const std::string& value) {
  std::string& text = lines_[entry.line].text;
  const bool carriage_return = !text.empty() && text.back() == '\r';
  std::string content = text.substr(0, text.size() - (carriage_return ? 1 : 0));
  const size_t separator = content.find_first_of("=:");
  size_t start = content.find_first_not_of(" \t\f\v", separator + 1);
  start = start == std::string::npos ? content.size() : start;
  std::string rewritten = key + "=" + value;
  if (separator != std::string::npos &&
      content.compare(start, entry.value.size(), entry.value) == 0) {
    std::string kept = content;
    kept.replace(start, entry.value.size(), value);
    if (ReadsAs(section, kept, key, value)) {
      rewritten = std::move(kept);
    }
  }
  text = rewritten + (carriage_return ? "\r" : "");
  entry.value = value;
}

// A new key goes right after the last entry of its section; a new section goes to the end.
void ConfigFile::Insert(const std::string& section, const std::string& key,
                        const std::string& value) {
  const std::string line = key + "=" + value;
  const auto end = section_ends_.find(section);
  size_t at = 0;
  if (end != section_ends_.end()) {
    at = end->second + 1;
  } else if (section.empty()) {
    at = 0;  // entries before any section header
  } else {
    if (!lines_.empty() && !lines_.back().text.empty() && lines_.back().text != "\r") {
      InsertLine(lines_.size(), "");
    }
    InsertLine(lines_.size(), "[" + section + "]");
    at = lines_.size();
  }
  InsertLine(at, line);
  entries_[IndexKey(section, key)] = {at, value};
  section_ends_[section] = at;
}

void ConfigFile::InsertLine(size_t at, std::string text) {
  // New lines end the way the file's lines end.
  if (!lines_.empty() && !lines_.front().text.empty() && lines_.front().text.back() == '\r') {
    text += '\r';
  }
  if (at == lines_.size() && !lines_.empty()) {
    lines_.back().terminated = true;
  }
  // The byte-order mark stays at the very start of the file.
  if (at == 0 && !lines_.empty() && lines_.front().text.rfind(kByteOrderMark, 0) == 0) {
    lines_.front().text.erase(0, std::strlen(kByteOrderMark));
    text.insert(0, kByteOrderMark);
  }
  lines_.insert(lines_.begin() + static_cast<std::ptrdiff_t>(at), {std::move(text), true});
  for (auto& [name, entry] : entries_) {
    entry.line += entry.line >= at ? 1 : 0;
  }
  for (auto& [name, end] : section_ends_) {
    end += end >= at ? 1 : 0;
  }
}

bool ConfigFile::Save() {
  if (path_.empty() || !dirty_) {
    return true;
  }
  std::string text;
  for (const Line& line : lines_) {
    text += line.text;
    text += line.terminated ? "\n" : "";
  }
  if (!WriteInPlace(path_, text)) {
    return false;
  }
  dirty_ = false;
  return true;
}

}  // namespace luxara::sim
