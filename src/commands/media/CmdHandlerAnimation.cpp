// Handlers of the animation commands. Three define named frame animations in the system
// variables (a list of images with durations, a numbered file pattern, cells of one sheet)
// and see that their images are fetched; three steer the animations objects play.
//
// A definition is written only once every step has passed: a failed line leaves the
// records as they were (textures created on the way stay pooled). What is recorded comes
// back from saves and is checked again by the sprite animation when it is played.

#include "buffers/TextureMgr.h"
#include "commands/CommandHelper.h"
#include "commands/NCommands.h"
#include "commands/ParseInfo.h"
#include "components/SpriteAnimation.h"
#include "components/SpriteAnimation_detail.h"
#include "components/State_Animation.h"
#include "core/CoreHelper.h"
#include "expr/VarParserMgr.h"
#include "foundation/DataCheck.h"
#include "foundation/Helper.h"
#include "foundation/Log.h"
#include "gamestate/SysVars.h"
#include "objects/NObj.h"
#include "objects/NState_Abstract.h"
#include "resources/StreamLoadMgr.h"
#include "tweens/TweenHelper.h"

#include <fmt/format.h>
#include <fmt/xchar.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace krw {

namespace {

// No definition names more frames than the sprite animation plays.
constexpr int64_t kMaxAnimationFrames = 65536;

std::wstring AnimationEvaluate(const std::wstring& token)
{
    return CVarParserMgr::Exists() ? CVarParserMgr::GetInstance().UnquoteAndReplaceBraces(token)
                                   : NHelper::unquoteString(token);
}

// A word that passed the number test, cut to its integer part.
int64_t IntegerOf(const std::wstring& token)
{
    try
    {
        return static_cast<int64_t>(std::stod(token));
    }
    catch (const std::exception&)
    {
        return 0;
    }
}

bool IsNumberAt(const std::vector<std::wstring>& tokens, size_t index)
{
    return index < tokens.size() && NHelper::checkStringIsNumber(tokens[index]);
}

// The trailing options of the frame-list commands, taken off the end of the tokens: first
// the cache option, then "forever" before it.
struct FrameOptions
{
    int32_t cache_type = 0;
    bool forever = false;
};

FrameOptions TakeFrameOptions(std::vector<std::wstring>& tokens)
{
    FrameOptions options;
    if (IsCmdOption(tokens.back(), L"cacheLight"))
        options.cache_type = 1;
    else if (IsCmdOption(tokens.back(), L"cacheLight", L"2"))
        options.cache_type = 2;
    if (options.cache_type != 0)
        tokens.pop_back();
    if (!tokens.empty() && IsCmdOption(tokens.back(), L"forever"))
    {
        options.forever = true;
        tokens.pop_back();
    }
    return options;
}

std::shared_ptr<Texture> PooledOrLoaded(const NFilepath& path, StreamLifetime lifetime)
{
    return CTextureMgr::GetInstance().GetResource(path, lifetime);
}

// Makes the frames' images ready as the options ask; no result when the definition may be
// recorded. Without a cache option each image becomes a pooled texture (of one size when
// asked) and, with "forever", reaches the GPU now; with one only the file data is fetched
// and no texture of these frames stays pooled. A failed check names the handler.
std::optional<CommandResult> PrepareFrames(const std::vector<NFilepath>& frames, const FrameOptions& options,
                                           bool sameSize, const char* handler)
{
    if (!CTextureMgr::Exists())
        return CMD_ERROR;
    CTextureMgr& textures = CTextureMgr::GetInstance();
    const StreamLifetime lifetime = options.forever ? LIFETIME_PERSISTENT : LIFETIME_DEFAULT;
    if (options.cache_type != 0)
    {
        for (const NFilepath& frame : frames)
        {
            const CStreamLoadMgr::GetPath location =
                frame.IsInResourceFolder() ? CStreamLoadMgr::PATH_DATA_DIR : CStreamLoadMgr::PATH_WRITE_DIR;
            if (std::optional<CommandResult> result = CommandTriggerFetchStream_IfNeeded(frame, lifetime, location))
                return result;
        }
        for (const NFilepath& frame : frames)
            textures.EraseLocked(frame.filepath_from_krw_top());
        return std::nullopt;
    }

    for (const NFilepath& frame : frames)
        if (std::optional<CommandResult> result =
                textures.CommandTriggerCreateTexture_IfNeeded(frame.filepath_from_krw_top(), lifetime, false))
            return result;
    std::optional<CoreMath::Vector2<int>> firstSize;
    for (const NFilepath& frame : frames)
    {
        const std::shared_ptr<Texture> texture = PooledOrLoaded(frame, lifetime);
        if (!texture)
            return CMD_ERROR;
        if (!sameSize)
            continue;
        if (!firstSize)
            firstSize = texture->GetSize();
        else if (texture->GetSize() != *firstSize)
        {
            Log(LogType::Error, L"animation textures are not of same size");
            return CMD_ERROR;
        }
    }
    if (options.forever)
        for (const NFilepath& frame : frames)
        {
            const std::shared_ptr<Texture> texture = PooledOrLoaded(frame, lifetime);
            if (!texture)
            {
                ReportDataCheck("resource", __FILE__, __LINE__, handler);
                return CMD_ERROR;
            }
            texture->GetGLTexture();
        }
    return std::nullopt;
}

CommandResult Record(const std::wstring& name, SysVars::AnimRes record)
{
    if (!CoreHelper::SysVars_Exists())
        return CMD_ERROR;
    CoreHelper::SysVars().animations.pushCurVal()[name] = std::move(record);
    return CMD_OK;
}

// The objects of the list from token 1 on, and the token after it (empty past the end).
struct AnimationTargets
{
    CTweenHelper::ObjList objs;
    std::optional<std::wstring> after;
};

AnimationTargets AnimationReadTargets(const ParseInfo& info)
{
    CTweenHelper::TokenView view(info.tokens);
    CTweenHelper::ObjSelection selection = CTweenHelper::getTweenObjsFromTokens(view, false);
    AnimationTargets targets{std::move(selection.objs), std::nullopt};
    const size_t at = static_cast<size_t>(selection.index) + 1;
    if (at < view.size())
        targets.after = view[at];
    return targets;
}

CSpriteAnimationCtrl* WrittenAnimation(NObj& obj)
{
    if (!obj.GetAbstractState().FindComponent<CSpriteAnimationCtrl>())
        return nullptr;
    return obj.GetAbstractState(NStateGetMethod::PUSH).FindComponent<CSpriteAnimationCtrl>();
}

// The frame number written after the objects; -1 without one.
int32_t FrameAfter(const AnimationTargets& targets)
{
    return targets.after && NHelper::checkStringIsNumber(*targets.after) ? static_cast<int32_t>(IntegerOf(*targets.after))
                                                                         : -1;
}

} // namespace

