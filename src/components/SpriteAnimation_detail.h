#pragma once
// Helpers shared by the source files of CSpriteAnimationCtrl.

#include "gamestate/SysVars.h"
#include "resources/NFilepath.h"

#include <cstdint>

#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace krw {

class Texture;

namespace SpriteAnimationDetail {

// A picture name from a script or a save resolved under "Images/". False, with an error
// line, when the result has a ".." segment and would leave the game folder: such a name
// is treated as a missing image.
bool ResolveImagePath(std::wstring_view name, NFilepath& path);
// The texture manager's texture of the path (pooled or loaded now, never waited for);
// null without a manager or an image.
std::shared_ptr<Texture> FetchTexture(const NFilepath& path);
// The texture of a script name under "Images/"; null when refused or missing.
std::shared_ptr<Texture> FetchImage(std::wstring_view name);
// The error line with the location suffix naming the function.
void LogErrorIn(const char* file, int line, const char* function, const std::wstring& message);
// The number of a duration expression; none when it is not a number.
std::optional<double> EvaluateNumber(const std::wstring& expression);
// The current text read method is skip.
bool IsTextSkipping();
// An optional sign and decimal digits that fit an int; none for anything else.
std::optional<int32_t> ParseWholeNumber(std::wstring_view token);
// The letter x followed by a number: an animation's play count.
bool IsPlayCountToken(const std::wstring& token);
// Whether an animation definition (from a script or a save) can be read: the two tokens
// of its head, the tokens a sequence or sheet needs, whole numbers at its numeric places, a
// sequence step of at least 1 and at most 65,536 frames. The animation commands store no
// other; a damaged save can, and reading it would go past its tokens or exhaust memory.
bool IsValidAnimationDefinition(const SysVars::AnimRes& definition);

} // namespace SpriteAnimationDetail

} // namespace krw

#define KRW_SPRITE_ERROR(function, message)                                                 \
    ::krw::SpriteAnimationDetail::LogErrorIn(__FILE__, __LINE__, (function), (message))
