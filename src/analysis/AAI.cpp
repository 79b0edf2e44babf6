#include "analysis/AAI.h"

#include "analysis/FileRecord.h"
#include "analysis/FolderChain.h"
#include "analysis/FolderListing.h"
#include "analysis/FolderScheduler.h"
#include "analysis/MeasuredLister.h"
#include "analysis/MountSnapshot.h"
#include "platform/Drives.h"
#include "platform/Errors.h"
#include "platform/Medium.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace AAI {

namespace {

using analysis::PathList;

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

// The fewest descriptors a worker's chain should have to be worth its thread.
constexpr std::size_t kWorkerDescriptors = 8;

// The descriptors each chain of a scan may hold: one chain per worker, and
// the owner's two when there are workers (one for the folders it commits,
// one for those it lists for the workers); the scheduler's held folders
// take as many as a chain.
std::size_t ChainShare(const analysis::RunRoot& root, const analysis::WorkerPlan& plan) {
  return root.DescriptorsPerChain(plan.workers > 0 ? plan.workers + 3 : 1);
}

// How many descriptors of listed folders the scheduler may hold for their
// sub-folders: a chain's share, where the chains get a comfortable one.
// Where descriptors are few, every one serves the chains, as the workers'
// count was cut for.
std::size_t HeldDescriptors(const analysis::RunRoot& root, const analysis::WorkerPlan& plan) {
  if (plan.workers == 0) return 0;
  const std::size_t share = ChainShare(root, plan);
  return share >= kWorkerDescriptors ? share : 0;
}

// Tells the scheduler that the lister of `folder` ran out of descriptors,
// and closes what it gives up.
void GiveBack(analysis::FolderScheduler& scheduler, platform::FileSystem& fileSystem,
              analysis::FolderScheduler::Folder folder) {
  std::vector<int> held;
  scheduler.GiveBack(folder, held);
  for (const int fd : held) fileSystem.CloseFolder(fd);
}

// Has the scheduler stop holding descriptors, and closes those it gives up
// (see FolderScheduler::Shed).
void ShedHeld(analysis::FolderScheduler& scheduler, platform::FileSystem& fileSystem) {
  std::vector<int> held;
  scheduler.Shed(held);
  for (const int fd : held) fileSystem.CloseFolder(fd);
}

// Closes what the scheduler hands back; once the system has run out of
// descriptors, what it holds as well, for the chains to open theirs.
void CloseHandedBack(analysis::FolderScheduler& scheduler, platform::FileSystem& fileSystem,
                     const analysis::RunRoot& root,
                     const analysis::FolderScheduler::ToClose& close) {
  for (const int fd : {close.own, close.parent, close.evicted}) {
    if (fd >= 0) fileSystem.CloseFolder(fd);
  }
  if (root.OutOfDescriptors() && scheduler.Holds()) ShedHeld(scheduler, fileSystem);
}

// How far the workers may list ahead of the thread that commits: folders
// and bytes of listings not yet committed.
constexpr std::size_t kFoldersAhead = 64;
constexpr std::size_t kBytesAhead = 1 << 20;

using analysis::FolderScheduler;
using analysis::MeasuredLister;
using analysis::OpenTally;

// The names of the sub-folders a listing found, in listing order.
void SubfoldersOf(const analysis::FolderListing& listing, std::vector<std::string_view>& names) {
  names.clear();
  listing.ForEach(
      [&](analysis::FolderListing::Item item, std::string_view name, int, std::string_view) {
        if (item == analysis::FolderListing::Item::kFolder) names.push_back(name);
      });
}

// Lists the folders the scheduler hands one worker, or the owner while it
// would otherwise wait, into their slots. It opens each right below its
// parent's descriptor where the scheduler holds that one, and hands in its
// own. Otherwise it opens them from a folder table and descriptors of its
// own, which learn each folder's path from the scheduler when it is
// claimed, with the stamp its lister noted, so that this thread, too, never
// enters another folder put in one's place.
class AheadLister {
 public:
  AheadLister(const analysis::RunRoot& root, bool ignoreRootAccessErrors,
              const analysis::ScanOptions& options, std::size_t descriptors,
              platform::FileSystem& fileSystem, FolderScheduler& scheduler, OpenTally& opens,
              std::vector<analysis::FolderListing>& listings)
      : root_(root),
        ignoreRootAccessErrors_(ignoreRootAccessErrors),
        options_(options),
        descriptors_(descriptors),
        fileSystem_(fileSystem),
        scheduler_(scheduler),
        opens_(opens),
        listings_(listings) {
    Restart();
  }

