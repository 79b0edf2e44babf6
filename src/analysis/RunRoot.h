#pragma once

#include "platform/FileSystem.h"

#include <atomic>
#include <cstddef>
#include <string>

namespace analysis {

// The fewest descriptors a FolderChain works with: the run's root, a folder
// and the one it opens below that.
inline constexpr std::size_t kMinChainDescriptors = 3;
// The most one FolderChain holds, however many the process may open.
inline constexpr std::size_t kMaxChainDescriptors = 34;

// The folder a run analyses, opened once when the run begins. Every part of
// the run (the scan, its worker, the measuring) reaches the tree through a
// duplicate of this one descriptor, so that a folder renamed into its place,
// a link put there or a volume mounted over its path mid-run changes
// nothing: the run sees one tree.
//
// It also holds the run's share of descriptors: how many each FolderChain
// may keep, and whether the system has refused one, so that every chain of
// the run then keeps no more than it needs. Safe to use from several
// threads once constructed.
class RunRoot {
 public:
  // Opens the absolute host folder `hostPath` through `fileSystem` (see
  // FileSystem::OpenRootFolder); Error() tells whether that failed.
  // `fileSystem` is not owned and must outlive the root.
  RunRoot(platform::FileSystem& fileSystem, std::string hostPath);
  ~RunRoot();
  RunRoot(const RunRoot&) = delete;
  RunRoot& operator=(const RunRoot&) = delete;

  // 0 when the folder is open, else the errno of the failed open.
  int Error() const { return error_; }
  // Throws RuntimeError naming the folder and the system's reason when
  // Error() is set.
  void Check() const;
  // The host path as given.
  const std::string& HostPath() const { return hostPath_; }
  // The volume the folder lies on.
  const platform::VolumeId& Volume() const { return volume_; }
  // The open folder itself, owned by the root; -1 when Error() is set.
  int Descriptor() const { return fd_; }
  // A descriptor of the folder for one part of the run, which that part
  // closes with FileSystem::CloseFolder; or -errno.
  int Duplicate() const;

  // How many descriptors each of `chains` FolderChains working at the same
  // time may hold: what the process had free when the root was opened, less
  // a reserve for the rest of the program, shared out evenly; at least
  // kMinChainDescriptors, at most kMaxChainDescriptors.
  std::size_t DescriptorsPerChain(std::size_t chains) const;

  // Notes that the system refused a descriptor (EMFILE, ENFILE); from then
  // on every chain of the run keeps only what it needs.
  void RunOutOfDescriptors() const { outOfDescriptors_.store(true, std::memory_order_relaxed); }
  bool OutOfDescriptors() const { return outOfDescriptors_.load(std::memory_order_relaxed); }

 private:
  platform::FileSystem& fileSystem_;
  std::string hostPath_;
  platform::VolumeId volume_;
  int fd_ = -1;
  int error_ = 0;
  std::size_t freeDescriptors_ = 0;
  mutable std::atomic<bool> outOfDescriptors_{false};
};

// Throws the RuntimeError of a run whose root `hostPath` cannot be opened
// or listed for errno `error`: the path (shortened in its middle) and the
// system's reason.
[[noreturn]] void ThrowForRoot(int error, const std::string& hostPath);

}  // namespace analysis
