/*
 * Wraps Qt's overflow-checked operations so that any result outside the 32-bit range throws
 * kOverflow rather than wrapping around.
 */
#include "platform/Int32Math.h"

#include "platform/Errors.h"

#include <QtNumeric>

#include <utility>

namespace platform {

std::int32_t CheckedAdd(std::int32_t a, std::int32_t b) {
  std::int32_t sum = 0;
  // Example: CheckedAdd(2147483647, 1) throws, and so does CheckedAdd(-2147483648, -1).
  if (qAddOverflow(a, b, &sum)) throw RuntimeError(kOverflow);
  return sum;
}

std::int32_t CheckedSub(std::int32_t a, std::int32_t b) {
  std::int32_t difference = 0;
  if (qSubOverflow(a, b, &difference)) throw RuntimeError(kOverflow);
  return difference;
}

std::int32_t CheckedMul(std::int32_t a, std::int32_t b) {
  std::int32_t product = 0;
  if (qMulOverflow(a, b, &product)) throw RuntimeError(kOverflow);
  return product;
}

std::int32_t CheckedNarrow(std::int64_t value) {
  // std::in_range compares exactly across types: 2147483648 throws, while -2147483648 passes.
  if (!std::in_range<std::int32_t>(value)) throw RuntimeError(kOverflow);
  return static_cast<std::int32_t>(value);
}

}  // namespace platform