// animation name loop [xN] image ms [image ms]... [transition] [forever] [cacheLight[2]]
CommandResult NCommands::Execute_animation(const ParseInfo& info)
{
    if (!IsNumberAt(info.tokens, 2))
        return CMD_INVALID_TOKENS;
    std::vector<std::wstring> tokens = info.tokens;
    const FrameOptions options = TakeFrameOptions(tokens);

    SysVars::AnimRes record;
    record.type = 0;
    record.cache_type = options.cache_type;
    record.tokens.push_back(tokens[2]);
    size_t start = 3;
    if (tokens.size() > 3 && SpriteAnimationDetail::IsPlayCountToken(tokens[3]))
    {
        record.tokens.push_back(tokens[3]);
        start = 4;
    }

    static const SysVars::CustomTextures kNoCustomTextures;
    const SysVars::CustomTextures& custom =
        CoreHelper::SysVars_Exists() ? CoreHelper::SysVars().customTextures.getCurVal() : kNoCustomTextures;
    std::vector<NFilepath> frames;
    for (size_t i = start; i < tokens.size(); ++i)
    {
        const std::wstring& token = tokens[i];
        if ((i - start) % 2 == 1)
        {
            if (!CVarParserMgr::Exists() || CVarParserMgr::GetInstance().ParseKrwNumberExpression(token).failed)
                return CMD_ERROR;
            record.tokens.push_back(token);
        }
        else if (i + 1 == tokens.size())
        {
            // An image without a duration can only be the closing transition type.
            if (!NHelper::checkStringIsNumber(token))
                return CMD_INVALID_TOKENS;
            record.tokens.push_back(token);
        }
        else
        {
            const NFilepath path = NFilepath::EvalKrwPath(L"Images/", token);
            record.tokens.push_back(path.filepath_from_krw_top());
            if (!custom.contains(path.filepath_from_krw_top()))
            {
                record.texture_filepaths.push_back(path.filepath_from_krw_top());
                frames.push_back(path);
            }
        }
    }

    if (std::optional<CommandResult> result = PrepareFrames(frames, options, true, __func__))
        return *result;
    return Record(AnimationEvaluate(tokens[1]), std::move(record));
}

