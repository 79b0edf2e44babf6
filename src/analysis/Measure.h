#pragma once

#include "analysis/LeftOut.h"
#include "analysis/PathList.h"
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

// Measures every entry of `files`, as AAI::ScanTree filled it, in list
// order and hands each to `sink`. The scan queried each file while it had
// the file's folder open, so the measuring makes no request of its own: it
// reads what the scan learnt, counts a file reached through several links
// once, and notes in `leftOut`, in list order, each entry whose record
// holds a failed query (ScanTree appends none: it notes such files itself,
// so that they are in no count). Returns false when `sink` stopped it.
bool MeasureFiles(const PathList& files, LeftOut& leftOut, const FileSink& sink);

}  // namespace analysis
