// The object and save-data built-ins called through the expression manager as a script's
// line calls them, on the engine started headless on a throw-away game folder:
//   BM_PositionCenterXIn10000     krPositionCenterX of one named object among 10,110 empties
//                                 (10 under the root, 10 under each, 100 under each of those)
//   BM_GetNamesOf100In1000        krGetNames("enemy_.*") over 1,000 empties, 100 of them enemies
//   BM_ClosestOf100In1000         krGetClosestObjWithName over the same 100 enemies
//   BM_SaveInfoOf1000ObjectSlot   krSaveInfo of the slot the save benchmark writes (1,000 cg
//                                 sprites, 200 DATA variables, 20 key triggers), ciphered:
//                                 one read, decipher and parse per call

#include "BenchSupport.h"

#include "components/Node.h"
#include "components/Transform.h"
#include "components/TweenCtrl.h"
#include "core/CoreHelper.h"
#include "core/CoreMgr.h"
#include "expr/VarParserMgr.h"
#include "gamestate/GameStateMgr.h"
#include "gamestate/SysVars.h"
#include "objects/ObjMgr.h"
#include "render/ShaderMgr.h"
#include "resources/NFilepath.h"
#include "resources/StreamLoadMgr.h"
#include "sprites/NEmpty.h"
#include "sprites/NSprite.h"
#include "tweens/TweenInfo.h"

#include <benchmark/benchmark.h>
#include <fmt/xchar.h>
#include <stb/stb_image_write.h>

#include <functional>
#include <string>
#include <vector>

