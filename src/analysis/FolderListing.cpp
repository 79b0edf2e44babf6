#include "analysis/FolderListing.h"

#include "analysis/FileRecord.h"

#include <cerrno>

namespace analysis {

namespace {

// A listing buffer beyond this is given back after use, so that one huge
// folder does not keep its memory for the rest of the run.
constexpr std::size_t kKeptCapacity = 64 * 1024;

bool IsRefusal(int error) { return error == EACCES || error == EPERM; }

void Release(std::string& buffer) {
  if (buffer.capacity() > kKeptCapacity) std::string().swap(buffer);
  buffer.clear();
}

}  // namespace

void FolderListing::Clear() {
  Release(entries_);
  Release(records_);
  if (errors_.capacity() > kKeptCapacity) std::vector<int>().swap(errors_);
  errors_.clear();
  error_ = 0;
  skippedDotNames_ = 0;
  hasSubfolders_ = false;
  stamp_ = {};
}

void FolderListing::Push(std::string& out, Item item, std::string_view name) {
  // Host names are at most NAME_MAX (255) bytes; a longer one, which no
  // Linux file system holds, would be cut at 64 KiB.
  const std::size_t length = name.size() > 0xFFFF ? 0xFFFF : name.size();
  // One append for the header: three push_backs cost as much as the name.
  const char header[kHeader] = {static_cast<char>(item), static_cast<char>(length & 0xFF),
                                static_cast<char>(length >> 8)};
  out.append(header, kHeader);
  out.append(name.data(), length);
}

void FolderListing::List(platform::FileSystem& fileSystem, int folder, const ScanOptions& options,
                         std::string_view matchPath, bool ignoreRefusals) {
  Clear();
  // The file system is never queried from inside its own listing: the
  // names are collected first and queried in order afterwards.
  std::size_t firstUnknown = std::string::npos;
  const int error = fileSystem.ListFolderAt(
      folder, [&](std::string_view name, platform::EntryKind kind) {
        if (name.empty() || SkipsEntry(options, matchPath, name, entryPath_)) {
          if (!name.empty() && name.front() == '.' && !options.includeDotNames) ++skippedDotNames_;
          return;
        }
        if (kind == platform::EntryKind::kUnknown && firstUnknown == std::string::npos) {
          firstUnknown = entries_.size();
        }
        Push(entries_,
             kind == platform::EntryKind::kUnknown  ? Item::kUnknown
             : kind == platform::EntryKind::kFolder ? Item::kFolder
                                                    : Item::kFile,
             name);
      });
  if (error != 0) {
    if (firstUnknown != std::string::npos) entries_.resize(firstUnknown);
    error_ = error;
  }

  platform::EntryStatus status;
  for (std::size_t at = 0; at < entries_.size();) {
    const std::size_t itemAt = at;
    const std::size_t length = NameLength(entries_, at);
    const std::string_view name(entries_.data() + at + kHeader, length);
    Item item = static_cast<Item>(entries_[at]);
    at += kHeader + length;
    if (item == Item::kFolder) {
      hasSubfolders_ = true;
      continue;
    }
    const int failed = fileSystem.QueryEntryAt(folder, name, status);
    if (item == Item::kUnknown) {
      if (failed != 0) {
        item = ignoreRefusals && IsRefusal(failed) ? Item::kSkipped : Item::kLeftOut;
        if (item == Item::kLeftOut) errors_.push_back(failed);
      } else {
        item = (status.attributes & platform::kAttrDirectory) ? Item::kFolder : Item::kFile;
        hasSubfolders_ = hasSubfolders_ || item == Item::kFolder;
      }
      entries_[itemAt] = static_cast<char>(item);
    }
    if (item == Item::kFile) {
      // The record's length byte first, filled in once the record is there.
      const std::size_t sizeAt = records_.size();
      records_.push_back('\0');
      AppendFileRecord(records_, failed, status);
      records_[sizeAt] = static_cast<char>(records_.size() - sizeAt - 1);
    }
  }
}

}  // namespace analysis
