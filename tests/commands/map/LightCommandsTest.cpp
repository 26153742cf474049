// The light commands run through ExecuteLine on the engine started in-process with an
// offscreen GL context: the light objects and their limit, the game-wide lighting switch
// and the models' own flag, read back from a lit cube. The cube's material is
// (1, 0.5, 0.25); at 100 percent it is 100 pixels across.

#include "buffers/SpriteScene.h"

#include "commands/CommandHelper.h"
#include "commands/ParseInfo.h"
#include "components/ColourComponent.h"
#include "components/Transform.h"
#include "core/CoreHelper.h"
#include "foundation/Helper.h"
#include "gamestate/SysVars.h"
#include "objects/ObjHelper.h"
#include "objects/ObjMgr.h"
#include "script/Parser.h"
#include "script/ParserMgr.h"
#include "sprites/model/NLight.h"
#include "sprites/model/NModel.h"
#include "support/FetchedLine.h"
#include "support/SourceTree.h"

using namespace krw;
using namespace spritetest;

namespace {

// The cube's material as bytes: 0.5 of 255 is 127.5 and 0.25 is 63.75, which round to 128 and 64.
// The steps in which no light reaches the cube expect this colour.
const Rgba kCubeUnlit(255, 128, 64, 255);

// Runs script lines against the started engine, then finds the object by name and reads its
// components, or draws a frame and reads a pixel. Setup puts the model and the image into the
// game's data, and the lines that name one of these files go through RunFetched, the others
// through Run.
class LightCommandsTest : public SpriteScene
{
protected:
    void SetUp() override
    {
        // The base comes first, since the lines below use the engine and the main parser.
        SpriteScene::SetUp();
        // An origin of (0.5, 0.5) is the middle of an object, so a cube made at 640 360 covers the
        // pixel that the lighting test reads.
        CParserMgr::GetInstance().MainParser()->obj_create_origin.setCurVal({0.5f, 0.5f, 0.f});
        _engine.Game().Data("Models/cube.glb", krwtest::ReadSourceFile("tools/model_fixtures/cube_coloured.glb").value());
        _engine.Game().Data("Images/sign.png", PngOf(8, 8));
    }

