#pragma once

#include "report/Result.h"

#include <QString>

#include <cstdint>
#include <exception>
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

// The target could not be analysed at all: its folder cannot be read, or
// the request asks for what this build cannot do.
class AnalyseError : public std::exception {
 public:
  enum class Kind { kUnreadable, kUnsupported };

  AnalyseError(Kind kind, std::string hostPath, QString reason)
      : kind_(kind), hostPath_(std::move(hostPath)), reason_(std::move(reason)),
        what_(hostPath_ + ": " + reason_.toStdString()) {}

  Kind WhatKind() const noexcept { return kind_; }
  // The folder that failed (kUnreadable) or the target's folder.
  const std::string& HostPath() const noexcept { return hostPath_; }
  // Why, in the words of the file system layer or of this program.
  const QString& Reason() const noexcept { return reason_; }
  const char* what() const noexcept override { return what_.c_str(); }

 private:
  Kind kind_;
  std::string hostPath_;
  QString reason_;
  std::string what_;
};

// Walks the target's folder tree by the window's rules (names beginning
// with a dot skipped unless asked for, other volumes not entered unless
// asked for, links not followed, each file reached through several hard
// links measured once), measures every file and returns the totals for the
// requested cluster sizes and the volume's own, and the folders it had to
// leave out. Throws AnalyseError when nothing of the target can be read or
// the request cannot be served.
Result Analyse(const Request& request, ProgressSink& progress);

}  // namespace report
