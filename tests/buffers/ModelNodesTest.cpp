// Models whose parts are placed by their nodes (moved, turned, scaled, given a matrix,
// parented), drawn unlit and read back: each part, one plain colour, must land where the
// file's node transformations put it, with the file's y pointing up the screen and a
// positive turn about z counter-clockwise, as for the same offset written into the mesh
// data. The blender_*.glb files are what Blender 3.4's own glTF exporter wrote
// (tools/model_fixtures/make_blender_fixtures.py); node_matrix.glb (that exporter never
// writes a node matrix) and skin_joint_moved.glb come from our writer.

#include "buffers/ModelScene.h"
#include "gamestate/SysVars.h"
#include "sprites/model/NModel.h"

#include <optional>
#include <string>
#include <vector>

using namespace krw;
using namespace modeltest;

namespace {

const Rgba kNodeRed(255, 0, 0, 255);
const Rgba kNodeGreen(0, 255, 0, 255);
const Rgba kNodeBlue(0, 0, 255, 255);
const Rgba kNodeYellow(255, 255, 0, 255);
const Rgba kNodeCyan(0, 255, 255, 255);

// The model's place on the screen and the pixels of one of its units.
constexpr double kPlaceX = 640;
constexpr double kPlaceY = 360;
constexpr double kUnit = 200;

// One part of a model, where the file puts it within the model (units, y up).
struct PlacedPart
{
    Rgba colour;
    double x;
    double y;
    // Its long axis, degrees counter-clockwise from x; none for a square part.
    std::optional<double> angle;
    // Its size in units as the screen shows it; none when not checked.
    std::optional<double> width = std::nullopt;
    std::optional<double> height = std::nullopt;
};

class ModelNodesTest : public ModelScene
{
};

TEST_F(ModelNodesTest, PartsLandWhereTheirNodesPlaceThem)
{
    const struct
    {
        const char* file;
        const char* says;
        std::vector<PlacedPart> parts;
    } cases[] = {
        {"blender_moved.glb",
         "three boxes of 0.2 in one scene: red at node translation (0, 0.5, 0), green at (0.5, 0, 0), blue at a "
         "node without transformation with its mesh around (-0.5, -0.5, 0)",
         {{kNodeRed, 0.0, 0.5, std::nullopt, 0.2, 0.2},
          {kNodeGreen, 0.5, 0.0, std::nullopt, 0.2, 0.2},
          {kNodeBlue, -0.5, -0.5, std::nullopt, 0.2, 0.2}}},
        {"blender_turned.glb", "a red bar of 0.6 x 0.12 at node rotation (0, 0, 0.38268, 0.92388): 45 degrees about z",
         {{kNodeRed, 0.0, 0.0, 45.0}}},
        {"blender_scaled.glb", "a green box of 0.2 at node scale (2, 0.5, 1) and translation (0, 0.25, 0)",
         {{kNodeGreen, 0.0, 0.25, 0.0, 0.4, 0.1}}},
        {"blender_parented.glb",
         "boxes of 0.4: red parent at translation (-0.5, 0, 0), rotation 90 degrees about z, scale 0.5; its green "
         "child at (0.8, 0, 0); the child's blue child at (0.6, 0, 0)",
         {{kNodeRed, -0.5, 0.0, std::nullopt, 0.2, 0.2},
          {kNodeGreen, -0.5, 0.4, std::nullopt, 0.2, 0.2},
          {kNodeBlue, -0.5, 0.7, std::nullopt, 0.2, 0.2}}},
        {"node_matrix.glb",
         "a yellow bar of 0.6 x 0.12 at a node matrix: translation (0.5, -0.25, 0), turned 45 degrees about z",
         {{kNodeYellow, 0.5, -0.25, 45.0}}},
        {"skin_joint_moved.glb",
         "a cyan bar of 0.6 x 0.12 skinned to one joint at translation (-0.25, 0.5, 0), turned 45 degrees about z",
         {{kNodeCyan, -0.25, 0.5, 45.0}}},
    };
    Vars().light_mode.setCurVal(0);
    for (const auto& c : cases)
    {
        SCOPED_TRACE(std::string(c.file) + ": " + c.says);
        AddModelFile(c.file);
        const std::wstring file(c.file, c.file + std::char_traits<char>::length(c.file));
        std::shared_ptr<NModel> model = AddModel(L"m", file, float(kPlaceX), float(kPlaceY), float(kUnit));
        ASSERT_TRUE(model);
        Frame();
        for (const PlacedPart& part : c.parts)
        {
            SCOPED_TRACE(::testing::Message() << "part " << part.colour);
            const ColourPatch patch = FindColour(part.colour);
            ASSERT_GT(patch.count, 100);
            EXPECT_NEAR(patch.x, kPlaceX + kUnit * part.x, 3.0);
            EXPECT_NEAR(patch.y, kPlaceY - kUnit * part.y, 3.0) << "the file's y points up the screen";
            if (part.angle)
            {
                EXPECT_NEAR(patch.angle, *part.angle, 2.0) << "a positive turn about z is counter-clockwise";
            }
            if (part.width)
            {
                EXPECT_NEAR(patch.width, kUnit * *part.width, 4.0);
            }
            if (part.height)
            {
                EXPECT_NEAR(patch.height, kUnit * *part.height, 4.0);
            }
        }
        model->setRunState(NRunState::terminated_gameplay);
    }
}

} // namespace
