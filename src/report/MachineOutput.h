#pragma once

#include "report/Result.h"

#include <QString>

#include <optional>
#include <vector>

namespace report {

// The version of the JSON and CSV layouts. Raised only when a field changes
// its meaning or goes away; new fields may appear without a raise.
inline constexpr int kFormatVersion = 2;

// All results as one JSON document (UTF-8 text, LF line ends):
// {"format": "clustomat-report", "version": 2, "targets": [...]} and, when
// `total` is given, "total" with the same fields as a target (target and
// path null). Each target has target, path, files (a file once per link),
// distinct_files (hard links once), net_bytes, real_bytes (null while
// unknown), volume_cluster_bytes and band (null while unknown), clusters
// (cluster_bytes, allocated_bytes, slack_bytes, slack_percent, own) and
// left_out (path, reason); with a ranking top_cluster_bytes and top_folders
// (path, files, net_bytes, slack_bytes); with advice, advice (file_system,
// volume_bytes, default_cluster_bytes, least_slack_cluster_bytes, clusters
// with cluster_bytes, allocated_bytes, slack_bytes, slack_percent and
// folder_bytes, null where folders are not counted). Byte counts are exact
// integers; percentages have 4 decimals.
QString JsonOutput(const std::vector<Result>& results, const std::optional<Result>& total = {});

// All results as CSV (RFC 4180, CRLF line ends) under one header line:
// version,record,target,path,files,distinct_files,net_bytes,real_bytes,
// volume_cluster_bytes,band,cluster_bytes,allocated_bytes,slack_bytes,
// slack_percent,own,folder_bytes,file_system,volume_bytes,default,
// least_slack,reason. Per target one "summary" record, one "cluster" record
// per cluster size, one "left_out" record per folder left out, one
// "top_folder" record per ranked folder and one "advice" record per advised
// cluster size; the total's records are "total", "total_cluster",
// "total_top_folder" and "total_advice" with target and path empty (a
// top folder's path excepted). Fields that do not apply stay empty.
QString CsvOutput(const std::vector<Result>& results, const std::optional<Result>& total = {});

}  // namespace report