  // Lists the folder `claim` names into its slot and hands it in to the
  // scheduler as `worker`.
  void List(std::size_t worker, const FolderScheduler::Claim& claim) {
    // A folder opened right below its held parent needs no place in this
    // lister's table, unless excluded patterns need its path.
    const bool direct = claim.parent >= 0 && options_.excludedNames.empty();
    PathList::FolderId id = 0;
    if (!direct) {
      Learn(claim.folder);
      id = ids_.at(claim.folder);
    }
    analysis::FolderListing& listing = listings_[claim.slot];
    int fd = -1;
    const FolderScheduler::ListingCost cost = meter_.List(
        scheduler_, opens_, fileSystem_, root_, *chain_, folders_, id,
        {claim.parent, claim.name, scheduler_.Holds()}, options_,
        claim.folder == FolderScheduler::kRoot && ignoreRootAccessErrors_, listing, fd, [&] {
          GiveBack(scheduler_, fileSystem_, claim.folder);
          if (direct) {
            Learn(claim.folder);
            id = ids_.at(claim.folder);
          }
          return id;
        });
    // Noted here too: this thread may open the folder again by name, when
    // it lists one below it after its chain has moved elsewhere.
    if (!direct && listing.Stamp() != platform::FolderStamp{}) {
      folders_.SetFolderStamp(id, listing.Stamp());
    }
    SubfoldersOf(listing, subfolders_);
    CloseHandedBack(scheduler_, fileSystem_, root_,
                    scheduler_.WorkerFilled(worker, claim, listing.Bytes(), fd, listing.Stamp(),
                                            subfolders_, cost));
    // However large the tree, the lister's own table stays small: once it
    // knows many folders it forgets them, and learns the whole path of the
    // next one again.
    if (folders_.FolderCount() >= kMostKnown) Restart();
  }

 private:
  static constexpr std::uint32_t kMostKnown = 1024;

  // Knows the root alone, with no descriptor open.
  void Restart() {
    chain_.reset();
    ids_.clear();
    folders_.Reset();
    ids_.emplace(FolderScheduler::kRoot, folders_.AddRoot(root_.HostPath(), QString()));
    chain_.emplace(fileSystem_, folders_, root_, options_.crossVolumes, descriptors_);
  }

  // Adds `folder` and the ancestors this lister does not know yet to its
  // table, from the topmost down, each with the stamp its lister noted.
  void Learn(FolderScheduler::Folder folder) {
    path_.clear();
    for (FolderScheduler::Folder each = folder; ids_.count(each) == 0;) {
      path_.push_back(scheduler_.LinkOf(each));
      each = path_.back().parent;
    }
    for (auto link = path_.rbegin(); link != path_.rend(); ++link) {
      const PathList::FolderId id = folders_.AddFolder(ids_.at(link->parent), link->name);
      if (link->stamp != platform::FolderStamp{}) folders_.SetFolderStamp(id, link->stamp);
      ids_.emplace(link->folder, id);
    }
  }

  const analysis::RunRoot& root_;
  bool ignoreRootAccessErrors_;
  const analysis::ScanOptions& options_;
  std::size_t descriptors_;
  platform::FileSystem& fileSystem_;
  FolderScheduler& scheduler_;
  OpenTally& opens_;
  std::vector<analysis::FolderListing>& listings_;
  PathList folders_;
  std::unordered_map<FolderScheduler::Folder, PathList::FolderId> ids_;
  std::optional<analysis::FolderChain> chain_;
  MeasuredLister meter_;
  std::vector<FolderScheduler::Link> path_;
  std::vector<std::string_view> subfolders_;
};

// Closes, when it ends, what the scheduler still holds.
class HeldCloser {
 public:
  HeldCloser(FolderScheduler& scheduler, platform::FileSystem& fileSystem)
      : scheduler_(scheduler), fileSystem_(fileSystem) {}
  HeldCloser(const HeldCloser&) = delete;
  HeldCloser& operator=(const HeldCloser&) = delete;
  ~HeldCloser() { ShedHeld(scheduler_, fileSystem_); }

