#pragma once

#include "analysis/AnalysisView.h"
#include "analysis/PathList.h"
#include "platform/FileSystem.h"

#include <QString>

// The folder scan.
namespace AAI {

// The files and the folders found by the scans since the last reset. Index 0
// is the empty text; entries occupy 1 to UpperBound(), each a full Windows
// path. They live for the program's whole run.
analysis::PathList& FoundFiles();
analysis::PathList& FoundDirs();

// Walks the folder `path` (a Windows path, with or without a trailing
// backslash) and every folder below it on the same volume. With
// `resetLists`, both lists start afresh first. Names beginning with "." are
// skipped with all below them. Each folder's entries are appended in listing
// order (folders to FoundDirs, everything else to FoundFiles) before any
// sub-folder is entered; sub-folders are then scanned depth first, the one
// listed last first. After listing each folder, `view.ProcessEvents()` runs
// once. An access error (75) on an entry of this folder is skipped when
// `ignoreAccessErrors` is set; sub-folders are always scanned without it.
// Any other failure ends the scan and reaches the caller as RuntimeError
// naming the Windows path of the entry or folder; what was appended stays.
// Throws analysis::RunCancelled when ProcessEvents reports the window closed.
void ScanFolder(const QString& path, bool resetLists, bool ignoreAccessErrors,
                platform::FileSystem& fileSystem, analysis::AnalysisView& view);

}  // namespace AAI
