#include "report/Accumulator.h"

namespace report {

Accumulator::Accumulator(const Request& request, std::uint64_t volumeClusterBytes,
                         std::uint64_t volumeBytes, Tally::RealBytes realBytes)
    : tally_(request.clusterSizes, volumeClusterBytes, realBytes),
      topClusterBytes_(request.topFolders == 0        ? 0
                       : request.topClusterBytes != 0 ? request.topClusterBytes
                                                      : volumeClusterBytes),
      top_(topClusterBytes_ == 0 ? 0 : request.topFolders) {
  if (!request.advise) return;
  Advice advice;
  advice.fileSystem = *request.advise;
  advice.volumeBytes = request.volumeBytes != 0 ? request.volumeBytes : volumeBytes;
  advice.defaultClusterBytes = DefaultClusterSize(advice.fileSystem, advice.volumeBytes);
  const std::vector<std::uint64_t> sizes =
      AllowedClusterSizes(advice.fileSystem, advice.volumeBytes);
  for (const std::uint64_t size : sizes) advice.clusters.push_back({size, 0, std::nullopt});
  advice_ = std::move(advice);
  if (sizes.empty()) return;
  adviceTotals_.emplace(sizes);
  if (CountsFolders(advice_->fileSystem)) folders_.emplace(sizes);
}

void Accumulator::AddFile(std::int64_t length, std::uint64_t realBytes) {
  tally_.Add(length, realBytes);
  if (adviceTotals_) adviceTotals_->Add(length);
}

ExactBytes Accumulator::AllocatedAtTop(std::int64_t length) const {
  if (topClusterBytes_ == 0) return 0;
  return analysis::AllocatedBytes(length, topClusterBytes_);
}

std::optional<FileSystemKind> Accumulator::FolderFileSystem() const {
  if (!folders_) return std::nullopt;
  return advice_->fileSystem;
}

void Accumulator::AddFolder(std::uint64_t entries) {
  if (folders_) folders_->AddFolder(entries);
}

void Accumulator::MoveInto(Result& result, bool foldersKnown) {
  tally_.MoveInto(result);
  result.topClusterBytes = topClusterBytes_;
  result.topFolders = top_.Take();
  result.advice = std::move(advice_);
  advice_.reset();
  if (!result.advice || !adviceTotals_) return;
  for (std::size_t i = 0; i < result.advice->clusters.size(); ++i) {
    AdviceRow& row = result.advice->clusters[i];
    row.allocatedBytes = adviceTotals_->AllocatedExact(static_cast<int>(i));
    if (folders_ && foldersKnown) row.folderBytes = folders_->BytesAt(i);
  }
}

}  // namespace report
