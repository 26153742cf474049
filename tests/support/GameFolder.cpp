/*
 * Writes game folders under a temporary directory and runs the stream loader on them. The
 * GameFolder writers all end in File, which puts bytes under "game/" and returns the folder for
 * chaining; the ciphered ones pass through Ciphered first. Files should be in place before a
 * LoaderSession is made, since its constructor starts the loader at once. ScopedEnv stands apart
 * and only brackets an environment variable.
 */
#include "support/GameFolder.h"

#include "foundation/Helper.h"

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include <cstdlib>

namespace krwtest {

namespace {

// Runs the cipher with a given key and puts the process's key back afterwards.
std::string CipherWithKey(std::string_view bytes, int64_t count, const std::string& key)
{
    // The cipher reads its key from process-wide state, so this swap must not overlap with other
    // cipher work, such as a running loader's.
    const std::string previous = krw::GetCipherKey();
    krw::SetCipherKey(key);
    std::string out(bytes);
    krw::crypt_buffer(out, count);
    krw::SetCipherKey(previous);
    return out;
}

// The slash is added because a path joined with "game" ends without one.
std::wstring DirectoryText(const std::filesystem::path& path)
{
    return NHelper::fromUtf8(path.string() + "/");
}

} // namespace

GameFolder::GameFolder()
    : _key(krw::kDefaultCipherKey)
{
    std::filesystem::create_directories(ReadPath());
    std::filesystem::create_directories(WritePath());
}

std::filesystem::path GameFolder::ReadPath() const { return _temp.Path() / "game"; }
std::filesystem::path GameFolder::WritePath() const { return _temp.Path() / "write"; }
std::wstring GameFolder::ReadDirectory() const { return DirectoryText(ReadPath()); }
std::wstring GameFolder::WriteDirectory() const { return DirectoryText(WritePath()); }

GameFolder& GameFolder::Settings(std::string_view settingsAttributes, std::string_view gameSettingsAttributes,
                                 std::string_view relative)
{
    // Both attribute texts go in unescaped, so quotes and special characters are the caller's
    // concern.
    return File(relative, fmt::format("<?xml version=\"1.0\"?>\n<Wendmark>\n\t<Settings {} />\n"
                                      "\t<GameSettings {} />\n</Wendmark>\n",
                                      settingsAttributes, gameSettingsAttributes));
}

GameFolder& GameFolder::File(std::string_view relative, std::string_view bytes)
{
    _temp.WriteFile("game/" + std::string(relative), bytes);
    return *this;
}

GameFolder& GameFolder::Data(std::string_view relative, std::string_view bytes)
{
    return File("Data/" + std::string(relative), bytes);
}

GameFolder& GameFolder::Patch(std::string_view relative, std::string_view bytes)
{
    return File("Patch/" + std::string(relative), bytes);
}

GameFolder& GameFolder::Marker() { return Data("data001.vndat", "marker"); }

std::string GameFolder::MapJson(const MapEntries& entries) const
{
    nlohmann::json map = nlohmann::json::object();
    // A repeated key keeps its last value: {"a","1"} followed by {"a","2"} gives {"a":"2"}.
    for (const auto& [key, value] : entries)
        map[key] = value;
    return map.dump();
}

GameFolder& GameFolder::CipheredMap(const MapEntries& entries) { return CipheredMapText(MapJson(entries)); }

GameFolder& GameFolder::CipheredMapText(std::string_view text)
{
    // A count of -1 ciphers the whole text, while StoredFile passes 100.
    return File("Data/_/0.mcdat", Ciphered(text, -1));
}

GameFolder& GameFolder::PatchMap(const MapEntries& entries) { return PatchMapText(MapJson(entries)); }

GameFolder& GameFolder::PatchMapText(std::string_view text) { return File("Patch/0.mcdat", Ciphered(text, -1)); }

GameFolder& GameFolder::StoredFile(std::string_view relative, std::string_view plainBytes)
{
    return File(relative, Ciphered(plainBytes, 100));
}

GameFolder& GameFolder::CipherKey(std::string_view key)
{
    // Files already written keep the old key, so call this before the first ciphered file.
    _key = key;
    return *this;
}

std::string GameFolder::Ciphered(std::string_view bytes, int64_t count) const
{
    return CipherWithKey(bytes, count, _key);
}

std::string GameFolder::ReadWritten(std::string_view relative) const
{
    return _temp.ReadFile("write/" + std::string(relative));
}

bool GameFolder::WrittenExists(std::string_view relative) const
{
    return std::filesystem::exists(WritePath() / std::string(relative));
}

LoaderSession::LoaderSession(const GameFolder& folder)
    : LoaderSession(folder.ReadDirectory(), folder.WriteDirectory())
{
}

LoaderSession::LoaderSession(const std::wstring& readDirectory, const std::wstring& writeDirectory)
{
    krw::CStreamLoadMgr::CreateInstance(uint8_t{1});
    // A failed start does not throw here; the test has to ask Started().
    _started = krw::CStreamLoadMgr::GetInstance().Init(readDirectory, writeDirectory);
}

LoaderSession::~LoaderSession() { krw::CStreamLoadMgr::DestroyInstance(); }

ScopedEnv::ScopedEnv(const char* name, const std::string& value)
    : _name(name)
{
    // Copied at once, because the setenv below may invalidate the pointer getenv returned. A
    // variable that was set but empty still fills _old, so it comes back empty instead of being
    // removed.
    if (const char* old = std::getenv(name))
        _old = old;
    setenv(name, value.c_str(), 1);
}

ScopedEnv::~ScopedEnv()
{
    if (_old)
        setenv(_name.c_str(), _old->c_str(), 1);
    else
        unsetenv(_name.c_str());
}

} // namespace krwtest
