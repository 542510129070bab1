#include "sim/host/config_file.h"

#include <fcntl.h>
#include <ini.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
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

bool IsReadOnly(const struct stat& status) {
  return (status.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0;
}

// The whole file, or nothing with `reason` set. A missing file is not an error: it is an empty
// configuration (`missing` set).
std::optional<std::string> ReadWhole(const std::string& path, bool& missing, std::string& reason) {
  missing = false;
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    missing = errno == ENOENT;
    reason = std::strerror(errno);
    return std::nullopt;
  }
  std::string text;
  char buffer[1 << 16];
  for (;;) {
    const ssize_t n = read(fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) {
      continue;
    }
    if (n < 0) {
      reason = std::strerror(errno);
      close(fd);
      return std::nullopt;
    }
    if (n == 0) {
      break;
    }
    text.append(buffer, static_cast<size_t>(n));
  }
  close(fd);
  return text;
}

// The file a path names once its symbolic links are followed, also when the last one points at
// a file that does not exist yet. The configuration is replaced there, so that the links keep
// pointing at it.
std::string LinkTarget(const std::string& path) {
  namespace fs = std::filesystem;
  fs::path target = path;
  std::error_code error;
  // As many links as the system itself follows before it gives up.
  for (int hops = 0; hops < 40 && fs::is_symlink(target, error); ++hops) {
    const fs::path next = fs::read_symlink(target, error);
    if (error) {
      break;
    }
    target = next.is_absolute() ? next : target.parent_path() / next;
  }
  return target.string();
}

bool WriteAll(int fd, const std::string& text) {
  for (size_t written = 0; written < text.size();) {
    const ssize_t n = write(fd, text.data() + written, text.size() - written);
    if (n < 0 && errno == EINTR) {
      continue;
    }
    if (n <= 0) {
      return false;
    }
    written += static_cast<size_t>(n);
  }
  return true;
}

mode_t NewFileMode() {
  const mode_t mask = umask(0);
  umask(mask);
  return 0666 & ~mask;
}

// Writes `text` into a new file beside `path`'s target and renames it over the target only once
// it is complete and on disk: a full disk or a failed write leaves the old file as it was. The
// new file takes the old one's mode (and owner, where the system lets us).
bool ReplaceFile(const std::string& path, const std::string& text) {
  const std::string target = LinkTarget(path);
  struct stat status {};
  const bool exists = stat(target.c_str(), &status) == 0;
  if (exists && IsReadOnly(status)) {
    return false;
  }
  std::string partial = target + ".partial-XXXXXX";
  const int fd = mkostemp(partial.data(), O_CLOEXEC);
  if (fd < 0) {
    return false;
  }
  bool ok = WriteAll(fd, text) && fchmod(fd, exists ? status.st_mode & 07777 : NewFileMode()) == 0;
  if (ok && exists) {
    // Only the file's owner may give it away; anyone else keeps the new file as their own.
    [[maybe_unused]] const int ignored = fchown(fd, status.st_uid, status.st_gid);
  }
  ok = ok && fsync(fd) == 0;
  ok = close(fd) == 0 && ok;
  ok = ok && rename(partial.c_str(), target.c_str()) == 0;
  if (!ok) {
    unlink(partial.c_str());
  }
  return ok;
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
  unreadable_ = false;
  if (path.empty()) {
    return;
  }
  bool missing = false;
  std::string reason;
  const std::optional<std::string> text = ReadWhole(path, missing, reason);
  if (!text) {
    // A file that is there but cannot be read may hold anything: writing the add-on's lines in
    // its place would lose it.
    unreadable_ = !missing;
    if (unreadable_) {
      problems_.push_back("the file cannot be read (" + reason +
                          "), so it is left as it is and nothing is saved to it");
    }
    return;
  }
  std::istringstream file(*text);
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
  if (unreadable_ || !ReplaceFile(path_, text)) {
    return false;
  }
  dirty_ = false;
  return true;
}

}  // namespace luxara::sim
