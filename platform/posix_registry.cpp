// ReadRegistryDword on Linux: looks the value up in the registry file (format in
// posix_registry.h). The file is re-read on every call, so whoever writes it can change a value
// between frames the way a game changes its registry from its menu.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string_view>

#include "platform/platform.h"
#include "platform/posix_registry.h"

namespace luxara::platform {
namespace {

namespace format = registry_file;

// Room for a whole line and the terminator.
constexpr size_t kLineBuffer = format::kMaxLineBytes + 1;

// Registry key paths are at most 255 characters; four UTF-8 bytes each is ample.
constexpr size_t kNameBuffer = 1024;

// Encodes a wide string as UTF-8 into `out`; false when it does not fit or holds a character
// outside Unicode.
bool ToUtf8(const wchar_t* text, char* out, size_t capacity) {
  size_t used = 0;
  auto put = [&](unsigned value) {
    if (used + 1 >= capacity) {
      return false;
    }
    out[used++] = static_cast<char>(value);
    return true;
  };
  for (; *text != L'\0'; ++text) {
    const auto c = static_cast<unsigned long>(*text);
    bool ok = true;
    if (c < 0x80) {
      ok = put(c);
    } else if (c < 0x800) {
      ok = put(0xC0 | (c >> 6)) && put(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
      ok = put(0xE0 | (c >> 12)) && put(0x80 | ((c >> 6) & 0x3F)) && put(0x80 | (c & 0x3F));
    } else if (c < 0x110000) {
      ok = put(0xF0 | (c >> 18)) && put(0x80 | ((c >> 12) & 0x3F)) &&
           put(0x80 | ((c >> 6) & 0x3F)) && put(0x80 | (c & 0x3F));
    } else {
      ok = false;
    }
    if (!ok) {
      return false;
    }
  }
  out[used] = '\0';
  return true;
}

bool EqualIgnoringAsciiCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) {
    return false;
  }
  for (size_t i = 0; i < a.size(); ++i) {
    auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
    if (lower(a[i]) != lower(b[i])) {
      return false;
    }
  }
  return true;
}

std::string_view Trim(std::string_view text) {
  const auto first = text.find_first_not_of(" \t\r\n");
  if (first == std::string_view::npos) {
    return {};
  }
  const auto last = text.find_last_not_of(" \t\r\n");
  return text.substr(first, last - first + 1);
}

// A decimal number of at most 32 bits, digits only.
bool ParseDword(std::string_view digits, uint32_t* out) {
  if (digits.empty() || digits.size() > 10) {
    return false;
  }
  uint64_t value = 0;
  for (char c : digits) {
    if (c < '0' || c > '9') {
      return false;
    }
    value = value * 10 + static_cast<uint64_t>(c - '0');
  }
  if (value > UINT32_MAX) {
    return false;
  }
  *out = static_cast<uint32_t>(value);
  return true;
}

// Reads one line into `buffer` (terminated, without its line break) and its length. A line that
// does not fit is consumed to its end and reported as `damaged`, so that its tail is not taken
// for a line of its own; so is a line holding a NUL, which no value name or number contains.
// False at the end of the file.
bool ReadLine(FILE* file, char* buffer, size_t capacity, size_t* length, bool* damaged) {
  *length = 0;
  *damaged = false;
  int c = std::getc(file);
  if (c == EOF) {
    return false;
  }
  for (; c != EOF && c != '\n'; c = std::getc(file)) {
    if (c == '\0' || *length + 1 >= capacity) {
      *damaged = true;
    } else {
      buffer[(*length)++] = static_cast<char>(c);
    }
  }
  buffer[*length] = '\0';
  return true;
}

enum class Lookup { kNotFound, kFound, kNotDword };

// Interprets one value line of the wanted section.
Lookup MatchValue(std::string_view line, std::string_view value_name, uint32_t* out) {
  const auto equals = line.find('=');
  if (equals == std::string_view::npos ||
      !EqualIgnoringAsciiCase(Trim(line.substr(0, equals)), value_name)) {
    return Lookup::kNotFound;
  }
  const std::string_view typed = Trim(line.substr(equals + 1));
  const auto colon = typed.find(':');
  if (colon == std::string_view::npos) {
    return Lookup::kNotDword;
  }
  if (typed.substr(0, colon) != format::kDwordType) {
    return Lookup::kNotDword;
  }
  return ParseDword(Trim(typed.substr(colon + 1)), out) ? Lookup::kFound : Lookup::kNotDword;
}

class File {
 public:
  explicit File(const char* path) : file_(std::fopen(path, "r")) {}
  ~File() {
    if (file_ != nullptr) {
      std::fclose(file_);
    }
  }
  File(const File&) = delete;
  File& operator=(const File&) = delete;
  FILE* get() const { return file_; }

 private:
  FILE* file_;
};

}  // namespace

namespace registry_file {

bool FindDword(FILE* file, const char* key_name, const char* value_name, uint32_t* out) {
  char buffer[kLineBuffer];
  size_t length = 0;
  bool damaged = false;
  bool in_key = false;
  while (ReadLine(file, buffer, sizeof buffer, &length, &damaged)) {
    const std::string_view line = Trim(std::string_view(buffer, length));
    if (damaged || line.empty() || line.front() == ';' || line.front() == '#') {
      continue;
    }
    if (line.front() == '[') {
      in_key =
          line.back() == ']' && EqualIgnoringAsciiCase(line.substr(1, line.size() - 2), key_name);
      continue;
    }
    if (!in_key) {
      continue;
    }
    uint32_t data = 0;
    switch (MatchValue(line, value_name, &data)) {
      case Lookup::kFound:
        *out = data;
        return true;
      case Lookup::kNotDword:
        return false;
      case Lookup::kNotFound:
        break;
    }
  }
  return false;
}

}  // namespace registry_file

bool ReadRegistryDword(const wchar_t* key, const wchar_t* value, uint32_t* out) {
  const char* path = std::getenv(format::kPathVariable);
  char key_name[kNameBuffer];
  char value_name[kNameBuffer];
  if (path == nullptr || key == nullptr || value == nullptr || out == nullptr ||
      !ToUtf8(key, key_name, sizeof key_name) || !ToUtf8(value, value_name, sizeof value_name)) {
    return false;
  }
  File file(path);
  if (file.get() == nullptr) {
    return false;
  }
  return format::FindDword(file.get(), key_name, value_name, out);
}

}  // namespace luxara::platform
