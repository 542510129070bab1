// The simulated game's registry: the values the game keeps under HKEY_CURRENT_USER, written to
// the file that the add-on's registry reads on Linux (format in platform/posix_registry.h).
// Changes reach the add-on when the file is saved again.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace luxara::sim {

// The key under which the game keeps its graphics options.
inline constexpr char kGameGraphicsKey[] =
    "Software\\Corvane Studios\\Starbolt - Hollow Orbit\\Graphics";

class Registry {
 public:
  // Each setter replaces any value of that name in that key, whatever its type. They return
  // false, and change nothing, for a key, name or text that the file cannot hold (a line break,
  // a name with '=', a key with ']', an empty name or one
  // that starts like a section, a comment or with blanks).
  bool SetDword(const std::string& key, const std::string& name, uint32_t data);
  bool SetText(const std::string& key, const std::string& name, const std::string& text);
  void Remove(const std::string& key, const std::string& name);

  // Writes every key and value to `path`; false when the file cannot be written.
  bool Save(const std::string& path) const;
  // Saves to `path` and points this process's add-on at it (the LUXARA_REGISTRY_FILE variable).
  bool Publish(const std::string& path) const;

 private:
  struct Value {
    std::string key;
    std::string name;
    std::string typed_data;  // "type:data" as the file holds it
  };
  bool Set(const std::string& key, const std::string& name, std::string typed_data);

  std::vector<Value> values_;  // in the order first set
};

}  // namespace luxara::sim
