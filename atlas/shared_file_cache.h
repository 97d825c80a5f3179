#pragma once
// One immutable copy of what is loaded from a file, keyed by the file's name
// and reloaded when its size or modification time changes. The cache belongs
// to whoever makes it (the server's services, a command, a test), holds at
// most a fixed number of files and forgets the least recently asked one
// beyond that. Pages that still hold a copy it has dropped or replaced keep
// that copy until they let go.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <system_error>

namespace ormi {

template <class T>
class TSharedFileCache {
 public:
  // maxFiles: the most files kept at once (at least one).
  explicit TSharedFileCache(std::size_t maxFiles) : MaxFiles_(maxFiles < 1 ? 1 : maxFiles) {}
  TSharedFileCache(const TSharedFileCache&) = delete;
  TSharedFileCache& operator=(const TSharedFileCache&) = delete;

  // The file's content: the kept copy while the file's size and modification
  // time are those it was loaded at, else load(fileName), kept for the next
  // caller. Loads run one at a time, so two callers never load one file
  // twice; what load throws reaches the caller and nothing is kept.
  template <class Load>
  std::shared_ptr<const T> Get(const std::string& fileName, Load load) {
    std::error_code timeError, sizeError;
    const auto time = std::filesystem::last_write_time(fileName, timeError);
    const auto size = std::filesystem::file_size(fileName, sizeError);
    std::lock_guard lock(Mutex_);
    auto it = Entries_.find(fileName);
    if (!timeError && !sizeError && it != Entries_.end() && it->second.Time == time &&
        it->second.Size == size) {
      it->second.Used = ++Clock_;
      return it->second.Content;
    }
    if (it != Entries_.end()) Entries_.erase(it);
    // A file that cannot be examined is loaded anyway, so that the loader
    // reports the problem in its own words, and is not kept.
    std::shared_ptr<const T> content = load(fileName);
    if (!timeError && !sizeError) {
      if (Entries_.size() >= MaxFiles_) EvictLeastRecent();
      Entries_[fileName] = TEntry{content, time, size, ++Clock_};
    }
    return content;
  }

  // The number of files kept now.
  std::size_t Size() const {
    std::lock_guard lock(Mutex_);
    return Entries_.size();
  }
  std::size_t MaxFiles() const { return MaxFiles_; }

 private:
  struct TEntry {
    std::shared_ptr<const T> Content;
    std::filesystem::file_time_type Time;
    std::uintmax_t Size = 0;
    std::uint64_t Used = 0;  // Clock_ at the last Get that returned it
  };

  void EvictLeastRecent() {
    auto oldest = Entries_.begin();
    for (auto it = Entries_.begin(); it != Entries_.end(); ++it) {
      if (it->second.Used < oldest->second.Used) oldest = it;
    }
    if (oldest != Entries_.end()) Entries_.erase(oldest);
  }

  const std::size_t MaxFiles_;
  mutable std::mutex Mutex_;
  std::map<std::string, TEntry> Entries_;
  std::uint64_t Clock_ = 0;
};

}  // namespace ormi
