/*
 * Opens a run's root folder once and keeps either its descriptor and volume or the errno of a
 * failed open, closing the descriptor on destruction. Duplicate hands out copies of it.
 * DescriptorsPerChain splits the descriptors that were free at opening among chains working at
 * once.
 */
#include "analysis/RunRoot.h"

#include "analysis/LeftOut.h"
#include "platform/Errors.h"
#include "platform/HostNames.h"

#include <QString>

#include <algorithm>
#include <cerrno>
#include <utility>

namespace analysis {

namespace {

// Descriptors left to the rest of the program while a run walks the tree:
// the window's own, a message box, a helper's pipes.
constexpr std::size_t kReserve = 16;

}  // namespace

RunRoot::RunRoot(platform::FileSystem& fileSystem, std::string hostPath)
    : fileSystem_(fileSystem), hostPath_(std::move(hostPath)) {
  const int fd = fileSystem_.OpenRootFolder(hostPath_, volume_);
  if (fd < 0) {
    // OpenRootFolder returns a negative errno on failure; its positive value goes to Error() and
    // Check().
    error_ = -fd;
    return;
  }
  fd_ = fd;
  freeDescriptors_ = fileSystem_.FreeDescriptors();
}

RunRoot::~RunRoot() {
  if (fd_ >= 0) fileSystem_.CloseFolder(fd_);
}

void RunRoot::Check() const {
  if (error_ != 0) ThrowForRoot(error_, hostPath_);
}

int RunRoot::Duplicate() const { return fd_ < 0 ? -EBADF : fileSystem_.DuplicateFolder(fd_); }

std::size_t RunRoot::DescriptorsPerChain(std::size_t chains) const {
  // Example: 100 free and 4 chains give (100 − 16) / 4 = 21 each. With 10 free the room is 0 and
  // each chain gets 3, and zero chains count as one.
  const std::size_t room = freeDescriptors_ > kReserve ? freeDescriptors_ - kReserve : 0;
  return std::clamp(room / std::max<std::size_t>(chains, 1), kMinChainDescriptors,
                    kMaxChainDescriptors);
}

void ThrowForRoot(int error, const std::string& hostPath) {
  throw platform::RuntimeError(platform::ErrorFromErrno(error, true),
                               ShortenMiddle(platform::HostPathText(hostPath)) +
                                   QStringLiteral(" (") + SystemReason(error) + QLatin1Char(')'));
}

}  // namespace analysis
