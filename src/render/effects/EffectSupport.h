#pragma once
// What the shader effects share: the script wait (taken from the current parser, released
// by the waiting parser's unique id, once), the engine's timing flags, the image names of
// effect arguments (a file under "Images/" or an animation resource), the shared programs,
// and the checks of values read back from a save.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace pugi {
class xml_node;
}

namespace krw {

class NFilepath;
class NShader_SpriteImpl;
class Texture;

namespace EffectSupport {

// The unique id of the current parser when it is in TRY_WAIT_CMDFIN (the command asked to
// wait); otherwise the failed check "curparser.getParserState() ==
// ParserState::TRY_WAIT_CMDFIN" for `function` and none. The parser is not changed.
std::optional<int32_t> WaitingParserId(const char* function);
// Puts the parser of that id into WAIT_CMDFIN.
void BeginWait(int32_t parserUniqueId);
// When the parser of that id exists and waits in WAIT_CMDFIN: logs the info line and lets
// it read on (PARSE_CONT). Answers whether it did.
bool ReleaseWaitingParser(int32_t parserUniqueId, std::wstring_view infoLine);
// A dropped effect's wait: released unless a save is being applied (its parsers are being
// replaced then).
bool ReleaseDroppedWait(int32_t parserUniqueId, std::wstring_view infoLine);

// Whether the script skips text now. (The engine always runs gameplay: the effects have no
// branch for the editor's run mode.)
bool IsSkippingText();

// Which tokens of an animation resource an image lookup passes over before the image name.
enum class AnimTokenRule : uint8_t
{
    // Numbers, and a loop count ("x" and a number) at the second place.
    LoopCountSecond,
    // Numbers, and every token that begins with "x".
    AnyX,
};
// The path of an image argument: the first image token of the animation resource of that
// name (current game state), else "Images/" + name. None when the resource has no image
// token.
std::optional<NFilepath> ImagePath(const std::wstring& name, AnimTokenRule rule);
// Whether the current game state has an animation resource of that name.
bool IsAnimationResource(const std::wstring& name);
// The texture of the path from the texture manager (kept while only the cache holds it);
// empty when it does not load or there is no texture manager.
std::shared_ptr<Texture> LoadTexture(const NFilepath& path);
// A 1 x 1 black texture of the current context, for a rule image that is not named.
std::shared_ptr<Texture> BlackTexture();

// The effect program of the key (a program name, or a user file's path), shared by every
// effect of that key for as long as the shader manager lives; built by make on the first
// ask (and on each ask without a shader manager). A build that fails is not kept.
// A fragment source made of its common head and the program's own main part.
std::string JoinSource(std::string_view head, std::string_view main);

using ProgramFactory = std::function<std::shared_ptr<NShader_SpriteImpl>()>;
std::shared_ptr<NShader_SpriteImpl> SharedProgram(const std::wstring& key, const ProgramFactory& make);

} // namespace EffectSupport

} // namespace krw
