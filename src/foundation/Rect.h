#pragma once
// Axis-aligned rectangles: a corner (x, y) and a size (w, h).
//
// The point test accepts negative sizes; the other operations assume sizes of zero or
// more. Integer rectangles compute their edges in 64 bits, so a corner near the end of
// the 32-bit range does not overflow.

#include "foundation/Vector.h"

#include <algorithm>
#include <cstdint>
#include <optional>
#include <type_traits>

namespace CoreMath {

template <typename T>
struct Rect
{
    T x{};
    T y{};
    T w{};
    T h{};

    constexpr Rect() = default;
    constexpr Rect(T x_, T y_, T w_, T h_) : x(x_), y(y_), w(w_), h(h_) {}

    constexpr T GetLeft() const { return x; }
    constexpr T GetRight() const { return T(Wide(x) + w); }
    constexpr T GetTop() const { return y; }
    constexpr T GetBottom() const { return T(Wide(y) + h); }
    constexpr T GetWidth() const { return w; }
    constexpr T GetHeight() const { return h; }

    // The low edges belong to the rectangle, the high edges do not; a rectangle of zero
    // width or height contains nothing, and a NaN coordinate is never inside.
    constexpr bool ContainsPoint(T px, T py) const
    {
        const Wide x0 = x, x1 = Wide(x) + w;
        const Wide y0 = y, y1 = Wide(y) + h;
        return std::min(x0, x1) <= px && px < std::max(x0, x1) && std::min(y0, y1) <= py &&
               py < std::max(y0, y1);
    }
    constexpr bool ContainsPoint(const Vector2<T>& p) const { return ContainsPoint(p.x, p.y); }

    // Edges belong to both, so rectangles that only touch intersect.
    constexpr bool Intersects(const Rect& o) const
    {
        return Wide(x) <= Wide(o.x) + o.w && Wide(o.x) <= Wide(x) + w && Wide(y) <= Wide(o.y) + o.h &&
               Wide(o.y) <= Wide(y) + h;
    }

    // The size of the shared area; touching rectangles give a zero component, apart ones
    // no value.
    constexpr std::optional<Vector2<T>> GetOverlapSize(const Rect& o) const
    {
        const Wide ow = std::min(Wide(x) + w, Wide(o.x) + o.w) - std::max(Wide(x), Wide(o.x));
        const Wide oh = std::min(Wide(y) + h, Wide(o.y) + o.h) - std::max(Wide(y), Wide(o.y));
        if (ow >= 0 && oh >= 0)
            return Vector2<T>(T(ow), T(oh));
        return std::nullopt;
    }

    friend constexpr bool operator==(const Rect&, const Rect&) = default;

private:
    using Wide = std::conditional_t<std::is_integral_v<T>, int64_t, T>;
};

using RectI = Rect<int32_t>;
using RectF = Rect<float>;

} // namespace CoreMath
