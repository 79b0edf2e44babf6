#include "analysis/Measure.h"

#include "analysis/AheadRing.h"
#include "analysis/FolderChain.h"

#include <cstddef>
#include <limits>
#include <optional>
#include <unordered_set>
#include <vector>

namespace analysis {

namespace {

// Files are queried in blocks: the worker fills blocks ahead, the calling
// thread hands their entries to the sink in list order. A block of 1024
// records is 56 KiB; eight blocks ahead keep both threads busy.
constexpr std::int64_t kBlockFiles = 1024;
constexpr std::size_t kBlocksAhead = 8;

// One entry's query, as plain data.
struct Measured {
  platform::EntryStatus status;
  // The errno of the entry's query; -1 when its folder could not be opened.
  int error;
  // The errno of the folder that could not be opened, on the first entry of
  // its run in the block; else 0.
  int folderError;
};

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

std::int64_t FirstOf(std::uint64_t block) {
  return static_cast<std::int64_t>(block) * kBlockFiles + 1;
}

std::int64_t LastOf(std::uint64_t block, const PathList& files) {
  return std::min(FirstOf(block) + kBlockFiles - 1, files.UpperBound());
}

// Queries the entries of `block` of `files` into `out`, opening each folder
// once per run of its entries through `chain`.
void MeasureBlock(const PathList& files, platform::FileSystem& fileSystem, FolderChain& chain,
                  std::uint64_t block, Measured* out) {
  const std::int64_t first = FirstOf(block);
  const std::int64_t last = LastOf(block, files);
  PathList::Cursor cursor(files, first);
  std::optional<PathList::FolderId> folder;
  int fd = -1;
  for (Measured* each = out; cursor.Index() < last && cursor.Next(); ++each) {
    each->folderError = 0;
    if (folder != cursor.Folder()) {
      folder = cursor.Folder();
      fd = chain.Enter(*folder);
      if (fd < 0) each->folderError = -fd;
    }
    each->error = fd < 0 ? -1 : fileSystem.QueryEntryAt(fd, cursor.HostName(), each->status);
  }
}

// The worker's side: fills the blocks the calling thread has not taken.
void MeasureAhead(const PathList& files, const RunRoot& root, platform::FileSystem& fileSystem,
                  const ScanOptions& options, std::uint64_t blockCount, AheadRing& ring,
                  std::vector<std::vector<Measured>>& blocks) {
  FolderChain chain(fileSystem, files, root, options.crossVolumes, root.DescriptorsPerChain(2));
  for (std::uint64_t block = 0; block < blockCount; ++block) {
    const AheadRing::Claim claim = ring.WorkerClaim(block);
    if (claim == AheadRing::Claim::kStop) return;
    if (claim == AheadRing::Claim::kFill) {
      MeasureBlock(files, fileSystem, chain, block, blocks[ring.SlotOf(block)].data());
      ring.WorkerFilled(block, 0);
    }
    ring.WorkerDone(block);
  }
}

}  // namespace

bool MeasureFiles(const PathList& files, const RunRoot& root, platform::FileSystem& fileSystem,
                  const ScanOptions& options, LeftOut& leftOut, const FileSink& sink) {
  root.Check();
  const std::int64_t count = files.UpperBound();
  const auto blockCount = static_cast<std::uint64_t>((count + kBlockFiles - 1) / kBlockFiles);
  const bool ahead = blockCount > 1 && UsesWorker(options);
  AheadRing ring(ahead ? kBlocksAhead : 1, std::numeric_limits<std::size_t>::max());
  std::vector<std::vector<Measured>> blocks(
      ring.Slots(), std::vector<Measured>(static_cast<std::size_t>(std::min(count, kBlockFiles))));
  FolderChain chain(fileSystem, files, root, options.crossVolumes,
                    root.DescriptorsPerChain(ahead ? 2 : 1));
  std::optional<AheadWorker> worker;
  if (ahead) {
    worker.emplace(ring, [&] {
      MeasureAhead(files, root, fileSystem, options, blockCount, ring, blocks);
    });
  } else {
    ring.WorkerGone();
  }

  std::unordered_set<FileId, FileIdHash> multiplyLinked;
  // A folder whose files span two blocks may be found gone in either or
  // both; it is left out once.
  std::optional<PathList::FolderId> lastMissing;
  PathList::Cursor cursor(files);
  for (std::uint64_t block = 0; block < blockCount; ++block) {
    const std::int64_t last = LastOf(block, files);
    // While the worker queries this block, the calling thread queries a
    // later one instead of waiting, so that both share the queries.
    std::uint64_t later = 0;
    for (;;) {
      const AheadRing::Take take = ring.OwnerTake(block, &later);
      if (take == AheadRing::Take::kFilled) break;
      const std::uint64_t fill = take == AheadRing::Take::kFill ? block : later;
      MeasureBlock(files, fileSystem, chain, fill, blocks[ring.SlotOf(fill)].data());
      ring.OwnerFilled(fill);
      if (take == AheadRing::Take::kFill) break;
    }
    const Measured* records = blocks[ring.SlotOf(block)].data();
    for (const Measured* each = records; cursor.Index() < last && cursor.Next(); ++each) {
      if (each->folderError != 0 && lastMissing != cursor.Folder()) {
        lastMissing = cursor.Folder();
        leftOut.AddFolder(each->folderError, files, cursor.Folder());
      }
      const platform::EntryStatus* measured = nullptr;
      if (each->error > 0) {
        leftOut.AddEntry(each->error, files, cursor.Folder(), cursor.HostName());
      } else if (each->error == 0 &&
                 (each->status.linkCount <= 1 ||
                  multiplyLinked.insert({each->status.device, each->status.inode}).second)) {
        measured = &each->status;
      }
      if (!sink(cursor.Index(), measured)) return false;
    }
    ring.OwnerDone(block);
  }
  return true;
}

}  // namespace analysis
