#include "FuzzEnvironment.h"

#include "audio/AudioMgr.h"
#include "buffers/PngWriter.h"
#include "buffers/TextureMgr.h"
#include "core/CoreHelper.h"
#include "core/CoreMgr.h"
#include "core/TimeMgr.h"
#include "core/VNLayerMgr.h"
#include "expr/VarParserMgr.h"
#include "foundation/DataCheck.h"
#include "foundation/Helper.h"
#include "foundation/Log.h"
#include "gamestate/GameStateMgr.h"
#include "gamestate/VNState.h"
#include "lua/CSVMgr.h"
#include "objects/NObj.h"
#include "objects/ObjMgr.h"
#include "support/HeadlessApp.h"
#include "resources/StreamLoadMgr.h"
#include "script/ParseHandler.h"
#include "script/ParserMgr.h"
#include "tilemaps/ColliderMgr.h"
#include "tilemaps/TilemapBufferMgr.h"
#include "tweens/TweenMgr.h"
#include "tweens/TweenStepper.h"

#include <cstdlib>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

namespace krwfuzz {

namespace {

using namespace krw;

// Swallows every log line and failed check while an environment exists.
class DroppedLog : public ILogRoute
{
public:
    void LogActual(const std::wstring&, LogType, bool) override {}
    void LogFailedCheck(const std::wstring&) override {}
};

// The application the core holds: no window, boxes that are never shown, and no camera or
// render manager behind a resolution.
class HeadlessApp : public krwtest::HeadlessApp
{
public:
    bool setAppResolution(CoreMath::Vector2<int>) override { return true; }
};

constexpr std::string_view kSettings =
    "<?xml version=\"1.0\"?>\n<Wendmark>\n"
    "\t<Settings NovelTitle=\"Fuzz\" Width=\"1280\" Height=\"720\" lang=\"eng\" />\n"
    "\t<GameSettings InitialScript=\"main.txt\" Width=\"1280\" Height=\"720\" />\n"
    "</Wendmark>\n";

// The scripts a saved parser stack names in the seeds.
constexpr std::pair<std::string_view, std::string_view> kScripts[] = {
    {"Data/Scripts/main.txt", "t_delay 100\nt_rec main2\nt_rec main3\n"},
    {"Data/Scripts/called.txt", "t_rec b1\nt_rec b2a | t_rec b2b\nt_rec b3\n"},
    {"Data/Scripts/par.txt", "t_rec p1\nt_rec p2\nt_rec p3\n"},
};

// The tileset picture the map seeds name ("tiles.png" beside them in Maps/): 4 x 4 tiles of
// 8 x 8 pixels, every tile one grey.
std::string TilesetPng()
{
    std::vector<uint8_t> rows(32 * 32 * 4);
    for (size_t i = 0; i < rows.size(); ++i)
        rows[i] = i % 4 == 3 ? 255 : uint8_t(((i / 4) % 32 / 8 + (i / 4 / 32) / 8 * 4) * 16);
    std::string png;
    EncodePng(32, 32, 4, [&rows](int row) { return &rows[size_t(row) * 32 * 4]; }, png);
    return png;
}

// The sample game's scripts, which the seed saves of the save entry name (its own scripts
// above stay as they are).
void CopySampleScripts(const std::filesystem::path& folder)
{
#ifdef KIRROW_FUZZ_SAMPLE_SCRIPTS
    std::error_code error;
    for (const auto& item : std::filesystem::directory_iterator(KIRROW_FUZZ_SAMPLE_SCRIPTS, error))
    {
        const std::filesystem::path target = folder / item.path().filename();
        if (item.is_regular_file() && !std::filesystem::exists(target, error))
            std::filesystem::copy_file(item.path(), target, error);
    }
#else
    (void)folder;
#endif
}

class Environment
{
public:
    explicit Environment(EnvironmentKind kind) : _kind(kind)
    {
        std::string pattern = (std::filesystem::temp_directory_path() / "kirrow-fuzz-XXXXXX").string();
        if (mkdtemp(pattern.data()))
            _root = pattern;
        _game = _root / "game";
        _write = _root / "write";
        std::error_code error;
        std::filesystem::create_directories(_game, error);
        std::filesystem::create_directories(_write, error);
        WriteFileBytes(_game / "settings.xml", kSettings);
        for (const auto& [relative, text] : kScripts)
            WriteFileBytes(_game / relative, text);
        WriteFileBytes(_game / "Data" / "Maps" / "tiles.png", TilesetPng());
        if (kind == EnvironmentKind::Plain)
            CopySampleScripts(_game / "Data" / "Scripts");
        if (kind == EnvironmentKind::Ciphered)
            std::filesystem::create_directories(_game / "Data" / "_", error);

        SetLogRoute(&_log);
        CoreHelper::CoreVars().runMode = _app.runMode;
        CStreamLoadMgr::CreateInstance(uint8_t{1});
        CStreamLoadMgr::GetInstance().Init(NHelper::fromUtf8(_game.string() + "/"),
                                           NHelper::fromUtf8(_write.string() + "/"));
        if (kind == EnvironmentKind::Ciphered)
            return;

        CTimeMgr::CreateInstance();
        CoreMgr::CreateInstance(&_app);
        CoreMgr::GetInstance().GetVNStates().push_back(std::make_shared<VNState>());
        CVarParserMgr::CreateInstance();
        CParserMgr::CreateInstance().Init(CoreHelper::SysVars(), L"main.txt");
        CGameStateMgr::CreateInstance().Init();
        CObjMgr::CreateInstance();
        CVNLayerMgr::CreateInstance();
        // No sound device here: OpenAL's silent back-end, unless the caller chose one.
        setenv("ALSOFT_DRIVERS", "null", 0);
        CAudioMgr::CreateInstance();
        CTextureMgr::CreateInstance();
        CTilemapBufferMgr::CreateInstance();
    }

