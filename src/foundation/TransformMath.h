#pragma once
// The matrices objects and cameras are placed with: 4 x 4 floats stored column by column
// and applied to column vectors, right-handed rotations. Angles are converted in single
// precision as degrees x 3.1415927 / 180, so every user computes the same numbers.

#include <glm/mat4x4.hpp>
#include <glm/vec3.hpp>

namespace krw::TransformMath {

float DegreesToRadians(float degrees);

// Rotations by an angle in radians about x, y and z.
glm::mat4 RotationX(float radians);
glm::mat4 RotationY(float radians);
glm::mat4 RotationZ(float radians);
glm::mat4 Translation(const glm::vec3& offset);
glm::mat4 Scaling(const glm::vec3& factors);

// Ry(y) . Rx(x) . Rz(z) for angles in degrees: a vector is turned about z, then x, then y.
glm::mat4 RotationYXZ(const glm::vec3& degrees);

// The product a . b, written out so the order of the float operations is fixed.
glm::mat4 Multiply(const glm::mat4& a, const glm::mat4& b);
// m applied to the point p (w = 1), divided by the resulting w.
glm::vec3 TransformPoint(const glm::mat4& m, const glm::vec3& p);
// m applied to the direction v (w = 0).
glm::vec3 TransformDirection(const glm::mat4& m, const glm::vec3& v);

} // namespace krw::TransformMath
