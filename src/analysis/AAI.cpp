#include "analysis/AAI.h"

#include "platform/Drives.h"
#include "platform/Errors.h"

#include <string>
#include <string_view>
#include <vector>

namespace AAI {

namespace {

using analysis::PathList;
using platform::EntryKind;

// A folder waiting to be listed, with its records in both lists.
struct PendingFolder {
  std::string hostPath;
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

std::string ChildHostPath(const std::string& parent, std::string_view name) {
  std::string path;
  path.reserve(parent.size() + 1 + name.size());
  path = parent;
  if (path.empty() || path.back() != '/') path += '/';
  path += name;
  return path;
}

// The text DriveMap understands for a scan root: "C:\" stays as it is, a
// deeper folder loses its trailing backslash.
QString RootForMapping(const QString& prefix) {
  if (prefix.size() >= 2) {
    const QChar before = prefix.at(prefix.size() - 2);
    if (before != QLatin1Char(':') && before != QLatin1Char('\\')) return prefix.chopped(1);
  }
  return prefix;
}

class Scanner {
 public:
  Scanner(platform::FileSystem& fileSystem, analysis::AnalysisView& view)
      : fileSystem_(fileSystem), view_(view), files_(FoundFiles()), dirs_(FoundDirs()) {}

  void Run(const QString& path, bool ignoreAccessErrors) {
    QString prefix = path;
    if (!prefix.endsWith(QLatin1Char('\\'))) prefix += QLatin1Char('\\');
    std::string hostRoot = platform::DriveMap::FromEnvironment().ToHostPath(RootForMapping(prefix));
    const PathList::FolderId filesRoot = files_.AddRoot(hostRoot, prefix);
    const PathList::FolderId dirsRoot = dirs_.AddRoot(hostRoot, prefix);
    pending_.push_back({std::move(hostRoot), filesRoot, dirsRoot});

    // The stack holds each listed folder's sub-folders in listing order, so
    // popping takes the one listed last first and finishes its whole subtree
    // before its earlier siblings: the order of a recursive scan.
    bool ignore = ignoreAccessErrors;
    while (!pending_.empty()) {
      PendingFolder folder = std::move(pending_.back());
      pending_.pop_back();
      ListOne(folder, ignore);
      ignore = false;
      if (!view_.ProcessEvents()) throw analysis::RunCancelled();
    }
  }

 private:
  void ListOne(const PendingFolder& folder, bool ignoreAccessErrors) {
    deferred_.Clear();
    try {
      fileSystem_.ListFolder(folder.hostPath, [&](std::string_view name, EntryKind kind) {
        if (name.empty() || name.front() == '.') return;
        if (deferred_.Empty() && kind != EntryKind::kUnknown) {
          Add(folder, name, kind == EntryKind::kFolder);
        } else {
          deferred_.Push(name, kind);
        }
      });
    } catch (const platform::RuntimeError& error) {
      throw platform::RuntimeError(error.Number(), files_.FolderWinPath(folder.files));
    }

    for (std::size_t i = 0; i < deferred_.Size(); ++i) {
      const std::string_view name = deferred_.Name(i);
      EntryKind kind = deferred_.Kind(i);
      if (kind == EntryKind::kUnknown) {
        try {
          const platform::EntryStatus status = fileSystem_.QueryEntry(folder.hostPath, name);
          kind = (status.attributes & platform::kAttrDirectory) ? EntryKind::kFolder
                                                                : EntryKind::kFile;
        } catch (const platform::RuntimeError& error) {
          if (ignoreAccessErrors && error.Number() == platform::kPathFileAccess) continue;
          throw platform::RuntimeError(error.Number(), files_.EntryWinPath(folder.files, name));
        }
      }
      Add(folder, name, kind == EntryKind::kFolder);
    }
  }

  void Add(const PendingFolder& folder, std::string_view name, bool isFolder) {
    if (!isFolder) {
      files_.Append(folder.files, name);
      return;
    }
    pending_.push_back({ChildHostPath(folder.hostPath, name), files_.AddFolder(folder.files, name),
                        dirs_.AddFolder(folder.dirs, name)});
    dirs_.Append(folder.dirs, name);
  }

  platform::FileSystem& fileSystem_;
  analysis::AnalysisView& view_;
  PathList& files_;
  PathList& dirs_;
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

void ScanFolder(const QString& path, bool resetLists, bool ignoreAccessErrors,
                platform::FileSystem& fileSystem, analysis::AnalysisView& view) {
  if (resetLists) {
    FoundFiles().Reset();
    FoundDirs().Reset();
  }
  Scanner(fileSystem, view).Run(path, ignoreAccessErrors);
}

}  // namespace AAI
