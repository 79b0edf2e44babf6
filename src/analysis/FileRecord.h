#pragma once

#include "platform/FileSystem.h"

#include <cstddef>
#include <string>
#include <string_view>

namespace analysis {

// What the scan learnt of one file while its folder was open, packed into a
// few bytes that travel with the file's name: the length and the bytes on
// disk, the identity only for a file with several links (the hard-link
// check needs nothing else), or the errno of a query that failed. The
// measuring reads it back instead of asking the file system again.
//
// AppendFileRecord appends the record for a query that returned `error`
// (0: `status` holds the result) to `out`.
void AppendFileRecord(std::string& out, int error, const platform::EntryStatus& status);

// Reads the record at `in`: returns the errno it holds (0 when the query
// succeeded, `status` then holding length, bytes on disk, and for a file
// with several links its identity and a link count of 2), and sets `size`
// to the record's length in bytes. `in` must point at a record that
// AppendFileRecord wrote.
int ReadFileRecord(const unsigned char* in, platform::EntryStatus& status, std::size_t& size);

// The errno of the failed query that the record `record` (as
// AppendFileRecord wrote it) holds; 0 when the query succeeded.
int FileRecordError(std::string_view record);

}  // namespace analysis
