#pragma once
// One immutable copy per process of what is loaded from a file, keyed by the
// file's name and reloaded when its size or modification time changes. Pages
// that still hold an older copy keep it until they let go.
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <system_error>

namespace ormi {

template <class T, class Load>
std::shared_ptr<const T> CachedFileContent(const std::string& fileName, Load load) {
  struct TEntry {
    std::shared_ptr<const T> Content;
    std::filesystem::file_time_type Time;
    std::uintmax_t Size = 0;
  };
  static std::mutex mutex;
  static std::map<std::string, TEntry> entries;

  std::error_code timeError, sizeError;
  auto time = std::filesystem::last_write_time(fileName, timeError);
  auto size = std::filesystem::file_size(fileName, sizeError);
  std::lock_guard lock(mutex);
  auto it = entries.find(fileName);
  if (!timeError && !sizeError && it != entries.end() && it->second.Time == time &&
      it->second.Size == size) {
    return it->second.Content;
  }
  // A file that cannot be examined is loaded anyway, so that the loader
  // reports the problem in its own words.
  std::shared_ptr<const T> content = load(fileName);
  if (!timeError && !sizeError) {
    entries[fileName] = TEntry{content, time, size};
  } else if (it != entries.end()) {
    entries.erase(it);
  }
  return content;
}

}  // namespace ormi
