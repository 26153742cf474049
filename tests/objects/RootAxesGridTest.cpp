/*
 * Checks the engine's built-in scene objects without opening a window. The first test builds an
 * entity record and questions its root, backlog, axes and grid through their common base: name,
 * type, run state and the refusal to be destroyed. The other two build the axes and the grid alone
 * and compare their line lists, so the order of the lines counts as well as their ends and
 * colours.
 */
#include "objects/NAxes.h"
#include "objects/NGrid.h"
#include "objects/NRoot.h"

#include "components/NonDestroyable.h"
#include "gamestate/Entities.h"
#include "support/LogCapture.h"
#include "text/Backlog.h"

#include <gtest/gtest.h>

using namespace krw;

namespace {

TEST(RootAxesGridTest, TheEntityRecordMakesTheRootAndTheDebugObjects)
{
    Entities entities;
    ASSERT_TRUE(entities.pRoot && entities.pBacklog && entities.pAxes && entities.pGrid);
    EXPECT_FALSE(entities.pCamera || entities.pMouseCursor || entities.pSpareSysObj);

    // The grid is expected to carry the same name and type as the axes, so neither value tells the
    // two apart.
    const struct
    {
        NObj* obj;
        const wchar_t* name;
        NType type;
    } objects[] = {{entities.pRoot.get(), L"vn_root", NType::root},
                   {entities.pBacklog.get(), L"vn_backlog", NType::sysBacklog},
                   {entities.pAxes.get(), L"vn_axes", NType::axes},
                   {entities.pGrid.get(), L"vn_axes", NType::axes}};
    for (const auto& o : objects)
    {
        // A new capture for each object: axes and grid share a name, so a line left over from the
        // axes would satisfy the check for the grid.
        krwtest::LogCapture log;
        EXPECT_EQ(o.obj->GetName(), o.name);
        EXPECT_EQ(o.obj->GetNType(), o.type);
        EXPECT_TRUE(o.obj->GetRunStateTrack().History().empty()) << "active at every line";
        EXPECT_EQ(o.obj->GetRunState(), NRunState::active);
        EXPECT_FALSE(o.obj->Destroy());
        EXPECT_EQ(o.obj->GetRunState(), NRunState::active);
        EXPECT_TRUE(log.Contains(L"attempting to destroy un-destroyable entity: '" + std::wstring(o.name) +
                                 L"'. skipping."));
    }
    EXPECT_TRUE(entities.pRoot->GetAbstractState().HasComponent<CNonDestroyable>());

    // A copy shares the objects.
    Entities copy = entities;
    EXPECT_EQ(copy.pRoot, entities.pRoot);
}

TEST(RootAxesGridTest, TheAxesHoldSixHalfAxes)
{
    const NAxes axes;
    const auto& lines = axes.GetLines();
    ASSERT_EQ(lines.size(), 6u);
    const struct
    {
        float from[3];
        float to[3];
        std::array<float, 4> colour;
    } expected[] = {
        {{-10000, 0, 0}, {0, 0, 0}, {1, 0, 0, 1}},     {{0, 0, 0}, {10000, 0, 0}, {1, 0.8f, 0.8f, 1}},
        {{0, -10000, 0}, {0, 0, 0}, {0, 1, 0, 1}},     {{0, 0, 0}, {0, 10000, 0}, {0.8f, 1, 0.8f, 1}},
        {{0, 0, -10000}, {0, 0, 0}, {0, 0, 1, 1}},     {{0, 0, 0}, {0, 0, 10000}, {0.8f, 0.8f, 1, 1}},
    };
    for (size_t i = 0; i < lines.size(); ++i)
    {
        SCOPED_TRACE(i);
        EXPECT_EQ(lines[i].from, CoreMath::Vector3<float>(expected[i].from[0], expected[i].from[1], expected[i].from[2]));
        EXPECT_EQ(lines[i].to, CoreMath::Vector3<float>(expected[i].to[0], expected[i].to[1], expected[i].to[2]));
        EXPECT_EQ(lines[i].colour, expected[i].colour);
    }
}

TEST(RootAxesGridTest, TheGridHoldsFourHundredGreyLinesOnTheGround)
{
    const NGrid grid;
    const auto& lines = grid.GetLines();
    // Two families of 200 lines, spaced 100 apart: the last one lies at -10000 + 199 * 100 = 9900,
    // so no line closes the grid at +10000.
    ASSERT_EQ(lines.size(), 400u);
    for (const DebugLine& line : lines)
    {
        EXPECT_EQ(line.from.y, 0.f);
        EXPECT_EQ(line.to.y, 0.f);
        EXPECT_EQ(line.colour, (std::array<float, 4>{0.5f, 0.5f, 0.5f, 1.f}));
    }
    // Lines along x at z = -10000 ... 9900, then lines along z at x = -10000 ... 9900.
    EXPECT_EQ(lines[0].from, CoreMath::Vector3<float>(-10000, 0, -10000));
    EXPECT_EQ(lines[0].to, CoreMath::Vector3<float>(10000, 0, -10000));
    EXPECT_EQ(lines[199].from.z, 9900.f);
    EXPECT_EQ(lines[200].from, CoreMath::Vector3<float>(-10000, 0, -10000));
    EXPECT_EQ(lines[200].to, CoreMath::Vector3<float>(-10000, 0, 10000));
    EXPECT_EQ(lines[399].from.x, 9900.f);
    EXPECT_EQ(lines[1].from.z - lines[0].from.z, 100.f);
}

} // namespace
