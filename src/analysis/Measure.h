#pragma once

#include "analysis/LeftOut.h"
#include "analysis/PathList.h"
#include "analysis/RunRoot.h"
#include "analysis/ScanOptions.h"
#include "platform/FileSystem.h"

#include <cstdint>
#include <functional>

namespace analysis {

// Receives each entry of a file list as it is measured: its index (1 to the
// list's upper bound, in list order) and its status, whose `length` and
// `diskBytes` give the net length and what the file really takes on disk.
// `status` is nullptr when the entry adds nothing: it was left out (noted in
// the LeftOut) or is another link of a file already measured. The status is
// valid for the call only. Returning false stops the measuring.
using FileSink = std::function<bool(std::int64_t index, const platform::EntryStatus* status)>;

// Measures every entry of `files` (as a scan from `root` with `options`
// filled it; every entry lies below that root) in list order and hands each
// to `sink`. Each folder is opened once per run of its entries within a
// block of 1024, relative to its parent from a duplicate of the root's
// descriptor and never through a link, with the same volume rule as the
// scan; nothing is allocated per file. A folder that is no longer the one
// the scan listed under its name (see PathList::StampOf) is left out as
// kFolderChanged. A folder or file that vanished, changed or refuses its
// query since the scan is noted in `leftOut` and measured as nothing. Each
// thread holds at most root.DescriptorsPerChain(threads) descriptors, and
// none stays open after the call. Throws RuntimeError when `root` could not
// be opened. Unless `options` keep it on one
// thread, a worker thread queries blocks of entries ahead while the calling
// thread queries others and calls `sink` for every entry in list order, as
// on one thread; the worker has ended when MeasureFiles returns. Returns
// false when `sink` stopped it.
bool MeasureFiles(const PathList& files, const RunRoot& root, platform::FileSystem& fileSystem,
                  const ScanOptions& options, LeftOut& leftOut, const FileSink& sink);

}  // namespace analysis
