#pragma once

#include "platform/Drives.h"
#include "platform/Errors.h"
#include "platform/FileSystem.h"
#include "support/ScopedEnv.h"
#include "support/TempTree.h"

#include <filesystem>

#include <QByteArray>
#include <QFile>
#include <QString>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <limits>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace enginetest {

// Faults a FaultyFileSystem injects. Names are matched without their folder.
struct Faults {
  // Listed as kUnknown, so that the scan has to query them.
  std::set<std::string> unknown{};
  // QueryEntryAt refuses them (EACCES).
  std::set<std::string> refused{};
  // QueryEntryAt reports them missing (ENOENT), as if deleted after the scan.
  std::set<std::string> vanished{};
  // Folders with these names refuse to be opened (EACCES), as a folder does
  // that refuses its listing; "" names the root given to the file system.
  std::set<std::string> unlistable{};
  // QueryEntryAt reports these lengths instead of the real ones.
  std::map<std::string, std::int64_t> lengths{};
  // When a folder's name (its last host path component, "" for the root
  // given to the file system) is a key, its entries come in this order;
  // names not in the list follow in listing order.
  std::map<std::string, std::vector<std::string>> order{};
  // Runs before the n-th duplicate of the run's root is made (0 for the
  // first), as the parts of a run start; a test may change the tree there.
  std::function<void(int)> beforeDuplicate{};
  // Runs before each folder is opened by name, with the name; a test may
  // change the tree there.
  std::function<void(std::string_view)> beforeOpen{};
  // Opens and duplicates fail with EMFILE while this many descriptors of
  // this file system are open, as under a low RLIMIT_NOFILE; the run learns
  // of the limit from FreeDescriptors unless `limitUnknown`, as when the
  // program opened more meanwhile.
  std::size_t descriptorLimit = std::numeric_limits<std::size_t>::max();
  bool limitUnknown = false;
};

// The real file system with the faults a test asks for, since the tests run
// as root and no permission bit refuses root anything. Safe to call from
// the scan's worker and the committing thread at once, as the real one is.
class FaultyFileSystem final : public platform::FileSystem {
 public:
  FaultyFileSystem(std::string root, Faults faults)
      : root_(std::move(root)), faults_(std::move(faults)) {}

  // How often QueryEntryAt ran; the names of the folders listed, in order
  // ("" for the root); how many descriptors are open now, and at most.
  int Queries() const {
    std::lock_guard lock(mutex_);
    return queries_;
  }
  std::vector<std::string> Listed() const {
    std::lock_guard lock(mutex_);
    return listed_;
  }
  std::size_t OpenNow() const {
    std::lock_guard lock(mutex_);
    return names_.size();
  }
  std::size_t OpenMost() const {
    std::lock_guard lock(mutex_);
    return most_;
  }
  // How many folders were opened by name, the failed opens not counted.
  std::size_t OpensByName() const {
    std::lock_guard lock(mutex_);
    return opensByName_;
  }
  // How often an open folder was asked which it is.
  std::size_t Stamps() const {
    std::lock_guard lock(mutex_);
    return stamps_;
  }

  int OpenRootFolder(const std::string& path, platform::VolumeId& volume) override {
    std::string name = path == root_ ? std::string() : path.substr(path.find_last_of('/') + 1);
    if (faults_.unlistable.count(name)) return -EACCES;
    return Track(inner_.OpenRootFolder(path, volume), std::move(name));
  }

  int OpenFolderAt(int parent, std::string_view name, const platform::VolumeId* same) override {
    if (faults_.beforeOpen) faults_.beforeOpen(name);
    if (faults_.unlistable.count(std::string(name))) return -EACCES;
    const int fd =
        OpenCounted([&] { return inner_.OpenFolderAt(parent, name, same); }, std::string(name));
    if (fd >= 0) {
      std::lock_guard lock(mutex_);
      ++opensByName_;
    }
    return fd;
  }

  std::size_t FreeDescriptors() override {
    if (faults_.limitUnknown || faults_.descriptorLimit == std::numeric_limits<std::size_t>::max()) {
      return inner_.FreeDescriptors();
    }
    std::lock_guard lock(mutex_);
    return faults_.descriptorLimit - std::min(faults_.descriptorLimit, names_.size());
  }

  int DuplicateFolder(int folder) override {
    std::string name;
    int duplicate = 0;
    {
      std::lock_guard lock(mutex_);
      name = names_.at(folder);
      duplicate = duplicates_++;
    }
    if (faults_.beforeDuplicate) faults_.beforeDuplicate(duplicate);
    return OpenCounted([&] { return inner_.DuplicateFolder(folder); }, std::move(name));
  }

  int ListFolderAt(int folder, const Visitor& visit) override {
    std::string name;
    {
      std::lock_guard lock(mutex_);
      name = names_.at(folder);
      listed_.push_back(name);
    }
    std::vector<std::pair<std::string, platform::EntryKind>> entries;
    if (const int error = inner_.ListFolderAt(folder, [&](std::string_view entry, auto kind) {
          entries.emplace_back(std::string(entry), kind);
        });
        error != 0) {
      return error;
    }
    if (auto wanted = faults_.order.find(name); wanted != faults_.order.end()) {
      std::stable_sort(entries.begin(), entries.end(), [&](const auto& a, const auto& b) {
        return Rank(wanted->second, a.first) < Rank(wanted->second, b.first);
      });
    }
    for (const auto& [entry, kind] : entries) {
      visit(entry, faults_.unknown.count(entry) ? platform::EntryKind::kUnknown : kind);
    }
    return 0;
  }

