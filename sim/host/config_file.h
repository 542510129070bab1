// The simulation host's configuration: a sectioned key=value text file read with libinih.
// A damaged file never stops the host: unreadable lines are skipped and reported, a missing
// file is an empty configuration, and a value is only accepted when the file gives it back
// unchanged on the next load.
#pragma once

#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace luxara::sim {

class ConfigFile {
 public:
  // Forgets the current contents and reads `path`; a missing file gives an empty configuration.
  // Later changes are saved to `path`. An empty path keeps the configuration in memory only.
  void Load(const std::string& path);

  std::optional<std::string> Get(const std::string& section, const std::string& key) const;

  // Stores the value and saves the file. Refuses (false, nothing changed) a section, key or value
  // that would not read back unchanged, and an empty key: line breaks, a key with a separator or
  // comment mark, surrounding blanks, an inline comment, or a line longer than the reader takes.
  // Also false when the file could not be written; the value is then kept for this session only.
  bool Set(const std::string& section, const std::string& key, const std::string& value);

  // What the last Load skipped, one human-readable line per problem.
  const std::vector<std::string>& LoadProblems() const { return problems_; }

  const std::string& path() const { return path_; }

  // Writes every section to the file. True without a path (nothing to write to).
  bool Save() const;

 private:
  struct Section {
    std::string name;
    std::vector<std::pair<std::string, std::string>> entries;
  };

  void Store(const std::string& section, const std::string& key, const std::string& value);

  std::string path_;
  std::vector<Section> sections_;
  std::vector<std::string> problems_;
};

}  // namespace luxara::sim
