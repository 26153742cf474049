#include "FuzzEntries.h"

#include "FuzzEnvironment.h"

#include "audio/AudioData.h"
#include "buffers/ImageDecoder.h"
#include "buffers/Texture.h"
#include "core/CoreHelper.h"
#include "core/VNLayerMgr.h"
#include "expr/VNVar.h"
#include "expr/VarParserMgr.h"
#include "foundation/DataCheck.h"
#include "foundation/Helper.h"
#include "gamestate/GameStateMgr.h"
#include "lua/CSVDocument.h"
#include "lua/CSVMgr.h"
#include "lua/ExternScriptMgr.h"
#include "objects/NState_Abstract.h"
#include "objects/NType.h"
#include "objects/ObjMgr.h"
#include "objects/StateObj.h"
#include "resources/Cipher.h"
#include "resources/NFilepath.h"
#include "resources/NStream.h"
#include "resources/StreamLoadMgr.h"
#include "resources/XmlFile.h"
#include "script/ParseHandler.h"
#include "script/Parser.h"
#include "script/ParserMgr.h"
#include "script/ReadLineTracker.h"
#include "script/ScriptBlockIndex.h"
#include "script/TemporaryParseInfo.h"
#include "sprites/NEmpty.h"
#include "sprites/skeleton/AnimationState.h"
#include "sprites/skeleton/Atlas.h"
#include "sprites/skeleton/Skeleton.h"
#include "sprites/skeleton/SkeletonBinary.h"
#include "sprites/skeleton/SkeletonData.h"
#include "sprites/skeleton/SkeletonJson.h"
#include "sprites/skeleton/SkeletonRenderer.h"
#include "tilemaps/TilemapBuffer.h"
#include "tweens/StateLoop.h"
#include "tweens/Timer.h"
#include "tweens/VarChecker.h"

#include <limits>
#include <pugixml.hpp>

#include <sstream>

#include <algorithm>
#include <array>
#include <cstdint>
#include <string>
#include <system_error>
#include <vector>

