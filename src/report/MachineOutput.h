#pragma once

#include "report/Result.h"

#include <QString>

#include <vector>

namespace report {

// The version of the JSON and CSV layouts. Raised only when a field changes
// its meaning or goes away; new fields may appear without a raise.
inline constexpr int kFormatVersion = 1;

// All results as one JSON document (UTF-8 text, LF line ends):
// {"format": "clustomat-report", "version": 1, "targets": [...]}, each
// target with target, path, files, net_bytes, real_bytes (null while
// unknown), volume_cluster_bytes, band, clusters (cluster_bytes,
// allocated_bytes, slack_bytes, slack_percent, own) and left_out (path,
// reason). Byte counts are exact integers; percentages have 4 decimals.
QString JsonOutput(const std::vector<Result>& results);

// All results as CSV (RFC 4180, CRLF line ends) under one header line:
// version,record,target,path,files,net_bytes,real_bytes,
// volume_cluster_bytes,band,cluster_bytes,allocated_bytes,slack_bytes,
// slack_percent,own,reason. Per target one "summary" record, one "cluster"
// record per cluster size and one "left_out" record per folder left out;
// fields that do not apply to a record stay empty.
QString CsvOutput(const std::vector<Result>& results);

}  // namespace report