    static CommandResult Run(const std::wstring& line) { return ExecuteLine(ParseInfo(line)); }
    CommandResult RunFetched(const std::wstring& line) { return krwtest::RunFetched(_engine, line); }
    static std::shared_ptr<NObj> Find(const std::wstring& name) { return CObjHelper::getObjWithName(name); }
    // Null both for an unknown name and for an object that is no model. The tests dereference it
    // unchecked, so the creating line has to be asserted first.
    static std::shared_ptr<NModel> Model(const std::wstring& name)
    {
        return std::dynamic_pointer_cast<NModel>(Find(name));
    }
    static size_t LightCount() { return CObjHelper::getObjsWithNTypes({NType::light}).size(); }
};

TEST_F(LightCommandsTest, TwelveLightsAtMostAndAFullSetStillReplacesByName)
{
    for (int i = 1; i <= 12; ++i)
        ASSERT_EQ(Run(L"light l" + std::to_wstring(i) + L" 0 0 0"), CMD_OK);
    EXPECT_EQ(LightCount(), 12u);
    // The pointer keeps the old light within reach once its name belongs to the replacement, so
    // that its end can be checked below.
    const std::shared_ptr<NObj> l5 = Find(L"l5");

    // A name that is already a light's gets through the limit: the old l5 goes, the new one takes
    // its place and the count stays at 12.
    EXPECT_EQ(Run(L"light l5 100 100 0"), CMD_OK);
    CObjMgr::GetInstance().RemoveDead();
    EXPECT_FALSE(l5->IsAlive());
    EXPECT_EQ(LightCount(), 12u);
    const CoreMath::Vector3<float> at =
        Find(L"l5")->GetAbstractState().FindComponent<CTransform>()->GetPositionAtCreateOrigin();
    EXPECT_FLOAT_EQ(at.x, 100.0f);
    EXPECT_FLOAT_EQ(at.y, 100.0f);

    // With a full set the name is compared as written: in quotes it is not l6's name, and
    // the light is refused.
    const std::shared_ptr<NObj> l6 = Find(L"l6");
    // Cleared so that the count of 1 belongs to the next line alone.
    _log.Clear();
    EXPECT_EQ(Run(L"light \"l6\" 5 5 0"), CMD_ERROR);
    EXPECT_EQ(_log.Count(L"cannot create more than 12 lights"), 1u);
    EXPECT_TRUE(l6->IsAlive());

    _log.Clear();
    EXPECT_EQ(Run(L"light l13 0 0 0"), CMD_ERROR);
    EXPECT_EQ(_log.Count(L"cannot create more than 12 lights"), 1u);
    EXPECT_FALSE(Find(L"l13"));
    CObjMgr::GetInstance().RemoveDead();
    EXPECT_EQ(LightCount(), 12u);
}

TEST_F(LightCommandsTest, TheLightsPlaceColourAndTokens)
{
    // The third coordinate is read back as R, and light0 differs from light only in starting with
    // alpha 0 instead of 255. The numbers in the refused rows are fillers, as the loop moves on
    // before reading them.
    const struct
    {
        const wchar_t* line;
        CommandResult result;
        float x, y, r, alpha;
    } cases[] = {
        {L"light0 sun 0 -500 10", CMD_OK, 0, -500, 10, 0},
        {L"light sun 12.5 -3.25 0.5", CMD_OK, 12.5f, -3.25f, 0.5f, 255},
        {L"light sun x 0 0", CMD_INVALID_TOKENS, 0, 0, 0, 0},
        {L"light sun 0 0 far", CMD_INVALID_TOKENS, 0, 0, 0, 0},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(NHelper::toUtf8(c.line));
        // The rows share one name. Without the removal, the refused third row would still find the
        // light of the second.
        CObjMgr::GetInstance().RemoveEntities();
        CObjMgr::GetInstance().RemoveDead();
        ASSERT_EQ(Run(c.line), c.result);
        const std::shared_ptr<NObj> sun = Find(L"sun");
        if (c.result != CMD_OK)
        {
            EXPECT_FALSE(sun);
            continue;
        }
        ASSERT_TRUE(sun);
        EXPECT_EQ(sun->GetNType(), NType::light);
        CTransform& transform = *sun->GetAbstractState().FindComponent<CTransform>();
        EXPECT_FLOAT_EQ(transform.GetPositionAtCreateOrigin().x, c.x);
        EXPECT_FLOAT_EQ(transform.GetPositionAtCreateOrigin().y, c.y);
        EXPECT_FLOAT_EQ(transform.GetR(), c.r);
        EXPECT_EQ(sun->GetAbstractState().FindComponent<CColour>()->GetColour(),
                  CoreMath::Colour(255.f, 255.f, 255.f, c.alpha));
    }
}

TEST_F(LightCommandsTest, ALightNameHeldByAnotherTypeIsRefused)
{
    // The name is taken by an object of type empty. Unlike a light of the same name, it is not
    // replaced.
    ASSERT_EQ(Run(L"empty sun 0 0 0"), CMD_OK);
    _log.Clear();
    EXPECT_EQ(Run(L"light sun 0 0 0"), CMD_ERROR);
    EXPECT_EQ(_log.Count(L"name:'sun' is being used by different ntype! (actual: empty) (search_range: light)"), 1u);
    EXPECT_EQ(LightCount(), 0u);
}

TEST_F(LightCommandsTest, LightModeAndLightApplyDecideWhatTheLightReaches)
{
    ASSERT_EQ(RunFetched(L"model car cube.glb 640 360 0 on_camera"), CMD_OK);
    // A red light near the viewer, straight in front of the cube.
    ASSERT_EQ(Run(L"light sun 640 360 1000"), CMD_OK);
    Find(L"sun")->GetAbstractState().FindComponent<CColour>()->SetColour(CoreMath::Colour(255.f, 0.f, 0.f, 255.f));
    // A red light leaves only the red part of the material: (1, 0.5, 0.25) times (1, 0, 0) is (1,
    // 0, 0).
    const Rgba red(255, 0, 0, 255);
    // The steps build on each other, so their order matters. The cube is lit only while the mode
    // is not 0 and its own flag is true: step 4 sets the flag again but the mode is still 0, and
    // step 5 lights it, with 2.9 cut to 2.
    const struct
    {
        const wchar_t* line;
        int32_t lightMode;
        bool apply;
        Rgba centre;
    } steps[] = {
        {L"lightMode 1", 1, true, red},
        {L"lightApply car false", 1, false, kCubeUnlit},
        {L"lightMode 0", 0, false, kCubeUnlit},
        {L"lightApply car true", 0, true, kCubeUnlit},
        {L"lightMode 2.9", 2, true, red},
    };
    for (const auto& s : steps)
    {
        SCOPED_TRACE(NHelper::toUtf8(s.line));
        ASSERT_EQ(Run(s.line), CMD_OK);
        EXPECT_EQ(CoreHelper::SysVars().light_mode.getCurVal(), s.lightMode);
        EXPECT_EQ(Model(L"car")->GetState()._light_apply, s.apply);
        // The commands change only state; the pixel shows it after a new frame.
        Frame();
        EXPECT_TRUE(Near(At(640, 360), s.centre, 1)) << At(640, 360);
    }
}

TEST_F(LightCommandsTest, LightApplyTakesTheModelsOfItsListAndChecksItsWord)
{
    ASSERT_EQ(RunFetched(L"model car cube.glb 0 0 0"), CMD_OK);
    ASSERT_EQ(RunFetched(L"model house cube.glb 0 0 0"), CMD_OK);
    ASSERT_EQ(RunFetched(L"cg sign sign.png 0 0 0"), CMD_OK);
    // The image stands between the two models to show that a target of another type neither fails
    // the line nor stops the list: house, after it, is still changed.
    EXPECT_EQ(Run(L"lightApply car, sign, house false"), CMD_OK);
    EXPECT_FALSE(Model(L"car")->GetState()._light_apply);
    EXPECT_FALSE(Model(L"house")->GetState()._light_apply);
    EXPECT_TRUE(Find(L"sign")->IsAlive());

    // The word has to be true or false in lower case, and the mode has to be a number.
    for (const wchar_t* line : {L"lightApply car yes", L"lightApply car TRUE", L"lightMode on"})
    {
        SCOPED_TRACE(NHelper::toUtf8(line));
        EXPECT_EQ(Run(line), CMD_INVALID_TOKENS);
    }
    // The flag was false before the refused lines, so a "yes" or "TRUE" taken as true would show
    // here.
    EXPECT_FALSE(Model(L"car")->GetState()._light_apply);
    EXPECT_EQ(Run(L"lightApply car, house true"), CMD_OK);
    EXPECT_TRUE(Model(L"car")->GetState()._light_apply);
    EXPECT_TRUE(Model(L"house")->GetState()._light_apply);
}

} // namespace
