#pragma once

#include "analysis/ScanOptions.h"
#include "platform/FileSystem.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace analysis {

// One folder's listing as the scan commits it: its entries in listing order,
// each a file, a folder or an entry left out with the system's reason,
// packed into one buffer. It is plain data, so a worker thread can fill it
// and the thread that owns the lists can commit it.
class FolderListing {
 public:
  // kSkipped: a refusal left out silently; kUnknown: not yet queried.
  enum class Item : std::uint8_t { kFile, kFolder, kLeftOut, kSkipped, kUnknown };

  // Empties the listing; a buffer grown by a very large folder is released.
  void Clear();

  // The errno that ended the opening or the listing of the folder, 0 when
  // it was listed to its end.
  int Error() const { return error_; }
  void SetError(int error) { error_ = error; }

  // Which folder was listed, for the list to note (PathList::SetFolderStamp).
  const platform::FolderStamp& Stamp() const { return stamp_; }
  void SetStamp(const platform::FolderStamp& stamp) { stamp_ = stamp; }

  // Calls `visit(item, name, error)` for each entry in listing order;
  // `error` is the errno of a kLeftOut entry, 0 otherwise. kSkipped and
  // kUnknown entries are not visited.
  template <typename Visit>
  void ForEach(Visit&& visit) const {
    std::size_t leftOut = 0;
    for (std::size_t at = 0; at < buffer_.size();) {
      const auto item = static_cast<Item>(buffer_[at]);
      const std::size_t length = NameLength(at);
      const std::string_view name(buffer_.data() + at + kHeader, length);
      at += kHeader + length;
      if (item == Item::kLeftOut) {
        visit(item, name, errors_[leftOut++]);
      } else if (item == Item::kFile || item == Item::kFolder) {
        visit(item, name, 0);
      }
    }
  }

  // The bytes the listing holds.
  std::size_t Bytes() const { return buffer_.capacity() + errors_.capacity() * sizeof(int); }

  // Lists the open folder `folder` into this listing, as the scan takes it:
  // names `options` skip are dropped (see SkipsName); an entry
  // whose kind the listing does not tell is queried once the listing has
  // ended, and left out with the reason when that fails (silently, for a
  // refusal, with `ignoreRefusals`). When the listing fails, the entries
  // before the first one that needed a query are kept and Error() tells why.
  void List(platform::FileSystem& fileSystem, int folder, const ScanOptions& options,
            bool ignoreRefusals);

 private:
  // An entry is its item byte, its name's length in two bytes, its name.
  static constexpr std::size_t kHeader = 3;

  void Push(Item item, std::string_view name);
  std::size_t NameLength(std::size_t at) const {
    return static_cast<unsigned char>(buffer_[at + 1]) |
           (std::size_t{static_cast<unsigned char>(buffer_[at + 2])} << 8);
  }

  std::string buffer_;
  std::vector<int> errors_;
  int error_ = 0;
  platform::FolderStamp stamp_;
};

}  // namespace analysis
