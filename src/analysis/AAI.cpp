#include "analysis/AAI.h"

#include "analysis/AheadRing.h"
#include "analysis/FolderChain.h"
#include "analysis/FolderListing.h"
#include "platform/Drives.h"
#include "platform/Errors.h"
#include "platform/Medium.h"

#include <cerrno>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace AAI {

namespace {

using analysis::PathList;

// A folder waiting to be listed, with its records in both lists and its
// number in the ring.
struct PendingFolder {
  PathList::FolderId files;
  PathList::FolderId dirs;
  analysis::AheadRing::Folder node;
};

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
                PathList::FolderId folder, bool includeDotNames, bool ignoreRefusals,
                analysis::FolderListing& listing) {
  const int fd = chain.Enter(folder);
  if (fd < 0) {
    listing.Clear();
    listing.SetError(-fd);
    return;
  }
  listing.List(fileSystem, fd, includeDotNames, ignoreRefusals);
}

[[noreturn]] void ThrowForRoot(int error, const std::string& hostRoot) {
  throw platform::RuntimeError(
      platform::ErrorFromErrno(error, true),
      analysis::ShortenMiddle(QString::fromStdString(hostRoot)) + QStringLiteral(" (") +
          analysis::SystemReason(error) + QLatin1Char(')'));
}

// How far the workers may list ahead of the thread that commits: folders
// and bytes of listings not yet committed.
constexpr std::size_t kFoldersAhead = 64;
constexpr std::size_t kBytesAhead = 1 << 20;

using analysis::AheadRing;

// The names of the sub-folders a listing found, in listing order.
void SubfoldersOf(const analysis::FolderListing& listing, std::vector<std::string_view>& names) {
  names.clear();
  listing.ForEach([&](analysis::FolderListing::Item item, std::string_view name, int,
                      std::string_view) {
    if (item == analysis::FolderListing::Item::kFolder) names.push_back(name);
  });
}

// Lists `folder` through `chain` into `listing`, and tells whether the
// requests made the calling thread wait for the medium (only while `ring`
// may still let workers join: asking costs a system call).
bool ListAndTell(const AheadRing& ring, platform::FileSystem& fileSystem,
                 analysis::FolderChain& chain, PathList::FolderId folder, bool includeDotNames,
                 bool ignoreRefusals, analysis::FolderListing& listing) {
  const std::uint64_t before = ring.MayGrow() ? platform::ThreadWaits() : 0;
  ListFolder(fileSystem, chain, folder, includeDotNames, ignoreRefusals, listing);
  return ring.MayGrow() && platform::ThreadWaits() != before;
}

// One worker's side of the scan: lists the folders the ring hands it into
// their slots. It opens them from a folder table and descriptors of its
// own, which learn each folder's path from the ring when it is claimed.
void ListAhead(std::size_t worker, const std::string& hostRoot, bool ignoreRootAccessErrors,
               const analysis::ScanOptions& options, platform::FileSystem& fileSystem,
               AheadRing& ring, std::vector<analysis::FolderListing>& listings) {
  PathList folders;
  std::unordered_map<AheadRing::Folder, PathList::FolderId> ids{
      {AheadRing::kRoot, folders.AddRoot(hostRoot, QString())}};
  analysis::FolderChain chain(fileSystem, folders, options.crossVolumes);
  const std::function<bool(AheadRing::Folder)> known = [&ids](AheadRing::Folder folder) {
    return ids.count(folder) != 0;
  };
  AheadRing::Claim claim;
  std::vector<AheadRing::Link> path;
  std::vector<std::string_view> subfolders;
  while (ring.WorkerClaim(worker, claim, known, path)) {
    for (auto link = path.rbegin(); link != path.rend(); ++link) {
      ids.emplace(link->folder, folders.AddFolder(ids.at(link->parent), link->name));
    }
    analysis::FolderListing& listing = listings[claim.slot];
    const bool waited = ListAndTell(ring, fileSystem, chain, ids.at(claim.folder),
                                    options.includeDotNames,
                                    claim.folder == AheadRing::kRoot && ignoreRootAccessErrors,
                                    listing);
    SubfoldersOf(listing, subfolders);
    ring.WorkerFilled(worker, claim, listing.Bytes(), subfolders, waited);
  }
}

class Scanner {
 public:
  Scanner(const analysis::ScanOptions& options, platform::FileSystem& fileSystem,
          PathList& files, PathList& dirs, analysis::LeftOut& leftOut)
      : options_(options),
        fileSystem_(fileSystem),
        files_(files),
        dirs_(dirs),
        leftOut_(leftOut),
        chain_(fileSystem, files, options.crossVolumes) {}

