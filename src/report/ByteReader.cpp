/*
 * Serves bytes to the line and token readers from one buffer, which is either a 1 MiB block
 * refilled from a stream or caller-owned memory. In both cases `data_`, `position_` and `end_`
 * describe the bytes not yet taken, and Fill() is the only way new bytes arrive. Peek, Get and
 * TakeLine all go through Fill() once the current run is used up, so each of them keeps the line
 * and column counts in step.
 */
#include "report/ByteReader.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace report {

namespace {

// One read of the stream fetches up to this many bytes (1 MiB).
constexpr std::size_t kBlockBytes = std::size_t{1} << 20;

}  // namespace

// `data_` points into the owned buffer for good; Fill() only changes how much of it is valid.
ByteReader::ByteReader(std::FILE* input) : input_(input), buffer_(kBlockBytes) {
  data_ = buffer_.data();
}

// With no stream, Fill() returns false, so the end of `bytes` is the end of the input.
ByteReader::ByteReader(std::string_view bytes) : data_(bytes.data()), end_(bytes.size()) {}

bool ByteReader::TakeLine(std::string& line, std::size_t most, bool& longer) {
  line.clear();
  longer = false;
  if (Peek() < 0) return false;
  // Whole runs of the block at a time: a listing of millions of lines is
  // read at the speed of memchr.
  while (position_ != end_ || Fill()) {
    const char* start = data_ + position_;
    const std::size_t available = end_ - position_;
    const auto* feed = static_cast<const char*>(std::memchr(start, '\n', available));
    const std::size_t length = feed != nullptr ? static_cast<std::size_t>(feed - start) : available;
    // The room left in `line`, never below zero. For example, with most = 10, 8 bytes already kept
    // and a run of 5, only 2 are kept and `longer` is set.
    const std::size_t kept = std::min(length, most - std::min(most, line.size()));
    line.append(start, kept);
    longer = longer || kept < length;
    // The position moves past the whole run, kept or not, so the next call starts after what was
    // left out.
    position_ += length;
    column_ += static_cast<std::int64_t>(length);
    if (feed != nullptr) {
      ++position_;
      ++line_;
      column_ = 1;
      return true;
    }
  }
  // The last line of the input may end without a line feed and still counts as a line.
  return true;
}

bool ByteReader::Fill() {
  if (input_ == nullptr) return false;
  position_ = 0;
  end_ = std::fread(buffer_.data(), 1, buffer_.size(), input_);
  if (end_ != 0) return true;
  // A read of 0 bytes is an error only if the stream says so; otherwise it is the end of the
  // input.
  if (std::ferror(input_)) throw ReadFailure{errno};
  return false;
}

}  // namespace report
