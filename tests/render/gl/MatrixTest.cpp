/*
 * Checks the matrix helpers by sending points through them, by comparing single matrices element
 * by element, and by setting one inverse against another. The conventions it pins are those of
 * OpenGL and glm: column vectors, columns stored first, a camera that looks down -z, and clip
 * depth from -1 to +1. Angles of the rotation helpers are in degrees, while the field of view is
 * in radians.
 */
#include "render/gl/Matrix.h"

#include <gtest/gtest.h>

#include <glm/gtc/matrix_transform.hpp>

#include <cmath>
#include <limits>

using namespace krw;

namespace {

void ExpectNear(const glm::vec3& actual, const glm::vec3& expected, const char* what)
{
    EXPECT_NEAR(actual.x, expected.x, 1e-4f) << what;
    EXPECT_NEAR(actual.y, expected.y, 1e-4f) << what;
    EXPECT_NEAR(actual.z, expected.z, 1e-4f) << what;
}

TEST(MatrixTest, PointsThroughTheMatrices)
{
    // Places the camera in the world, which is the inverse of what glm::lookAt returns. The view
    // matrix is therefore made by inverting it on the next line.
    const glm::mat4 lookAt = Matrix4::lookAt({10, 20, 5}, {10, 20, -100}, {0, 1, 0});
    const glm::mat4 view = Matrix4::invertedRigid(lookAt);
    // A window of 200 x 100 pixels, y downwards, seen from z = 1 (the blit's setup).
    const glm::mat4 windowToClip = Matrix4::orthographicProjection({200.f, -100.f}, 0.f, 1000.f) *
                                   Matrix4::invertedRigid(Matrix4::lookAt({100, 50, 1}, {100, 50, -1000}, {0, 1, 0}));
    // For the window corners, the eye at z = 1 sees the plane z = 0 at a distance of 1. With near
    // 0 and far 1000 that gives a depth of -1 + 2 x 1 / 1000 = -0.998.
    const struct
    {
        const char* what;
        glm::mat4 matrix;
        glm::vec3 point;
        glm::vec3 expected;
    } cases[] = {
        {"look-at puts its x axis to the right", lookAt, {1, 0, 0}, {11, 20, 5}},
        {"look-at looks down -z", lookAt, {0, 0, -1}, {10, 20, 4}},
        {"the view brings the eye to the origin", view, {10, 20, 5}, {0, 0, 0}},
        {"the window's top left corner", windowToClip, {0, 0, 0}, {-1, 1, -1.f + 2.f / 1000.f}},
        {"the window's bottom right corner", windowToClip, {200, 100, 0}, {1, -1, -1.f + 2.f / 1000.f}},
        {"rotation about z by 90 degrees", Matrix4::rotationZ(90.f), {1, 0, 0}, {0, 1, 0}},
        {"rotation about x by 90 degrees", Matrix4::rotationX(90.f), {0, 1, 0}, {0, 0, 1}},
        {"rotation about y by 90 degrees", Matrix4::rotationY(90.f), {0, 0, 1}, {1, 0, 0}},
        {"in A x B, B applies first", Matrix4::translation({5, 0, 0}) * Matrix4::scaling({2, 3, 1}), {1, 1, 0},
         {7, 3, 0}},
        {"the general inverse", Matrix4::inverted(Matrix4::scaling({2, 4, 1}) * Matrix4::translation({1, 1, 0})),
         {4, 8, 0}, {1, 1, 0}},
    };
    for (const auto& c : cases)
        ExpectNear(Matrix4::transformPoint(c.matrix, c.point), c.expected, c.what);
}

TEST(MatrixTest, PerspectiveProjectionMapsTheFrustumOntoClipSpace)
{
    constexpr float kQuarterTurn = 1.5707964f; // 90 degrees: tan(fov / 2) is 1
    // Needs a form of its own: (far + near) / (far - near) would be infinity over infinity, which
    // is not a number. In the limit the depth is 1 - 2 x near / distance, so 0.998 at 1000.
    const float infinity = std::numeric_limits<float>::infinity();
    // For the point at distance 8, x is 4 / 8 = 0.5 and the depth is 101 / 99 - 200 / (99 x 8) =
    // 0.76768. The aspect ratio multiplies y and leaves x alone, so a ratio of 2 takes y from 1 to
    // 2 and a negative one mirrors it.
    const struct
    {
        const char* what;
        float fov, aspect, near, far;
        glm::vec3 point;
        glm::vec3 expected;
    } cases[] = {
        {"the near plane's corner, y scaled by the aspect ratio", kQuarterTurn, 2.f, 1.f, 100.f, {1, 1, -1},
         {1, 2, -1}},
        {"the far plane's centre", kQuarterTurn, 2.f, 1.f, 100.f, {0, 0, -100}, {0, 0, 1}},
        {"x shrinks with the distance", kQuarterTurn, 1.f, 1.f, 100.f, {4, -2, -8}, {0.5f, -0.25f, 0.7676768f}},
        {"a narrower field of view magnifies", 2.f * std::atan(0.5f), 1.f, 1.f, 100.f, {1, 1, -2},
         {1, 1, 0.01010101f}},
        {"a negative aspect ratio turns y over", kQuarterTurn, -1.f, 1.f, 100.f, {1, 1, -1}, {1, -1, -1}},
        {"infinite far plane: near maps to -1", kQuarterTurn, 1.f, 1.f, infinity, {0, 0, -1}, {0, 0, -1}},
        {"infinite far plane: distant points approach +1", kQuarterTurn, 1.f, 1.f, infinity, {0, 0, -1000},
         {0, 0, 0.998f}},
    };
    for (const auto& c : cases)
        ExpectNear(Matrix4::transformPoint(Matrix4::perspectiveProjection(c.fov, c.aspect, c.near, c.far), c.point),
                   c.expected, c.what);
}

TEST(MatrixTest, LookAtAndOrthographicMatricesColumnByColumn)
{
    constexpr float kHalfRoot2 = 0.70710677f;
    const struct
    {
        const char* what;
        glm::mat4 matrix;
        // Each braced group is a column, so the translation stands in the fourth group. For the
        // first orthographic case the scales are 2 / 200 and 2 / -100, the depth scale is -2 /
        // (110 - 10) = -0.02 and the depth offset -(110 + 10) / 100 = -1.2.
        glm::mat4 expected; // columns
    } cases[] = {
        {"look-at straightens an up that leans towards the view", Matrix4::lookAt({0, 0, 0}, {0, 0, -1}, {0, 1, 1}),
         glm::mat4({1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1})},
        {"look-at along +x: x is +z, z points back along -x", Matrix4::lookAt({3, 4, 5}, {7, 4, 5}, {0, 1, 0}),
         glm::mat4({0, 0, 1, 0}, {0, 1, 0, 0}, {-1, 0, 0, 0}, {3, 4, 5, 1})},
        {"look-at rolled by an up between x and y", Matrix4::lookAt({0, 0, 0}, {0, 0, -2}, {1, 1, 0}),
         glm::mat4({kHalfRoot2, -kHalfRoot2, 0, 0}, {kHalfRoot2, kHalfRoot2, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1})},
        // Near 10 and far 110: z = -10 goes to -1 and z = -110 to +1.
        {"orthographic with y downwards", Matrix4::orthographicProjection({200, -100}, 10, 110),
         glm::mat4({0.01f, 0, 0, 0}, {0, -0.02f, 0, 0}, {0, 0, -0.02f, 0}, {0, 0, -1.2f, 1})},
        // The on-camera space: depths from +300000 in front of the eye to -400000 behind it.
        {"orthographic with a near plane behind the eye",
         Matrix4::orthographicProjection({1280, -720}, -300000, 400000),
         glm::mat4({1 / 640.f, 0, 0, 0}, {0, -1 / 360.f, 0, 0}, {0, 0, -1 / 350000.f, 0}, {0, 0, -1 / 7.f, 1})},
    };
    // The tolerance is mostly relative because the entries differ so much in size: -1 / 350000 is
    // about -0.0000029, and a fixed tolerance of 1e-5 would accept 0 in its place.
    for (const auto& c : cases)
        for (int column = 0; column < 4; ++column)
            for (int row = 0; row < 4; ++row)
                EXPECT_NEAR(c.matrix[column][row], c.expected[column][row],
                            1e-7f + 1e-5f * std::abs(c.expected[column][row]))
                    << c.what << ": column " << column << ", row " << row;
}

TEST(MatrixTest, TheRigidInverseMatchesTheGeneralOne)
{
    // Only rotations and a translation, since a rigid inverse does not hold for a matrix that
    // scales. The uneven angles and offsets make a wrong sign or a missed transposition show up.
    const glm::mat4 m = Matrix4::translation({3, -7, 11}) * Matrix4::rotationY(33.f) * Matrix4::rotationX(-12.f);
    const glm::mat4 rigid = Matrix4::invertedRigid(m);
    const glm::mat4 general = Matrix4::inverted(m);
    for (int c = 0; c < 4; ++c)
        for (int r = 0; r < 4; ++r)
            EXPECT_NEAR(rigid[c][r], general[c][r], 1e-5f) << c << "," << r;
}

} // namespace
