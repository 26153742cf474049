#include "render/gl/Matrix.h"

#include "foundation/TransformMath.h"

#include <cmath>
#include <glm/geometric.hpp>
#include <glm/matrix.hpp>

namespace krw::Matrix4 {

glm::mat4 lookAt(const glm::vec3& eye, const glm::vec3& target, const glm::vec3& up)
{
    // The camera looks down its own -z, so its z axis runs from the target back to the eye;
    // x is square to `up` and z, and y completes the right-handed frame (and so is `up`
    // straightened to be square to the view direction).
    const glm::vec3 zAxis = glm::normalize(eye - target);
    const glm::vec3 xAxis = glm::normalize(glm::cross(up, zAxis));
    const glm::vec3 yAxis = glm::cross(zAxis, xAxis);
    // Columns: the three axes, then the camera's place.
    return {glm::vec4(xAxis, 0.0f), glm::vec4(yAxis, 0.0f), glm::vec4(zAxis, 0.0f), glm::vec4(eye, 1.0f)};
}

glm::mat4 invertedRigid(const glm::mat4& matrix)
{
    const glm::mat3 rotation = glm::transpose(glm::mat3(matrix));
    const glm::vec3 translation = -(rotation * glm::vec3(matrix[3]));
    glm::mat4 m(rotation);
    m[3] = glm::vec4(translation, 1.0f);
    return m;
}

glm::mat4 inverted(const glm::mat4& matrix) { return glm::inverse(matrix); }

glm::mat4 orthographicProjection(const glm::vec2& size, float near, float far)
{
    // x and y: the box's half-width and half-height become 1. z: a straight-line map that
    // takes the near plane (z = -near) to -1 and the far plane (z = -far) to +1, so its
    // slope is 2 / (near - far) and its value at z = 0 follows from the near plane's.
    const float depthSlope = 2.0f / (near - far);
    const float depthAtEye = near * depthSlope - 1.0f;
    return {glm::vec4(2.0f / size.x, 0.0f, 0.0f, 0.0f), glm::vec4(0.0f, 2.0f / size.y, 0.0f, 0.0f),
            glm::vec4(0.0f, 0.0f, depthSlope, 0.0f), glm::vec4(0.0f, 0.0f, depthAtEye, 1.0f)};
}

glm::mat4 perspectiveProjection(float fieldOfView, float aspectRatio, float near, float far)
{
    const float xScale = 1.0f / std::tan(fieldOfView * 0.5f);
    glm::mat4 m(0.0f);
    m[0][0] = xScale;
    m[1][1] = xScale * aspectRatio;
    m[2][3] = -1.0f;
    if (std::isinf(far) && far > 0.0f)
    {
        m[2][2] = -1.0f;
        m[3][2] = -2.0f * near;
    }
    else
    {
        m[2][2] = (far + near) / (near - far);
        m[3][2] = 2.0f * far * near / (near - far);
    }
    return m;
}

glm::mat4 rotationX(float degrees) { return TransformMath::RotationX(TransformMath::DegreesToRadians(degrees)); }

glm::mat4 rotationY(float degrees) { return TransformMath::RotationY(TransformMath::DegreesToRadians(degrees)); }

glm::mat4 rotationZ(float degrees) { return TransformMath::RotationZ(TransformMath::DegreesToRadians(degrees)); }

glm::mat4 translation(const glm::vec3& offset) { return TransformMath::Translation(offset); }

glm::mat4 scaling(const glm::vec3& factors) { return TransformMath::Scaling(factors); }

glm::vec3 transformPoint(const glm::mat4& matrix, const glm::vec3& point)
{
    return TransformMath::TransformPoint(matrix, point);
}

} // namespace krw::Matrix4
