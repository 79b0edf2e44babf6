#include "helper/FreeSpaceRecord.h"

#include <QtEndian>

#include <limits>

namespace helper {
namespace {

constexpr std::uint64_t kMax32 = std::numeric_limits<std::uint32_t>::max();

std::uint32_t Clamp32(std::uint64_t value) {
  return value > kMax32 ? static_cast<std::uint32_t>(kMax32) : static_cast<std::uint32_t>(value);
}

// A sector count in 64 bits would itself overflow for absurd block counts;
// saturate instead of wrapping to a small, plausible-looking number.
std::uint32_t Sectors(std::uint64_t blocks, std::uint64_t sectorsPerBlock) {
  if (sectorsPerBlock != 0 && blocks > kMax32 / sectorsPerBlock) {
    return static_cast<std::uint32_t>(kMax32);
  }
  return static_cast<std::uint32_t>(blocks * sectorsPerBlock);
}

void Put16(QByteArray& record, int offset, std::uint16_t value) {
  qToLittleEndian(value, record.data() + offset);
}

void Put32(QByteArray& record, int offset, std::uint32_t value) {
  qToLittleEndian(value, record.data() + offset);
}

}  // namespace

QByteArray BuildFreeSpaceRecord(const platform::VolumeInfo& volume) {
  QByteArray record(kFreeSpaceRecordSize, '\0');
  Put16(record, kFieldSize, kFreeSpaceRecordSize);
  Put16(record, kFieldVersion, 0);
  // Without whole sectors per block no field can be given truly; the
  // program then measures without an own cluster size.
  if (volume.blockSize == 0 || volume.blockSize % kSectorBytes != 0) return record;
  const std::uint64_t sectorsPerCluster = volume.blockSize / kSectorBytes;

  Put32(record, kFieldSectorsPerCluster, Clamp32(sectorsPerCluster));
  Put32(record, kFieldBytesPerSector, kSectorBytes);
  Put32(record, kFieldAvailableClusters, Clamp32(volume.availableBlocks));
  Put32(record, kFieldTotalClusters, Clamp32(volume.totalBlocks));
  Put32(record, kFieldAvailableSectors, Sectors(volume.availableBlocks, sectorsPerCluster));
  Put32(record, kFieldTotalSectors, Sectors(volume.totalBlocks, sectorsPerCluster));
  // Without compression an allocation unit is a cluster.
  Put32(record, kFieldAvailableUnits, Clamp32(volume.availableBlocks));
  Put32(record, kFieldTotalUnits, Clamp32(volume.totalBlocks));
  return record;
}

QByteArray BuildFailureRecord(const QString& reason) {
  return QByteArray(kFailureMarker) + ' ' + reason.toUtf8();
}

}  // namespace helper
