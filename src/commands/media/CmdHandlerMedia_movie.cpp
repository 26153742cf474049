// Handlers of the movie commands: a movie object made from a file under Movies/, what an
// ended movie shows, its chroma key, and the file that one or more movies play. Waiting for
// the end of the movies is the wait command's business; nothing here sets a wait.

#include "audio/video/NMovie.h"
#include "commands/CommandHelper.h"
#include "commands/NCommands.h"
#include "commands/ParseInfo.h"
#include "commands/media/MediaCreation.h"
#include "components/ColourComponent.h"
#include "components/Playable.h"
#include "components/Renderable.h"
#include "components/Transform.h"
#include "components/Volume.h"
#include "core/CoreHelper.h"
#include "foundation/FailedCheck.h"
#include "foundation/Helper.h"
#include "foundation/Log.h"
#include "gamestate/SysVars.h"
#include "objects/ObjHelper.h"
#include "resources/StreamLoadMgr.h"
#include "tweens/TweenHelper.h"

#include <fmt/format.h>
#include <fmt/xchar.h>

#include <cwchar>
#include <string>

namespace krw {

namespace {

float FloatOf(const std::wstring& token) { return std::wcstof(token.c_str(), nullptr); }

// The movie file of a command, under Movies/, fetched in the background when it is not
// loaded yet: no result when it is at hand, 19 while it is fetched, 12 when it cannot be.
std::optional<CommandResult> FetchMovie(const NFilepath& path)
{
    return CommandTriggerFetchStream_IfNeeded(path, LIFETIME_DEFAULT, CStreamLoadMgr::PATH_DATA_DIR);
}

// The living movie of the name (evaluated by the lookup unless told otherwise); null
// when there is none.
std::shared_ptr<NMovie> FindMovie(const std::wstring& name, bool evaluateName)
{
    const std::optional<std::shared_ptr<NObj>> found =
        CObjHelper::getObjWithName_andOfType(name, {NType::movie}, false, evaluateName);
    if (!found || !*found)
        return nullptr;
    return std::dynamic_pointer_cast<NMovie>(*found);
}

bool IsTrueOrFalse(const std::wstring& token) { return token == L"true" || token == L"false"; }

} // namespace

// movie name file x y r ["repeat"] [camera relationship]
CommandResult NCommands::Execute_movie(const ParseInfo& info)
{
    const std::vector<std::wstring>& tokens = info.tokens;
    if (!NHelper::checkTokensAreNumbers(tokens, {3, 4, 5}))
        return CMD_INVALID_TOKENS;
    const bool repeat = IsCmdOptionAt(tokens, 6, L"repeat");
    if (CoreHelper::SysVars().sysTextReadMethod == TextReadMethod::skip && !repeat)
        return CMD_FAILED_HANDLED;

    const MediaCreation::File file = MediaCreation::ResolveFile(L"Movies/", tokens[2]);
    if (const std::optional<CommandResult> wait = FetchMovie(file.path))
        return *wait;
    const std::wstring name = MediaCreation::Evaluate(tokens[1]);
    const std::optional<std::shared_ptr<NObj>> old = MediaCreation::FindOlder(name, NType::movie);
    if (!old)
        return CMD_ERROR;

    const std::shared_ptr<NMovie> movie = NMovie::Create(name);
    if (!movie->loadMovieFromFile(file.path, repeat))
        return CMD_ERROR;

    sMovie& state = movie->GetState(NStateGetMethod::PUSH);
    const CRenderable::ParsedCameraRelationship camera =
        CRenderable::ParseCameraRelationship(tokens, repeat ? 7 : 6);
    state.GetComponent<CRenderable>()->_camera_relationship = camera.relationship.value_or(0);
    CTransform& transform = *state.GetComponent<CTransform>();
    transform.SetPositionAtCreateOriginXY(FloatOf(tokens[3]), FloatOf(tokens[4]));
    transform.SetR(FloatOf(tokens[5]));
    const float start = MediaCreation::StartVolume(info);
    state.GetComponent<CColour>()->SetColour(CoreMath::Colour(255.f, 255.f, 255.f, start > 0.f ? 255.f : 0.f));
    state.GetComponent<CVolume>()->val = start;
    state.GetComponent<CPlayable>()->SetPlayState(PlayState::playing);
    return MediaCreation::Replace(movie, *old);
}

// movieFinishType name type: 0 hides the movie once it has ended, any other value keeps
// its last picture.
CommandResult NCommands::Execute_movieFinishType(const ParseInfo& info)
{
    const std::vector<std::wstring>& tokens = info.tokens;
    const std::shared_ptr<NMovie> movie = FindMovie(tokens[1], true);
    if (!movie)
    {
        Log(LogType::Error, KRW_WITH_LOCATION(fmt::format(L"no movie exists with name: '{}'", tokens[1])));
        return CMD_ERROR;
    }
    sMovie& state = movie->GetState(NStateGetMethod::PUSH);
    if (!NHelper::checkTokensAreNumbers(tokens, {2}))
        return CMD_INVALID_TOKENS;
    state.on_finish_display_type = int32_t(std::wcstol(tokens[2].c_str(), nullptr, 10));
    return CMD_OK;
}

// movieChromakey name true|false, or
// movieChromakey name colour similarity smoothness spill [true|false]: the colour one "#"
// word or three numbers.
CommandResult NCommands::Execute_movieChromakey(const ParseInfo& info)
{
    const std::vector<std::wstring>& tokens = info.tokens;
    const std::wstring name = MediaCreation::Evaluate(tokens[1]);
    const std::shared_ptr<NMovie> movie = FindMovie(name, false);
    if (!movie)
    {
        Log(LogType::Error, KRW_WITH_LOCATION(fmt::format(L"no movie exists with name: '{}'", name)));
        return CMD_ERROR;
    }
    sMovie& state = movie->GetState(NStateGetMethod::PUSH);
    if (IsTrueOrFalse(tokens[2]))
    {
        state.chromakey_use = tokens[2] == L"true";
        return CMD_OK;
    }
    const NHelper::ColourFromTokens key = NHelper::getColourFromTokens(tokens, 2);
    const int32_t first = key.one_token ? 3 : 5;
    if (key.failed || !NHelper::checkTokensAreNumbers(tokens, {first, first + 1, first + 2}))
        return CMD_INVALID_TOKENS;
    state.chromakey_use = true;
    state.chromakey = key.colour;
    state.similarity = FloatOf(tokens[size_t(first)]);
    state.smoothness = FloatOf(tokens[size_t(first + 1)]);
    state.spill = FloatOf(tokens[size_t(first + 2)]);
    const size_t debugAt = size_t(first + 3);
    if (tokens.size() > debugAt)
    {
        if (!IsTrueOrFalse(tokens[debugAt]))
            return CMD_INVALID_TOKENS;
        state.chromakey_debug = tokens[debugAt] == L"true";
        return CMD_OK;
    }
    state.chromakey_debug = false;
    return CMD_OK;
}

// setMovie targets... file: every target movie switches to the file (of its picture size).
CommandResult NCommands::Execute_setMovie(const ParseInfo& info)
{
    CTweenHelper::TokenView view(info.tokens);
    const CTweenHelper::ObjSelection selection = CTweenHelper::getTweenObjsFromTokens(view, false);
    const size_t fileAt = size_t(selection.index) + 1;
    if (fileAt >= view.size())
        return CMD_INVALID_TOKENS;
    const MediaCreation::File file = MediaCreation::ResolveFile(L"Movies/", view[fileAt]);
    if (const std::optional<CommandResult> wait = FetchMovie(file.path))
        return *wait;
    for (const std::shared_ptr<NObj>& obj : selection.objs)
    {
        const auto movie = std::dynamic_pointer_cast<NMovie>(obj);
        if (!movie || obj->GetNType() != NType::movie)
        {
            Log(LogType::Error, KRW_WITH_LOCATION(fmt::format(L"obj: '{}' is not a movie.", obj->GetName())));
            return CMD_ERROR;
        }
        if (!movie->updateMovieToFile(file.path))
            return CMD_ERROR;
    }
    return CMD_OK;
}

} // namespace krw
