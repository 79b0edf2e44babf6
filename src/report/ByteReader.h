#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

namespace report {

// The bytes of a listing or a document, read in large blocks from a stream
// or taken from memory, with the line and column of the next byte. The
// reader never owns the stream or the memory: both must outlive it.
class ByteReader {
 public:
  // Reads `input` from where it stands to its end.
  explicit ByteReader(std::FILE* input);
  // Reads `bytes`, which the caller keeps alive.
  explicit ByteReader(std::string_view bytes);

  // The next byte without taking it; -1 at the end. Throws ReadFailure
  // when the stream fails.
  int Peek() {
    if (position_ == end_ && !Fill()) return -1;
    return static_cast<unsigned char>(data_[position_]);
  }
  // Takes the next byte; -1 at the end.
  int Get() {
    const int c = Peek();
    if (c >= 0) {
      ++position_;
      ++column_;
      if (c == '\n') {
        ++line_;
        column_ = 1;
      }
    }
    return c;
  }
  // Takes the bytes up to the next line feed and the line feed itself,
  // keeping at most `most` of them in `line` (`longer` set when it left
  // some out); false at the end of the input, with nothing taken.
  bool TakeLine(std::string& line, std::size_t most, bool& longer);
  // The line of the next byte, from 1.
  std::int64_t Line() const { return line_; }
  // The column of the next byte in its line, counted in bytes from 1.
  std::int64_t Column() const { return column_; }

  // What a failed read of the stream left in errno.
  struct ReadFailure {
    int error;
  };

 private:
  bool Fill();

  std::FILE* input_ = nullptr;
  std::vector<char> buffer_;
  const char* data_ = nullptr;
  std::size_t position_ = 0;
  std::size_t end_ = 0;
  std::int64_t line_ = 1;
  std::int64_t column_ = 1;
};

}  // namespace report
