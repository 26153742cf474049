#pragma once
// A linear map of the plane, kept in double: the 2 x 2 matrix (a b / c d) whose columns
// (a, c) and (b, d) are where a bone's local x and y axes land in the world. Bones compose
// their parent's with their own, constraints edit it and invert it, and a bone's local
// values are read back from it (Decompose).
//
// Angles: the skeleton files give degrees; the conversions use the files' own value of pi
// (3.1415927), so that values converted back and forth land where the tool puts them.

#include <cmath>

namespace krw::skeleton {

constexpr double kFilePi = 3.1415927;
constexpr double kDegToRad = kFilePi / 180.0;
constexpr double kRadToDeg = 180.0 / kFilePi;

// An angle in radians brought once into [-pi, pi] (by a whole turn at most).
inline double WrapOnce(double radians)
{
    if (radians > kFilePi)
        return radians - 2.0 * kFilePi;
    if (radians < -kFilePi)
        return radians + 2.0 * kFilePi;
    return radians;
}

// An angle in degrees brought once into [-180, 180].
inline double WrapOnceDegrees(double degrees)
{
    if (degrees > 180.0)
        return degrees - 360.0;
    if (degrees < -180.0)
        return degrees + 360.0;
    return degrees;
}

// A difference of angles in degrees as the nearest turn: (-180, 180]. Files before format
// 4.2 take it as [-180, 180), with the rounding of that rule kept (a hair below -180 stays
// there).
inline double NearestTurnDegrees(double difference, bool before42)
{
    if (before42)
        return difference - 360.0 * (16384.0 - std::floor(16384.499999999996 - difference / 360.0));
    return difference - 360.0 * std::ceil(difference / 360.0 - 0.5);
}

struct Linear2
{
    double a = 1.0;
    double b = 0.0;
    double c = 0.0;
    double d = 1.0;

    // The axes of a local transform: x axis turned by rotation + shearX and scaled by
    // scaleX, y axis turned by rotation + 90 + shearY and scaled by scaleY (degrees).
    static Linear2 Local(double rotation, double scaleX, double scaleY, double shearX, double shearY)
    {
        const double x = (rotation + shearX) * kDegToRad;
        const double cosX = std::cos(x), sinX = std::sin(x);
        if (shearX == shearY)
            return {cosX * scaleX, -sinX * scaleY, sinX * scaleX, cosX * scaleY};
        const double y = (rotation + shearY) * kDegToRad;
        return {cosX * scaleX, -std::sin(y) * scaleY, sinX * scaleX, std::cos(y) * scaleY};
    }

    double Determinant() const { return a * d - b * c; }
    // Lengths of the two axes.
    double ScaleX() const { return std::sqrt(a * a + c * c); }
    double ScaleY() const { return std::sqrt(b * b + d * d); }
    // Angles of the two axes (radians).
    double AngleX() const { return std::atan2(c, a); }
    double AngleY() const { return std::atan2(d, b); }

    // This map after `inner`: (this * inner) v = this (inner v).
    Linear2 operator*(const Linear2& inner) const
    {
        return {a * inner.a + b * inner.c, a * inner.b + b * inner.d, c * inner.a + d * inner.c,
                c * inner.b + d * inner.d};
    }
    double MapX(double x, double y) const { return a * x + b * y; }
    double MapY(double x, double y) const { return c * x + d * y; }

    // The inverse; with a zero determinant, the zero map.
    Linear2 Inverse() const
    {
        const double det = Determinant();
        const double f = det == 0.0 ? 0.0 : 1.0 / det;
        return {d * f, -b * f, -c * f, a * f};
    }
    // The first row scaled by sx, the second by sy (the skeleton's own scale).
    Linear2 RowScaled(double sx, double sy) const { return {a * sx, b * sx, c * sy, d * sy}; }

    // Both axes turned by the angle (radians).
    void Rotate(double radians)
    {
        const double cs = std::cos(radians), sn = std::sin(radians);
        *this = {cs * a - sn * c, cs * b - sn * d, sn * a + cs * c, sn * b + cs * d};
    }
    void ScaleAxisX(double factor)
    {
        a *= factor;
        c *= factor;
    }
    void ScaleAxisY(double factor)
    {
        b *= factor;
        d *= factor;
    }
};

// Local values read back from a map: no x shear; the y axis's angle from its place at right
// angles to the x axis is the y shear. shearYSign is -1 for files of format 4.2 and later,
// +1 before (which reads the shear the other way round).
struct LocalAxes
{
    double rotation = 0.0;
    double scaleX = 1.0;
    double scaleY = 1.0;
    double shearY = 0.0;
};

inline LocalAxes Decompose(const Linear2& m, double shearYSign)
{
    LocalAxes out;
    out.scaleX = m.ScaleX();
    if (out.scaleX > 0.0001)
    {
        const double det = m.Determinant();
        out.scaleY = det / out.scaleX;
        out.rotation = std::atan2(m.c, m.a) * kRadToDeg;
        out.shearY = shearYSign * std::atan2(m.a * m.b + m.c * m.d, det) * kRadToDeg;
    }
    else
    {
        out.scaleX = 0.0;
        out.scaleY = m.ScaleY();
        out.shearY = 0.0;
        out.rotation = 90.0 - std::atan2(m.d, m.b) * kRadToDeg;
    }
    return out;
}

} // namespace krw::skeleton
