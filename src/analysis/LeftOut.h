#pragma once

#include "analysis/PathList.h"

#include <QString>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace analysis {

// The error a run notes for a folder that is no longer the folder it was
// when the run first met it under its name (renamed away and another put in
// its place, or a folder above it so): beyond every errno value.
inline constexpr int kFolderChanged = 4096;
// The error a run notes for a folder of the tree over which another volume
// was mounted mid-run: what the folder held was not counted.
inline constexpr int kMountedMidRun = 4097;

// What a run had to leave out, so that it can finish and still say that its
// result is incomplete: folders that refused their listing (with everything
// below them), and entries that vanished, changed or refused their query
// between listing and measuring. The first few are kept with their host path
// and the system's reason; all are counted.
class LeftOut {
 public:
  // A left-out entry as the user is told of it.
  struct Entry {
    std::string hostPath;  // as the file system spells it
    int error;             // the errno value
  };

  // How many entries keep their path and reason unless told otherwise.
  static constexpr std::size_t kKept = 5;

  // Keeps the path and reason of the first `kept` entries.
  explicit LeftOut(std::size_t kept = kKept) : kept_(kept) {}

  // Notes the folder `folder` of `list` as left out for errno `error` (or
  // kFolderChanged, kMountedMidRun): as unreadable for EACCES and EPERM, as changed
  // otherwise.
  void AddFolder(int error, const PathList& list, PathList::FolderId folder);
  // Notes the entry `name` of `folder` in `list` as left out for `error`.
  void AddEntry(int error, const PathList& list, PathList::FolderId folder,
                std::string_view name);

  // Folders left out because they refused their listing.
  std::int64_t UnreadableFolders() const { return unreadableFolders_; }
  // Everything else left out: vanished or changed folders, entries that
  // vanished or refused their query.
  std::int64_t OtherEntries() const { return otherEntries_; }
  bool Empty() const { return unreadableFolders_ == 0 && otherEntries_ == 0; }

  // Notes `count` more names beginning with "." that the run leaves out by
  // its rule, with all below them. They are no loss (Empty() ignores them)
  // but the user is told how many there were.
  void AddDotNames(std::int64_t count) { dotNames_ += count; }
  std::int64_t DotNames() const { return dotNames_; }
  // The first few of them, in the order they were met.
  const std::vector<Entry>& First() const { return first_; }

 private:
  void Keep(int error, std::string hostPath);

  std::size_t kept_;
  std::int64_t unreadableFolders_ = 0;
  std::int64_t otherEntries_ = 0;
  std::int64_t dotNames_ = 0;
  std::vector<Entry> first_;
};

// The system's reason for errno `error` (or kFolderChanged, kMountedMidRun), in
// German.
QString SystemReason(int error);

// The reason for errno `error` (or kFolderChanged) as a code that does not
// depend on the regional settings, for output that programs read:
// "permission_denied", "vanished", "replaced", "other_volume",
// "too_many_open_files" and the like, "system_error_N" for an errno value N
// without a word of its own.
std::string ReasonCode(int error);

// The errno value (or kFolderChanged) that ReasonCode gives `code` for;
// empty for any other text. EMFILE and ENFILE share a code, which gives
// EMFILE.
std::optional<int> ErrorOfReasonCode(std::string_view code);

// `text` shortened in the middle to at most `limit` characters, so that a
// long path keeps its beginning and its name.
QString ShortenMiddle(const QString& text, int limit = 90);

// What follows "Analyse abgeschlossen" in the status line: empty when
// nothing was left out, else for instance " – 2 Ordner nicht lesbar".
QString LeftOutStatus(const LeftOut& leftOut);

// The text of the information box after a run that left something out: the
// counts and the first few host paths, whole, with their reasons.
QString LeftOutMessage(const LeftOut& leftOut);

}  // namespace analysis