  int QueryEntryAt(int folder, std::string_view name, platform::EntryStatus& status) override {
    {
      std::lock_guard lock(mutex_);
      ++queries_;
    }
    const std::string key(name);
    if (faults_.refused.count(key)) return EACCES;
    if (faults_.vanished.count(key)) return ENOENT;
    const int error = inner_.QueryEntryAt(folder, name, status);
    if (auto length = faults_.lengths.find(key); error == 0 && length != faults_.lengths.end()) {
      status.length = length->second;
    }
    return error;
  }

  int StampFolder(int folder, platform::FolderStamp& stamp) override {
    {
      std::lock_guard lock(mutex_);
      ++stamps_;
    }
    return inner_.StampFolder(folder, stamp);
  }

  void CloseFolder(int folder) override {
    std::lock_guard lock(mutex_);
    names_.erase(folder);
    inner_.CloseFolder(folder);
  }

  // The test drive is of a file system the allocation model does not know,
  // whatever holds the temporary folder: its figures are the files' plain
  // rounding, as the worked examples give them.
  std::string MountedType(int) override { return {}; }

 private:
  // Opens under the lock, so that the limit holds for several threads.
  template <typename Open>
  int OpenCounted(Open&& open, std::string name) {
    std::lock_guard lock(mutex_);
    if (names_.size() >= faults_.descriptorLimit) return -EMFILE;
    const int fd = open();
    if (fd >= 0) {
      names_[fd] = std::move(name);
      most_ = std::max(most_, names_.size());
    }
    return fd;
  }
  int Track(int fd, std::string name) {
    if (fd >= 0) {
      std::lock_guard lock(mutex_);
      names_[fd] = std::move(name);
      most_ = std::max(most_, names_.size());
    }
    return fd;
  }
  static std::size_t Rank(const std::vector<std::string>& wanted, const std::string& name) {
    return static_cast<std::size_t>(std::find(wanted.begin(), wanted.end(), name) - wanted.begin());
  }

  mutable std::mutex mutex_;
  platform::PosixFileSystem inner_;
  std::string root_;
  Faults faults_;
  int queries_ = 0;
  int duplicates_ = 0;
  std::vector<std::string> listed_;
  std::map<int, std::string> names_;
  std::size_t most_ = 0;
  std::size_t opensByName_ = 0;
  std::size_t stamps_ = 0;
};

// A tree whose folder "c" is drive C: and whose root is drive T:, so that
// fake helpers can live on T: and write C:'s result file.
class DriveTree {
 public:
  DriveTree()
      : env_(platform::kDriveMapVariable,
             QByteArray("C=") + tree_.Path("c").c_str() + ";T=" + tree_.Root().c_str()) {
    tree_.AddFolder("c");
  }

  testsupport::TempTree& Tree() { return tree_; }
  // The host path of drive C:'s root, and of `relative` below it.
  std::string CRoot() const { return tree_.Path("c"); }
  std::string OnC(const std::string& relative) const { return tree_.Path("c/" + relative); }
  // Whether anything of a probe is left in C:: its folder, which holds
  // the result file.
  bool ProbeFolderLeft() const {
    for (const auto& entry : std::filesystem::directory_iterator(CRoot())) {
      if (entry.path().filename().string().starts_with(".__7303__.run.")) return true;
    }
    return false;
  }

  // Writes an executable helper that runs `body` (shell commands; $RESULT
  // is the host path of the result file on the C: of the map the helper
  // was given, as the real helper finds it) and returns its Windows path.
  QString AddHelper(const std::string& name, const std::string& body) {
    // Shell words only: no process more to start before the body runs.
    const std::string script =
        "#!/bin/sh\nRESULT=\"${CLUSTOMAT_DRIVES#C=}\"\nRESULT=\"${RESULT%%;*}/__7303__.tmp\"\n" +
        body + "\n";
    tree_.AddFile(name, QByteArray::fromStdString(script));
    QFile::setPermissions(QString::fromStdString(tree_.Path(name)),
                          QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    return QStringLiteral("T:\\") + QString::fromStdString(name);
  }

  // A helper that writes `record` as the result file, complete at once.
  QString AddRecordHelper(const std::string& name, const QByteArray& record) {
    std::string octal;
    for (const char byte : record) {
      char buffer[8];
      std::snprintf(buffer, sizeof buffer, "\\%03o", static_cast<unsigned char>(byte));
      octal += buffer;
    }
    return AddHelper(name, "printf '" + octal + "' > \"$RESULT.part\" && mv \"$RESULT.part\" \"$RESULT\"");
  }

 private:
  testsupport::TempTree tree_;
  testsupport::ScopedEnv env_;
};

// The 44-byte free-space record with `sectors` per cluster at offset 4.
inline QByteArray FreeSpaceRecord(std::int32_t sectors) {
  QByteArray record(44, '\0');
  record[0] = 44;
  for (int i = 0; i < 4; ++i) record[4 + i] = static_cast<char>((sectors >> (8 * i)) & 0xFF);
  record[8] = 0;
  record[9] = 2;  // 512 bytes per sector
  return record;
}

}  // namespace enginetest
