#pragma once

#include "support/ScopedVolume.h"

#include <QStringList>

#include <string>
#include <unistd.h>

namespace testsupport {

// Mounts a file system for the life of the object, where the test may: only
// as root, and only where the machine allows mounting (not in every
// container). Tests check Mounted() and skip what needs the mount.
class ScopedMount {
 public:
  // Runs mount(8) with `arguments` (for instance {"-t", "tmpfs", "-o",
  // "size=64k", "tmpfs", folder}); `folder` is the mount point unmounted again.
  ScopedMount(const QStringList& arguments, std::string folder) : folder_(std::move(folder)) {
    if (::geteuid() != 0) return;
    mounted_ = RunsCleanly("mount", arguments);
  }
  ~ScopedMount() {
    if (mounted_) RunsCleanly("umount", {QString::fromStdString(folder_)});
  }
  ScopedMount(const ScopedMount&) = delete;
  ScopedMount& operator=(const ScopedMount&) = delete;

  bool Mounted() const { return mounted_; }

  // A tmpfs of `size` (mount's syntax, "16k") at `folder`, read-only when asked.
  static QStringList Tmpfs(const std::string& folder, const char* size, bool readOnly = false) {
    return {QStringLiteral("-t"),
            QStringLiteral("tmpfs"),
            QStringLiteral("-o"),
            QStringLiteral("size=%1,mode=0755%2")
                .arg(QLatin1StringView(size), readOnly ? QStringLiteral(",ro") : QString()),
            QStringLiteral("tmpfs"),
            QString::fromStdString(folder)};
  }

 private:
  std::string folder_;
  bool mounted_ = false;
};

}  // namespace testsupport
