#include "analysis/FileRecord.h"

#include <cstdint>

namespace analysis {

namespace {

// The first byte says what follows.
constexpr unsigned char kFailed = 1;
constexpr unsigned char kLinked = 2;

// Seven bits a byte, the lowest first; the high bit marks a byte that is
// not the last. Lengths of ordinary files take two or three bytes. Writes
// at `out` and returns the end of what it wrote.
char* PutNumber(char* out, std::uint64_t value) {
  while (value >= 0x80) {
    *out++ = static_cast<char>((value & 0x7F) | 0x80);
    value >>= 7;
  }
  *out++ = static_cast<char>(value);
  return out;
}

// The longest record: its kind and four numbers of ten bytes at most.
constexpr std::size_t kLongestRecord = 1 + 4 * 10;

std::uint64_t ReadNumber(const unsigned char*& in) {
  std::uint64_t value = 0;
  for (int shift = 0;; shift += 7) {
    const unsigned char byte = *in++;
    value |= std::uint64_t{byte & 0x7Fu} << shift;
    if ((byte & 0x80) == 0) return value;
  }
}

}  // namespace

void AppendFileRecord(std::string& out, int error, const platform::EntryStatus& status) {
  // Built aside and appended at once: an append per number costs more than
  // the encoding.
  char bytes[kLongestRecord];
  char* end = bytes;
  if (error != 0) {
    *end++ = static_cast<char>(kFailed);
    end = PutNumber(end, static_cast<std::uint64_t>(error));
  } else {
    const bool linked = status.linkCount > 1;
    *end++ = static_cast<char>(linked ? kLinked : 0);
    end = PutNumber(end, static_cast<std::uint64_t>(status.length));
    end = PutNumber(end, status.diskBytes);
    if (linked) {
      end = PutNumber(end, status.device);
      end = PutNumber(end, status.inode);
    }
  }
  out.append(bytes, static_cast<std::size_t>(end - bytes));
}

int ReadFileRecord(const unsigned char* in, platform::EntryStatus& status, std::size_t& size) {
  const unsigned char* const start = in;
  const unsigned char kind = *in++;
  int error = 0;
  status = platform::EntryStatus();
  if (kind == kFailed) {
    error = static_cast<int>(ReadNumber(in));
  } else {
    status.attributes = platform::kAttrArchive;
    status.length = static_cast<std::int64_t>(ReadNumber(in));
    status.diskBytes = ReadNumber(in);
    if (kind == kLinked) {
      status.device = ReadNumber(in);
      status.inode = ReadNumber(in);
      status.linkCount = 2;
    }
  }
  size = static_cast<std::size_t>(in - start);
  return error;
}

int FileRecordError(std::string_view record) {
  // Only a failed query's record holds an errno; the others need no reading.
  if (record.empty() || static_cast<unsigned char>(record.front()) != kFailed) return 0;
  const auto* in = reinterpret_cast<const unsigned char*>(record.data()) + 1;
  return static_cast<int>(ReadNumber(in));
}

}  // namespace analysis
