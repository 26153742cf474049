// The particle commands through the dispatcher in the sprite scene: making and replacing a
// particle maker, the ranges the range commands write (start and end ranges, zoom vectors,
// colours), the value checks that write nothing, and targets that are no maker.

#include "commands/media/MediaCommandsFixture.h"

#include "components/ColourComponent.h"
#include "components/Transform.h"
#include "foundation/Helper.h"
#include "objects/NObj.h"
#include "sprites/particles/NParticleMaker.h"

using namespace krw;
using namespace mediatest;

namespace {

using Vector3 = CoreMath::Vector3<float>;
using CoreMath::Colour;

// Makes a particle maker named sparks by command, runs further commands on it and compares the
// maker's state with the numbers written in the line. The state persists between lines of one
// test, so several tables expect values left by an earlier row, and a refused line is recognised
// by the older values still being there. Where a maker may have been replaced, the tests look it
// up by name again or hold the old pointer to compare.
class ParticleCommandsTest : public MediaCommandsFixture
{
protected:
    void SetUp() override
    {
        MediaCommandsFixture::SetUp();
        // The images are stored before a line names them: spark.png is the particle image, and
        // room.png serves the background that stands in as an object of the wrong type.
        Image("spark.png", 4, 4, {255, 255, 255, 255});
        Image("room.png", 8, 8, {200, 100, 50, 255});
    }

