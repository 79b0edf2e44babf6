#include "platform/Int32Math.h"

#include "platform/Errors.h"

#include <limits>

namespace platform {

namespace {

std::int32_t Narrowed(std::int64_t value) {
  if (value < std::numeric_limits<std::int32_t>::min() ||
      value > std::numeric_limits<std::int32_t>::max()) {
    throw RuntimeError(kOverflow);
  }
  return static_cast<std::int32_t>(value);
}

}  // namespace

std::int32_t CheckedAdd(std::int32_t a, std::int32_t b) {
  return Narrowed(std::int64_t{a} + b);
}

std::int32_t CheckedSub(std::int32_t a, std::int32_t b) {
  return Narrowed(std::int64_t{a} - b);
}

std::int32_t CheckedMul(std::int32_t a, std::int32_t b) {
  return Narrowed(std::int64_t{a} * b);
}

std::int32_t CheckedNarrow(std::int64_t value) { return Narrowed(value); }

}  // namespace platform