namespace {

using namespace krw;

// Times script expressions against a running engine core. A benchmark hands a scene-building
// function to Game, which writes a small game folder, starts the loader and the core, and only
// then runs the builder. TimeExpression parses the expression once to check the kind of its result
// and then parses it again in the timed loop. A failure while starting or building leaves the game
// not ready, and the benchmark is skipped with an error. The managers are process-wide singletons,
// so one Game has to be gone before the next is made.
std::string GlslEs300() { return "OpenGL ES GLSL ES 3.00"; }

// Encodes a 16 x 16 RGBA image whose 1,024 bytes are all 200, with rows 64 bytes apart. The
// callback finds the string through the context pointer and appends to it, so it works whether the
// encoder delivers one chunk or several.
std::string Png16()
{
    std::vector<uint8_t> pixels(16 * 16 * 4, 200);
    std::string file;
    stbi_write_png_to_func(
        [](void* context, void* data, int size) {
            static_cast<std::string*>(context)->append(static_cast<const char*>(data), size_t(size));
        },
        &file, 16, 16, 4, pixels.data(), 16 * 4);
    return file;
}

// Refuses a null object. Without a parent the object goes in through the object manager, otherwise
// it becomes a child of the parent's node; the result says whether it was attached.
bool AddUnder(const std::shared_ptr<NObj>& obj, NObj* parent)
{
    if (!obj)
        return false;
    if (!parent)
        return CObjMgr::GetInstance().AddToEntities(obj);
    return parent->GetAbstractState(NStateGetMethod::PUSH).FindComponent<CNode>()->AddChild(obj);
}

// An empty at (x, y) under the parent (the root when none).
std::shared_ptr<NObj> AddEmpty(const std::wstring& name, NObj* parent, float x, float y)
{
    std::shared_ptr<NEmpty> obj = NEmpty::Create(name);
    obj->GetState(NStateGetMethod::PUSH).FindComponent<CTransform>()->SetPositionXY(x, y);
    return AddUnder(obj, parent) ? obj : nullptr;
}

// The core is given the address of _app, so _app is a member: it exists before the constructor's
// body runs and is destroyed only after the destructor's body has shut the core down.
class Game
{
public:
    explicit Game(const std::function<bool()>& buildScene) : _game("builtins-objects")
    {
        krwbench::WriteFile(_game.GameDir() / "Data/Scripts/main.txt", "hello\n");
        krwbench::WriteFile(_game.GameDir() / "Data/Images/dot.png", Png16());
        // Headless there is no graphics context to ask for its shading language version, so a
        // fixed answer is installed before the core starts.
        CShaderMgr::SetVersionQuery(&GlslEs300);
        CStreamLoadMgr::CreateInstance();
        _game.InitStreamLoader();
        CoreHelper::CoreVars().runMode = 1;
        CoreMgr::CreateInstance(&_app);
        // The short circuit keeps the builder from running on a core that failed to start.
        _ready = CoreMgr::GetInstance().Init() && buildScene();
    }
    ~Game()
    {
        // The core closes while the stream loader still exists, the reverse of the start order.
        if (CoreMgr::Exists())
        {
            CoreMgr::GetInstance().CloseEngine();
            CoreMgr::DestroyInstance();
        }
        CShaderMgr::SetVersionQuery(nullptr);
        if (CStreamLoadMgr::Exists())
        {
            // The fetch worker stops before the loader it belongs to is destroyed.
            CStreamLoadMgr::GetInstance().StopFetchWorker();
            CStreamLoadMgr::DestroyInstance();
        }
    }
    bool Ready() const { return _ready; }

private:
    krwbench::BenchGame _game;
    krwbench::BenchApp _app;
    bool _ready = false;
};

// Evaluates the expression once to check its kind, then times it.
void TimeExpression(benchmark::State& state, const Game& game, const wchar_t* expression, Calc::TokenType kind)
{
    if (!game.Ready())
        return state.SkipWithError("the engine or the scene did not start");
    Calc::VarParser& parser = CVarParserMgr::GetInstance().GetVarParser();
    // This parse is outside the timed loop, so work done only on the first evaluation is not
    // measured.
    if (parser.Parse(expression, false)->type != kind)
        return state.SkipWithError("the expression does not give the expected kind");
    for (auto _ : state)
        benchmark::DoNotOptimize(parser.Parse(expression, false));
    state.SetItemsProcessed(state.iterations());
}

// Builds 10 tops, 100 middles and 10,000 leaves, 10,110 objects in all, and gives up at the first
// one that cannot be attached. The name spells the path: e7_3_51 is leaf 51 of middle 3 of top 7.
bool Tree10000()
{
    for (int a = 0; a < 10; ++a)
    {
        std::shared_ptr<NObj> top = AddEmpty(fmt::format(L"e{}", a), nullptr, float(a), 0.0f);
        if (!top)
            return false;
        for (int b = 0; b < 10; ++b)
        {
            std::shared_ptr<NObj> middle = AddEmpty(fmt::format(L"e{}_{}", a, b), top.get(), float(b), 0.0f);
            if (!middle)
                return false;
            for (int c = 0; c < 100; ++c)
                if (!AddEmpty(fmt::format(L"e{}_{}_{}", a, b, c), middle.get(), float(c), 1.0f))
                    return false;
        }
    }
    return true;
}

// 1,000 empties under the root: every tenth an enemy, one of the others the player.
bool Field1000()
{
    for (int i = 0; i < 1000; ++i)
    {
        // Indices 0, 10, ... 990 become enemy_0 to enemy_99. The player's index, 501, is not a
        // multiple of ten, so it takes a rock's place and leaves the 100 enemies intact.
        const std::wstring name = i % 10 == 0 ? fmt::format(L"enemy_{}", i / 10)
                                              : (i == 501 ? std::wstring(L"player") : fmt::format(L"rock_{}", i));
        // 37 shares no factor with 1280, so the 1,000 objects all get different x values. The
        // player, for example, lands at (617, 633).
        if (!AddEmpty(name, nullptr, float((i * 37) % 1280), float((i * 53) % 720)))
            return false;
    }
    return true;
}

void BM_PositionCenterXIn10000(benchmark::State& state)
{
    // The object looked up is the 7,434th created: seven tops of 1,011 objects each, e7 itself,
    // three middles of 101, e7_3 and 52 leaves.
    Game game(Tree10000);
    TimeExpression(state, game, L"krPositionCenterX(\"e7_3_51\")", Calc::TokenType::FLOAT);
}
BENCHMARK(BM_PositionCenterXIn10000);

void BM_GetNamesOf100In1000(benchmark::State& state)
{
    Game game(Field1000);
    TimeExpression(state, game, L"krGetNames(\"enemy_.*\")", Calc::TokenType::LIST);
}
BENCHMARK(BM_GetNamesOf100In1000)->Unit(benchmark::kMicrosecond);

void BM_ClosestOf100In1000(benchmark::State& state)
{
    Game game(Field1000);
    TimeExpression(state, game, L"krGetClosestObjWithName(\"player\", \"enemy_.*\")", Calc::TokenType::LIST);
}
BENCHMARK(BM_ClosestOf100In1000)->Unit(benchmark::kMicrosecond);

TweenInfo LongMove()
{
    // The huge duration keeps the move unfinished while the scene is built and saved, so the
    // tweens are still pending then.
    TweenInfo::Duration duration;
    duration.time = 1e12;
    return TweenInfo(TweenInfo::Target{}, TweenType::move_x, TweenMethod::Linear, duration, {0.f}, {1e6f}, false);
}

// The save benchmark's scene, saved to slot 1.
bool SavedSlotOf1000()
{
    // Counts the sprites created and also places them: sprite 750 stands at (750, 30). It goes up
    // only after a sprite exists, so a failed creation leaves the total short.
    int index = 0;
    const auto add = [&index](const std::wstring& name, NObj* parent) -> std::shared_ptr<NObj> {
        std::shared_ptr<NSprite> sprite = NSprite::Create(NType::cg, name, L"dot.png");
        if (!sprite)
            return nullptr;
        sprite->GetState().FindComponent<CTransform>()->SetPositionXY(float(index % 1280), float(index % 720));
        // The test sees the index before the increment, so sprites 0, 10, ... 990 get a tween, 100
        // in all.
        if (index++ % 10 == 0)
        {
            TweenInfo tween = LongMove();
            sprite->GetState().FindComponent<CTweenCtrl>()->PushTween(tween);
        }
        return AddUnder(sprite, parent) ? sprite : nullptr;
    };
    for (int a = 0; a < 10; ++a)
    {
        std::shared_ptr<NObj> top = add(fmt::format(L"s{}", a), nullptr);
        // A top or middle that failed is null and ends its inner loop at once; the missing
        // children then show up in the final count.
        for (int b = 0; top && b < 9; ++b)
        {
            std::shared_ptr<NObj> middle = add(fmt::format(L"s{}_{}", a, b), top.get());
            for (int c = 0; middle && c < 10; ++c)
                if (!add(fmt::format(L"s{}_{}_{}", a, b, c), middle.get()))
                    return false;
        }
    }
    SysVars& vars = CoreHelper::SysVars();
    for (int i = 0; i < 200; ++i)
        vars.variables.getCurVal().insert_or_assign(fmt::format(L"data{}", i), VNVar(i, VNVarRange::DATA));
    KeyTriggerMap& triggers = vars.keyTriggers.pushCurVal();
    for (int i = 0; i < 20; ++i)
        triggers[std::wstring(SysVars::kMainScreenSpace)][fmt::format(L"key{}", i)][TriggerKeyState::up] = {L"jump x",
                                                                                                            L""};
    CGameStateMgr::SaveOptions options;
    options.take_screenshot = false;
    // 10 tops, 90 middles and 900 leaves make 1,000. A smaller scene is not saved, since its slot
    // would take less work to read. The slot number has to match the one krSaveInfo is given
    // below.
    return index == 1000 && CGameStateMgr::GetInstance().saveSaveData(NFilepath(L"SaveData/saveslot1"), options);
}

void BM_SaveInfoOf1000ObjectSlot(benchmark::State& state)
{
    Game game(SavedSlotOf1000);
    TimeExpression(state, game, L"krSaveInfo(1, \"date\")", Calc::TokenType::STRING);
}
// A fixed count stops the library from trying growing iteration counts, each of which would build
// and save the whole scene again.
BENCHMARK(BM_SaveInfoOf1000ObjectSlot)->Unit(benchmark::kMillisecond)->Iterations(20);

} // namespace
