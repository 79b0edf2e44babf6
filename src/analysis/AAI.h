#pragma once

#include "analysis/AnalysisView.h"
#include "analysis/LeftOut.h"
#include "analysis/PathList.h"
#include "analysis/RunRoot.h"
#include "analysis/ScanOptions.h"
#include "platform/FileSystem.h"

#include <QString>

#include <functional>
#include <string>

// The folder scan.
namespace AAI {

// The files and the folders found by the scans since the last reset. Index 0
// is the empty text; entries occupy 1 to UpperBound(), each a full Windows
// path. They live for the program's whole run.
analysis::PathList& FoundFiles();
analysis::PathList& FoundDirs();

// Walks the folder `path` (a Windows path, with or without a trailing
// backslash) and every folder below it on the same volume, as ScanTree does
// with the options' defaults, into FoundFiles and FoundDirs. With
// `resetLists`, both lists start afresh first. After listing each folder,
// `view.ProcessEvents()` runs once. What the scan leaves out is noted in
// `leftOut` when given. The folder is reached through `root`, opened for
// HostFolder(`path`) and shared with the rest of the run, or, without it,
// opened here once. Throws RuntimeError when the drive's root itself cannot
// be opened or listed, naming its host path and the system's reason; what
// was appended stays. Throws analysis::RunCancelled when ProcessEvents
// reports the window closed.
void ScanFolder(const QString& path, bool resetLists, bool ignoreAccessErrors,
                platform::FileSystem& fileSystem, analysis::AnalysisView& view,
                analysis::LeftOut* leftOut = nullptr, const analysis::RunRoot* root = nullptr);

// The absolute host folder that ScanFolder walks for the Windows path
// `path`, through the drive map in force. Throws RuntimeError as the drive
// map does for a drive that is not mapped.
std::string HostFolder(const QString& path);

// The scan itself, for callers with or without a window. Walks the folder
// `root` was opened for (its host path names the entries; every thread of
// the scan starts from a duplicate of its descriptor), whose entries'
// Windows paths begin with `winPrefix` ("C:\"), and appends to `files` and
// `dirs`:
// - Each folder's entries are appended in listing order (folders to `dirs`,
//   everything else to `files`) before any sub-folder is entered; sub-folders
//   are then scanned depth first, the one listed last first.
// - Names beginning with "." are skipped with all below them unless
//   `options.includeDotNames`; folders of other volumes (mount points, bind
//   mounts: device or mount id differ) are not entered unless
//   `options.crossVolumes`. Both stay in `dirs` as listed.
// - Folders are opened relative to their parent, never through a link; each
//   thread holds at most root.DescriptorsPerChain(threads) descriptors (see
//   FolderChain) and none after the call. The folders are stamped in
//   `files` (PathList::SetFolderStamp); a folder that is no longer the one
//   first opened under its name is left out as kFolderChanged.
// - Every entry that is not a folder is queried once, while its folder is
//   open, and each file's result is stored with its entry in `files`, where
//   analysis::MeasureFiles reads it. A file whose query fails is not
//   appended: it is noted in `leftOut`, so that no count includes it.
// - A folder below the root that cannot be opened or listed (refused,
//   vanished, replaced by a file or a link) is left out with all below it,
//   and an entry whose kind needs a query that fails is left out; both are
//   noted in `leftOut` and the scan goes on. With `ignoreRootAccessErrors`,
//   a refused query of an entry of the root is left out silently.
// - `yield` runs once after each folder is listed; when it returns false the
//   scan stops and ScanTree returns false.
// - Unless `options` keep the scan on one thread, worker threads (as many
//   as analysis::PlanWorkers gives) list and query folders ahead of the
//   calling thread, which appends them in the order above and yields as
//   above; the lists, the yields and what is left out stay the same. The
//   workers have ended when ScanTree returns or throws.
// Throws RuntimeError when the root could not be opened or cannot be listed.
bool ScanTree(const analysis::RunRoot& root, const QString& winPrefix,
              bool ignoreRootAccessErrors, const analysis::ScanOptions& options,
              platform::FileSystem& fileSystem, analysis::PathList& files,
              analysis::PathList& dirs, analysis::LeftOut& leftOut,
              const std::function<bool()>& yield);

}  // namespace AAI
