#include "analysis/Measure.h"

#include "analysis/FolderChain.h"

#include <unordered_set>

namespace analysis {

namespace {

// A file's identity; only files with several links are remembered, so the
// set stays small on ordinary drives.
struct FileId {
  std::uint64_t device;
  std::uint64_t inode;
  bool operator==(const FileId&) const = default;
};

struct FileIdHash {
  std::size_t operator()(const FileId& id) const noexcept {
    return std::hash<std::uint64_t>{}(id.inode * 0x9E3779B97F4A7C15ULL ^ id.device);
  }
};

}  // namespace

bool MeasureFiles(const PathList& files, platform::FileSystem& fileSystem,
                  const ScanOptions& options, LeftOut& leftOut, const FileSink& sink) {
  FolderChain chain(fileSystem, files, options.crossVolumes);
  std::unordered_set<FileId, FileIdHash> multiplyLinked;
  platform::EntryStatus status;
  bool entered = false;
  PathList::FolderId folder = 0;
  int fd = -1;

  PathList::Cursor cursor(files);
  while (cursor.Next()) {
    if (!entered || cursor.Folder() != folder) {
      entered = true;
      folder = cursor.Folder();
      fd = chain.Enter(folder);
      if (fd < 0) leftOut.AddFolder(-fd, files, folder);
    }
    const platform::EntryStatus* measured = nullptr;
    if (fd >= 0) {
      if (const int error = fileSystem.QueryEntryAt(fd, cursor.HostName(), status); error != 0) {
        leftOut.AddEntry(error, files, folder, cursor.HostName());
      } else if (status.linkCount <= 1 ||
                 multiplyLinked.insert({status.device, status.inode}).second) {
        measured = &status;
      }
    }
    if (!sink(cursor.Index(), measured)) return false;
  }
  return true;
}

}  // namespace analysis
