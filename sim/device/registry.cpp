/*
 * Holds registry values in memory as ready-to-write "type:data" strings and writes them out as a
 * text file of sections. Both setters go through Set, which refuses what the format cannot express
 * and replaces an existing value. Publish saves first and sets the environment variable only if
 * that worked.
 */
#include "sim/device/registry.h"

#include <algorithm>
#include <cstdlib>
#include <fstream>

#include "platform/posix_registry.h"

namespace luxara::sim {
namespace {

namespace format = platform::registry_file;

bool HasLineBreak(const std::string& text) {
  return text.find_first_of("\r\n") != std::string::npos;
}

bool SameIgnoringAsciiCase(const std::string& a, const std::string& b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           // Only A to Z are folded, whatever the locale; other bytes must match exactly.
           auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; };
           return lower(x) == lower(y);
         });
}

}  // namespace

bool Registry::SetDword(const std::string& key, const std::string& name, uint32_t data) {
  return Set(key, name, std::string(format::kDwordType) + ":" + std::to_string(data));
}

bool Registry::SetText(const std::string& key, const std::string& name, const std::string& text) {
  return Set(key, name, std::string(format::kTextType) + ":" + text);
}

bool Registry::Set(const std::string& key, const std::string& name, std::string typed_data) {
  // A name the reader would take for a section, a comment or padding is refused too.
  const bool representable = !name.empty() && name.find_first_of("[;# \t") != 0 &&
                             !HasLineBreak(key) && !HasLineBreak(name) &&
                             !HasLineBreak(typed_data) && key.find(']') == std::string::npos &&
                             name.find('=') == std::string::npos;
  if (!representable) {
    return false;
  }
  // Removing first keeps one value per key and name, ignoring case. The replacement goes to the
  // end of the list and brings its own spelling.
  Remove(key, name);
  values_.push_back({key, name, std::move(typed_data)});
  return true;
}

void Registry::Remove(const std::string& key, const std::string& name) {
  std::erase_if(values_, [&](const Value& value) {
    return SameIgnoringAsciiCase(value.key, key) && SameIgnoringAsciiCase(value.name, name);
  });
}

bool Registry::Save(const std::string& path) const {
  std::ofstream file(path, std::ios::trunc);
  std::vector<const std::string*> keys;
  for (const Value& value : values_) {
    // Keys that differ only in case share one section, headed by the first spelling found. The
    // pointers stay valid because values_ does not change during the save.
    if (std::none_of(keys.begin(), keys.end(), [&](const std::string* key) {
          return SameIgnoringAsciiCase(*key, value.key);
        })) {
      keys.push_back(&value.key);
    }
  }
  for (const std::string* key : keys) {
    file << '[' << *key << "]\n";
    for (const Value& value : values_) {
      if (SameIgnoringAsciiCase(value.key, *key)) {
        file << value.name << '=' << value.typed_data << '\n';
      }
    }
  }
  // Flushing pushes buffered text out now, so a late write error still shows in the result. A file
  // that failed to open also ends up as false.
  file.flush();
  return file.good();
}

bool Registry::Publish(const std::string& path) const {
  return Save(path) && setenv(format::kPathVariable, path.c_str(), 1) == 0;
}

}  // namespace luxara::sim
