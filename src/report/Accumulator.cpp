/*
 * Feeds each file into up to three sums. tally_ always takes it. adviceTotals_ takes it when
 * advice is requested and some cluster size is allowed. own_ takes it when the measured volume's
 * format is one the model knows and its cluster size is known. The folder ranking runs through
 * top_ at topClusterBytes_. MoveInto copies every figure into a Result and moves the advice out.
 */
#include "report/Accumulator.h"

namespace report {

// The ranking size is 0 (no ranking) without requested folders, else the requested size, else the
// volume's: topFolders 10, topClusterBytes 0 on a 4096-byte volume gives 4096. top_ reads
// topClusterBytes_, which it may because it is declared after it.
Accumulator::Accumulator(const Request& request, std::uint64_t volumeClusterBytes,
                         std::uint64_t volumeBytes, Tally::RealBytes realBytes,
                         analysis::VolumeFormat volumeFormat)
    : tally_(request.clusterSizes, volumeClusterBytes, realBytes),
      topClusterBytes_(request.topFolders == 0        ? 0
                       : request.topClusterBytes != 0 ? request.topClusterBytes
                                                      : volumeClusterBytes),
      top_(topClusterBytes_ == 0 ? 0 : request.topFolders) {
  // own_ models only the one measured size, which MoveInto reads back as index 0.
  if (volumeFormat != analysis::VolumeFormat::kOther && volumeClusterBytes != 0) {
    own_.emplace(volumeFormat, std::vector<std::uint64_t>{volumeClusterBytes});
  }
  if (!request.advise) return;
  Advice advice;
  advice.fileSystem = *request.advise;
  // A volume size in the request wins over the measured one.
  advice.volumeBytes = request.volumeBytes != 0 ? request.volumeBytes : volumeBytes;
  advice.defaultClusterBytes = DefaultClusterSize(advice.fileSystem, advice.volumeBytes);
  advice.windowsDefaultClusterBytes =
      WindowsDefaultClusterSize(advice.fileSystem, advice.volumeBytes);
  const std::vector<std::uint64_t> sizes =
      AllowedClusterSizes(advice.fileSystem, advice.volumeBytes);
  for (const std::uint64_t size : sizes) advice.clusters.push_back({size, 0, std::nullopt});
  advice_ = std::move(advice);
  // advice_ still holds its rows, but without totals they get no figures.
  if (sizes.empty()) return;
  adviceTotals_.emplace(VolumeFormatOf(advice_->fileSystem), sizes);
}

void Accumulator::AddFile(std::int64_t length, std::uint64_t realBytes) {
  tally_.Add(length, realBytes);
  if (adviceTotals_) adviceTotals_->AddFile(length, kUnnamedUnits);
  if (own_) own_->AddFile(length, kUnnamedUnits);
}

void Accumulator::AddFile(std::int64_t length, std::uint64_t realBytes,
                          std::string_view hostName) {
  tally_.Add(length, realBytes);
  // Without a model only the tally counts the file.
  if (!WantsNames()) return;
  // Only NTFS asks a file's name length (whether it stays in its record).
  const bool ntfs = (adviceTotals_ && adviceTotals_->Format() == analysis::VolumeFormat::kNtfs) ||
                    (own_ && own_->Format() == analysis::VolumeFormat::kNtfs);
  // Other formats take kUnnamedUnits, so the name is decoded only where it matters.
  const std::uint32_t units = ntfs ? analysis::NameUnits(hostName) : kUnnamedUnits;
  if (adviceTotals_) adviceTotals_->AddFile(length, units);
  if (own_) own_->AddFile(length, units);
}

void Accumulator::AddFoldersOf(const analysis::PathList& files) {
  if (adviceTotals_) {
    adviceTotals_->AddFoldersOf(files);
    // Marks that folder figures exist, which MoveInto requires before filling folder bytes.
    adviceFolders_ = true;
  }
  if (own_) own_->AddFoldersOf(files);
}

ExactBytes Accumulator::AllocatedAtTop(std::int64_t length) const {
  if (topClusterBytes_ == 0) return 0;
  return analysis::AllocatedBytes(length, topClusterBytes_);
}

std::optional<FileSystemKind> Accumulator::FolderFileSystem() const {
  if (!adviceTotals_) return std::nullopt;
  return advice_->fileSystem;
}

void Accumulator::AddFolder(std::uint64_t entries) {
  if (!adviceTotals_) return;
  adviceTotals_->AddFolder(entries);
  adviceFolders_ = true;
}

void Accumulator::MoveInto(Result& result, bool foldersKnown) {
  tally_.MoveInto(result);
  if (own_) {
    for (ClusterTotal& total : result.clusters) {
      // The own row's allocation is replaced by the model's figure.
      if (total.own) total.allocatedBytes = own_->AllocatedAt(0);
    }
    if (own_->Format() == analysis::VolumeFormat::kNtfs) {
      result.recordFiles = own_->ResidentFiles();
    }
  }
  result.topClusterBytes = topClusterBytes_;
  result.topFolders = top_.Take();
  result.advice = std::move(advice_);
  // Leaves advice_ empty rather than holding a moved-from value.
  advice_.reset();
  // Rows keep their sizes with zero allocation when there are no totals.
  if (!result.advice || !adviceTotals_) return;
  for (std::size_t i = 0; i < result.advice->clusters.size(); ++i) {
    AdviceRow& row = result.advice->clusters[i];
    row.allocatedBytes = adviceTotals_->FileBytesAt(i);
    // folderBytes stays nullopt unless folders were added and the caller knows them.
    if (adviceFolders_ && foldersKnown) row.folderBytes = adviceTotals_->FolderBytesAt(i);
  }
}

}  // namespace report
