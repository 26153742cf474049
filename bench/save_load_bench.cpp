// Saving and loading a whole game: the engine started headless on a throw-away game folder,
// with 1,000 cg sprites in a tree three levels deep (10 under the root, 9 under each of
// those, 10 under each of those) sharing one cached 16 x 16 image, a tween on every tenth
// sprite, 200 DATA variables and 20 key triggers.
//   BM_SaveInMemory    one rollback point (the document built, kept at the front); the
//                      counter "point_bytes" is the heap the kept points grow by per point.
//   BM_SaveToSlot      the slot document built, serialised, ciphered and written atomically
//                      (no thumbnail); the counter "slot_bytes" is the stored file's size.
//   BM_LoadFromSlot    the slot file read, deciphered, parsed, built aside, installed and
//                      the closing steps run (an immediate load).
//   BM_Rollback        the newest point loaded from memory through the same steps.

#include "BenchSupport.h"
#include "components/Transform.h"
#include "components/TweenCtrl.h"
#include "core/CoreHelper.h"
#include "core/CoreMgr.h"
#include "gamestate/GameStateMgr.h"
#include "gamestate/SysVars.h"
#include "components/Node.h"
#include "objects/ObjHelper.h"
#include "objects/ObjMgr.h"
#include "render/ShaderMgr.h"
#include "resources/NFilepath.h"
#include "resources/StreamLoadMgr.h"
#include "sprites/NSprite.h"
#include "tweens/TweenInfo.h"

#include <benchmark/benchmark.h>
#include <fmt/xchar.h>
#include <malloc.h>
#include <pugixml.hpp>
#include <stb/stb_image_write.h>

#include <filesystem>
#include <string>
#include <vector>

namespace {

using namespace krw;

// Installed as the shader manager's version query, so the version comes from this fixed string and
// no GL context is needed to answer it.
std::string GlslEs300() { return "OpenGL ES GLSL ES 3.00"; }

// Fills the pixels row by row as RGBA: red grows with x and green with y in steps of 16, so the
// largest value is 15 * 16 = 240 and fits a byte.
std::string Png16()
{
    std::vector<uint8_t> pixels;
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x)
            pixels.insert(pixels.end(), {uint8_t(x * 16), uint8_t(y * 16), 128, 255});
    std::string file;
    // The encoder takes a plain function pointer, so the lambda captures nothing and reaches the
    // string through the context argument. It appends, so the result is whole however many pieces
    // the data arrives in. The last argument is the row stride, 64 bytes.
    stbi_write_png_to_func(
        [](void* context, void* data, int size) {
            static_cast<std::string*>(context)->append(static_cast<const char*>(data), size_t(size));
        },
        &file, 16, 16, 4, pixels.data(), 16 * 4);
    return file;
}

// A linear move from 0 to 1,000,000 on x over a duration so long that it cannot finish during a
// run, so the sprite still carries its tween at every save.
TweenInfo LongMove()
{
    TweenInfo::Duration duration;
    duration.time = 1e12;
    return TweenInfo(TweenInfo::Target{}, TweenType::move_x, TweenMethod::Linear, duration, {0.f}, {1e6f}, false);
}

