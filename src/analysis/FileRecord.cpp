#include "analysis/FileRecord.h"

#include <cstdint>

namespace analysis {

namespace {

// The first byte says what follows.
constexpr unsigned char kFailed = 1;
constexpr unsigned char kLinked = 2;

// Seven bits a byte, the lowest first; the high bit marks a byte that is
// not the last. Lengths of ordinary files take two or three bytes.
void AppendNumber(std::string& out, std::uint64_t value) {
  // Built aside and appended at once: a push_back per byte costs more than
  // the encoding.
  char bytes[10];
  std::size_t size = 0;
  while (value >= 0x80) {
    bytes[size++] = static_cast<char>((value & 0x7F) | 0x80);
    value >>= 7;
  }
  bytes[size++] = static_cast<char>(value);
  out.append(bytes, size);
}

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
  if (error != 0) {
    out.push_back(static_cast<char>(kFailed));
    AppendNumber(out, static_cast<std::uint64_t>(error));
    return;
  }
  const bool linked = status.linkCount > 1;
  out.push_back(static_cast<char>(linked ? kLinked : 0));
  AppendNumber(out, static_cast<std::uint64_t>(status.length));
  AppendNumber(out, status.diskBytes);
  if (linked) {
    AppendNumber(out, status.device);
    AppendNumber(out, status.inode);
  }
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
  platform::EntryStatus status;
  std::size_t size = 0;
  return ReadFileRecord(reinterpret_cast<const unsigned char*>(record.data()), status, size);
}

}  // namespace analysis
