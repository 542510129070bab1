/*
 * Searches the items logged for one overlay frame, by path fragment, by kind and label, or by row
 * key. Searches run in drawing order and return the first match, or null when there is none. The
 * pointers lead into the log's own vector, so they hold only while its items stay unchanged.
 */
#include "sim/imgui/frame_log.h"

#include <algorithm>

namespace luxara::sim::imgui {
namespace {

constexpr std::string_view kRowIdPrefix = "##Key";

// The row key of an item path whose first pushed ID is "##Key<key>", else empty.
std::string_view RowKeyOf(std::string_view path) {
  // For "##Key12/Reset" the prefix takes 5 characters and the slash is at 7, so the key is the 2
  // characters "12". Without a slash the text is a label, not a pushed ID, and gives no key.
  if (!path.starts_with(kRowIdPrefix))
    return {};
  const size_t end = path.find('/');
  if (end == std::string_view::npos)
    return {};
  return path.substr(kRowIdPrefix.size(), end - kRowIdPrefix.size());
}

}  // namespace

const ItemRecord* FrameLog::Find(std::string_view fragment) const {
  for (const ItemRecord& item : items) {
    if (item.path.find(fragment) != std::string::npos)
      return &item;
  }
  return nullptr;
}

const ItemRecord* FrameLog::FindLabel(ItemKind kind, std::string_view label) const {
  for (const ItemRecord& item : items) {
    if (item.kind == kind && item.label == label)
      return &item;
  }
  return nullptr;
}

std::vector<std::string> RowKeys(const FrameLog& log) {
  std::vector<std::string> keys;
  for (const ItemRecord& item : log.items) {
    const std::string_view key = RowKeyOf(item.path);
    if (key.empty())
      continue;
    // A row usually logs several items with the same key; keeping the first sighting preserves
    // drawing order. The linear search suits the few rows of a frame.
    if (std::find(keys.begin(), keys.end(), key) == keys.end())
      keys.emplace_back(key);
  }
  return keys;
}

const ItemRecord* FindRow(const FrameLog& log, std::string_view key) {
  for (const ItemRecord& item : log.items) {
    if (RowKeyOf(item.path) == key)
      return &item;
  }
  return nullptr;
}

}  // namespace luxara::sim::imgui