  bool Run(const std::string& hostRoot, const QString& winPrefix, bool ignoreRootAccessErrors,
           const std::function<bool()>& yield) {
    pending_.push_back({files_.AddRoot(hostRoot, winPrefix), dirs_.AddRoot(hostRoot, winPrefix),
                        AheadRing::kRoot});

    const analysis::WorkerPlan plan = analysis::PlanWorkers(options_, hostRoot);
    AheadRing ring(plan.workers > 0 ? kFoldersAhead : 0, kBytesAhead, plan.workers, plan.active);
    std::vector<analysis::FolderListing> listings(ring.Slots());
    std::optional<analysis::AheadWorkers> workers;
    if (plan.workers > 0) {
      workers.emplace(ring, plan.workers, [&](std::size_t worker) {
        ListAhead(worker, hostRoot, ignoreRootAccessErrors, options_, fileSystem_, ring,
                  listings);
      });
    }

    // The stack holds each listed folder's sub-folders in listing order, so
    // popping takes the one listed last first and finishes its whole subtree
    // before its earlier siblings: the order of a recursive scan. The ring
    // keeps the same stack.
    analysis::FolderListing own;
    std::vector<std::string_view> subfolders;
    while (!pending_.empty()) {
      const PendingFolder folder = pending_.back();
      pending_.pop_back();
      const bool root = folder.node == AheadRing::kRoot;
      const std::size_t slot = ring.OwnerTake(folder.node);
      const analysis::FolderListing* listing = &own;
      if (slot == AheadRing::kOwnerLists) {
        const bool waited = ListAndTell(ring, fileSystem_, chain_, folder.files,
                                        options_.includeDotNames,
                                        root && ignoreRootAccessErrors, own);
        SubfoldersOf(own, subfolders);
        ring.OwnerFilled(folder.node, subfolders, waited);
      } else {
        listing = &listings[slot];
      }
      Commit(*listing, folder, ring.FirstSubfolder(folder.node), root, hostRoot);
      ring.OwnerDone(folder.node);
      if (!yield()) return false;
    }
    return true;
  }

 private:
  void Commit(const analysis::FolderListing& listing, const PendingFolder& folder,
              AheadRing::Folder firstSubfolder, bool root, const std::string& hostRoot) {
    using Item = analysis::FolderListing::Item;
    AheadRing::Folder subfolder = firstSubfolder;
    listing.ForEach([&](Item item, std::string_view name, int error, std::string_view record) {
      if (item == Item::kFile) {
        files_.Append(folder.files, name, record);
      } else if (item == Item::kFolder) {
        pending_.push_back({files_.AddFolder(folder.files, name),
                            dirs_.AddFolder(folder.dirs, name), subfolder++});
        dirs_.Append(folder.dirs, name);
      } else {
        leftOut_.AddEntry(error, files_, folder.files, name);
      }
    });
    const int error = listing.Error();
    if (error == 0) return;
    if (root) ThrowForRoot(error, hostRoot);
    // Another volume is not a loss: it is a drive of its own.
    if (error != EXDEV) leftOut_.AddFolder(error, files_, folder.files);
  }

  const analysis::ScanOptions& options_;
  platform::FileSystem& fileSystem_;
  PathList& files_;
  PathList& dirs_;
  analysis::LeftOut& leftOut_;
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

bool ScanTree(const std::string& hostRoot, const QString& winPrefix, bool ignoreRootAccessErrors,
              const analysis::ScanOptions& options, platform::FileSystem& fileSystem,
              analysis::PathList& files, analysis::PathList& dirs, analysis::LeftOut& leftOut,
              const std::function<bool()>& yield) {
  return Scanner(options, fileSystem, files, dirs, leftOut)
      .Run(hostRoot, winPrefix, ignoreRootAccessErrors, yield);
}

void ScanFolder(const QString& path, bool resetLists, bool ignoreAccessErrors,
                platform::FileSystem& fileSystem, analysis::AnalysisView& view,
                analysis::LeftOut* leftOut) {
  if (resetLists) {
    FoundFiles().Reset();
    FoundDirs().Reset();
  }
  QString prefix = path;
  if (!prefix.endsWith(QLatin1Char('\\'))) prefix += QLatin1Char('\\');
  const std::string hostRoot =
      platform::DriveMap::FromEnvironment().ToHostPath(RootForMapping(prefix));
  analysis::LeftOut scratch;
  if (!ScanTree(hostRoot, prefix, ignoreAccessErrors, {}, fileSystem, FoundFiles(), FoundDirs(),
                leftOut ? *leftOut : scratch, [&view] { return view.ProcessEvents(); })) {
    throw analysis::RunCancelled();
  }
}

}  // namespace AAI
