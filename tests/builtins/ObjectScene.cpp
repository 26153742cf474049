/*
 * Builds the scene the object built-in tests run on and evaluates script expressions against it.
 * The constructor writes the game files and picks the audio driver; SetUp then starts the engine
 * on them and fills the object tree, so that order has to stay. A test passes rows to Check, which
 * sends each through Eval to the manager's parser and compares the value and the errors. Empty,
 * SetVar and AddTween add to the same live engine state, so what they add is there for the
 * expressions that follow.
 */
#include "ObjectScene.h"

#include "audio/Sound.h"
#include "components/Node.h"
#include "components/SpriteAnimation.h"
#include "components/TileConfiguration.h"
#include "components/Transform.h"
#include "components/TweenCtrl.h"
#include "core/CoreHelper.h"
#include "expr/VNVar.h"
#include "gamestate/Entities.h"
#include "gamestate/SysVars.h"
#include "objects/NObj.h"
#include "objects/ObjHelper.h"
#include "objects/ObjMgr.h"
#include "sprites/NEmpty.h"
#include "sprites/NSprite.h"
#include "support/AudioFiles.h"
#include "text/NTextbox.h"
#include "tweens/StateLoop.h"
#include "tweens/TweenInfo.h"

#include <stb/stb_image_write.h>

#include <cstdlib>
#include <filesystem>

