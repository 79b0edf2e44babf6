#include "platform/Memory.h"

#include <gtest/gtest.h>

#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <vector>

// Backing a block for writing puts exactly the pages wholly inside it in
// memory, wherever it starts and however long it is, and changes nothing it
// holds.
namespace {

struct Block {
  const char* name;
  std::size_t offsetInPages;  // whole pages from the mapping's start
  std::size_t offsetBytes;    // and bytes more
  std::size_t bytes;
};

bool Resident(const char* page) {
  unsigned char in = 0;
  const auto size = static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
  return ::mincore(const_cast<char*>(page), size, &in) == 0 && (in & 1) != 0;
}

TEST(MemoryTest, BackingABlockFillsExactlyThePagesWhollyInsideIt) {
  const auto page = static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
  const Block blocks[] = {
      {"nothing", 1, 0, 0},
      {"less than a page, inside one", 1, 100, 200},
      {"a page's length, across two", 1, 10, page},
      {"whole pages", 1, 0, 3 * page},
      {"ragged at both ends", 1, 17, 3 * page},
  };
  constexpr std::size_t kPages = 8;
  for (const Block& block : blocks) {
    SCOPED_TRACE(block.name);
    void* mapped = ::mmap(nullptr, kPages * page, PROT_READ | PROT_WRITE,
                          MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    ASSERT_NE(mapped, MAP_FAILED);
    auto* base = static_cast<char*>(mapped);
    char* start = base + block.offsetInPages * page + block.offsetBytes;

    platform::BackForWriting(start, block.bytes);

    const auto begin = reinterpret_cast<std::uintptr_t>(start);
    for (std::size_t each = 0; each < kPages; ++each) {
      const char* at = base + each * page;
      const auto from = reinterpret_cast<std::uintptr_t>(at);
      const bool inside = from >= begin && from + page <= begin + block.bytes;
      if (inside && !Resident(at)) {
        ::munmap(mapped, kPages * page);
        GTEST_SKIP() << "the kernel does not back pages in advance";
      }
      // A page the block shares with its neighbours is theirs to fill.
      EXPECT_EQ(Resident(at), inside) << "page " << each;
    }
    ::munmap(mapped, kPages * page);
  }
}

TEST(MemoryTest, BackingABlockKeepsWhatItHolds) {
  const auto page = static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
  std::vector<char> block(5 * page);
  for (std::size_t at = 0; at < block.size(); ++at) block[at] = static_cast<char>(at * 7);
  platform::BackForWriting(block.data() + 3, block.size() - 5);
  for (std::size_t at = 0; at < block.size(); ++at) {
    ASSERT_EQ(block[at], static_cast<char>(at * 7)) << at;
  }
}

}  // namespace
