#include "analysis/FileRecord.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdint>
#include <limits>
#include <string>

namespace {

// Records are read back one after another from one buffer, as the
// measuring reads them beside the names: each gives back what was written
// and ends where the next begins.
TEST(FileRecordTest, WhatIsWrittenIsReadBackInOrder) {
  auto file = [](std::int64_t length, std::uint64_t disk, std::uint64_t links = 1,
                 std::uint64_t device = 0, std::uint64_t inode = 0) {
    platform::EntryStatus status;
    status.length = length;
    status.diskBytes = disk;
    status.linkCount = links;
    status.device = device;
    status.inode = inode;
    return status;
  };
  const struct {
    int error;
    platform::EntryStatus status;
  } cases[] = {
      {0, file(0, 0)},
      {0, file(1, 4096)},
      {0, file(127, 0)},
      {0, file(128, 128 * 512)},
      {0, file(std::int64_t{5} << 30, 0)},
      {0, file(std::numeric_limits<std::int64_t>::max(), ~std::uint64_t{0})},
      {0, file(1000, 4096, 2, 0xFD01, 0x123456789ABCDEF0ULL)},
      {0, file(7, 0, 70000, ~std::uint64_t{0}, 1)},
      {ENOENT, file(0, 0)},
      {EACCES, file(0, 0)},
  };
  std::string buffer;
  for (const auto& c : cases) analysis::AppendFileRecord(buffer, c.error, c.status);

  const auto* in = reinterpret_cast<const unsigned char*>(buffer.data());
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.error) + " " + std::to_string(c.status.length));
    platform::EntryStatus read;
    std::size_t size = 0;
    EXPECT_EQ(analysis::ReadFileRecord(in, read, size), c.error);
    in += size;
    if (c.error != 0) continue;
    EXPECT_EQ(read.length, c.status.length);
    EXPECT_EQ(read.diskBytes, c.status.diskBytes);
    // Identity only where the hard-link check needs it.
    EXPECT_EQ(read.linkCount > 1, c.status.linkCount > 1);
    if (c.status.linkCount > 1) {
      EXPECT_EQ(read.device, c.status.device);
      EXPECT_EQ(read.inode, c.status.inode);
    }
  }
  EXPECT_EQ(in, reinterpret_cast<const unsigned char*>(buffer.data() + buffer.size()));
  // An ordinary file of a few kilobytes takes a few bytes.
  std::string small;
  analysis::AppendFileRecord(small, 0, file(3000, 4096));
  EXPECT_LE(small.size(), 5u);
}

}  // namespace