// animationEx name loop [xN] pattern min max start end step [durations]... [forever]
// [cacheLight[2]]: one frame per number from start, by step, up to max, then from min up
// to end when end lies below start.
CommandResult NCommands::Execute_animationEx(const ParseInfo& info)
{
    if (!IsNumberAt(info.tokens, 2))
        return CMD_INVALID_TOKENS;
    const size_t a = info.tokens.size() > 3 && SpriteAnimationDetail::IsPlayCountToken(info.tokens[3]) ? 4 : 3;
    for (size_t i = a + 1; i <= a + 5; ++i)
        if (!IsNumberAt(info.tokens, i))
            return CMD_INVALID_TOKENS;
    std::vector<std::wstring> tokens = info.tokens;
    const FrameOptions options = TakeFrameOptions(tokens);

    const int64_t min = IntegerOf(info.tokens[a + 1]), max = IntegerOf(info.tokens[a + 2]),
                  start = IntegerOf(info.tokens[a + 3]), end = IntegerOf(info.tokens[a + 4]),
                  step = IntegerOf(info.tokens[a + 5]);
    if (!(0 < step && step <= max - min && end <= max && start <= max && min <= max && min <= start && min <= end))
        return CMD_INVALID_TOKENS;

    // The walk is counted before any name is formatted: a range that would name more frames
    // than an animation plays is refused without building them (a range of eight-digit
    // numbers built a hundred million names and exhausted the memory).
    std::vector<int64_t> numbers;
    int64_t cur = start, prev = start;
    bool wrapped = false;
    for (;;)
    {
        if (cur > max)
            cur = min;
        if (cur < prev)
        {
            if (wrapped)
                return CMD_INVALID_TOKENS;
            wrapped = true;
        }
        if (end >= start ? (cur > end || wrapped) : (cur > end && wrapped))
            break;
        if (static_cast<int64_t>(numbers.size()) == kMaxAnimationFrames)
            return CMD_INVALID_TOKENS;
        numbers.push_back(cur);
        prev = cur;
        cur += step;
    }

    SysVars::AnimRes record;
    record.type = 1;
    record.cache_type = options.cache_type;
    record.tokens.assign(tokens.begin() + 2, tokens.end());
    const std::wstring& pattern = info.tokens[a];
    record.texture_filepaths.reserve(numbers.size());
    // A pattern that does not format is logged for every frame it names.
    for (const int64_t number : numbers)
        record.texture_filepaths.push_back(formatFrameName(pattern, static_cast<int>(number)));
    std::vector<NFilepath> frames;
    frames.reserve(record.texture_filepaths.size());
    for (const std::wstring& name : record.texture_filepaths)
        frames.push_back(NFilepath::EvalKrwPath(L"Images/", name));

    if (std::optional<CommandResult> result = PrepareFrames(frames, options, false, __func__))
        return *result;
    return Record(AnimationEvaluate(tokens[1]), std::move(record));
}

