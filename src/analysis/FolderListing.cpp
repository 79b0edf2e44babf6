#include "analysis/FolderListing.h"

#include <cerrno>

namespace analysis {

namespace {

// A listing buffer beyond this is given back after use, so that one huge
// folder does not keep its memory for the rest of the run.
constexpr std::size_t kKeptCapacity = 64 * 1024;

bool IsRefusal(int error) { return error == EACCES || error == EPERM; }

}  // namespace

void FolderListing::Clear() {
  if (buffer_.capacity() > kKeptCapacity) {
    std::string().swap(buffer_);
    std::vector<int>().swap(errors_);
  }
  buffer_.clear();
  errors_.clear();
  error_ = 0;
  stamp_ = {};
}

void FolderListing::Push(Item item, std::string_view name) {
  // Host names are at most NAME_MAX (255) bytes; a longer one, which no
  // Linux file system holds, would be cut at 64 KiB.
  const std::size_t length = name.size() > 0xFFFF ? 0xFFFF : name.size();
  buffer_.push_back(static_cast<char>(item));
  buffer_.push_back(static_cast<char>(length & 0xFF));
  buffer_.push_back(static_cast<char>(length >> 8));
  buffer_.append(name.data(), length);
}

void FolderListing::List(platform::FileSystem& fileSystem, int folder, const ScanOptions& options,
                         bool ignoreRefusals) {
  Clear();
  // The file system is never queried from inside its own listing: entries
  // of unknown kind are resolved in place afterwards, keeping the order.
  std::size_t firstUnknown = std::string::npos;
  const int error = fileSystem.ListFolderAt(
      folder, [&](std::string_view name, platform::EntryKind kind) {
        if (name.empty() || SkipsName(options, name)) return;
        if (kind == platform::EntryKind::kUnknown && firstUnknown == std::string::npos) {
          firstUnknown = buffer_.size();
        }
        Push(kind == platform::EntryKind::kUnknown  ? Item::kUnknown
             : kind == platform::EntryKind::kFolder ? Item::kFolder
                                                    : Item::kFile,
             name);
      });
  if (error != 0) {
    if (firstUnknown != std::string::npos) buffer_.resize(firstUnknown);
    error_ = error;
    return;
  }
  if (firstUnknown == std::string::npos) return;

  platform::EntryStatus status;
  for (std::size_t at = firstUnknown; at < buffer_.size();) {
    const std::size_t length = NameLength(at);
    if (static_cast<Item>(buffer_[at]) == Item::kUnknown) {
      const std::string_view name(buffer_.data() + at + kHeader, length);
      Item item = Item::kFile;
      if (const int failed = fileSystem.QueryEntryAt(folder, name, status); failed != 0) {
        if (ignoreRefusals && IsRefusal(failed)) {
          item = Item::kSkipped;
        } else {
          item = Item::kLeftOut;
          errors_.push_back(failed);
        }
      } else if (status.attributes & platform::kAttrDirectory) {
        item = Item::kFolder;
      }
      buffer_[at] = static_cast<char>(item);
    }
    at += kHeader + length;
  }
}

}  // namespace analysis
