#pragma once

#include "helper/HelperProtocol.h"
#include "platform/VolumeInfo.h"

#include <QByteArray>
#include <QString>

#include <cstdint>

// The record that the cluster-size helper leaves for the program; its
// layout is in HelperProtocol.h.
namespace helper {

// The 44-byte little-endian record for `volume`: size 44 and version 0 as
// 16-bit values; then as 32-bit values sectors per cluster (block size /
// 512), bytes per sector (512), available clusters, total clusters,
// available and total physical sectors, available and total allocation
// units, each clamped at 0xFFFFFFFF; then 8 zero bytes. "Available" are the
// blocks an ordinary user may take. A block size beyond 32 KB is reported
// as it is; judging it is the reader's business. A volume whose block size
// is 0 or no multiple of 512 (some FUSE file systems report 0) gets a
// record of size and version with all else 0: 0 sectors per cluster and 0
// bytes per sector, which no volume that has sectors could give, tell the
// program that the volume reports no usable cluster size.
QByteArray BuildFreeSpaceRecord(const platform::VolumeInfo& volume);

// The failure text: kFailureMarker ("QZ"), a blank and `reason` in UTF-8.
QByteArray BuildFailureRecord(const QString& reason);

}  // namespace helper
