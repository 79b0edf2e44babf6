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
  Release(buffer_);
  Release(names_);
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
          firstUnknown = names_.size();
        }
        Push(names_,
             kind == platform::EntryKind::kUnknown  ? Item::kUnknown
             : kind == platform::EntryKind::kFolder ? Item::kFolder
                                                    : Item::kFile,
             name);
      });
  if (error != 0) {
    if (firstUnknown != std::string::npos) names_.resize(firstUnknown);
    error_ = error;
  }

  platform::EntryStatus status;
  for (std::size_t at = 0; at < names_.size();) {
    const std::size_t length = NameLength(names_, at);
    const std::string_view name(names_.data() + at + kHeader, length);
    Item item = static_cast<Item>(names_[at]);
    at += kHeader + length;
    int failed = 0;
    if (item != Item::kFolder) failed = fileSystem.QueryEntryAt(folder, name, status);
    if (item == Item::kUnknown) {
      if (failed != 0) {
        item = ignoreRefusals && IsRefusal(failed) ? Item::kSkipped : Item::kLeftOut;
        if (item == Item::kLeftOut) errors_.push_back(failed);
      } else {
        item = (status.attributes & platform::kAttrDirectory) ? Item::kFolder : Item::kFile;
      }
    }
    if (item == Item::kSkipped) continue;
    hasSubfolders_ = hasSubfolders_ || item == Item::kFolder;
    Push(buffer_, item, name);
    if (item == Item::kFile) {
      record_.clear();
      AppendFileRecord(record_, failed, status);
      buffer_.push_back(static_cast<char>(record_.size()));
      buffer_.append(record_);
    }
  }
}

}  // namespace analysis