    // Null for an unknown name and for an object of another type, such as the background.
    static std::shared_ptr<NParticleMaker> Maker(const std::wstring& name)
    {
        return std::dynamic_pointer_cast<NParticleMaker>(Find(name));
    }
    // Dereferences without a check, so the maker must exist. The pointer is a temporary, so the
    // reference is good only while something else keeps that maker; after a replacement it has to
    // be fetched again.
    static const sParticleMaker& State(const std::wstring& name) { return Maker(name)->GetState(); }
};

TEST_F(ParticleCommandsTest, ParticleMakerPlacesTheMakerWithItsLifetimesAndCount)
{
    // After the image come x, y and R, then the shortest and longest lifetime in milliseconds,
    // then the largest count.
    ASSERT_EQ(Run(L"particleMaker sparks spark.png 100 200 3 500 1500 40"), CMD_OK);
    const std::shared_ptr<NParticleMaker> maker = Maker(L"sparks");
    ASSERT_TRUE(maker);
    const sParticleMaker& state = maker->GetState();
    EXPECT_EQ(state.lifetime_min_ms, 500.f);
    EXPECT_EQ(state.lifetime_max_ms, 1500.f);
    EXPECT_EQ(state.count_max, 40);
    // The extra parentheses keep the commas inside the braces from splitting the macro's
    // arguments.
    EXPECT_EQ(state.FindComponent<CTransform>()->GetPositionXYR(), (Vector3{100.f, 200.f, 3.f}));
    EXPECT_EQ(state.FindComponent<CColour>()->GetColour(), Colour(255.f, 255.f, 255.f, 255.f));

    // The "0" variant starts transparent and replaces the maker of that name.
    ASSERT_EQ(Run(L"particleMaker0 sparks spark.png 0 0 0 500 1500 40"), CMD_OK);
    // The held pointer still reaches the replaced maker, while the name now leads to the new one.
    EXPECT_FALSE(maker->IsAlive());
    EXPECT_EQ(State(L"sparks").FindComponent<CColour>()->GetColour(), Colour(255.f, 255.f, 255.f, 0.f));
}

TEST_F(ParticleCommandsTest, ARefusedMakerLeavesTheOlderOneInPlace)
{
    ASSERT_EQ(Run(L"particleMaker sparks spark.png 0 0 0 500 1500 40"), CMD_OK);
    const std::shared_ptr<NParticleMaker> old = Maker(L"sparks");
    // A null message means that only the result is compared. The rows fail for different reasons:
    // a lifetime of 0, a word in place of a number, and an image that was not stored.
    const struct
    {
        const wchar_t* line;
        CommandResult result;
        const wchar_t* message;
    } cases[] = {
        {L"particleMaker sparks spark.png 0 0 0 0 1500 40", CMD_ERROR, L"lifetime_min_ms <= 0 || lifetime_max_ms <= 0"},
        {L"particleMaker sparks spark.png 0 0 0 500 x 40", CMD_INVALID_TOKENS, nullptr},
        {L"particleMaker sparks nosuch.png 0 0 0 500 1500 40", CMD_ERROR, nullptr},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(NHelper::toUtf8(c.line));
        _log.Clear();
        EXPECT_EQ(RunFetched(c.line), c.result);
        if (c.message)
        {
            EXPECT_TRUE(_log.Contains(c.message));
        }
        // Compares the pointers, not the values: a maker made anew with the same numbers would
        // fail here.
        EXPECT_EQ(Maker(L"sparks"), old);
        EXPECT_TRUE(old->IsAlive());
    }
    // A maker replaces only a maker. A name held by a background is refused with a message.
    ASSERT_TRUE(Background(L"bg", "room.png"));
    _log.Clear();
    EXPECT_EQ(Run(L"particleMaker bg spark.png 0 0 0 500 1500 40"), CMD_ERROR);
    EXPECT_TRUE(_log.Contains(L"name:'bg' is being used by different ntype!"));
}

TEST_F(ParticleCommandsTest, RangeCommandsWriteTheirFields)
{
    ASSERT_EQ(Run(L"particleMaker sparks spark.png 0 0 0 500 1500 40"), CMD_OK);
    ASSERT_EQ(Run(L"spawnDelayRange sparks 20 80.5"), CMD_OK);
    // Six numbers are two vectors, first the whole minimum and then the whole maximum: -10 -20 0
    // and 10 20 5.
    ASSERT_EQ(Run(L"positionRange sparks -10 -20 0 10 20 5"), CMD_OK);
    ASSERT_EQ(Run(L"velocityRange sparks 1 2 3 4 5 6"), CMD_OK);
    ASSERT_EQ(Run(L"acceleration sparks 0 9.8 0"), CMD_OK);
    const sParticleMaker& state = State(L"sparks");
    EXPECT_EQ(state.spawn_delay_min_ms, 20.f);
    EXPECT_EQ(state.spawn_delay_max_ms, 80.5f);
    EXPECT_EQ(state.pos_range_min, (Vector3{-10.f, -20.f, 0.f}));
    EXPECT_EQ(state.pos_range_max, (Vector3{10.f, 20.f, 5.f}));
    EXPECT_EQ(state.velocity_range_min, (Vector3{1.f, 2.f, 3.f}));
    EXPECT_EQ(state.velocity_range_max, (Vector3{4.f, 5.f, 6.f}));
    EXPECT_EQ(state.acceleration, (Vector3{0.f, 9.8f, 0.f}));
}

TEST_F(ParticleCommandsTest, ZoomRangesFromTwoFourOrSixPercents)
{
    ASSERT_EQ(Run(L"particleMaker sparks spark.png 0 0 0 500 1500 40"), CMD_OK);
    // Two percents apply to the three axes alike. Four are x and y of the minimum, then of the
    // maximum, with z set to 100: 50% 60% 150% 160% gives (50, 60, 100) and (150, 160, 100). Six
    // give both vectors in full. The maker is kept from row to row, so the endZoomRange row still
    // expects the start range of the row before it.
    const struct
    {
        const wchar_t* line;
        CommandResult result;
        Vector3 min, max, endMin, endMax;
    } cases[] = {
        {L"zoomRange sparks 50% 150%", CMD_OK, {50, 50, 50}, {150, 150, 150}, {50, 50, 50}, {150, 150, 150}},
        {L"zoomRange sparks 50% 60% 150% 160%", CMD_OK, {50, 60, 100}, {150, 160, 100}, {50, 60, 100}, {150, 160, 100}},
        {L"zoomRange sparks 1% 2% 3% 4% 5% 6%", CMD_OK, {1, 2, 3}, {4, 5, 6}, {1, 2, 3}, {4, 5, 6}},
        {L"endZoomRange sparks 10% 20%", CMD_OK, {1, 2, 3}, {4, 5, 6}, {10, 10, 10}, {20, 20, 20}},
        // Refused: nothing is written.
        {L"zoomRange sparks 50% 60% 70%", CMD_INVALID_TOKENS, {1, 2, 3}, {4, 5, 6}, {10, 10, 10}, {20, 20, 20}},
        {L"zoomRange sparks 50 150%", CMD_INVALID_TOKENS, {1, 2, 3}, {4, 5, 6}, {10, 10, 10}, {20, 20, 20}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(NHelper::toUtf8(c.line));
        EXPECT_EQ(Run(c.line), c.result);
        // The refused rows are compared too: three percents, or a number without its percent sign,
        // must leave the values of the fourth row.
        const sParticleMaker& state = State(L"sparks");
        EXPECT_EQ(state.zoom_range_min, c.min);
        EXPECT_EQ(state.zoom_range_max, c.max);
        EXPECT_EQ(state.zoom_range_end_min, c.endMin);
        EXPECT_EQ(state.zoom_range_end_max, c.endMax);
    }
}

TEST_F(ParticleCommandsTest, StartRangesSetTheEndRangeTooUnlessTheEndCommandComesAfter)
{
    // The two numbers go to x, while y and z are 0. rotationRange writes the end range as well, so
    // the order decides: 360 survives when the end command comes second and is overwritten by 0 to
    // 90 when it comes first.
    const struct
    {
        const wchar_t* first;
        const wchar_t* second;
        Vector3 min, max, endMin, endMax;
    } rotations[] = {
        {L"rotationRange sparks 0 90", L"endRotationRange sparks 360 360", {0, 0, 0}, {90, 0, 0}, {360, 0, 0},
         {360, 0, 0}},
        {L"endRotationRange sparks 360 360", L"rotationRange sparks 0 90", {0, 0, 0}, {90, 0, 0}, {0, 0, 0},
         {90, 0, 0}},
    };
    for (const auto& c : rotations)
    {
        SCOPED_TRACE(NHelper::toUtf8(c.first));
        // A new maker for the row, so that the ranges of the row before do not carry over.
        ASSERT_EQ(Run(L"particleMaker sparks spark.png 0 0 0 500 1500 40"), CMD_OK);
        ASSERT_EQ(Run(c.first), CMD_OK);
        ASSERT_EQ(Run(c.second), CMD_OK);
        const sParticleMaker& state = State(L"sparks");
        EXPECT_EQ(state.rotation_range_min, c.min);
        EXPECT_EQ(state.rotation_range_max, c.max);
        EXPECT_EQ(state.rotation_range_end_min, c.endMin);
        EXPECT_EQ(state.rotation_range_end_max, c.endMax);
    }
    // Eight numbers are two colours, the minimum and then the maximum, so the range here runs from
    // white to red. As with the rotation, the end range receives the same pair.
    ASSERT_EQ(Run(L"RGBARange sparks 255 255 255 255 255 0 0 255"), CMD_OK);
    EXPECT_EQ(State(L"sparks").colour_range_start_min, Colour(255.f, 255.f, 255.f, 255.f));
    EXPECT_EQ(State(L"sparks").colour_range_end_min, Colour(255.f, 255.f, 255.f, 255.f));
    EXPECT_EQ(State(L"sparks").colour_range_start_max, Colour(255.f, 0.f, 0.f, 255.f));
    EXPECT_EQ(State(L"sparks").colour_range_end_max, Colour(255.f, 0.f, 0.f, 255.f));
    // Only the end range changes; the start maximum stays red.
    ASSERT_EQ(Run(L"endRGBARange sparks 0 0 0 0 0 0 0 0.9"), CMD_OK);
    EXPECT_EQ(State(L"sparks").colour_range_start_max, Colour(255.f, 0.f, 0.f, 255.f));
    EXPECT_EQ(State(L"sparks").colour_range_end_min, Colour(0.f, 0.f, 0.f, 0.f));
    EXPECT_EQ(State(L"sparks").colour_range_end_max, Colour(0.f, 0.f, 0.f, 0.f)) << "integers: 0.9 gives 0";
}

TEST_F(ParticleCommandsTest, TargetsThatAreNoMakerArePassedOverWithAWarning)
{
    ASSERT_EQ(Run(L"particleMaker sparks spark.png 0 0 0 500 1500 40"), CMD_OK);
    ASSERT_TRUE(Background(L"bg", "room.png"));
    _log.Clear();
    // The wrong target comes first in the list, which shows that the line goes on to sparks after
    // the warning.
    EXPECT_EQ(Run(L"acceleration bg, sparks 1 2 3"), CMD_OK);
    EXPECT_EQ(State(L"sparks").acceleration, (Vector3{1.f, 2.f, 3.f}));
    EXPECT_EQ(_log.Count(L"object: 'bg' is not of type: particle_maker. skipping."), 1u);
    _log.Clear();
    // Even with no maker in the list the line succeeds, so a script learns of the wrong target
    // from the log and not from the result.
    EXPECT_EQ(Run(L"acceleration bg 4 5 6"), CMD_OK);
    EXPECT_EQ(_log.Count(L"object: 'bg' is not of type: particle_maker. skipping."), 1u);
    EXPECT_NE(Run(L"acceleration sparks 1 2"), CMD_OK);
    EXPECT_EQ(Run(L"acceleration sparks 1 2 z"), CMD_INVALID_TOKENS);
    EXPECT_EQ(State(L"sparks").acceleration, (Vector3{1.f, 2.f, 3.f}));
}

} // namespace
