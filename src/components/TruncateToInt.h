#pragma once
// Float-to-int truncation (towards zero) for sizes and positions computed from data: a
// value that is not finite or does not fit an int gives 0 instead of undefined behaviour.

#include <cmath>
#include <cstdint>

namespace krw {

inline int32_t TruncateToInt(double value)
{
    if (!std::isfinite(value) || value >= 2147483648.0 || value <= -2147483649.0)
        return 0;
    return static_cast<int32_t>(value);
}

} // namespace krw
