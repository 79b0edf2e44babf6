#pragma once

#include "report/Options.h"
#include "report/Result.h"

#include <cstdint>
#include <initializer_list>
#include <vector>

namespace reporttest {

// The worked example of the window: three files of 1000, 5000 and 0 bytes
// on drive C: (/home/anna) with a cluster size of `ownCluster`, measured at
// `sizes`.
inline report::Result WorkedExample(
    const std::vector<std::uint64_t>& sizes = report::WindowClusterSizes(),
    std::uint64_t ownCluster = 4096,
    report::Tally::RealBytes real = report::Tally::RealBytes::kUnknown) {
  report::Tally tally(sizes, ownCluster, real);
  for (const std::int64_t length : {1000, 5000, 0}) {
    tally.Add(length, static_cast<std::uint64_t>(length == 0 ? 0 : 4096 * (length / 4096 + 1)));
  }
  report::Result result;
  result.target = {QStringLiteral("C:"), "/home/anna", QStringLiteral("C:")};
  tally.MoveInto(result);
  result.found = result.files;
  return result;
}

}  // namespace reporttest
