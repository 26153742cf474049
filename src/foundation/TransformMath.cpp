/*
 * Builds the matrices by hand and applies them, with m[c][r] meaning column c, row r throughout.
 * Each builder starts from the identity and overwrites only the entries it changes. RotationYXZ
 * converts its degrees and chains the single-axis rotations, which take radians, through Multiply.
 * No state is shared.
 */
#include "foundation/TransformMath.h"

#include <cmath>

namespace krw::TransformMath {

float DegreesToRadians(float degrees)
{
    return degrees * 3.1415927f / 180.0f;
}

glm::mat4 RotationX(float radians)
{
    const float s = std::sin(radians);
    const float c = std::cos(radians);
    glm::mat4 m(1.0f);
    // A quarter turn (s = 1, c about 0) takes y to z and z to -y.
    m[1] = glm::vec4(0.0f, c, s, 0.0f);
    m[2] = glm::vec4(0.0f, -s, c, 0.0f);
    return m;
}

glm::mat4 RotationY(float radians)
{
    const float s = std::sin(radians);
    const float c = std::cos(radians);
    glm::mat4 m(1.0f);
    // Here the minus sits in the earlier column: a quarter turn takes z to x and x to -z.
    m[0] = glm::vec4(c, 0.0f, -s, 0.0f);
    m[2] = glm::vec4(s, 0.0f, c, 0.0f);
    return m;
}

glm::mat4 RotationZ(float radians)
{
    const float s = std::sin(radians);
    const float c = std::cos(radians);
    glm::mat4 m(1.0f);
    m[0] = glm::vec4(c, s, 0.0f, 0.0f);
    m[1] = glm::vec4(-s, c, 0.0f, 0.0f);
    return m;
}

glm::mat4 Translation(const glm::vec3& offset)
{
    glm::mat4 m(1.0f);
    m[3] = glm::vec4(offset, 1.0f);
    return m;
}

glm::mat4 Scaling(const glm::vec3& factors)
{
    glm::mat4 m(1.0f);
    m[0][0] = factors.x;
    m[1][1] = factors.y;
    m[2][2] = factors.z;
    return m;
}

glm::mat4 RotationYXZ(const glm::vec3& degrees)
{
    return Multiply(Multiply(RotationY(DegreesToRadians(degrees.y)), RotationX(DegreesToRadians(degrees.x))),
                    RotationZ(DegreesToRadians(degrees.z)));
}

glm::mat4 Multiply(const glm::mat4& a, const glm::mat4& b)
{
    // Column by column: out[c] = a[0] b[c][0] + a[1] b[c][1] + a[2] b[c][2] + a[3] b[c][3],
    // summed left to right.
    glm::mat4 out;
    for (int col = 0; col < 4; ++col)
        out[col] = ((a[0] * b[col][0] + a[1] * b[col][1]) + a[2] * b[col][2]) + a[3] * b[col][3];
    return out;
}

glm::vec3 TransformPoint(const glm::mat4& m, const glm::vec3& p)
{
    glm::vec4 out(0.0f);
    for (int row = 0; row < 4; ++row)
        out[row] = m[0][row] * p.x + m[1][row] * p.y + m[2][row] * p.z + m[3][row];
    // Rotations, scalings and translations leave w at 1; a projection does not, and its w must not
    // be 0.
    return glm::vec3(out.x, out.y, out.z) / out.w;
}

glm::vec3 TransformDirection(const glm::mat4& m, const glm::vec3& v)
{
    glm::vec3 out(0.0f);
    // Column 3 is not read, so translation has no effect; the length is not normalised.
    for (int row = 0; row < 3; ++row)
        out[row] = m[0][row] * v.x + m[1][row] * v.y + m[2][row] * v.z;
    return out;
}

} // namespace krw::TransformMath
