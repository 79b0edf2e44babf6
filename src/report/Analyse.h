#pragma once

#include "report/Advice.h"
#include "report/Result.h"

#include <QString>

#include <cstdint>
#include <exception>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace report {

// What to analyse and how.
struct Request {
  Target target;
  // The cluster sizes to simulate, each above 0, without repeats.
  std::vector<std::uint64_t> clusterSizes;
  // Count names beginning with a dot and all below such folders.
  bool includeDotNames = false;
  // Enter folders that are mount points of other volumes.
  bool crossMounts = false;
  // Rank this many folders by the slack of their own files (0: none), at
  // topClusterBytes (0: the volume's own size).
  int topFolders = 0;
  std::uint64_t topClusterBytes = 0;
  // Advise on the cluster sizes of this file system for a volume of
  // volumeBytes (0: the target's volume).
  std::optional<FileSystemKind> advise{};
  std::uint64_t volumeBytes = 0;
  // Names matching these shell patterns are left out with all below them.
  std::vector<std::string> excludedNames{};
};

// How far an analysis has come.
struct Progress {
  std::int64_t files = 0;
  std::int64_t folders = 0;
  // Files measured so far; 0 while the folders are still being listed.
  std::int64_t measured = 0;
};

// Receives progress now and then during Analyse; may ignore it.
class ProgressSink {
 public:
  virtual ~ProgressSink() = default;
  virtual void Update(const Progress& progress) = 0;
  // The analysis of this target has ended, whether complete or not.
  virtual void Done() = 0;
};

// The target could not be analysed at all: its folder cannot be read.
class AnalyseError : public std::exception {
 public:
  AnalyseError(std::string hostPath, QString reason)
      : hostPath_(std::move(hostPath)), reason_(std::move(reason)),
        what_(hostPath_ + ": " + reason_.toStdString()) {}

  // The target's folder.
  const std::string& HostPath() const noexcept { return hostPath_; }
  // Why, in the words of messages::Reason.
  const QString& Reason() const noexcept { return reason_; }
  const char* what() const noexcept override { return what_.c_str(); }

 private:
  std::string hostPath_;
  QString reason_;
  std::string what_;
};

// Walks the target's folder tree by the window's rules (names beginning
// with a dot skipped unless asked for, other volumes not entered unless
// asked for, links not followed, each file reached through several hard
// links measured once), measures every file (its length and the bytes it
// really occupies) and returns the totals for the requested cluster sizes
// and the volume's own, and every folder or file it had to leave out
// because it refused its listing or query or vanished meanwhile. Reports
// progress to `progress` after each folder listed and every few thousand
// files measured, and calls its Done() at the end, also when throwing.
// Throws AnalyseError when the target's folder itself cannot be read.
Result Analyse(const Request& request, ProgressSink& progress);

}  // namespace report
