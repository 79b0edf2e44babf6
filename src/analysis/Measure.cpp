#include "analysis/Measure.h"

#include "analysis/FileRecord.h"

#include <cstddef>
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

bool MeasureFiles(const PathList& files, LeftOut& leftOut, const FileSink& sink) {
  std::unordered_set<FileId, FileIdHash> multiplyLinked;
  platform::EntryStatus status;
  std::size_t size = 0;
  PathList::Cursor cursor(files);
  while (cursor.Next()) {
    const int error = ReadFileRecord(cursor.Record(), status, size);
    const platform::EntryStatus* measured = nullptr;
    if (error != 0) {
      leftOut.AddEntry(error, files, cursor.Folder(), cursor.HostName());
    } else if (status.linkCount <= 1 ||
               multiplyLinked.insert({status.device, status.inode}).second) {
      measured = &status;
    }
    if (!sink(cursor.Index(), measured)) return false;
  }
  return true;
}

}  // namespace analysis
