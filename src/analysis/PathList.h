#pragma once

#include "platform/FileSystem.h"

#include <QString>

#include <cstdint>
#include <deque>
#include <limits>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace analysis {

// A growable list of full paths, as the folder scan fills FoundFiles and
// FoundDirs: index 0 is the empty text, entries occupy 1 to UpperBound().
//
// A drive may hold millions of files, so an entry is not kept as a text of
// its own. Each entry is its host name in a shared arena plus the folder it
// belongs to; the folders form a small table of roots and (parent, name)
// records. Consecutive entries of one folder share one folder run. The full
// Windows path is composed only when At() asks for it.
class PathList {
 public:
  // Names a folder of this list; valid until the next Reset().
  using FolderId = std::uint32_t;

  // Walks the entries from 1 to UpperBound() in list order, grouped by
  // folder, without composing any Windows path. The list must not change
  // while a cursor is in use.
  class Cursor {
   public:
    explicit Cursor(const PathList& list);
    // A cursor whose first Next() moves to entry `next` (1 to
    // UpperBound() + 1); until then Folder() is the folder of entry
    // `next` - 1, when there is one.
    Cursor(const PathList& list, std::int64_t next);

    // Moves to the next entry (the first on the first call). Returns false
    // after the last one.
    bool Next();
    // The current entry's index, 1 to UpperBound().
    std::int64_t Index() const { return index_; }
    // The current entry's folder; the same for all entries of one folder run.
    FolderId Folder() const { return folder_; }
    // The host path of the current entry's folder, composed on each call.
    std::string FolderHostPath() const { return list_.FolderHostPath(folder_); }
    // The current entry's host name; valid until the list changes.
    std::string_view HostName() const;
    // The bytes the current entry was appended with, right after its name;
    // valid until the list changes. Their length is the caller's to know.
    const unsigned char* Record() const;

   private:
    const PathList& list_;
    std::int64_t index_ = 0;
    std::size_t run_ = 0;
    std::int64_t runEnd_ = 0;
    FolderId folder_ = 0;
  };

  PathList();
  PathList(const PathList&) = delete;
  PathList& operator=(const PathList&) = delete;
  PathList(PathList&&) noexcept = default;
  PathList& operator=(PathList&&) noexcept = default;

  // Empties the list and its folder table and releases their memory.
  void Reset();

  // The number of entries, which is also the highest index.
  std::int64_t UpperBound() const { return static_cast<std::int64_t>(offsets_.size()); }

  // The full Windows path of entry `index`: its folder's Windows path, one
  // backslash and the entry's name mapped by platform::HostNameToWin. Index
  // 0 gives the empty text. Throws RuntimeError(9) for an index outside 0 to
  // UpperBound().
  QString At(std::int64_t index) const;

  // Adds a folder at the top of a tree: `hostPath` is its absolute host
  // path, `winPrefix` its Windows path with exactly the trailing backslash
  // its entries are written after ("C:\").
  FolderId AddRoot(std::string hostPath, QString winPrefix);
  // Adds the folder `hostName` inside `parent`. Throws RuntimeError(52) for a
  // name longer than 65535 bytes, RuntimeError(7) when the list is full.
  FolderId AddFolder(FolderId parent, std::string_view hostName);
  // Appends an entry named `hostName` inside `folder` at UpperBound() + 1,
  // with `record` (at most a few dozen bytes) stored beside the name for
  // Cursor::Record. Throws as AddFolder does.
  void Append(FolderId folder, std::string_view hostName, std::string_view record = {});

  // The number of folders added since the last Reset(); FolderIds run from
  // 0 to FolderCount() - 1 in the order they were added.
  std::uint32_t FolderCount() const { return static_cast<std::uint32_t>(folders_.size()); }
  // Whether `folder` was added by AddRoot.
  bool IsRoot(FolderId folder) const { return folders_[folder].parent == kNoParent; }
  // The folder that holds `folder`; only for a folder that is no root.
  FolderId FolderParent(FolderId folder) const { return folders_[folder].parent; }
  // The host name of a folder that is no root; valid until the list changes.
  std::string_view FolderName(FolderId folder) const { return NameAt(folders_[folder].name); }
  // The number of folders between `folder` and its root: 0 for a root.
  std::uint32_t FolderDepth(FolderId folder) const { return folders_[folder].depth; }
  // The absolute host path a root was added with; only for a root.
  const std::string& RootHostPath(FolderId root) const {
    return roots_[folders_[root].name].hostPath;
  }

  // Notes which folder `folder` was when the scan listed it, so that a later
  // open by name can tell it from another folder put in its place.
  void SetFolderStamp(FolderId folder, const platform::FolderStamp& stamp);
  // The stamp noted for `folder`, or nullptr when none was; valid until the
  // list changes.
  const platform::FolderStamp* StampOf(FolderId folder) const {
    if (folder >= stamps_.size() || stamps_[folder] == platform::FolderStamp{}) return nullptr;
    return &stamps_[folder];
  }

  // The absolute host path of `folder`, without a trailing slash except for
  // the host's root.
  std::string FolderHostPath(FolderId folder) const;
  // The Windows path of `folder`: a root's prefix as given ("C:\"), any
  // other folder without a trailing backslash ("C:\A\B").
  QString FolderWinPath(FolderId folder) const;
  // The Windows path that an entry `hostName` of `folder` has or would have.
  QString EntryWinPath(FolderId folder, std::string_view hostName) const;

 private:
  struct Root {
    std::string hostPath;
    QString winPrefix;
  };
  // A root keeps kNoParent and the index into roots_ in place of a name.
  struct Folder {
    std::uint32_t parent;
    std::uint32_t name;
    std::uint32_t depth;
  };
  // Entries from `first` (0-based) up to the next run's first.
  struct Run {
    std::uint32_t first;
    FolderId folder;
  };
  static constexpr std::uint32_t kNoParent = std::numeric_limits<std::uint32_t>::max();

  std::uint32_t StoreName(std::string_view hostName, std::string_view record = {});
  // The run that holds the entry at 0-based `position`.
  std::size_t RunOf(std::uint32_t position) const;
  std::string_view NameAt(std::uint32_t offset) const;
  // The root above `folder`; `below` receives the folders from the root's
  // child down to `folder` itself (empty for a root).
  const Root& PathFromRoot(FolderId folder, std::vector<FolderId>& below) const;
  void AppendFolderPrefix(FolderId folder, QString& out) const;
  void BuildHostPath(FolderId folder, std::string& out) const;

  // Names, each after a length prefix, in fixed-size chunks so that growth
  // never copies what is stored; an offset is chunk * kChunkSize + position.
  std::vector<std::unique_ptr<char[]>> chunks_;
  std::uint32_t chunkUsed_ = 0;
  // The arena offset of each entry's name; a deque grows without copying.
  std::deque<std::uint32_t> offsets_;
  std::vector<Run> runs_;
  std::vector<Folder> folders_;
  std::vector<Root> roots_;
  // By FolderId, as far as any was noted; zero where none was.
  std::vector<platform::FolderStamp> stamps_;
};

}  // namespace analysis
