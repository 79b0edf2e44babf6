#include "analysis/AAI.h"

#include "analysis/AheadRing.h"
#include "analysis/FolderChain.h"
#include "analysis/FolderListing.h"
#include "platform/Drives.h"
#include "platform/Errors.h"

#include <cerrno>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace AAI {

namespace {

using analysis::PathList;

// A folder waiting to be listed, with its records in both lists.
struct PendingFolder {
  PathList::FolderId files;
  PathList::FolderId dirs;
};

QString WithBackslash(const QString& path) {
  return path.endsWith(QLatin1Char('\\')) ? path : path + QLatin1Char('\\');
}

// The text DriveMap understands for a scan root: "C:\" stays as it is, a
// deeper folder loses its trailing backslash.
QString RootForMapping(const QString& prefix) {
  if (prefix.size() >= 2) {
    const QChar before = prefix.at(prefix.size() - 2);
    if (before != QLatin1Char(':') && before != QLatin1Char('\\')) return prefix.chopped(1);
  }
  return prefix;
}

// Opens `folder` of `folders` through `chain` and lists it into `listing`;
// a folder that cannot be opened gives an empty listing with the reason.
void ListFolder(platform::FileSystem& fileSystem, analysis::FolderChain& chain,
                PathList::FolderId folder, const analysis::ScanOptions& options,
                bool ignoreRefusals, analysis::FolderListing& listing) {
  const int fd = chain.Enter(folder);
  if (fd < 0) {
    listing.Clear();
    listing.SetError(-fd);
    return;
  }
  listing.List(fileSystem, fd, options, ignoreRefusals);
  listing.SetStamp(chain.Stamp());
}

// The descriptors each chain of a scan may hold: one chain per thread.
std::size_t ChainShare(const analysis::RunRoot& root, bool ahead) {
  return root.DescriptorsPerChain(ahead ? 2 : 1);
}

// How far the worker may list ahead of the thread that commits: folders
// and bytes of listings not yet committed.
constexpr std::size_t kFoldersAhead = 64;
constexpr std::size_t kBytesAhead = 1 << 20;
// Committing a folder is quicker than listing one, so the committing thread
// catches up with the worker; it then sleeps until this many folders are
// listed instead of waking for each.
constexpr std::size_t kOwnerBatch = 16;

// The worker's side of the scan: lists the folders in the order the scan
// will commit them, from its own folder table and descriptors. It follows
// the same stack discipline on the same listings (its own, or the ones the
// committing thread made where it was quicker), so its n-th folder is the
// committing thread's n-th.
void ListAhead(const analysis::RunRoot& root, bool ignoreRootAccessErrors,
               const analysis::ScanOptions& options, platform::FileSystem& fileSystem,
               analysis::AheadRing& ring, std::vector<analysis::FolderListing>& listings) {
  PathList folders;
  analysis::FolderChain chain(fileSystem, folders, root, options.crossVolumes,
                              ChainShare(root, true));
  std::vector<PathList::FolderId> stack{folders.AddRoot(root.HostPath(), QString())};
  for (std::uint64_t piece = 0; !stack.empty(); ++piece) {
    const PathList::FolderId folder = stack.back();
    stack.pop_back();
    analysis::FolderListing& listing = listings[ring.SlotOf(piece)];
    const analysis::AheadRing::Claim claim = ring.WorkerClaim(piece);
    if (claim == analysis::AheadRing::Claim::kStop) return;
    if (claim == analysis::AheadRing::Claim::kFill) {
      ListFolder(fileSystem, chain, folder, options,
                 piece == 0 && ignoreRootAccessErrors, listing);
      ring.WorkerFilled(piece, listing.Bytes());
    } else if (!ring.WaitOwnerFilled(piece)) {
      return;
    }
    // Stamped as the committing thread stamps its list, so that this
    // thread, too, never enters another folder put in this one's place.
    folders.SetFolderStamp(folder, listing.Stamp());
    listing.ForEach([&](analysis::FolderListing::Item item, std::string_view name, int) {
      if (item == analysis::FolderListing::Item::kFolder) {
        stack.push_back(folders.AddFolder(folder, name));
      }
    });
    ring.WorkerDone(piece);
  }
}

class Scanner {
 public:
  Scanner(const analysis::RunRoot& root, const analysis::ScanOptions& options,
          platform::FileSystem& fileSystem, PathList& files, PathList& dirs,
          analysis::LeftOut& leftOut)
      : root_(root),
        options_(options),
        fileSystem_(fileSystem),
        files_(files),
        dirs_(dirs),
        leftOut_(leftOut),
        ahead_(analysis::UsesWorker(options)),
        chain_(fileSystem, files, root, options.crossVolumes, ChainShare(root, ahead_)) {}