    ~Environment()
    {
        if (_kind == EnvironmentKind::Plain)
        {
            // A loaded save installs managers of its own: they go before the objects do.
            SetTweenStepper(nullptr);
            CTweenMgr::DestroyInstance();
            CColliderMgr::DestroyInstance();
            CCSVMgr::DestroyInstance();
            CTilemapBufferMgr::DestroyInstance();
            CTextureMgr::DestroyInstance();
            CAudioMgr::DestroyInstance();
            CVNLayerMgr::DestroyInstance();
            NObj::SetOnDestroyLineQueue(nullptr);
            CObjMgr::DestroyInstance();
            CGameStateMgr::DestroyInstance();
            CParserMgr::DestroyInstance();
            CVarParserMgr::DestroyInstance();
            CoreMgr::GetInstance().GetVNStates().clear();
            CoreMgr::DestroyInstance();
            CTimeMgr::DestroyInstance();
        }
        CStreamLoadMgr::DestroyInstance();
        ParseHandler::SetCurParseLine({}, {});
        CoreHelper::CoreVars(true);
        ForgetReportedDataChecks();
        SetLogRoute(nullptr);
        RemoveFolder();
    }

    void RemoveFolder()
    {
        std::error_code error;
        if (!_root.empty())
            std::filesystem::remove_all(_root, error);
        _root.clear();
    }

    Environment(const Environment&) = delete;
    Environment& operator=(const Environment&) = delete;

    EnvironmentKind Kind() const { return _kind; }
    const std::filesystem::path& Game() const { return _game; }
    const std::filesystem::path& Write() const { return _write; }

private:
    EnvironmentKind _kind;
    std::filesystem::path _root;
    std::filesystem::path _game;
    std::filesystem::path _write;
    DroppedLog _log;
    HeadlessApp _app;
};

std::unique_ptr<Environment>& Current()
{
    // Never destroyed at exit: the managers' own exit-time deletion takes what is left.
    static auto* s_current = new std::unique_ptr<Environment>;
    return *s_current;
}

} // namespace

void UseEnvironment(EnvironmentKind kind)
{
    std::unique_ptr<Environment>& current = Current();
    if (current && current->Kind() == kind)
        return;
    current.reset();
    current = std::make_unique<Environment>(kind);
    // A fuzz program ends with its environment alive, as the engine may end with its
    // managers alive: their exit-time deletion then runs too. Only the temporary folders
    // go first (a handler registered now runs before those of the managers just made).
    static const bool s_folderRemovalAtExit = [] {
        std::atexit([] {
            if (Current())
                Current()->RemoveFolder();
        });
        return true;
    }();
    (void)s_folderRemovalAtExit;
}

void DropEnvironment() { Current().reset(); }

const std::filesystem::path& GameFolderPath() { return Current()->Game(); }

const std::filesystem::path& WriteFolderPath() { return Current()->Write(); }

bool WriteFileBytes(const std::filesystem::path& path, std::string_view bytes)
{
    std::error_code error;
    std::filesystem::create_directories(path.parent_path(), error);
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    return static_cast<bool>(out);
}

} // namespace krwfuzz
