// The simulation host's configuration: a sectioned key=value text file read with libinih.
// A damaged file never stops the host: unreadable lines are skipped and reported, a missing
// file is an empty configuration, and a value is only accepted when the file gives it back
// unchanged on the next load.
//
// The file is the user's: it is kept as written. Lines the reader skips (comments, over-long or
// malformed lines, other add-ons' sections) stay in place; a changed value rewrites only its own
// line, a new key adds one line, and nothing is written while nothing has changed. A save
// writes a new file beside the old one and renames it over the old one only once complete, so a
// full disk or a failed write never leaves a cut file; a file that exists but cannot be read is
// never written.
#pragma once

#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

namespace luxara::sim {

class ConfigFile {
 public:
  // Forgets the current contents and reads `path`; a missing file gives an empty configuration,
  // a file that cannot be read an empty one that is never saved (a load problem says so).
  // Later changes are saved to `path`. An empty path keeps the configuration in memory only.
  // Takes time linear in the file's size.
  void Load(const std::string& path);

  std::optional<std::string> Get(const std::string& section, const std::string& key) const;

  // Stores the value and saves the file. Refuses (false, nothing changed) a section, key or value
  // that would not read back unchanged, and an empty key: line breaks, a key with a separator or
  // comment mark, surrounding blanks, an inline comment, or a line longer than the reader takes.
  // Storing the value a key already has changes nothing and writes nothing. Also false when the
  // file could not be written (a read-only file is never written); the value is then kept for
  // this session only and written by the next successful save.
  bool Set(const std::string& section, const std::string& key, const std::string& value);

  // What the last Load skipped, one human-readable line per problem.
  const std::vector<std::string>& LoadProblems() const { return problems_; }

  const std::string& path() const { return path_; }

  // Writes the file when something changed since it was read or last written: through a
  // symbolic link to its target, keeping the file's mode. True without a path or when there is
  // nothing to write; false when the file could not be read or written.
  bool Save();

 private:
  struct Line {
    std::string text;  // without its line break
    bool terminated;   // ended with a line break in the file
  };
  struct Entry {
    size_t line;
    std::string value;
  };

  static std::string IndexKey(const std::string& section, const std::string& key);
  void Replace(Entry& entry, const std::string& section, const std::string& key,
               const std::string& value);
  void Insert(const std::string& section, const std::string& key, const std::string& value);
  void InsertLine(size_t at, std::string text);

  std::string path_;
  std::vector<Line> lines_;
  // The last entry of every (section, key) pair, and the last entry line of every section.
  std::unordered_map<std::string, Entry> entries_;
  std::unordered_map<std::string, size_t> section_ends_;
  std::vector<std::string> problems_;
  bool dirty_ = false;
  bool unreadable_ = false;
};

}  // namespace luxara::sim
