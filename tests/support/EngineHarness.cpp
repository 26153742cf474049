/*
 * Starts the engine core on a temporary game folder and takes it down again. The constructor
 * writes the files, opens the stream loader on them, then creates the log manager and the core;
 * Init stays a separate call. What is set up here is process-wide state: the singletons, the
 * manager observer, the version query and CoreVars. The destructor therefore undoes it, with the
 * loader going last.
 */
#include "support/EngineHarness.h"

#include "core/CoreHelper.h"
#include "core/CoreMgr.h"
#include "core/VNLayerMgr.h"
#include "audio/AudioMgr.h"
#include "buffers/BufferMgr.h"
#include "buffers/TextureMgr.h"
#include "commands/CommandMgr.h"
#include "expr/VarParserMgr.h"
#include "gamestate/GameStateMgr.h"
#include "input/InputMgr.h"
#include "lua/CSVMgr.h"
#include "lua/ExternScriptMgr.h"
#include "objects/ObjMgr.h"
#include "render/CameraMgr.h"
#include "render/PickingMgr.h"
#include "render/RenderMgr.h"
#include "render/ShaderMgr.h"
#include "resources/LogMgr.h"
#include "script/Dialog.h"
#include "script/ParserMgr.h"
#include "support/CommandFiles.h"
#include "text/FontMgr.h"
#include "tilemaps/ColliderMgr.h"
#include "tilemaps/PathfinderMgr.h"
#include "tilemaps/TilemapBufferMgr.h"
#include "tweens/TweenMgr.h"

#include <fmt/format.h>

namespace krwtest {

namespace {

std::string GlslEs300() { return "OpenGL ES GLSL ES 3.00"; }

} // namespace

// There is one observer slot: a second recorder replaces the first, and the destructor of either
// empties it.
ManagerRecorder::ManagerRecorder() { krw::ManagerTrace::SetObserver(this); }

ManagerRecorder::~ManagerRecorder() { krw::ManagerTrace::SetObserver(nullptr); }

void ManagerRecorder::OnManagerEvent(Event event, std::string_view what)
{
    // Stored before the callback runs, so onEvent already finds its own event at the end of
    // records.
    records.push_back({event, std::string(what)});
    if (onEvent)
        onEvent(event, what);
}

std::vector<std::string> ManagerRecorder::Names(Event event) const
{
    std::vector<std::string> names;
    for (const Record& record : records)
        if (record.event == event)
            names.push_back(record.what);
    return names;
}

size_t ManagerRecorder::CountCalls(std::string_view operation) const
{
    size_t count = 0;
    for (const Record& record : records)
        if (record.event == Event::Called && record.what == operation)
            ++count;
    return count;
}

// The stream loader is not in this list; it belongs to the LoaderSession and has to be ended
// separately, after this call.
void DestroyEngineSingletons()
{
    using namespace krw;
    CParserMgr::DestroyInstance();
    NDialog::DestroyInstance();
    CCameraMgr::DestroyInstance();
    CObjMgr::DestroyInstance();
    CCommandMgr::DestroyInstance();
    CRenderMgr::DestroyInstance();
    CTextureMgr::DestroyInstance();
    CTilemapBufferMgr::DestroyInstance();
    CFontMgr::DestroyInstance();
    CAudioMgr::DestroyInstance();
    CShaderMgr::DestroyInstance();
    CBufferMgr::DestroyInstance();
    CColliderMgr::DestroyInstance();
    CPathfinderMgr::DestroyInstance();
    CCSVMgr::DestroyInstance();
    CInputMgr::DestroyInstance();
    CPickingMgr::DestroyInstance();
    CGameStateMgr::DestroyInstance();
    CVarParserMgr::DestroyInstance();
    CTweenMgr::DestroyInstance();
    CExternScriptMgr::DestroyInstance();
    CVNLayerMgr::DestroyInstance();
    CoreMgr::DestroyInstance();
    CLogMgr::DestroyInstance();
    CTimeMgr::DestroyInstance();
    CoreHelper::CoreVars(true);
}

EngineHarness::EngineHarness(std::string_view extraSettings, std::string_view extraGameSettings)
{
    // Extra attributes are appended to the fixed ones, so they must not repeat a name such as
    // Width: XML forbids the same attribute twice in an element.
    game.Settings(fmt::format(R"(NovelTitle="Demo" Width="1280" Height="720" {} {})", kCommandFileSettings,
                              extraSettings),
                  fmt::format(R"(InitialScript="main.txt" Width="1280" Height="720" {})", extraGameSettings))
        .File("Config/commands.xml", CommandFile())
        .Data("Scripts/main.txt", "hello\n");
    // Held in an optional because the session may start only once the files above are written; as
    // a plain member it would start before this body.
    _loader.emplace(game);
    krw::CShaderMgr::SetVersionQuery(&GlslEs300);
    krw::CoreHelper::CoreVars().runMode = app.runMode;
    krw::CLogMgr::CreateInstance(krw::CStreamLoadMgr::GetInstance());
    // The core gets the addresses of members, so app and clock must outlive it.
    krw::CoreMgr::CreateInstance(&app, &clock);
    // Replaces real sleeping: the clock does not move here, so two sleeps without an AdvanceMs
    // between them record the same time.
    krw::CoreMgr::GetInstance().SetSleepFunction([this] { sleepsAtNs.push_back(clock.NowNs()); });
}

EngineHarness::~EngineHarness()
{
    // Runs while all members are still alive: the managers recorder sees the destruction, and the
    // loader the log manager was created with still exists.
    DestroyEngineSingletons();
    krw::CShaderMgr::SetVersionQuery(nullptr);
    _loader.reset();
}

bool EngineHarness::Init() { return krw::CoreMgr::GetInstance().Init(); }

krw::CoreMgr& EngineHarness::Core() { return krw::CoreMgr::GetInstance(); }

} // namespace krwtest