 private:
  FolderScheduler& scheduler_;
  platform::FileSystem& fileSystem_;
};

class Scanner {
 public:
  Scanner(const analysis::RunRoot& root, const analysis::ScanOptions& options,
          const analysis::WorkerPlan& plan, platform::FileSystem& fileSystem, PathList& files,
          PathList& dirs, analysis::LeftOut& leftOut)
      : root_(root),
        options_(options),
        plan_(plan),
        fileSystem_(fileSystem),
        files_(files),
        dirs_(dirs),
        leftOut_(leftOut),
        chain_(fileSystem, files, root, options.crossVolumes, ChainShare(root, plan)),
        mounts_(root.HostPath()) {}

  bool Run(const QString& winPrefix, bool ignoreRootAccessErrors,
           const std::function<bool()>& yield) {
    const std::string& hostRoot = root_.HostPath();
    records_.assign(1, {files_.AddRoot(hostRoot, winPrefix), dirs_.AddRoot(hostRoot, winPrefix)});

    FolderScheduler scheduler(plan_.workers > 0 ? kFoldersAhead : 0, kBytesAhead, plan_.workers,
                              plan_.active, analysis::AvailableProcessors(),
                              HeldDescriptors(root_, plan_));
    // Destroyed after the workers: then no lister opens below what the
    // scheduler still holds.
    const HeldCloser held(scheduler, fileSystem_);
    std::vector<analysis::FolderListing> listings(scheduler.Slots());
    OpenTally opens(scheduler);
    // The owner's own lister for the folders it lists for the workers.
    std::optional<AheadLister> helper;
    std::optional<analysis::ListingWorkers> workers;
    if (plan_.workers > 0) {
      helper.emplace(root_, ignoreRootAccessErrors, options_, ChainShare(root_, plan_), fileSystem_,
                     scheduler, opens, listings);
      workers.emplace(scheduler, plan_.workers, [&](std::size_t worker) {
        AheadLister lister(root_, ignoreRootAccessErrors, options_, ChainShare(root_, plan_),
                           fileSystem_, scheduler, opens, listings);
        FolderScheduler::Claim claim;
        while (scheduler.WorkerClaim(worker, claim)) lister.List(worker, claim);
      });
    }

    // The scheduler names the folders in the order of a scan on one
    // thread; without workers it has no slots and never asks for help.
    analysis::FolderListing own;
    std::vector<std::string_view> subfolders;
    using Kind = FolderScheduler::OwnerStep::Kind;
    for (FolderScheduler::OwnerStep step; (step = scheduler.OwnerNext()).kind != Kind::kDone;) {
      if (step.kind == Kind::kHelp) {
        helper->List(scheduler.OwnerHelper(),
                     {step.folder, step.slot, step.parent, std::move(step.name)});
        continue;
      }
      const bool root = step.folder == FolderScheduler::kRoot;
      const Records folder = records_[step.folder];
      const analysis::FolderListing* listing = &own;
      if (step.kind == Kind::kListYourself) {
        // Alone (no workers, or they stopped and it shed what it held),
        // the scheduler holds nothing: this thread keeps to its chain,
        // which follows the order it lists in.
        int fd = -1;
        const FolderScheduler::ListingCost cost = meter_.List(
            scheduler, opens, fileSystem_, root_, chain_, files_, folder.files,
            {step.parent, step.name, step.handOn}, options_, root && ignoreRootAccessErrors,
            own, fd, [&] {
              GiveBack(scheduler, fileSystem_, step.folder);
              return folder.files;
            });
        SubfoldersOf(own, subfolders);
        CloseHandedBack(scheduler, fileSystem_, root_,
                        scheduler.OwnerFilled(step.folder, fd, own.Stamp(), subfolders, cost));
      } else {
        listing = &listings[step.slot];
      }
      Commit(*listing, folder, scheduler.FirstSubfolder(step.folder), root);
      scheduler.OwnerDone(step.folder);
      if (workers) workers->Grow();
      if (workers && opens.Stopped()) {
        // The workers gave up: once they have ended, their descriptors
        // and those the scheduler held serve this thread's chain, as in a
        // run on one thread.
        workers.reset();
        helper.reset();
        ShedHeld(scheduler, fileSystem_);
        chain_.Widen(root_.DescriptorsPerChain(1));
      }
      if (!yield()) return false;
    }
    return true;
  }