class Game
{
public:
    Game() : _game("save-load")
    {
        krwbench::WriteFile(_game.GameDir() / "Data/Scripts/main.txt", "hello\n");
        krwbench::WriteFile(_game.GameDir() / "Data/Images/dot.png", Png16());
        // Set before the core's Init, so the query is already in place when the engine starts.
        CShaderMgr::SetVersionQuery(&GlslEs300);
        CStreamLoadMgr::CreateInstance();
        _game.InitStreamLoader();
        CoreHelper::CoreVars().runMode = 1;
        CoreMgr::CreateInstance(&_app);
        // The scene is built only if Init succeeded; a failure in either leaves Ready() false,
        // which each benchmark checks before it touches the engine.
        _ready = CoreMgr::GetInstance().Init() && BuildScene();
    }
    // Undoes the constructor in reverse and checks that each manager exists first. The engine
    // closes while the stream loader is still there, and the fetch worker stops before its loader
    // is destroyed.
    ~Game()
    {
        if (CoreMgr::Exists())
        {
            CoreMgr::GetInstance().CloseEngine();
            CoreMgr::DestroyInstance();
        }
        CShaderMgr::SetVersionQuery(nullptr);
        if (CStreamLoadMgr::Exists())
        {
            CStreamLoadMgr::GetInstance().StopFetchWorker();
            CStreamLoadMgr::DestroyInstance();
        }
    }
    bool Ready() const { return _ready; }
    std::filesystem::path WriteDir() const { return _game.WriteDir(); }

private:
    // A null parent puts the sprite among the top-level entities, otherwise it becomes a child of
    // that parent. Returns false if the sprite could not be created or attached.
    bool AddSprite(const std::wstring& name, NObj* parent, int index)
    {
        std::shared_ptr<NSprite> sprite = NSprite::Create(NType::cg, name, L"dot.png");
        if (!sprite)
            return false;
        // The index stays below 1,000, so x is the index itself while y wraps at 720: sprite 725
        // stands at (725, 5).
        sprite->GetState().FindComponent<CTransform>()->SetPositionXY(float(index % 1280), float(index % 720));
        if (index % 10 == 0)
        {
            TweenInfo tween = LongMove();
            sprite->GetState().FindComponent<CTweenCtrl>()->PushTween(tween);
        }
        if (!parent)
            return CObjMgr::GetInstance().AddToEntities(sprite);
        return parent->GetAbstractState(NStateGetMethod::PUSH).FindComponent<CNode>()->AddChild(sprite);
    }
    // Numbers the sprites depth first: each top sprite takes 100 indices (itself, 9 middle ones
    // and their 90 children) and each middle one 11. So s2_3 gets 200 + 1 + 3 * 11 = 234. Any
    // failed step ends the build with false.
    bool BuildScene()
    {
        int index = 0;
        std::vector<std::shared_ptr<NObj>> level;
        for (int a = 0; a < 10; ++a)
        {
            const std::wstring top = fmt::format(L"s{}", a);
            if (!AddSprite(top, nullptr, index++))
                return false;
            // AddSprite reports only success, so the parent is fetched again by name; the names
            // must therefore stay unique across the tree.
            std::shared_ptr<NObj> topObj = CObjHelper::getObjWithName(top);
            if (!topObj)
                return false;
            for (int b = 0; b < 9; ++b)
            {
                const std::wstring middle = fmt::format(L"s{}_{}", a, b);
                if (!AddSprite(middle, topObj.get(), index++))
                    return false;
                std::shared_ptr<NObj> middleObj = CObjHelper::getObjWithName(middle);
                if (!middleObj)
                    return false;
                for (int c = 0; c < 10; ++c)
                    if (!AddSprite(fmt::format(L"s{}_{}_{}", a, b, c), middleObj.get(), index++))
                        return false;
            }
        }
        SysVars& vars = CoreHelper::SysVars();
        for (int i = 0; i < 200; ++i)
            vars.variables.getCurVal().insert_or_assign(fmt::format(L"data{}", i), VNVar(i, VNVarRange::DATA));
        KeyTriggerMap& triggers = vars.keyTriggers.pushCurVal();
        for (int i = 0; i < 20; ++i)
            triggers[std::wstring(SysVars::kMainScreenSpace)][fmt::format(L"key{}", i)][TriggerKeyState::up] = {L"jump x", L""};
        // 10 + 90 + 900 sprites. Changing a loop bound without this number makes Ready() false and
        // every benchmark skip.
        return index == 1000;
    }

    // Both members are built before the constructor body and destroyed after the destructor body,
    // so the folder and the application outlive the engine that uses them.
    krwbench::BenchGame _game;
    krwbench::BenchApp _app;
    bool _ready = false;
};

