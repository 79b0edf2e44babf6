#pragma once

#include <cstdint>

namespace platform {

// Signed 32-bit arithmetic that raises the overflow error (6) instead of
// wrapping around, as the program's integer type does.

// a + b; throws RuntimeError(6) when the sum leaves the 32-bit range.
std::int32_t CheckedAdd(std::int32_t a, std::int32_t b);
// a - b; throws RuntimeError(6) when the difference leaves the range.
std::int32_t CheckedSub(std::int32_t a, std::int32_t b);
// a * b; throws RuntimeError(6) when the product leaves the range.
std::int32_t CheckedMul(std::int32_t a, std::int32_t b);
// A 64-bit value narrowed to 32 bits; throws RuntimeError(6) when it does not fit.
std::int32_t CheckedNarrow(std::int64_t value);

}  // namespace platform
