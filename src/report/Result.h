#pragma once

#include "analysis/SlackTotals.h"
#include "report/Advice.h"

#include <QString>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace report {

// Byte sums are kept exact: a 128-bit sum of 64-bit lengths cannot wrap
// however many files a tree holds. Hand them out as doubles for display.
using ExactBytes = analysis::ExactBytes;

// One folder or drive as the user named it and the host folder it stands for.
struct Target {
  // The argument as given ("C:", "../data", "/usr/share"), as
  // platform::ArgumentText made it of its bytes.
  QString given;
  // The absolute host folder analysed, links in the argument resolved.
  std::string hostPath;
  // The name the report text uses where the window names its drive: the
  // drive designator for a drive ("C:"), the host folder otherwise, as
  // platform::HostPathText shows it.
  QString reportName;
};

// A folder (with all below it) or a file that is not in the totals, and why.
struct LeftOutFolder {
  std::string hostPath;
  // Why, as a code that reads the same under every regional setting
  // (analysis::ReasonCode, or kUnreadableInExport); messages::ReasonText
  // puts it in words.
  QString reason;
};

// The reason of a folder that an ncdu or gdu export marks unreadable.
inline constexpr char kUnreadableInExport[] = "unreadable_in_export";

// The space the measured files would occupy at one cluster size.
struct ClusterTotal {
  std::uint64_t clusterBytes = 0;
  ExactBytes allocatedBytes = 0;
  // The volume's own cluster size.
  bool own = false;
};

// A folder ranked by the slack of the files directly in it (not below).
struct FolderSlack {
  std::string hostPath;
  // Its entries other than folders, a file once per link.
  std::int64_t files = 0;
  ExactBytes netBytes = 0;
  ExactBytes slackBytes = 0;
};

// The files' (and folders') allocation at one cluster size a file system
// allows, as analysis::AllocationTotals predicts it.
struct AdviceRow {
  std::uint64_t clusterBytes = 0;
  // What the files take: their clusters, and on NTFS their file records
  // (files kept in the record take no cluster).
  ExactBytes allocatedBytes = 0;
  // What the folders take at this size; empty where the input names no
  // folders.
  std::optional<ExactBytes> folderBytes;
};

// Which cluster size suits the files on a volume of a given file system.
struct Advice {
  FileSystemKind fileSystem = FileSystemKind::kExfat;
  std::uint64_t volumeBytes = 0;
  // The size this system's formatting tool chooses for the volume; 0 when
  // none fits.
  std::uint64_t defaultClusterBytes = 0;
  // Every size the file system allows for the volume, ascending.
  std::vector<AdviceRow> clusters;
  // The size Windows' formatter chooses, where it differs from
  // defaultClusterBytes; 0 otherwise.
  std::uint64_t windowsDefaultClusterBytes = 0;
};

// Everything one analysed target yields.
struct Result {
  Target target;
  // The files measured, each reached through several hard links once.
  std::int64_t files = 0;
  // The files the scan found, as the window counts them for its report: a
  // file once per link, and one that could not be measured too.
  std::int64_t found = 0;
  ExactBytes netBytes = 0;
  // What the files really occupy on their volume (the blocks the file
  // system reports); empty when unknown. Never a copy of netBytes.
  std::optional<ExactBytes> realBytes;
  // The volume's own allocation unit in bytes, as the file system reports
  // it; 0 when it reports none that is a whole number of sectors.
  std::uint64_t volumeClusterBytes = 0;
  // In ascending order: the sizes asked for, plus the volume's own size
  // when it was not among them (then marked own as well). Each is the plain
  // rounding of every file, but the own size on a file system the
  // allocation model knows (NTFS, FAT32, exFAT, ext4), which counts what
  // the volume takes: the folders too, and on NTFS the file records (see
  // recordFiles).
  std::vector<ClusterTotal> clusters;
  std::vector<LeftOutFolder> leftOut;
  // On an NTFS volume, whose own figures follow analysis::AllocationTotals:
  // the files kept in their file records, which take no cluster. Empty on
  // other file systems.
  std::optional<std::int64_t> recordFiles;
  // The cluster size topFolders are ranked at; 0 when no ranking was asked.
  std::uint64_t topClusterBytes = 0;
  // The folders whose own files waste most at topClusterBytes, most first.
  std::vector<FolderSlack> topFolders;
  std::optional<Advice> advice;
  // What the reader of the input should know though the numbers stand
  // (an empty listing, links that may be counted twice): one line each.
  std::vector<QString> notes;
};

// `bytes` as a double, for display; exact up to 2^53.
inline double ToDouble(ExactBytes bytes) { return static_cast<double>(bytes); }
// `bytes` in decimal digits, exact.
QString ToDecimal(ExactBytes bytes);

// Allocated minus net bytes of `total` in `result`; never below 0.
ExactBytes SlackBytes(const Result& result, const ClusterTotal& total);
// The slack as a share of the allocated bytes in percent; 0 while nothing is
// allocated.
double SlackPercent(const Result& result, const ClusterTotal& total);
// The entry of the volume's own cluster size; nullptr when there is none.
const ClusterTotal* OwnCluster(const Result& result);
// The files' slack at `row` of `result`'s advice: allocated minus net bytes.
ExactBytes SlackBytes(const Result& result, const AdviceRow& row);
// That slack as a share of the allocated bytes in percent; 0 while nothing
// is allocated.
double SlackPercent(const Result& result, const AdviceRow& row);
// The advised size with the least slack, folders' clusters included (the
// smaller size on a tie); 0 without advice or allowed sizes.
std::uint64_t LeastSlackClusterBytes(const Result& result);
// SlackPercent at the volume's own cluster size as the rating takes it, a
// single-precision number; 0 when there is no own size.
float OwnSlackPercent(const Result& result);
// The verdict band 1 to 4 at the volume's own cluster size, as the rating
// message picks its verdict; 0 when there is no own size to rate.
int VerdictBand(const Result& result);

// Sums measured files into a Result's totals. Feed it each file once (hard
// links once), in any order.
class Tally {
 public:
  // Whether the caller knows what each file really occupies on disk.
  enum class RealBytes { kMeasured, kUnknown };

  // `clusterSizes`: the sizes asked for, each above 0. `volumeClusterBytes`
  // joins them, marked own, when it is not among them; 0 means the volume
  // reports none, and then no size is own.
  Tally(const std::vector<std::uint64_t>& clusterSizes, std::uint64_t volumeClusterBytes,
        RealBytes realBytes);

  // Adds one file of `length` bytes (below 0 counts as 0) that occupies
  // `realBytes` on disk (ignored with RealBytes::kUnknown).
  void Add(std::int64_t length, std::uint64_t realBytes = 0);

  // Moves the totals into `result` (files, net, real, volume size,
  // clusters); target, found files and left-out folders are the caller's.
  void MoveInto(Result& result);

 private:
  std::int64_t files_ = 0;
  ExactBytes real_ = 0;
  RealBytes realKnown_;
  std::uint64_t volumeClusterBytes_;
  analysis::SlackTotals totals_;
};

}  // namespace report
