#include "analysis/AAI.h"

#include "analysis/FolderChain.h"
#include "platform/Drives.h"
#include "platform/Errors.h"

#include <cerrno>
#include <string>
#include <string_view>
#include <vector>

namespace AAI {

namespace {

using analysis::PathList;
using platform::EntryKind;

// A folder waiting to be listed, with its records in both lists.
struct PendingFolder {
  PathList::FolderId files;
  PathList::FolderId dirs;
};

// Entries of one folder held back until its listing has ended: once an entry
// needs a query, it and all after it wait here, so that the file system is
// never queried from inside its own listing and the list order stays the
// listing order.
class DeferredEntries {
 public:
  void Clear() {
    names_.clear();
    entries_.clear();
  }
  bool Empty() const { return entries_.empty(); }
  void Push(std::string_view name, EntryKind kind) {
    entries_.push_back({names_.size(), name.size(), kind});
    names_.append(name);
  }
  std::size_t Size() const { return entries_.size(); }
  std::string_view Name(std::size_t i) const {
    return std::string_view(names_).substr(entries_[i].begin, entries_[i].length);
  }
  EntryKind Kind(std::size_t i) const { return entries_[i].kind; }

 private:
  struct Entry {
    std::size_t begin;
    std::size_t length;
    EntryKind kind;
  };
  std::string names_;
  std::vector<Entry> entries_;
};

bool IsRefusal(int error) { return error == EACCES || error == EPERM; }

// The text DriveMap understands for a scan root: "C:\" stays as it is, a
// deeper folder loses its trailing backslash.
QString RootForMapping(const QString& prefix) {
  if (prefix.size() >= 2) {
    const QChar before = prefix.at(prefix.size() - 2);
    if (before != QLatin1Char(':') && before != QLatin1Char('\\')) return prefix.chopped(1);
  }
  return prefix;
}

[[noreturn]] void ThrowForRoot(int error, const std::string& hostRoot) {
  throw platform::RuntimeError(
      platform::ErrorFromErrno(error, true),
      analysis::ShortenMiddle(QString::fromStdString(hostRoot)) + QStringLiteral(" (") +
          analysis::SystemReason(error) + QLatin1Char(')'));
}

class Scanner {
 public:
  Scanner(const analysis::ScanOptions& options, platform::FileSystem& fileSystem,
          PathList& files, PathList& dirs, analysis::LeftOut& leftOut)
      : options_(options),
        fileSystem_(fileSystem),
        files_(files),
        dirs_(dirs),
        leftOut_(leftOut),
        chain_(fileSystem, files, options.crossVolumes) {}

  bool Run(const std::string& hostRoot, const QString& winPrefix, bool ignoreRootAccessErrors,
           const std::function<bool()>& yield) {
    pending_.push_back({files_.AddRoot(hostRoot, winPrefix), dirs_.AddRoot(hostRoot, winPrefix)});

    // The stack holds each listed folder's sub-folders in listing order, so
    // popping takes the one listed last first and finishes its whole subtree
    // before its earlier siblings: the order of a recursive scan.
    bool root = true;
    while (!pending_.empty()) {
      const PendingFolder folder = pending_.back();
      pending_.pop_back();
      const int fd = chain_.Enter(folder.files);
      if (fd < 0) {
        if (root) ThrowForRoot(-fd, hostRoot);
        // Another volume is not a loss: it is a drive of its own.
        if (fd != -EXDEV) leftOut_.AddFolder(-fd, files_, folder.files);
        continue;
      }
      const int error = ListOne(fd, folder, root && ignoreRootAccessErrors);
      if (error != 0) {
        if (root) ThrowForRoot(error, hostRoot);
        leftOut_.AddFolder(error, files_, folder.files);
      }
      root = false;
      if (!yield()) return false;
    }
    return true;
  }

 private:
  int ListOne(int fd, const PendingFolder& folder, bool ignoreAccessErrors) {
    deferred_.Clear();
    const int error = fileSystem_.ListFolderAt(fd, [&](std::string_view name, EntryKind kind) {
      if (name.empty() || (name.front() == '.' && !options_.includeDotNames)) return;
      if (deferred_.Empty() && kind != EntryKind::kUnknown) {
        Add(folder, name, kind == EntryKind::kFolder);
      } else {
        deferred_.Push(name, kind);
      }
    });
    if (error != 0) return error;

    platform::EntryStatus status;
    for (std::size_t i = 0; i < deferred_.Size(); ++i) {
      const std::string_view name = deferred_.Name(i);
      EntryKind kind = deferred_.Kind(i);
      if (kind == EntryKind::kUnknown) {
        if (const int failed = fileSystem_.QueryEntryAt(fd, name, status); failed != 0) {
          if (!(ignoreAccessErrors && IsRefusal(failed))) {
            leftOut_.AddEntry(failed, files_, folder.files, name);
          }
          continue;
        }
        kind = (status.attributes & platform::kAttrDirectory) ? EntryKind::kFolder
                                                              : EntryKind::kFile;
      }
      Add(folder, name, kind == EntryKind::kFolder);
    }
    return 0;
  }

  void Add(const PendingFolder& folder, std::string_view name, bool isFolder) {
    if (!isFolder) {
      files_.Append(folder.files, name);
      return;
    }
    pending_.push_back({files_.AddFolder(folder.files, name), dirs_.AddFolder(folder.dirs, name)});
    dirs_.Append(folder.dirs, name);
  }

  const analysis::ScanOptions& options_;
  platform::FileSystem& fileSystem_;
  PathList& files_;
  PathList& dirs_;
  analysis::LeftOut& leftOut_;
  analysis::FolderChain chain_;
  std::vector<PendingFolder> pending_;
  DeferredEntries deferred_;
};

}  // namespace

analysis::PathList& FoundFiles() {
  static analysis::PathList list;
  return list;
}

analysis::PathList& FoundDirs() {
  static analysis::PathList list;
  return list;
}

bool ScanTree(const std::string& hostRoot, const QString& winPrefix, bool ignoreRootAccessErrors,
              const analysis::ScanOptions& options, platform::FileSystem& fileSystem,
              analysis::PathList& files, analysis::PathList& dirs, analysis::LeftOut& leftOut,
              const std::function<bool()>& yield) {
  return Scanner(options, fileSystem, files, dirs, leftOut)
      .Run(hostRoot, winPrefix, ignoreRootAccessErrors, yield);
}

void ScanFolder(const QString& path, bool resetLists, bool ignoreAccessErrors,
                platform::FileSystem& fileSystem, analysis::AnalysisView& view,
                analysis::LeftOut* leftOut) {
  if (resetLists) {
    FoundFiles().Reset();
    FoundDirs().Reset();
  }
  QString prefix = path;
  if (!prefix.endsWith(QLatin1Char('\\'))) prefix += QLatin1Char('\\');
  const std::string hostRoot =
      platform::DriveMap::FromEnvironment().ToHostPath(RootForMapping(prefix));
  analysis::LeftOut scratch;
  if (!ScanTree(hostRoot, prefix, ignoreAccessErrors, {}, fileSystem, FoundFiles(), FoundDirs(),
                leftOut ? *leftOut : scratch, [&view] { return view.ProcessEvents(); })) {
    throw analysis::RunCancelled();
  }
}

}  // namespace AAI
