#pragma once

#include "report/Accumulator.h"
#include "report/Analyse.h"
#include "report/ByteReader.h"
#include "report/Result.h"

namespace report {

// Reads a JSON export of ncdu or gdu from `bytes` (at its opening "[") to
// its end into `totals` and `result` (found files, left-out folders,
// notes), as AnalyseListing describes. Throws JsonError for a document
// that is no such export, ByteReader::ReadFailure when reading fails.
void ReadExport(ByteReader& bytes, const Request& request, Accumulator& totals, Result& result);

}  // namespace report