// The heap in use, where the documents' pages live.
size_t HeapInUse()
{
    // glibc counts large blocks obtained by mmap apart from those in its arenas, so both figures
    // are added.
    const struct mallinfo2 info = mallinfo2();
    return info.uordblks + info.hblkhd;
}

void BM_SaveInMemory(benchmark::State& state)
{
    Game game;
    if (!game.Ready())
        return state.SkipWithError("the engine or the scene did not start");
    CGameStateMgr& states = CGameStateMgr::GetInstance();
    CGameStateMgr::SaveOptions options;
    options.in_memory = true;
    size_t points = 0;
    // Taken after the scene is built, so the engine and its sprites do not count towards the
    // points.
    const size_t before = HeapInUse();
    for (auto _ : state)
    {
        // Leaving the timing loop early is allowed here because SkipWithError has been called
        // first.
        if (!states.saveSaveData(NFilepath(L"point"), options))
            return state.SkipWithError("the save failed");
        ++points;
    }
    // An average over the run: growth of 40,000,000 bytes over 20 points would give 2,000,000.
    state.counters["point_bytes"] = double(HeapInUse() - before) / double(points);
}
BENCHMARK(BM_SaveInMemory)->Unit(benchmark::kMillisecond)->Iterations(20);

void BM_SaveToSlot(benchmark::State& state)
{
    Game game;
    if (!game.Ready())
        return state.SkipWithError("the engine or the scene did not start");
    CGameStateMgr::SaveOptions options;
    options.take_screenshot = false;
    for (auto _ : state)
        if (!CGameStateMgr::GetInstance().saveSaveData(NFilepath(L"SaveData/saveslot1"), options))
            return state.SkipWithError("the save failed");
    // Every iteration saves to the same slot, so this is the size of the last file written. The
    // save is given the name without the extension.
    state.counters["slot_bytes"] = double(std::filesystem::file_size(game.WriteDir() / "SaveData/saveslot1.mcdat"));
}
BENCHMARK(BM_SaveToSlot)->Unit(benchmark::kMillisecond)->Iterations(20);

void BM_LoadFromSlot(benchmark::State& state)
{
    Game game;
    if (!game.Ready())
        return state.SkipWithError("the engine or the scene did not start");
    CGameStateMgr& states = CGameStateMgr::GetInstance();
    CGameStateMgr::SaveOptions save;
    save.take_screenshot = false;
    // One save outside the timed loop supplies the file that every iteration loads.
    if (!states.saveSaveData(NFilepath(L"SaveData/saveslot1"), save))
        return state.SkipWithError("the save failed");
    CGameStateMgr::LoadOptions load;
    load.immediate = true;
    for (auto _ : state)
        if (!states.loadSaveData(NFilepath(L"SaveData/saveslot1"), load))
            return state.SkipWithError("the load failed");
}
BENCHMARK(BM_LoadFromSlot)->Unit(benchmark::kMillisecond)->Iterations(20);

void BM_Rollback(benchmark::State& state)
{
    Game game;
    if (!game.Ready())
        return state.SkipWithError("the engine or the scene did not start");
    CGameStateMgr& states = CGameStateMgr::GetInstance();
    CGameStateMgr::SaveOptions memory;
    memory.in_memory = true;
    if (!states.saveSaveData(NFilepath(L"point"), memory))
        return state.SkipWithError("the save failed");
    // The newest point is at the front. Holding the shared pointer keeps its document alive
    // through the loop, whatever happens to the list of points.
    std::shared_ptr<pugi::xml_document> doc = states.GetRollbackPoints().front().doc;
    CGameStateMgr::LoadOptions load;
    load.immediate = true;
    load.is_rollback = true;
    // Passes the document straight to the load step, so no file reading, deciphering or parsing is
    // timed.
    for (auto _ : state)
        if (!states.execute_load(*doc, load))
            return state.SkipWithError("the rollback load failed");
}
BENCHMARK(BM_Rollback)->Unit(benchmark::kMillisecond)->Iterations(20);

} // namespace
