#pragma once
// 4 x 4 matrices for placing things on screen, over glm: column vectors, so in A x B the
// transformation B applies first. Rotations take degrees and share the helpers the
// transform component turns objects with (pi as 3.1415927 in single precision), so both
// compute the same numbers.

#include <glm/mat4x4.hpp>
#include <glm/vec2.hpp>
#include <glm/vec3.hpp>

namespace krw::Matrix4 {

// The transformation that puts a camera at `eye` looking at `target` (its -z towards the
// target, its y as close to `up` as the direction allows). Its rigid inverse is the view.
glm::mat4 lookAt(const glm::vec3& eye, const glm::vec3& target, const glm::vec3& up);
// The inverse of a rotation-and-translation matrix (transposed rotation).
glm::mat4 invertedRigid(const glm::mat4& matrix);
// The general inverse.
glm::mat4 inverted(const glm::mat4& matrix);
// A projection of the box `size` centred on the axis between the near and far planes
// (distances along -z) onto clip space. A negative height makes y grow downwards.
glm::mat4 orthographicProjection(const glm::vec2& size, float near, float far);
// A perspective projection from a horizontal field of view (radians) and an aspect ratio
// (width / height): x is scaled by 1 / tan(fov / 2), y by aspect / tan(fov / 2); near and
// far are distances along -z. An infinite far plane gives the infinite-far form, whose
// depth row no longer depends on the far distance.
glm::mat4 perspectiveProjection(float fieldOfView, float aspectRatio, float near, float far);
glm::mat4 rotationX(float degrees);
glm::mat4 rotationY(float degrees);
glm::mat4 rotationZ(float degrees);
glm::mat4 translation(const glm::vec3& offset);
glm::mat4 scaling(const glm::vec3& factors);

// The point (w = 1) through the matrix, divided by the resulting w.
glm::vec3 transformPoint(const glm::mat4& matrix, const glm::vec3& point);

} // namespace krw::Matrix4
