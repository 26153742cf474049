#pragma once
// Temporary game folders for tests, and a stream loader started in-process on one.
//
//   krwtest::GameFolder game;
//   game.Settings(R"(NovelTitle="Demo")").Data("Images/BG.png", "png bytes");
//   krwtest::LoaderSession session(game);           // CStreamLoadMgr created and Init'd
//   session.Loader().get_stream(krw::NFilepath(L"/images/bg.png"), ...);
//
// The folder holds "game/" (the read directory) and "write/" (the write directory).
// Ciphered files are written with the cipher's default key unless another is given.

#include "resources/Cipher.h"
#include "resources/StreamLoadMgr.h"
#include "support/TempDir.h"

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace krwtest {

class GameFolder
{
public:
    using MapEntries = std::vector<std::pair<std::string, std::string>>;

    GameFolder();

    // The read directory ("game/") and the write directory ("write/"), as paths and as the
    // wide texts with a trailing "/" that CStreamLoadMgr::Init takes.
    std::filesystem::path ReadPath() const;
    std::filesystem::path WritePath() const;
    std::wstring ReadDirectory() const;
    std::wstring WriteDirectory() const;
    const TempDir& Temp() const { return _temp; }

    // settings.xml with the given attribute texts in Settings and GameSettings
    // (relative to the game folder: "settings.xml" or "Config/settings.xml").
    GameFolder& Settings(std::string_view settingsAttributes = {}, std::string_view gameSettingsAttributes = {},
                         std::string_view relative = "settings.xml");
    // Any file, relative to the game folder.
    GameFolder& File(std::string_view relative, std::string_view bytes);
    // A file under Data/ or Patch/.
    GameFolder& Data(std::string_view relative, std::string_view bytes);
    GameFolder& Patch(std::string_view relative, std::string_view bytes);
    // The marker of the plain layout, Data/data001.vndat.
    GameFolder& Marker();

    // The ciphered layout: the main map Data/_/0.mcdat and the patch map Patch/0.mcdat
    // (JSON objects of the entries, ciphered whole), or any text ciphered whole in their
    // place; and stored files ciphered with count 100.
    GameFolder& CipheredMap(const MapEntries& entries);
    GameFolder& CipheredMapText(std::string_view text);
    GameFolder& PatchMap(const MapEntries& entries);
    GameFolder& PatchMapText(std::string_view text);
    GameFolder& StoredFile(std::string_view relative, std::string_view plainBytes);
    // The key ciphered files are written with from now on (the settings key fileCipherKey
    // must name the same one for the loader to read them).
    GameFolder& CipherKey(std::string_view key);

    // A file in the write directory.
    std::string ReadWritten(std::string_view relative) const;
    bool WrittenExists(std::string_view relative) const;

    // bytes passed through the cipher with the folder's key.
    std::string Ciphered(std::string_view bytes, int64_t count) const;

private:
    std::string MapJson(const MapEntries& entries) const;

    TempDir _temp;
    std::string _key;
};

// The stream loader singleton, created with one worker and started on a game folder;
// destroyed with the session. Init's answer is kept.
class LoaderSession
{
public:
    // Read and write directory from the folder.
    explicit LoaderSession(const GameFolder& folder);
    // Explicit directories (either may be empty: found as the program finds them).
    LoaderSession(const std::wstring& readDirectory, const std::wstring& writeDirectory);
    ~LoaderSession();
    LoaderSession(const LoaderSession&) = delete;
    LoaderSession& operator=(const LoaderSession&) = delete;

    krw::CStreamLoadMgr& Loader() const { return krw::CStreamLoadMgr::GetInstance(); }
    bool Started() const { return _started; }

private:
    bool _started = false;
};

// Sets an environment variable for one scope and puts the old value back afterwards.
class ScopedEnv
{
public:
    ScopedEnv(const char* name, const std::string& value);
    ~ScopedEnv();
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;

private:
    std::string _name;
    std::optional<std::string> _old;
};

} // namespace krwtest
