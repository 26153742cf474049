/*
 * Turns a name into the texture and frame list that the control shows. loadTextureFromFile looks
 * the name up among the animation definitions; on a hit it checks the definition, reads its head
 * and lets the loader for its type fill the frame list, while any other name is loaded as a single
 * picture. The check has to come first, since the sequence and sheet loaders index tokens and
 * dereference parsed numbers without testing them. At the end the new shown size is compared with
 * the old one, and a difference returns false with the new picture already in place. SetTexture
 * goes around all this and takes a ready texture.
 */
#include "components/SpriteAnimation.h"

#include "core/CommandWords.h"
#include "core/CoreHelper.h"
#include "buffers/Texture.h"
#include "components/Container.h"
#include "components/SpriteAnimation_detail.h"
#include "components/Transform.h"
#include "components/TruncateToInt.h"
#include "expr/VarParserMgr.h"
#include "foundation/DataCheck.h"
#include "foundation/Helper.h"
#include "foundation/Log.h"
#include "gamestate/SysVars.h"

#include <climits>
#include <cwchar>
#include <fmt/format.h>
#include <fmt/xchar.h>

namespace krw {

using namespace SpriteAnimationDetail;

namespace {

// No definition builds more frames than this: a crafted count in a save must not exhaust
// memory.
constexpr int64_t kMaxAnimationFrames = 65536;
// A formatted frame name longer than this is refused before it is built.
constexpr size_t kMaxFrameNameLength = 1024;

// Tokens the engine's own commands store are numbers of the number test; its integer part.
int32_t IntegerPart(std::wstring_view token)
{
    // The copy supplies the terminating null that a view lacks. Reading stops at the first
    // character that is no digit, so 2.75 gives 2.
    return static_cast<int32_t>(std::wcstol(std::wstring(token).c_str(), nullptr, 10));
}

// The numbers of a numbered sequence: from first up by step, wrapping to lowest exactly
// once past highest, up to last. A walk that would wrap a second time ends there: with a
// step that jumps from lowest past highest it would otherwise never end (lowest 1,
// highest 1, or a step as long as the range).
class SequenceWalk
{
public:
    SequenceWalk(int64_t lowest, int64_t highest, int64_t first, int64_t last, int64_t step)
        : _lowest(lowest), _highest(highest), _first(first), _last(last), _step(step), _candidate(first)
    {
    }

