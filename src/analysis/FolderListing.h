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
// each a file with what its query told (see FileRecord), a folder or an
// entry left out with the system's reason, packed into a few buffers. It is
// plain data, so a worker thread can fill it and the thread that owns the
// lists can commit it.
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

  // Which folder was listed, for the list to note (PathList::SetFolderStamp);
  // empty when nothing needs it: a folder opened right below its parent
  // that holds no sub-folder.
  const platform::FolderStamp& Stamp() const { return stamp_; }
  void SetStamp(const platform::FolderStamp& stamp) { stamp_ = stamp; }

  // How many names beginning with "." the listing dropped because the scan
  // leaves them out (never "." and ".."); 0 when the scan counts them.
  std::int64_t SkippedDotNames() const { return skippedDotNames_; }

  // Whether the listing holds a sub-folder, which someone may later open
  // the way down through this folder to reach.
  bool HasSubfolders() const { return hasSubfolders_; }

  // Calls `visit(item, name, error, record)` for each entry in listing
  // order; `error` is the errno of a kLeftOut entry, 0 otherwise; `record`
  // is a kFile's FileRecord, empty for the others. kSkipped and kUnknown
  // entries are not visited.
  template <typename Visit>
  void ForEach(Visit&& visit) const {
    std::size_t leftOut = 0;
    std::size_t records = 0;
    for (std::size_t at = 0; at < entries_.size();) {
      const auto item = static_cast<Item>(entries_[at]);
      const std::size_t length = NameLength(entries_, at);
      const std::string_view name(entries_.data() + at + kHeader, length);
      at += kHeader + length;
      if (item == Item::kFile) {
        const auto size = static_cast<unsigned char>(records_[records]);
        visit(item, name, 0, std::string_view(records_.data() + records + 1, size));
        records += 1 + size;
      } else if (item == Item::kLeftOut) {
        visit(item, name, errors_[leftOut++], std::string_view());
      } else if (item == Item::kFolder) {
        visit(item, name, 0, std::string_view());
      }
    }
  }

  // The bytes the listing holds.
  std::size_t Bytes() const {
    return entries_.capacity() + records_.capacity() + errors_.capacity() * sizeof(int);
  }

  // Lists the open folder `folder` into this listing, as the scan takes it:
  // entries `options` skip are dropped (see SkipsEntry; `matchPath` is the
  // folder's path as MatchPath gives it, needed only with excluded
  // patterns). Once the listing has
  // ended, every entry that is not a folder is queried while the folder is
  // open, so that nobody has to open it again to measure its files: a file
  // keeps the query's result or its failure. An entry whose kind the listing
  // does not tell is left out with the reason when its query fails
  // (silently, for a refusal, with `ignoreRefusals`). When the listing fails,
  // the entries before the first one of unknown kind are kept and Error()
  // tells why.
  void List(platform::FileSystem& fileSystem, int folder, const ScanOptions& options,
            std::string_view matchPath, bool ignoreRefusals);

 private:
  // An entry is its item byte and its name's length in two bytes, then its
  // name. The names stay where the listing put them; the queries only
  // settle each entry's item in place and add a file's record, with one
  // byte for its length, to records_, in the entries' order.
  static constexpr std::size_t kHeader = 3;

  static void Push(std::string& out, Item item, std::string_view name);
  static std::size_t NameLength(const std::string& in, std::size_t at) {
    return static_cast<unsigned char>(in[at + 1]) |
           (std::size_t{static_cast<unsigned char>(in[at + 2])} << 8);
  }

  std::string entries_;
  std::string records_;
  std::string entryPath_;
  std::vector<int> errors_;
  int error_ = 0;
  std::int64_t skippedDotNames_ = 0;
  bool hasSubfolders_ = false;
  platform::FolderStamp stamp_;
};

}  // namespace analysis