namespace builtintest {

using namespace krw;

namespace {

std::string Png(int width, int height)
{
    std::vector<uint8_t> pixels(size_t(width) * size_t(height) * 4, 200);
    std::string file;
    // The encoder hands its output to the callback, which appends, so the result is whole even if
    // it comes in several pieces. The last argument is the row stride in bytes: 6 pixels of 4
    // channels make 24.
    stbi_write_png_to_func(
        [](void* context, void* data, int size) {
            static_cast<std::string*>(context)->append(static_cast<const char*>(data), size_t(size));
        },
        &file, width, height, 4, pixels.data(), width * 4);
    return file;
}

CNode& NodeOf(NObj& obj) { return *obj.GetAbstractState(NStateGetMethod::PUSH).FindComponent<CNode>(); }

// The component is dereferenced without a check, so the object must already have one of type C.
template <class C>
C& Component(NObj& obj)
{
    return *obj.GetAbstractState(NStateGetMethod::PUSH).FindComponent<C>();
}

} // namespace

ObjectScene::ObjectScene()
{
    // The final 0 keeps a driver already set in the environment. It has to be set before SetUp
    // initialises the engine.
    setenv("ALSOFT_DRIVERS", "null", 0);
    // The two images differ in both width and height, so a swapped side or a wrong file shows in
    // the size tests.
    engine.game.Data("Images/pic.png", Png(6, 4));
    engine.game.Data("Images/unused.png", Png(9, 7));
    engine.game.Data("SFX/song.wav", krwtest::Encode(krwtest::Sine(440, 0.3, 10.0, 8000), krwtest::Container::wav16));
    // create_symlink makes no directories, so a file goes into Fonts first.
    engine.game.Data("Fonts/readme.txt", "fonts are linked in");
    std::filesystem::create_symlink("/usr/share/fonts/truetype/dejavu/DejaVuSansMono.ttf",
                                    engine.game.ReadPath() / "Data" / "Fonts" / "DejaVuSansMono.ttf");
}

// Members go in reverse order of declaration: label and textbox release their objects before
// engine is destroyed.
ObjectScene::~ObjectScene() = default;

// A failed ASSERT here leaves SetUp at once, and GoogleTest then skips the test body, so no test
// runs on half a scene.
void ObjectScene::SetUp()
{
    ASSERT_TRUE(engine.Init());
    ForgetReportedDataChecks();

    const std::shared_ptr<NObj> parent = Empty(L"parent");
    CTransform& transform = Component<CTransform>(*parent);
    transform.SetPositionXYR(100.0f, 50.0f, 2.0f);
    transform.SetBounds({40.0f, 20.0f, 0.0f});
    // Only the rotation is set, so the child's centre is the parent's origin (100, 50), not the
    // parent's centre (120, 60).
    Component<CTransform>(*Empty(L"child", parent)).SetRotation({0.0f, 0.0f, 90.0f});

    Component<CTransform>(*Empty(L"walker")).SetPositionXY(10.0f, 20.0f);
    {
        // The tile component is added by hand to walker alone; krTileX on parent fails because it
        // has none.
        auto tile = std::make_unique<CTileConfiguration>();
        tile->SetCurrentTileXY({3, 4});
        Find(L"walker")->GetAbstractState(NStateGetMethod::PUSH).EmplaceComponent(std::move(tile));
    }

    const std::shared_ptr<NObj> hero = Empty(L"hero");
    // The order of the pairs is the child order, and krState answers with the first loop, "idle".
    for (const auto& [name, state] : {std::pair{L"hero_idle", L"idle"}, std::pair{L"hero_walk", L"walk"}})
        ASSERT_TRUE(NodeOf(*hero).AddChild(NStateLoop::Create(name, L"hero", L"loop.txt", L"st_", state)));
    const std::shared_ptr<NObj> saddle = Empty(L"saddle", Empty(L"mount"));
    ASSERT_TRUE(NodeOf(*saddle).AddChild(NStateLoop::Create(L"saddle_loop", L"saddle", L"loop.txt", L"st_", L"trot")));

    for (auto [type, name] : {std::pair{NType::textbox, L"tb"}, std::pair{NType::text, L"label"}})
    {
        auto made = std::make_shared<NTextbox>(type, name, type == NType::textbox ? 600 : -1, -1);
        sTextbox& state = made->GetState(NStateGetMethod::PUSH);
        ASSERT_TRUE(state.loadFontFromFile(L"DejaVuSansMono.ttf"));
        state.face_settings.setCharacterSize(20);
        ASSERT_TRUE(CObjMgr::GetInstance().AddToEntities(made));
        (type == NType::textbox ? textbox : label) = made;
    }

    for (const wchar_t* name : {L"pic", L"still"})
    {
        std::shared_ptr<NSprite> sprite = NSprite::Create(NType::cg, name, L"pic.png");
        ASSERT_NE(sprite, nullptr);
        ASSERT_TRUE(CObjMgr::GetInstance().AddToEntities(sprite));
    }
    // Only still is changed; pic keeps the flag it was created with, so the tests see both
    // answers.
    Component<CSpriteAnimationCtrl>(*Find(L"still"))._data.play_animation = false;

    std::shared_ptr<NSound> song = NSound::Create(L"song", L"song.wav", true, 100.0f);
    ASSERT_NE(song, nullptr);
    ASSERT_TRUE(CObjMgr::GetInstance().AddToEntities(song));

    Empty(L"uservar");
    CoreHelper::SysVars().variables.getCurVal().insert_or_assign(L"uservar", VNVar(1, VNVarRange::DATA));

    const std::shared_ptr<NObj> crypt = Empty(L"crypt");
    // ghost is attached while crypt is alive; destroying crypt afterwards is what hides ghost from
    // lookups by name.
    Empty(L"ghost", crypt);
    ASSERT_TRUE(crypt->Destroy());
}

// Failures are reported with EXPECT because ASSERT cannot be used in a function that returns a
// value.
std::shared_ptr<NObj> ObjectScene::Empty(const std::wstring& name, const std::shared_ptr<NObj>& parent)
{
    std::shared_ptr<NObj> obj = NEmpty::Create(name);
    if (parent)
        EXPECT_TRUE(NodeOf(*parent).AddChild(obj));
    else
        EXPECT_TRUE(CObjMgr::GetInstance().AddToEntities(obj));
    return obj;
}

std::shared_ptr<NObj> ObjectScene::Find(const std::wstring& name) { return CObjHelper::getObjWithName_byWalk(name); }

void ObjectScene::AddTween(NObj& obj, uint8_t type, std::vector<float> destinations)
{
    TweenInfo::Duration duration;
    duration.type = TweenInfo::total_time_ms;
    duration.time = 60000;
    // One zero start for each destination, sized before the destinations are moved away; two
    // destinations give two starts.
    std::vector<float> starts(destinations.size(), 0.0f);
    TweenInfo tween(TweenInfo::Target{&obj}, static_cast<TweenType>(type), TweenMethod::Linear, duration,
                    std::move(starts), std::move(destinations), false);
    // A speed tween keeps its distance travelled beside its values.
    if (tween.tweenType >= TweenType::speed_x && tween.tweenType <= TweenType::speed_z)
        tween.extra_data = {0.0f};
    ASSERT_TRUE(Component<CTweenCtrl>(obj).PushTween(tween));
}

Evaluation ObjectScene::Eval(const std::wstring& expression)
{
    Calc::VarParser& parser = CVarParserMgr::GetInstance().GetVarParser();
    Calc::TokenPtr value = parser.Parse(expression, true);
    // The errors stay in the parser, so they are read after Parse has run.
    return {std::move(value), parser.GetErrorInfos()};
}

void ObjectScene::SetVar(const std::wstring& name, Calc::TokenPtr value)
{
    VNVar var;
    var.range = VNVarRange::DATA;
    var.value = std::move(value);
    CoreHelper::SysVars().variables.getCurVal().insert_or_assign(name, std::move(var));
}

// Rows run in order on one scene, so a row sees what earlier ones changed: three calls of
// krRandomName("p") give p0, p1 and p2. A failed row does not stop the rest.
void ObjectScene::Check(const std::vector<Row>& rows)
{
    for (const Row& row : rows)
    {
        SCOPED_TRACE(NHelper::toUtf8(row.expression));
        const Evaluation e = Eval(row.expression);
        EXPECT_EQ(Show(e.value), row.value);
        EXPECT_EQ(e.errors, row.errors);
    }
}

} // namespace builtintest