    // With lowest 1, highest 5, first 4, last 2 and step 1 the results are 4, 5, 1, 2: candidate 6
    // wraps to 1, and 3 is past last after the wrap. Once none is returned, later calls return
    // none too, since the candidate no longer moves.
    std::optional<int64_t> Next()
    {
        int64_t current = _candidate;
        if (current > _highest)
        {
            if (_wrapped)
                return std::nullopt;
            _wrapped = true;
            current = _lowest;
        }
        // When first is not above last, the walk ends at the wrap or past last: 1 to 6 by 2 gives
        // 1, 3, 5. When first is above last, the numbers before the wrap are all past last, so
        // last counts just after it.
        if (_first <= _last ? (_wrapped || current > _last) : (_wrapped && current > _last))
            return std::nullopt;
        _candidate = current + _step;
        return current;
    }

private:
    // Held in 64 bits, so that a number near INT32_MAX plus a step does not overflow.
    int64_t _lowest, _highest, _first, _last, _step, _candidate;
    bool _wrapped = false;
};

// The frames a numbered sequence walks; stops counting past the bound.
int64_t CountSequenceFrames(int64_t lowest, int64_t highest, int64_t first, int64_t last, int64_t step)
{
    SequenceWalk walk(lowest, highest, first, last, step);
    int64_t count = 0;
    // The count can reach 65,537, one past the bound, so the caller can tell too many frames from
    // exactly the permitted number.
    while (count <= kMaxAnimationFrames && walk.Next())
        ++count;
    return count;
}

// The pixel size of the part of the texture that the rectangle covers: 800 by 600 with a rectangle
// 0.25 wide and 1 high gives 200 by 600. Without a texture it is 0 by 0, which the caller takes as
// nothing to compare with.
CoreMath::Vector2<int> LoadedShownSize(const std::shared_ptr<Texture>& texture, const CoreMath::RectF& rect)
{
    if (!texture)
        return {0, 0};
    const CoreMath::Vector2<int> size = texture->GetSize();
    return {TruncateToInt(static_cast<float>(size.x) * rect.w), TruncateToInt(static_cast<float>(size.y) * rect.h)};
}

// Evaluates the expression just to test it. The frames keep the text, and loadTextureFromFile
// evaluates that of the first frame again to get its time.
bool IsValidDuration(const std::wstring& expression)
{
    const std::optional<double> value = EvaluateNumber(expression);
    return value && CSpriteAnimationCtrl::token_evalutes_to_valid_frame_time(*value);
}

// The width and precision of the pattern's replacement fields stay within the name bound,
// and none takes them from an argument: fmt counts through the whole padding even to
// measure it, so a pattern such as {:>999999999} would cost a second per frame.
bool HasBoundedFields(std::wstring_view pattern)
{
    for (size_t i = 0; i < pattern.size(); ++i)
    {
        if (pattern[i] != L'{')
            continue;
        // A doubled brace is an escaped one in fmt and opens no field, so both characters are
        // skipped.
        if (i + 1 < pattern.size() && pattern[i + 1] == L'{')
        {
            ++i;
            continue;
        }
        const size_t end = pattern.find(L'}', i + 1);
        if (end == std::wstring_view::npos)
            return true; // fmt reports the open field itself
        const std::wstring_view field = pattern.substr(i + 1, end - i - 1);
        // A brace inside a field is a nested one, as in {:{}}, where the width comes from an
        // argument.
        if (field.find(L'{') != std::wstring_view::npos)
            return false;
        size_t number = 0;
        for (wchar_t c : field)
        {
            if (c < L'0' || c > L'9')
            {
                // Any other character ends the number, so width and precision are judged apart:
                // {:10.20} is read as 10 and 20, not as 1020.
                number = 0;
                continue;
            }
            number = number * 10 + static_cast<size_t>(c - L'0');
            // Tested after each digit, so a long run of digits is refused before the number can
            // overflow.
            if (number > kMaxFrameNameLength)
                return false;
        }
        i = end;
    }
    return true;
}

} // namespace

namespace SpriteAnimationDetail {

std::optional<int32_t> ParseWholeNumber(std::wstring_view token)
{
    size_t i = 0;
    bool negative = false;
    if (!token.empty() && (token[0] == L'-' || token[0] == L'+'))
    {
        negative = token[0] == L'-';
        i = 1;
    }
    // An empty token or a sign on its own has no digits.
    if (i == token.size())
        return std::nullopt;
    int64_t value = 0;
    for (; i < token.size(); ++i)
    {
        if (token[i] < L'0' || token[i] > L'9')
            return std::nullopt;
        value = value * 10 + (token[i] - L'0');
        // One more than INT32_MAX still passes here because the sign is applied later: 2147483648
        // is valid with a minus and refused below without one. Leaving at this point also keeps a
        // long run of digits from overflowing the 64-bit value.
        if (value > int64_t{INT32_MAX} + 1)
            return std::nullopt;
    }
    value = negative ? -value : value;
    if (value < INT32_MIN || value > INT32_MAX)
        return std::nullopt;
    return static_cast<int32_t>(value);
}

bool IsPlayCountToken(const std::wstring& token)
{
    return token.size() > 1 && token[0] == L'x' && NHelper::checkStringIsNumber(std::wstring_view(token).substr(1));
}

bool IsValidAnimationDefinition(const SysVars::AnimRes& definition)
{
    const std::vector<std::wstring>& tokens = definition.tokens;
    // Indexes without a range test, so the size checks have to stay ahead of its uses.
    const auto whole = [&tokens](size_t index) { return ParseWholeNumber(tokens[index]); };

    if (tokens.size() < 2)
        return false;
    // A whole play mode outside the known three is stored as it is: the stepping refuses
    // its frame once the last frame has ended.
    if (!whole(0))
        return false;
    // The index of the first token after the head. The play count is optional: a head of 1 and x3
    // puts the body at 2, a head of 1 alone puts it at 1.
    const size_t body = IsPlayCountToken(tokens[1]) ? 2 : 1;
    switch (definition.type)
    {
    case 0:
        // A list with no image builds no frames, which the load reports.
        return true;
    case 1:
    {
        // Offsets from the body are 0 name pattern, 1 lowest, 2 highest, 3 first, 4 last, 5 step
        // and 6 duration. With a play count that makes at least nine tokens. A transition type may
        // follow at 7.
        if (tokens.size() < body + 7)
            return false;
        const auto lowest = whole(body + 1), highest = whole(body + 2), first = whole(body + 3),
                   last = whole(body + 4), step = whole(body + 5);
        if (!lowest || !highest || !first || !last || !step || *step < 1)
            return false;
        // Numbers outside lowest to highest are not refused here; loadAnimationFromInfoEx returns
        // false for them before it walks. The count comes from the same walk the loader uses, so
        // the two agree on the number of frames.
        const bool inBounds = *lowest <= *first && *first <= *highest && *lowest <= *last && *last <= *highest;
        if (inBounds && CountSequenceFrames(*lowest, *highest, *first, *last, *step) > kMaxAnimationFrames)
            return false;
        return true;
    }
    case 2:
    {
        // Offsets from the body are 0 sheet name, 1 and 2 cell width and height, 3 and 4 column
        // and row, 5 direction, 6 frame count and 7 duration. A transition type may follow at 8.
        if (tokens.size() < body + 8)
            return false;
        for (size_t i = body + 1; i <= body + 4; ++i)
            if (!whole(i))
                return false;
        const std::optional<int32_t> count = whole(body + 6);
        // A count of zero or less passes. The loader then builds no frame, and loadTextureFromFile
        // refuses the empty list.
        if (!count || *count > kMaxAnimationFrames)
            return false;
        return true;
    }
    default:
        // An unknown type passes as well; no loader runs for it, so the load ends at the same
        // empty list.
        return true;
    }
}

} // namespace SpriteAnimationDetail

// Puts the number into an fmt pattern: img_{:03}.png with 7 gives img_007.png. When the pattern is
// refused or fmt throws, the pattern itself comes back after an error line, so the caller goes on
// to look for a picture of that name.
std::wstring formatFrameName(std::wstring_view pattern, int number)
{
    try
    {
        // Measured first: a long result is refused before it is built.
        if (HasBoundedFields(pattern) && fmt::formatted_size(pattern, number) <= kMaxFrameNameLength)
            return fmt::vformat(fmt::wstring_view(pattern.data(), pattern.size()), fmt::make_wformat_args(number));
    }
    catch (const std::exception&)
    {
    }
    Logf(LogType::Error, L"could not format: '{}'", pattern);
    return std::wstring(pattern);
}

// Shows the animation or picture of the name. A false result does not roll back: depending on
// where the load stops, the name, the frame list or the texture may already be replaced.
bool CSpriteAnimationCtrl::loadTextureFromFile(const std::wstring& name)
{
    if (name.empty())
        return false;
    ReleaseCache();
    if (!_data.texture_smooth && CoreHelper::SysVars_Exists())
        _data.texture_smooth = static_cast<int>(CoreHelper::SysVars().imageDefaultQuality.getCurVal()) == 1;
    // Taken before the texture and its rectangle are replaced, for the comparison at the end.
    const CoreMath::Vector2<int> shownSize = LoadedShownSize(_texture, texture_rect);

    const SysVars::AnimResCache* animations =
        CoreHelper::SysVars_Exists() ? &CoreHelper::SysVars().animations.getCurVal() : nullptr;
    // Without a definition table this is an empty iterator that must not be compared; the test
    // below asks for the table first.
    const auto definition =
        animations != nullptr ? animations->find(name) : SysVars::AnimResCache::const_iterator{};
    if (animations != nullptr && definition != animations->end())
    {
        // The same animation asked for again is not restarted: its frame, passed time and loop
        // count stay.
        if (_data.anim_name == name)
            return true;
        // Copied: the loaders may run script expressions that change the definitions.
        const SysVars::AnimRes animation = definition->second;
        // A definition that cannot be read is refused before it builds a frame.
        if (!IsValidAnimationDefinition(animation))
        {
            KRW_DATA_CHECK_FAILED("data.anim_vec.size() > 0", "");
            return false;
        }
        const std::vector<std::wstring>& tokens = animation.tokens;
        _data.anim_name = name;
        _data.anim_type = static_cast<AnimLoopType>(*ParseWholeNumber(tokens[0]));
        _data.play_backwards = 0;
        int body = 1;
        // x3 sets three plays counted from 0. Without a play count, ONCE means one play, and the
        // other modes store -1 in both fields.
        if (IsPlayCountToken(tokens[1]))
        {
            _data.loop_count = IntegerPart(std::wstring_view(tokens[1]).substr(1));
            _data.loops_played = 0;
            body = 2;
        }
        else if (_data.anim_type == AnimLoopType::ONCE)
        {
            _data.loop_count = 1;
            _data.loops_played = 0;
        }
        else
        {
            _data.loop_count = -1;
            _data.loops_played = -1;
        }
        _data.anim_vec.clear();
        // Set before the loaders run, because they read it. With 2, the list and sequence loaders
        // store paths without fetching textures; the sheet loader fetches its single texture in
        // either case.
        _data.cache_type = animation.cache_type != 0 ? 2 : 0;

        bool built = true;
        switch (animation.type)
        {
        case 0:
            built = loadAnimationFromInfo(tokens, body);
            break;
        case 1:
            built = loadAnimationFromInfoEx(tokens, body);
            break;
        case 2:
            built = loadAnimationFromSheet(tokens, body);
            break;
        default:
            break;
        }
        if (!built)
            return false;
        if (_data.anim_vec.empty())
        {
            KRW_DATA_CHECK_FAILED("data.anim_vec.size() > 0", "");
            return false;
        }
        const AnimFrame& first = _data.anim_vec[0];
        const std::optional<double> duration = EvaluateNumber(first.duration);
        if (!duration || !token_evalutes_to_valid_frame_time(*duration))
            return false;
        _data.frame_passed_ms = 0.0f;
        _data.frame_idx = 0;
        // A sequence frame stands for step numbers, so its time is multiplied: 40 ms at step 2
        // gives 80 ms. The product is formed in 64 bits and clamped, as a long duration times a
        // large step can exceed an int.
        const int64_t frameDuration = int64_t{TruncateToInt(*duration)} * first.frame_count;
        _data.frame_duration_ms = static_cast<int32_t>(std::clamp<int64_t>(frameDuration, INT32_MIN, INT32_MAX));
        if (!getTextureForFrameIdx(0, _texture))
            return false;
        texture_rect = _data.anim_vec[_data.frame_idx].texture_rect;
        cache_released = false;
    }
    else
    {
        _data.cache_type = 0;
        NFilepath path;
        const bool allowed = ResolveImagePath(name, path);
        if (allowed && path.filepath_from_krw_top() == _data.anim_name)
            return true;
        _data.anim_vec.clear();
        // -1 stands for a picture without frames. CreateFromData skips its frame update for a
        // negative index.
        _data.frame_idx = -1;
        std::shared_ptr<Texture> texture = allowed ? FetchTexture(path) : nullptr;
        if (!texture)
        {
            KRW_SPRITE_ERROR("loadTextureFromFile",
                             fmt::format(L"texture does not exist:{}", path.filepath_from_krw_top()));
            return false;
        }
        // Stored once the texture is found, so a missing picture leaves the previous name and
        // texture in place.
        _data.anim_name = name;
        _texture = std::move(texture);
        texture_rect = CoreMath::RectF(0.0f, 0.0f, 1.0f, 1.0f);
    }

    if (!_texture)
    {
        KRW_DATA_CHECK_FAILED("_texture", "");
        return false;
    }
    // With no earlier picture there is no size to keep, and any new size is accepted.
    if (shownSize.x == 0 || shownSize.y == 0)
        return true;
    const CoreMath::Vector2<int> newSize = LoadedShownSize(_texture, texture_rect);
    if (newSize == shownSize)
        return true;
    KRW_SPRITE_ERROR("loadTextureFromFile",
                     fmt::format(L"CSpriteAnimationCtrl::loadTextureFromFile. texture sizes not equal. "
                                 L"current:({},{}), new:({},{})",
                                 shownSize.x, shownSize.y, newSize.x, newSize.y));
    return false;
}

// Reads pairs of picture and duration: even offsets from body_start are pictures, odd ones the
// duration of the frame just added. The body a.png, 100, b.png, 200, 2 gives two frames and
// transition type 2.
bool CSpriteAnimationCtrl::loadAnimationFromInfo(const std::vector<std::wstring>& tokens, int body_start)
{
    _data.anim_vec.clear();
    _data.transition_type = 1;
    const int count = static_cast<int>(tokens.size());
    for (int i = body_start; i < count; ++i)
    {
        const std::wstring& token = tokens[i];
        if ((i - body_start) % 2 == 1)
        {
            if (!IsValidDuration(token))
                return false;
            // A frame is there to take it: the even offset before this one either added a frame or
            // returned.
            _data.anim_vec.back().duration = token;
            continue;
        }
        if (i == count - 1)
        {
            // A last token without a duration is the transition type.
            if (!NHelper::checkStringIsNumber(token))
                return false;
            _data.transition_type = IntegerPart(token);
            continue;
        }
        AnimFrame frame;
        const bool allowed = ResolveImagePath(token, frame.filepath);
        // A refused path fails the load in both cache modes. A missing picture is noticed here
        // just when textures are fetched now.
        if (!allowed || _data.cache_type != 2)
        {
            frame.texture_cached = allowed ? FetchTexture(frame.filepath) : nullptr;
            if (!frame.texture_cached)
            {
                KRW_SPRITE_ERROR("loadAnimationFromInfo", fmt::format(L"animation texture does not exist: {}",
                                                                      frame.filepath.filepath_from_krw_top()));
                return false;
            }
        }
        _data.anim_vec.push_back(std::move(frame));
    }
    return true;
}

// Builds one frame for each number of the walk and names its picture through formatFrameName. The
// definition must have passed IsValidAnimationDefinition, since seven body tokens and five numbers
// are read untested.
bool CSpriteAnimationCtrl::loadAnimationFromInfoEx(const std::vector<std::wstring>& tokens, int body_start)
{
    _data.anim_vec.clear();
    _data.transition_type = 1;
    const size_t b = static_cast<size_t>(body_start);

    std::wstring duration = tokens[b + 6];
    const std::wstring unquoted = NHelper::unquoteString(duration);
    // A rate is turned into milliseconds per frame before the duration is tested; any other text
    // stays an expression.
    if (unquoted.ends_with(L"fps"))
    {
        const std::wstring_view rate = std::wstring_view(unquoted).substr(0, unquoted.size() - 3);
        if (!NHelper::checkStringIsNumber(rate))
        {
            KRW_SPRITE_ERROR("loadAnimationFromInfoEx", fmt::format(L"{} is not a valid duration token", tokens[b + 6]));
            return false;
        }
        // In single precision and printed with six decimals: 24fps is 41.666668.
        const float perFrame = 1000.0f / std::wcstof(std::wstring(rate).c_str(), nullptr);
        duration = fmt::format(L"{:f}", static_cast<double>(perFrame));
    }
    const int64_t lowest = *ParseWholeNumber(tokens[b + 1]);
    const int64_t highest = *ParseWholeNumber(tokens[b + 2]);
    const int64_t first = *ParseWholeNumber(tokens[b + 3]);
    const int64_t last = *ParseWholeNumber(tokens[b + 4]);
    const int32_t step = *ParseWholeNumber(tokens[b + 5]);
    if (!IsValidDuration(duration))
        return false;
    if (tokens.size() > b + 7 && NHelper::checkStringIsNumber(tokens[b + 7]))
        _data.transition_type = IntegerPart(tokens[b + 7]);
    if (!(lowest <= first && first <= highest && lowest <= last && last <= highest))
        return false;

    SequenceWalk walk(lowest, highest, first, last, step);
    while (static_cast<int64_t>(_data.anim_vec.size()) < kMaxAnimationFrames)
    {
        const std::optional<int64_t> current = walk.Next();
        if (!current)
            return true;
        AnimFrame frame;
        const bool allowed = ResolveImagePath(formatFrameName(tokens[b], static_cast<int>(*current)), frame.filepath);
        if (!allowed || _data.cache_type != 2)
        {
            frame.texture_cached = allowed ? FetchTexture(frame.filepath) : nullptr;
            if (!frame.texture_cached)
            {
                KRW_SPRITE_ERROR("loadAnimationFromInfoEx", fmt::format(L"animation texture does not exist: {}",
                                                                        frame.filepath.filepath_from_krw_top()));
                return false;
            }
        }
        frame.duration = duration;
        frame.frame_count = step;
        _data.anim_vec.push_back(std::move(frame));
    }
    return true;
}

// Cuts count cells out of one texture, starting at the given column and row. It relies on
// IsValidAnimationDefinition in the same way as the sequence loader.
bool CSpriteAnimationCtrl::loadAnimationFromSheet(const std::vector<std::wstring>& tokens, int body_start)
{
    _data.anim_vec.clear();
    _data.transition_type = 1;
    const size_t b = static_cast<size_t>(body_start);
    if (tokens.size() > b + 8 && NHelper::checkStringIsNumber(tokens[b + 8]))
        _data.transition_type = IntegerPart(tokens[b + 8]);

    const float frameWidth = static_cast<float>(*ParseWholeNumber(tokens[b + 1]));
    const float frameHeight = static_cast<float>(*ParseWholeNumber(tokens[b + 2]));
    const float column = static_cast<float>(*ParseWholeNumber(tokens[b + 3]));
    const float row = static_cast<float>(*ParseWholeNumber(tokens[b + 4]));
    const bool horizontal = CommandWords::IsOptionAt(tokens, static_cast<int32_t>(b + 5), L"horizontal");
    const int32_t count = *ParseWholeNumber(tokens[b + 6]);
    const std::wstring& duration = tokens[b + 7];

    const std::wstring sheetName = CVarParserMgr::Exists()
                                       ? CVarParserMgr::GetInstance().UnquoteAndReplaceBraces(tokens[b])
                                       : NHelper::unquoteString(tokens[b]);
    NFilepath sheetPath;
    const bool allowed = ResolveImagePath(sheetName, sheetPath);
    std::shared_ptr<Texture> sheet = allowed ? FetchTexture(sheetPath) : nullptr;
    if (!sheet)
    {
        KRW_SPRITE_ERROR("loadAnimationFromSheet",
                         fmt::format(L"animation texture does not exist: {}", sheetPath.filepath_from_krw_top()));
        return false;
    }

    // Texture coordinates start at the bottom-left corner; rows are counted from the top.
    const CoreMath::Vector2<int> size = sheet->GetSize();
    // Cell size as a fraction of the sheet: 100 by 100 cells on a 400 by 200 sheet give u 0.25 and
    // v 0.5. Column 1, row 0 then starts at x 0.25 and y 1 - 1 * 0.5 = 0.5.
    const float u = 1.0f / (static_cast<float>(size.x) / frameWidth);
    const float v = 1.0f / (static_cast<float>(size.y) / frameHeight);
    float x = column * u;
    float y = 1.0f - (row + 1.0f) * v;
    // One of the two steps is 0, so the cells run along a row or down a column. Going down lowers
    // y. The walk does not turn into the next row or column at the sheet's edge.
    const float dx = horizontal ? u : 0.0f;
    const float dy = horizontal ? 0.0f : v;
    for (int32_t k = 0; k < count; ++k)
    {
        if (!IsValidDuration(duration))
            return false;
        AnimFrame frame;
        frame.filepath = sheetPath;
        frame.texture_cached = sheet;
        frame.texture_rect = CoreMath::RectF(x, y, u, v);
        frame.duration = duration;
        _data.anim_vec.push_back(std::move(frame));
        x += dx;
        y -= dy;
    }
    return true;
}

// Shows a ready texture in place of a named one and drops the frame list of the animation before
// it. A null texture also clears the name, so that loading the same animation later is not taken
// for one already shown. The result is true in either case.
bool CSpriteAnimationCtrl::SetTexture(std::shared_ptr<Texture> texture, const CoreMath::RectF& rect)
{
    ReleaseCache();
    _data.anim_vec.clear();
    _texture = std::move(texture);
    texture_rect = rect;
    if (!_texture)
        _data.anim_name.clear();
    if (Is_InsideContainer())
        if (CTransform* transform = _container->FindComponent<CTransform>())
        {
            // The transform's bounds follow the shown part: a texture 400 wide with rect.w 0.25
            // gives 100. Without a texture they become zero.
            CTransform::Vector3 bounds{0.0f, 0.0f, 0.0f};
            if (_texture)
            {
                const CoreMath::Vector2<int> size = _texture->GetSize();
                bounds = {static_cast<float>(size.x) * rect.w, static_cast<float>(size.y) * rect.h, 0.0f};
            }
            transform->SetBounds(bounds);
        }
    return true;
}

} // namespace krw