  bool Run(const QString& winPrefix, bool ignoreRootAccessErrors,
           const std::function<bool()>& yield) {
    const std::string& hostRoot = root_.HostPath();
    pending_.push_back({files_.AddRoot(hostRoot, winPrefix), dirs_.AddRoot(hostRoot, winPrefix)});

    analysis::AheadRing ring(ahead_ ? kFoldersAhead : 1, kBytesAhead, kOwnerBatch);
    std::vector<analysis::FolderListing> listings(ring.Slots());
    std::optional<analysis::AheadWorker> worker;
    if (ahead_) {
      worker.emplace(ring, [&] {
        ListAhead(root_, ignoreRootAccessErrors, options_, fileSystem_, ring, listings);
      });
    } else {
      ring.WorkerGone();
    }

    // The stack holds each listed folder's sub-folders in listing order, so
    // popping takes the one listed last first and finishes its whole subtree
    // before its earlier siblings: the order of a recursive scan.
    for (std::uint64_t piece = 0; !pending_.empty(); ++piece) {
      const PendingFolder folder = pending_.back();
      pending_.pop_back();
      analysis::FolderListing& listing = listings[ring.SlotOf(piece)];
      if (ring.OwnerTake(piece) == analysis::AheadRing::Take::kFill) {
        ListFolder(fileSystem_, chain_, folder.files, options_,
                   piece == 0 && ignoreRootAccessErrors, listing);
        ring.OwnerFilled(piece);
      }
      Commit(listing, folder, piece == 0);
      ring.OwnerDone(piece);
      if (!yield()) return false;
    }
    return true;
  }

 private:
  void Commit(const analysis::FolderListing& listing, const PendingFolder& folder, bool root) {
    using Item = analysis::FolderListing::Item;
    if (!root) files_.SetFolderStamp(folder.files, listing.Stamp());
    listing.ForEach([&](Item item, std::string_view name, int error) {
      if (item == Item::kFile) {
        files_.Append(folder.files, name);
      } else if (item == Item::kFolder) {
        pending_.push_back(
            {files_.AddFolder(folder.files, name), dirs_.AddFolder(folder.dirs, name)});
        dirs_.Append(folder.dirs, name);
      } else {
        leftOut_.AddEntry(error, files_, folder.files, name);
      }
    });
    const int error = listing.Error();
    if (error == 0) return;
    if (root) analysis::ThrowForRoot(error, root_.HostPath());
    // Another volume is not a loss: it is a drive of its own.
    if (error != EXDEV) leftOut_.AddFolder(error, files_, folder.files);
  }

  const analysis::RunRoot& root_;
  const analysis::ScanOptions& options_;
  platform::FileSystem& fileSystem_;
  PathList& files_;
  PathList& dirs_;
  analysis::LeftOut& leftOut_;
  bool ahead_;
  analysis::FolderChain chain_;
  std::vector<PendingFolder> pending_;
};

}  // namespace

analysis::PathList& FoundFiles() {
  static analysis::PathList list;
  return list;
}

analysis::PathList& FoundDirs() {
  static analysis::PathList list;
  return list;
}

bool ScanTree(const analysis::RunRoot& root, const QString& winPrefix,
              bool ignoreRootAccessErrors, const analysis::ScanOptions& options,
              platform::FileSystem& fileSystem, analysis::PathList& files,
              analysis::PathList& dirs, analysis::LeftOut& leftOut,
              const std::function<bool()>& yield) {
  root.Check();
  return Scanner(root, options, fileSystem, files, dirs, leftOut)
      .Run(winPrefix, ignoreRootAccessErrors, yield);
}

std::string HostFolder(const QString& path) {
  return platform::DriveMap::FromEnvironment().ToHostPath(RootForMapping(WithBackslash(path)));
}

void ScanFolder(const QString& path, bool resetLists, bool ignoreAccessErrors,
                platform::FileSystem& fileSystem, analysis::AnalysisView& view,
                analysis::LeftOut* leftOut, const analysis::RunRoot* root) {
  if (resetLists) {
    FoundFiles().Reset();
    FoundDirs().Reset();
  }
  std::optional<analysis::RunRoot> ownRoot;
  if (root == nullptr) root = &ownRoot.emplace(fileSystem, HostFolder(path));
  analysis::LeftOut scratch;
  if (!ScanTree(*root, WithBackslash(path), ignoreAccessErrors, {}, fileSystem, FoundFiles(),
                FoundDirs(), leftOut ? *leftOut : scratch,
                [&view] { return view.ProcessEvents(); })) {
    throw analysis::RunCancelled();
  }
}

}  // namespace AAI