// animationSheet name loop [xN] sheet frameW frameH startCol startRow horizontal|vertical
// count ms [transition]
CommandResult NCommands::Execute_animationSheet(const ParseInfo& info)
{
    const std::vector<std::wstring>& tokens = info.tokens;
    if (!IsNumberAt(tokens, 2))
        return CMD_INVALID_TOKENS;
    const size_t c = tokens.size() > 3 && SpriteAnimationDetail::IsPlayCountToken(tokens[3]) ? 4 : 3;
    for (const size_t offset : {1, 2, 3, 4, 6, 7})
        if (!IsNumberAt(tokens, c + offset))
            return CMD_INVALID_TOKENS;
    const int32_t directionAt = static_cast<int32_t>(c + 5);
    const bool horizontal = IsCmdOptionAt(tokens, directionAt, L"horizontal");
    if (!horizontal && !IsCmdOptionAt(tokens, directionAt, L"vertical"))
        return CMD_INVALID_TOKENS;
    if (tokens.size() > c + 8 && !IsNumberAt(tokens, c + 8))
        return CMD_INVALID_TOKENS;

    // 64 bits: eight-digit sizes and counts multiply past 32.
    const int64_t frameW = IntegerOf(tokens[c + 1]), frameH = IntegerOf(tokens[c + 2]),
                  startCol = IntegerOf(tokens[c + 3]), startRow = IntegerOf(tokens[c + 4]),
                  count = IntegerOf(tokens[c + 6]);

    if (!CTextureMgr::Exists())
        return CMD_ERROR;
    CTextureMgr& textures = CTextureMgr::GetInstance();
    const NFilepath sheetPath = NFilepath::EvalKrwPath(L"Images/", tokens[c]);
    if (std::optional<CommandResult> result =
            textures.CommandTriggerCreateTexture_IfNeeded(sheetPath.filepath_from_krw_top(), LIFETIME_DEFAULT, false))
        return *result;
    const std::shared_ptr<Texture> sheet = textures.GetResource(sheetPath, LIFETIME_DEFAULT);
    if (!sheet)
    {
        KRW_DATA_CHECK_FAILED("resource", "");
        return CMD_ERROR;
    }
    sheet->GetGLTexture();

    const CoreMath::Vector2<int> size = sheet->GetSize();
    const int64_t w = size.x, h = size.y;
    bool fits = w >= frameW && h >= frameH;
    if (horizontal)
        fits = fits && startCol >= 0 && w >= frameW * (startCol + count);
    else
        fits = fits && startRow >= 0 && h >= frameH * (startRow + count);
    if (!fits)
    {
        Logf(LogType::Error, L"texture size: {} smaller than defined parameters", fmt::format(L"({}, {})", w, h));
        return CMD_ERROR;
    }

    if (!CoreHelper::SysVars_Exists())
        return CMD_ERROR;
    // Only the type and the tokens: a definition already under that name keeps its frame
    // paths and cache type.
    SysVars::AnimRes& record = CoreHelper::SysVars().animations.pushCurVal()[AnimationEvaluate(tokens[1])];
    record.type = 2;
    record.tokens.assign(tokens.begin() + 2, tokens.end());
    return CMD_OK;
}

// animationPause objects [frame]: the animation stops at that frame (at once without one).
CommandResult NCommands::Execute_animationPause(const ParseInfo& info)
{
    const AnimationTargets targets = AnimationReadTargets(info);
    const int32_t frame = FrameAfter(targets);
    for (const std::shared_ptr<NObj>& obj : targets.objs)
        if (CSpriteAnimationCtrl* animation = WrittenAnimation(*obj))
        {
            animation->_data.play_animation = false;
            animation->_data.pause_animation_at_idx = frame;
        }
    return CMD_OK;
}

// animationPlay objects [frame]: the animation goes on, from that frame when one is given.
CommandResult NCommands::Execute_animationPlay(const ParseInfo& info)
{
    const AnimationTargets targets = AnimationReadTargets(info);
    const int32_t frame = FrameAfter(targets);
    for (const std::shared_ptr<NObj>& obj : targets.objs)
        if (CSpriteAnimationCtrl* animation = WrittenAnimation(*obj))
        {
            animation->_data.play_animation = true;
            if (frame >= 0)
                animation->UpdateAnimationToIdx(frame);
        }
    return CMD_OK;
}

// animationState objects state
CommandResult NCommands::Execute_animationState(const ParseInfo& info)
{
    const AnimationTargets targets = AnimationReadTargets(info);
    if (!targets.after)
        return CMD_INVALID_TOKENS;
    const std::wstring state = AnimationEvaluate(*targets.after);
    for (const std::shared_ptr<NObj>& obj : targets.objs)
        if (obj->GetAbstractState().FindComponent<CState_Animation>())
            obj->GetAbstractState(NStateGetMethod::PUSH).FindComponent<CState_Animation>()->_state_name = state;
    return CMD_OK;
}

} // namespace krw
