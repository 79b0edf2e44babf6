#pragma once

#include "analysis/LeftOut.h"
#include "analysis/PathList.h"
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

// Measures every entry of `files` (as a scan with `options` filled it) in
// list order and hands each to `sink`. Each folder is opened once per run
// of its entries within a block of 1024, relative to its parent and never
// through a link, with the same volume rule as the scan; nothing is
// allocated per file. A folder or file that vanished, changed or refuses
// its query since the scan is noted in `leftOut` and measured as nothing.
// No descriptor stays open after the call. Unless `options` keep it on one
// thread, a worker thread queries blocks of entries ahead while the calling
// thread queries others and calls `sink` for every entry in list order, as
// on one thread; the worker has ended when MeasureFiles returns. Returns
// false when `sink` stopped it.
bool MeasureFiles(const PathList& files, platform::FileSystem& fileSystem,
                  const ScanOptions& options, LeftOut& leftOut, const FileSink& sink);

}  // namespace analysis