 private:
  // A folder's records in both lists.
  struct Records {
    PathList::FolderId files;
    PathList::FolderId dirs;
  };

  // Appends `listing`, the listing of `folder`, whose first sub-folder has
  // the scheduler's number `firstSubfolder`, and notes where its
  // sub-folders' records are.
  void Commit(const analysis::FolderListing& listing, const Records& folder,
              FolderScheduler::Folder firstSubfolder, bool root) {
    using Item = analysis::FolderListing::Item;
    if (!root && listing.Stamp() != platform::FolderStamp{}) {
      files_.SetFolderStamp(folder.files, listing.Stamp());
    }
    leftOut_.AddDotNames(listing.SkippedDotNames());
    FolderScheduler::Folder subfolder = firstSubfolder;
    listing.ForEach([&](Item item, std::string_view name, int error, std::string_view record) {
      if (item == Item::kFile) {
        // A file whose query failed is in no count: it is named with the
        // left-out entries, as an entry of unknown kind is.
        if (const int failed = analysis::FileRecordError(record); failed != 0) {
          leftOut_.AddEntry(failed, files_, folder.files, name);
        } else {
          files_.Append(folder.files, name, record);
        }
      } else if (item == Item::kFolder) {
        if (records_.size() <= subfolder) records_.resize(subfolder + 1);
        records_[subfolder++] = {files_.AddFolder(folder.files, name),
                                 dirs_.AddFolder(folder.dirs, name)};
        dirs_.Append(folder.dirs, name);
      } else {
        leftOut_.AddEntry(error, files_, folder.files, name);
      }
    });
    const int error = listing.Error();
    if (error == 0) return;
    if (root) analysis::ThrowForRoot(error, root_.HostPath());
    // Another volume is not a loss: it is a drive of its own. One mounted
    // over a folder of the tree mid-run hides that folder's files.
    if (error != EXDEV) {
      leftOut_.AddFolder(error, files_, folder.files);
    } else if (mounts_.MountedSince(files_.FolderHostPath(folder.files))) {
      leftOut_.AddFolder(analysis::kMountedMidRun, files_, folder.files);
    }
  }

  const analysis::RunRoot& root_;
  const analysis::ScanOptions& options_;
  analysis::WorkerPlan plan_;
  platform::FileSystem& fileSystem_;
  PathList& files_;
  PathList& dirs_;
  analysis::LeftOut& leftOut_;
  analysis::FolderChain chain_;
  MeasuredLister meter_;
  // Indexed by the scheduler's numbers: each folder's records, from its
  // parent's commit on.
  std::vector<Records> records_;
  const analysis::MountSnapshot mounts_;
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

bool ScanTree(const analysis::RunRoot& root, const QString& winPrefix, bool ignoreRootAccessErrors,
              const analysis::ScanOptions& options, platform::FileSystem& fileSystem,
              analysis::PathList& files, analysis::PathList& dirs, analysis::LeftOut& leftOut,
              const std::function<bool()>& yield) {
  root.Check();
  // Every thread keeps a chain of open folders: where the process may open
  // few descriptors, fewer workers, each with a chain that stays useful.
  analysis::WorkerPlan plan = analysis::PlanWorkers(options, root.HostPath());
  while (plan.workers > 1 && ChainShare(root, plan) < kWorkerDescriptors) {
    --plan.workers;
  }
  plan.active = std::min(plan.active, plan.workers);
  return Scanner(root, options, plan, fileSystem, files, dirs, leftOut)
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
