#pragma once

#include "platform/SafeFile.h"

#include <memory>
#include <string>

namespace platform {

// A folder of one run's own, made inside a folder that other runs, other
// windows of the user or other users may share: mode 0700, a fresh random
// name, opened once and used only through that descriptor. What another
// process puts under its name later is never read; the folder is removed
// when the object goes, and RemoveStale clears the ones of runs that died.
class RunFolder {
 public:
  // Makes the folder `prefix` + a random suffix inside the absolute host
  // folder `parent` (reached through a link, if that is what it is).
  // Returns null and sets `error` to the errno of the failed step (ENOENT
  // for a missing parent, EACCES, EROFS, ENOSPC, ...) when it cannot.
  static std::unique_ptr<RunFolder> Make(const std::string& parent, const std::string& prefix,
                                         int& error);
  // Removes every entry of the folder (files, links, empty folders) and the
  // folder itself, if its name in the parent still leads to this folder.
  ~RunFolder();
  RunFolder(const RunFolder&) = delete;
  RunFolder& operator=(const RunFolder&) = delete;

  // The folder's host path, to hand to another process.
  const std::string& Path() const { return path_; }
  // The folder itself, by the descriptor opened when it was made.
  const SharedFolder& Files() const { return *files_; }

  // Removes the folders that Make(`parent`, `prefix`) made for this user
  // and that no living RunFolder holds any more (their run was killed), as
  // the destructor would have. Folders of other users, names that are no
  // folder and folders in use stay. Returns how many were removed.
  static int RemoveStale(const std::string& parent, const std::string& prefix);

 private:
  RunFolder(int parent, std::string name, std::string path, int folder);

  int parent_;
  std::string name_;
  std::string path_;
  // Borrowed from files_, which owns and closes it.
  int folder_;
  std::unique_ptr<SharedFolder> files_;
};

}  // namespace platform
