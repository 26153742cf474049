#pragma once
// The creation steps every command that makes a sound-playing object shares (music, sound
// effects, synchronised sounds, voices, background voices, sound checkers):
//
//   const std::wstring name = MediaCreation::Evaluate(tokens[1]);
//   const auto old = MediaCreation::FindOlder(name, NType::sound_effect);  // none: answer 12
//   const MediaCreation::File file = MediaCreation::ResolveFile(L"SFX/", tokens[2]);
//   if (const auto wait = MediaCreation::FetchSound(file.path)) return *wait;   // 19 or 12
//   ... make the object (none: 12) and set it up ...
//   return MediaCreation::Replace(created, *old);
//
// Create runs the whole sequence for a command whose object needs nothing between the
// fetch and its factory. Nothing changes before the factory has made the new object: a
// fetch that must be waited for, a file that cannot be had or a name the tree would refuse
// leaves the older object of that name playing.
//
// Core thread, inside a command handler.

#include "foundation/CommandResult.h"
#include "objects/NType.h"
#include "resources/NFilepath.h"

#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace krw {

class NObj;
struct ParseInfo;

namespace MediaCreation {

// An argument word with its enclosing quotes removed and its {{ }} expressions replaced.
std::wstring Evaluate(const std::wstring& token);

// The own volume a new object starts at: 100, or 0 for a command word ending in "0" (so
// that a volume tween can bring it in).
float StartVolume(const ParseInfo& info);

// The older object of the name (evaluated already, looked up as it is) and type, or null.
// None when the command must fail: the name is empty, or an object of another type bears
// it (logged by the lookup).
std::optional<std::shared_ptr<NObj>> FindOlder(const std::wstring& name, NType type);

// A file argument: its evaluated text and the resource path it names, under the folder
// ("BGM/", "SFX/", "Voices/"), or taken as written from the top of the resource folders
// when the folder is empty.
struct File
{
    std::wstring text;
    NFilepath path;
};
File ResolveFile(std::wstring_view folder, const std::wstring& token);
// The same for a file word evaluated already.
File ResolveEvaluatedFile(std::wstring_view folder, const std::wstring& text);

// The background fetch of a sound file: no result when it is decoded and pooled, 19 while
// it is fetched (the segment runs again afterwards), 12 for a path that cannot be fetched
// or without an audio manager.
std::optional<CommandResult> FetchSound(const NFilepath& path);

// The end of every creation: refuses (12) a name the tree would not take before the older
// object is touched, destroys the older object, if any, and adds the new one under the
// root. 0, or 12 when the tree refuses it.
CommandResult Replace(const std::shared_ptr<NObj>& created, const std::shared_ptr<NObj>& old);

// FindOlder, ResolveFile, FetchSound, make(file) and Replace in that order; make answers
// the new object or null (12).
template <class Factory>
CommandResult Create(const std::wstring& name, NType type, std::wstring_view folder, const std::wstring& fileToken,
                     Factory&& make)
{
    const std::optional<std::shared_ptr<NObj>> old = FindOlder(name, type);
    if (!old)
        return CMD_ERROR;
    const File file = ResolveFile(folder, fileToken);
    if (const std::optional<CommandResult> wait = FetchSound(file.path))
        return *wait;
    const std::shared_ptr<NObj> created = make(file);
    if (!created)
        return CMD_ERROR;
    return Replace(created, *old);
}

} // namespace MediaCreation

} // namespace krw