namespace krwfuzz {

namespace {

using namespace krw;

std::string AsText(std::span<const std::uint8_t> bytes)
{
    return std::string(reinterpret_cast<const char*>(bytes.data()), bytes.size());
}

// Every entry starts from the same engine: complaints about data are reported once per
// cause, and that memory must not decide what a later input logs.
void UsePlain()
{
    UseEnvironment(EnvironmentKind::Plain);
    ForgetReportedDataChecks();
}

bool LoadXml(pugi::xml_document& doc, std::span<const std::uint8_t> bytes)
{
    return static_cast<bool>(doc.load_buffer(bytes.data(), bytes.size(), pugi::parse_default, pugi::encoding_auto));
}

// ---- Script text -------------------------------------------------------------------------

// The text as a script file: decoded as the loader decodes it, split into lines by a
// parser, indexed for positioning, and every line taken apart as the line handler does
// before it runs anything.
Verdict FeedScript(std::span<const std::uint8_t> bytes)
{
    UsePlain();
    const std::shared_ptr<NStream> stream = NStream::Create(NFilepath(L"Scripts/fuzz.txt"), AsText(bytes), L"");
    const std::shared_ptr<Parser> parser =
        Parser::CreateWithContent(L"/scripts/fuzz.txt", stream->GetText(), Parser::kScriptTypeOrdinary);
    if (!parser)
        return Verdict::Refused;
    const std::vector<std::wstring>& lines = parser->GetScriptLines();

    const ScriptBlockIndex index(lines, {});
    for (size_t i = 0; i <= lines.size(); ++i)
        index.StateAfter(i);

    for (const std::wstring& line : lines)
    {
        const std::wstring stripped = ParseHandler::StripLineComment(line);
        ParseHandler::IsLuaLine(stripped);
        ParseHandler::RouteScenarioText(stripped);
        const std::wstring expanded = ParseHandler::ApplyMacros(stripped);
        for (const std::wstring& segment : ParseHandler::SplitCommandSegments(expanded))
        {
            for (bool keepCommentTail : {false, true})
                for (bool quotedStringsApart : {false, true})
                    ParseHandler::Tokenize(segment, keepCommentTail, quotedStringsApart);
            std::vector<std::wstring> tokens = ParseHandler::Tokenize(segment, false, false);
            // A line's first word after a "*" is what a jump looks for.
            if (!tokens.empty() && tokens.front().size() > 1 && tokens.front().front() == L'*')
                index.FindBookmark(tokens.front().substr(1));
            ParseHandler::ApplyCommandMacros(std::move(tokens));
        }
    }
    return lines.empty() ? Verdict::Refused : Verdict::Accepted;
}

// ---- Expressions -------------------------------------------------------------------------

// The text as an expression (accepted when it evaluates), and as script text with brace
// and parenthesis expressions.
Verdict FeedExpression(std::span<const std::uint8_t> bytes)
{
    UsePlain();
    std::wstring text;
    if (!NHelper::tryFromUtf8(AsText(bytes), text))
        return Verdict::Refused;
    CVarParserMgr& expressions = CVarParserMgr::GetInstance();
    const Calc::TokenPtr result = expressions.GetVarParser().Parse(text, false);
    const bool evaluated = result && result->type != Calc::TokenType::INVALID;
    expressions.ReplaceBraceExpressions(text, false);
    expressions.ReplaceParenthesisExpressions(text, false);
    return evaluated ? Verdict::Accepted : Verdict::Refused;
}

// ---- Settings ----------------------------------------------------------------------------

// The bytes as the game's settings.xml, applied as at start-up. Start-up writes the file
// back to the write directory, and that copy would win over the next input: it goes first.
Verdict FeedSettings(std::span<const std::uint8_t> bytes)
{
    UsePlain();
    std::error_code error;
    std::filesystem::remove(WriteFolderPath() / "settings.xml", error);
    std::filesystem::remove(WriteFolderPath() / "Config" / "settings.xml", error);
    WriteFileBytes(GameFolderPath() / "settings.xml", AsText(bytes));
    const bool applied = CVNLayerMgr::GetInstance().LoadSettings(true);
    // The readers of single keys load the file again on their own.
    NHelperXML::getConfigSettings();
    NHelperXML::getConfigGameSettings();
    std::filesystem::remove(WriteFolderPath() / "settings.xml", error);
    std::filesystem::remove(WriteFolderPath() / "Config" / "settings.xml", error);
    return applied ? Verdict::Accepted : Verdict::Refused;
}

// ---- Saves -------------------------------------------------------------------------------

// A save's parser stack, loaded aside from the running game, asked where it stands and
// written again.
Verdict FeedParserStack(std::span<const std::uint8_t> bytes)
{
    UsePlain();
    pugi::xml_document doc;
    if (!LoadXml(doc, bytes))
        return Verdict::Refused;
    std::unique_ptr<CParserMgr> loaded = CParserMgr::CreateAside();
    if (!loaded->InitFromData(doc, CoreHelper::SysVars(), &CoreHelper::SysVars()))
        return Verdict::Refused;
    // What the running game asks a parser before it reads on from the saved place.
    for (const std::shared_ptr<Parser>& parser : loaded->GetParsers())
    {
        parser->GetNextLineText();
        parser->isEOF();
        parser->IsFinished();
        parser->IsWaiting();
    }
    pugi::xml_document again;
    return loaded->SaveToData(again) ? Verdict::Accepted : Verdict::Refused;
}

// The object classes that restore themselves from a save do not exist yet; every loadable
// type gets a plain object that restores the saved base fields and components, which is
// the part of the load that reads the data.
std::shared_ptr<NObj> LoadPlainObject(const pugi::xml_node& element)
{
    auto obj = std::make_shared<StateObj<NState_Abstract>>(NType::empty,
                                                            NHelper::fromUtf8(element.attribute("name").value()));
    if (!obj->InitFromData(element))
        return nullptr;
    return obj;
}

void InstallPlainObjectLoaders()
{
    for (int type = 0; type <= kLastNType; ++type)
        if (CObjMgr::IsLoadableType(static_cast<NType>(type)) && !CObjMgr::FindObjLoader(static_cast<NType>(type)))
            CObjMgr::SetObjLoader(static_cast<NType>(type), &LoadPlainObject);
}

// A save's object tree, restored under the root and written again.
Verdict FeedObjectTree(std::span<const std::uint8_t> bytes)
{
    UsePlain();
    InstallPlainObjectLoaders();
    pugi::xml_document doc;
    if (!LoadXml(doc, bytes))
        return Verdict::Refused;
    const bool restored = CObjMgr::GetInstance().CreateFromData(doc);
    pugi::xml_document again;
    CObjMgr::GetInstance().SaveToData(again);
    return restored ? Verdict::Accepted : Verdict::Refused;
}

// The bytes as a save slot's file, loaded the whole way a load command takes it: the file
// read from the write directory (size bound, decipher, parse), every part of the game built
// aside and checked (the command texts against the game's scripts among them), and the
// running game replaced. Objects that draw or play are restored as plain objects with their
// saved fields and components (their classes need a window or a sound device); timers,
// variable checkers, state loops and empty objects as themselves. Textboxes, buttons and
// trackbars are skipped as objects that do not load: the engine takes an object of their
// type for one of their class, which a plain object is not. A loaded game stays the running
// one for the next input, as it would in the engine.
Verdict FeedSaveLoad(std::span<const std::uint8_t> bytes)
{
    UsePlain();
    InstallPlainObjectLoaders();
    const std::pair<NType, CObjMgr::ObjLoader> ownLoaders[] = {
        {NType::empty, [](const pugi::xml_node& node) -> std::shared_ptr<NObj> { return NEmpty::CreateFromData(node); }},
        {NType::timer, [](const pugi::xml_node& node) -> std::shared_ptr<NObj> { return NTimer::CreateFromData(node); }},
        {NType::var_checker,
         [](const pugi::xml_node& node) -> std::shared_ptr<NObj> { return NVarChecker::CreateFromData(node); }},
        {NType::state_loop,
         [](const pugi::xml_node& node) -> std::shared_ptr<NObj> { return NStateLoop::CreateFromData(node); }},
    };
    constexpr NType kSkippedTypes[] = {NType::text, NType::textbox, NType::sysBacklogTextbox, NType::button,
                                       NType::trackbar};
    for (const auto& [type, loader] : ownLoaders)
        CObjMgr::SetObjLoader(type, loader);
    for (const NType type : kSkippedTypes)
        CObjMgr::SetObjLoader(type, [](const pugi::xml_node&) -> std::shared_ptr<NObj> { return nullptr; });
    // The other entries restore every type as a plain object.
    struct PlainAgain
    {
        ~PlainAgain()
        {
            for (NType type : {NType::empty, NType::timer, NType::var_checker, NType::state_loop, NType::text,
                               NType::textbox, NType::sysBacklogTextbox, NType::button, NType::trackbar})
                CObjMgr::SetObjLoader(type, &LoadPlainObject);
        }
    } plainAgain;
    const NFilepath document(L"SaveData/saveslot1.xml");
    std::string stored = AsText(bytes);
    if (NHelperXML::IsSaveDataPath(document))
        crypt_buffer(stored, -1);
    CStreamLoadMgr::GetInstance().write_file(NHelperXML::GetStoredFilepath(document), CStreamLoadMgr::PATH_WRITE_DIR,
                                             stored);
    CoreHelper::CoreVars().engineState = EngineState::normal;
    CGameStateMgr::LoadOptions options;
    options.immediate = true;
    options.restore_engine_state = EngineState::normal;
    const bool loaded = CGameStateMgr::GetInstance().loadSaveData(NFilepath(L"SaveData/saveslot1"), options);
    CoreHelper::CoreVars().engineState = EngineState::normal;
    return loaded ? Verdict::Accepted : Verdict::Refused;
}

// Every vnvar element of the document, read and written back; the written element must
// read as the same variable.
Verdict FeedVNVar(std::span<const std::uint8_t> bytes)
{
    UsePlain();
    pugi::xml_document doc;
    if (!LoadXml(doc, bytes))
        return Verdict::Refused;
    struct Collector : pugi::xml_tree_walker
    {
        bool for_each(pugi::xml_node& node) override
        {
            if (node.type() == pugi::node_element && std::string_view(node.name()) == "vnvar")
                found.push_back(node);
            return true;
        }
        std::vector<pugi::xml_node> found;
    } collector;
    doc.traverse(collector);

    bool allRoundTrip = !collector.found.empty();
    for (const pugi::xml_node& node : collector.found)
    {
        const VNVar var = VNVar::CreateFromData(node);
        pugi::xml_document written;
        const std::wstring name = NHelper::fromUtf8(node.attribute("name").value());
        if (!var.SaveObjToData(written, name))
        {
            allRoundTrip = false;
            continue;
        }
        if (!(VNVar::CreateFromData(written.first_child()) == var))
            allRoundTrip = false;
    }
    return allRoundTrip ? Verdict::Accepted : Verdict::Refused;
}

// The bytes as the global save file, read by a fresh game-state manager as on the first use,
// and the read-line ranges of every script it names asked about and written back.
Verdict FeedGlobalSave(std::span<const std::uint8_t> bytes)
{
    UsePlain();
    const NFilepath path = NHelperXML::GetGlobalSaveFilepath();
    std::string stored = AsText(bytes);
    if (NHelperXML::IsSaveDataPath(path))
        crypt_buffer(stored, -1);
    CStreamLoadMgr::GetInstance().write_file(NHelperXML::GetStoredFilepath(path), CStreamLoadMgr::PATH_WRITE_DIR,
                                             stored);

    CGameStateMgr::DestroyInstance();
    CGameStateMgr::CreateInstance();
    pugi::xml_document& doc = CGameStateMgr::GetInstance().GetGlobalDoc();
    const bool loaded = static_cast<bool>(doc.first_child());

    std::vector<std::wstring> scripts;
    for (const pugi::xml_node& script : doc.child("ReadTracker").children("Script"))
        scripts.push_back(NHelper::fromUtf8(script.attribute("name").value()));
    for (const std::wstring& script : scripts)
    {
        NReadLineTracker::Ranges ranges;
        NReadLineTracker::Load(ranges, doc, script);
        // The lines at and around each stored range, and the first few of the script.
        std::vector<int32_t> lines = {0, 1, 2, 3};
        for (const auto& [first, end] : ranges)
            for (int64_t line : {int64_t{first} - 1, int64_t{first}, int64_t{end} - 1, int64_t{end}, int64_t{end} + 1})
                lines.push_back(static_cast<int32_t>(std::clamp<int64_t>(line, INT32_MIN, INT32_MAX)));
        for (int32_t line : lines)
            NReadLineTracker::IsLineRead(ranges, line);
        for (int32_t line : lines)
            NReadLineTracker::UpdateSkipMode(ranges, CoreHelper::SysVars(), line, script);
        NReadLineTracker::Save(ranges, doc, script);
    }
    return loaded ? Verdict::Accepted : Verdict::Refused;
}

// ---- Cipher map --------------------------------------------------------------------------

// The bytes as the ciphered layout's path map (deciphered by the loader), and the files it
// maps looked up through it.
Verdict FeedCipherMap(std::span<const std::uint8_t> bytes)
{
    UseEnvironment(EnvironmentKind::Ciphered);
    std::string map = AsText(bytes);
    crypt_buffer(map, static_cast<int64_t>(map.size()));
    WriteFileBytes(GameFolderPath() / "Data" / "_" / "0.mcdat", map);
    std::string stored = "mapped bytes";
    crypt_buffer(stored, 100);
    WriteFileBytes(GameFolderPath() / "Data" / "_" / "a.bin", stored);

    CStreamLoadMgr& loader = CStreamLoadMgr::GetInstance();
    const bool loaded = loader.load_encrypted_paths();
    for (const wchar_t* resource : {L"images/bg.png", L"Scripts/main.txt", L"sfx/a.ogg"})
        loader.load_stream_mapped(NFilepath(resource), CStreamLoadMgr::PATH_DATA_DIR);
    return loaded ? Verdict::Accepted : Verdict::Refused;
}

// ---- Images and sounds -------------------------------------------------------------------

// The bytes as an image file: decoded into a texture (the picture textures upload, then
// its pixels as the engine reads them back) and as the window icon's pixels.
Verdict FeedImage(std::span<const std::uint8_t> bytes)
{
    UsePlain();
    const std::shared_ptr<NStream> stream = NStream::Create(NFilepath(L"Images/fuzz.png"), AsText(bytes), L"");
    bool decoded = false;
    {
        Texture texture;
        decoded = texture.loadFromStream(stream);
        if (decoded)
            if (const std::optional<GL::Image2D> image = texture.GetImageData())
                decoded = get_pixels(*image).has_value();
    }
    const std::optional<RgbaImage> icon = ImageDecoder::Decode(bytes);
    return decoded && icon ? Verdict::Accepted : Verdict::Refused;
}

// The bytes as a sound file, decoded into an OpenAL buffer on the silent device. A file
// must be the container its extension names, so the bytes go to each decoder in turn.
Verdict FeedAudio(std::span<const std::uint8_t> bytes)
{
    UsePlain();
    for (const wchar_t* path : {L"SFX/fuzz.wav", L"SFX/fuzz.ogg", L"SFX/fuzz.mp3", L"SFX/fuzz.flac"})
    {
        const std::shared_ptr<NStream> stream = NStream::Create(NFilepath(path), AsText(bytes), L"");
        AudioData sound;
        if (sound.loadFromStream(stream))
            return Verdict::Accepted;
    }
    return Verdict::Refused;
}

// ---- Tile maps ---------------------------------------------------------------------------

// The bytes as a map file under Maps/ (its tilesets may name tiles.png beside it), loaded
// as the tile-map manager loads it; its clocks advanced once.
Verdict FeedTilemap(std::span<const std::uint8_t> bytes)
{
    UsePlain();
    const std::shared_ptr<NStream> stream = NStream::Create(NFilepath(L"Maps/fuzz.json"), AsText(bytes), L"");
    CTilemapBuffer map;
    if (!map.loadFromStream(stream))
        return Verdict::Refused;
    map.Update();
    return Verdict::Accepted;
}

// ---- Text tables -------------------------------------------------------------------------

// The bytes as a CSV text table: read by the table manager in its "en" column, every row by
// number (and the rows around them), then one row after the other.
Verdict FeedCsvTable(std::span<const std::uint8_t> bytes)
{
    UsePlain();
    WriteFileBytes(GameFolderPath() / "Data" / "Scripts" / "fuzz.csv", AsText(bytes));
    // The stream of the last input must not stand in for this one.
    CStreamLoadMgr::GetInstance().ReleaseUnusedStreams(true);
    std::istringstream stream(AsText(bytes));
    const int32_t rows = std::min(CSVDocument(stream).row_count(), 4096);
    CCSVMgr tables;
    tables.SetColumnToRead(L"en");
    const NFilepath path(L"/scripts/fuzz.csv");
    if (!tables.loadcsv(path, 0))
        return Verdict::Refused;
    for (int32_t row = -1; row <= rows; ++row)
        tables.get_line(path, row);
    for (int32_t row = 0; row <= rows; ++row)
        if (!tables.get_next_line(path))
            tables.loadcsv(path, row + 1);
    return Verdict::Accepted;
}

// ---- Lua ---------------------------------------------------------------------------------

// The bytes as a Lua chunk (text: the loader refuses binary chunks), run as the script's lua
// command runs it, in a new state each time, under bounds small enough for a fuzzer's time
// limit. The lines it queued for the script are dropped, not run.
Verdict FeedLuaChunk(std::span<const std::uint8_t> bytes)
{
    UsePlain();
    CExternScriptMgr& lua = CExternScriptMgr::CreateInstance();
    lua.SetCallBounds(20'000'000, size_t{64} << 20);
    const bool ran = lua.Load(-1, NHelper::decodeUtf8(AsText(bytes)).text, L"fuzz.lua");
    CExternScriptMgr::DestroyInstance();
    CParserMgr::GetInstance().GetTemporaries().clear();
    return ran ? Verdict::Accepted : Verdict::Refused;
}

// ---- Skeletons ---------------------------------------------------------------------------

// Every animation of the data played in turn on a posed skeleton, cross-faded, with the
// render commands of each pose.
void PlaySkeleton(const std::shared_ptr<krw::skeleton::SkeletonData>& data)
{
    using namespace krw::skeleton;
    auto mixing = std::make_shared<AnimationStateData>(data);
    mixing->SetDefaultMix(0.5f);
    AnimationState state(mixing);
    Skeleton skeleton(data);
    SkeletonRenderer renderer;
    for (const Skin& skin : data->skins)
        skeleton.SetSkin(skin.name);
    for (const Animation& animation : data->animations)
    {
        state.SetAnimation(0, &animation, true);
        state.SetAnimation(1, &animation, false);
        for (const float delta : {0.f, 0.25f, 0.75f})
        {
            state.Update(delta);
            state.Apply(skeleton);
            skeleton.Update(delta);
            skeleton.UpdateWorldTransform(Physics::Update);
            renderer.Render(skeleton);
        }
        state.TakeEvents();
    }
}

// The bytes as the text of a skeleton's atlas (its pages given no texture), then a skeleton
// of one slot per region played on it.
Verdict FeedSkeletonAtlas(std::span<const std::uint8_t> bytes)
{
    using namespace krw::skeleton;
    const std::string text = AsText(bytes);
    std::string error;
    const std::unique_ptr<Atlas> atlas = Atlas::Read(text.data(), int32_t(text.size()), "/images", nullptr, error);
    if (!atlas)
        return Verdict::Refused;
    auto data = std::make_shared<SkeletonData>();
    data->bones.push_back({"root", -1, 0.f, 0.f, 30.f, 1.f, 1.f});
    Skin& skin = data->skins.emplace_back();
    skin.name = "default";
    for (const AtlasRegion& region : atlas->GetRegions())
    {
        SlotData slot;
        slot.name = region.name;
        slot.attachmentName = region.name;
        RegionAttachment attachment;
        attachment.name = region.name;
        attachment.region = &region;
        attachment.width = float(region.width);
        attachment.height = float(region.height);
        skin.attachments.push_back({attachment});
        data->slots.push_back(std::move(slot));
    }
    PlaySkeleton(data);
    return Verdict::Accepted;
}

// The bytes as a JSON skeleton bound to a small atlas, every animation played.
Verdict FeedSkeleton(std::span<const std::uint8_t> bytes)
{
    using namespace krw::skeleton;
    static const std::string kAtlas = "page.png\nsize: 64,16\nbody\nbounds: 0,0,16,16\nhead\nbounds: 16,0,16,16\n"
                                      "head2\nbounds: 32,0,16,16\nrotate: true\nglow\nbounds: 48,0,16,16\n"
                                      "red\nbounds: 0,0,16,16\ngreen\nbounds: 16,0,16,16\n"
                                      "blue\nbounds: 32,0,16,16\nwhite\nbounds: 48,0,16,16\nrotate: true\n"
                                      "flag01\nbounds: 0,0,8,8\nflag02\nbounds: 16,0,8,8\nflag03\nbounds: 32,0,8,8\n";
    std::string error;
    const std::unique_ptr<Atlas> atlas = Atlas::Read(kAtlas.data(), int32_t(kAtlas.size()), "/images", nullptr, error);
    SkeletonJson reader(atlas.get());
    const std::shared_ptr<SkeletonData> data = reader.ReadSkeletonData(AsText(bytes));
    if (!data)
        return Verdict::Refused;
    PlaySkeleton(data);
    return Verdict::Accepted;
}

// The bytes as a binary skeleton bound to a small atlas, every animation played.
Verdict FeedSkeletonBinary(std::span<const std::uint8_t> bytes)
{
    using namespace krw::skeleton;
    static const std::string kAtlas = "rig.png\nsize: 64,16\nred\nbounds: 0,0,16,16\ngreen\nbounds: 16,0,16,16\n"
                                      "blue\nbounds: 32,0,16,16\nwhite\nbounds: 48,0,16,16\nrotate: true\n"
                                      "flag01\nbounds: 0,0,8,8\nflag02\nbounds: 16,0,8,8\nflag03\nbounds: 32,0,8,8\n";
    std::string error;
    const std::unique_ptr<Atlas> atlas = Atlas::Read(kAtlas.data(), int32_t(kAtlas.size()), "/images", nullptr, error);
    SkeletonBinary reader(atlas.get());
    const std::shared_ptr<SkeletonData> data = reader.ReadSkeletonData(bytes);
    if (!data)
        return Verdict::Refused;
    PlaySkeleton(data);
    return Verdict::Accepted;
}

constexpr std::array<Entry, 17> kEntries = {{
    {"script", &FeedScript},
    {"expression", &FeedExpression},
    {"settings", &FeedSettings},
    {"parser_stack", &FeedParserStack},
    {"object_tree", &FeedObjectTree},
    {"vnvar", &FeedVNVar},
    {"global_save", &FeedGlobalSave},
    {"cipher_map", &FeedCipherMap},
    {"image", &FeedImage},
    {"audio", &FeedAudio},
    {"tilemap", &FeedTilemap},
    {"csv_table", &FeedCsvTable},
    {"skeleton", &FeedSkeleton},
    {"skeleton_atlas", &FeedSkeletonAtlas},
    {"skeleton_binary", &FeedSkeletonBinary},
    {"lua_chunk", &FeedLuaChunk},
    {"save_load", &FeedSaveLoad},
}};

} // namespace

std::span<const Entry> Entries() { return kEntries; }

const Entry* FindEntry(std::string_view name)
{
    for (const Entry& entry : kEntries)
        if (entry.name == name)
            return &entry;
    return nullptr;
}

void ShutDown() { DropEnvironment(); }

} // namespace krwfuzz
