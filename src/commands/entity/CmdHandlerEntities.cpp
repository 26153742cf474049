// Handlers of the commands that create image-like objects: empty objects, backgrounds,
// sprites, sound-reactive and nine-slice images, models, flowing images, skeletal
// sprites and the skybox.
//
// Each follows one creation sequence: the numbers checked (15), the name and resources
// evaluated, every resource fetched in the background first (19 makes the parser run the
// segment again once the loader is idle, so nothing before it may change anything), the
// name checked, the object made, set up and put in place of an object of the same name
// and type (EntityCreation).

#include "buffers/TextureMgr.h"
#include "commands/HandlerStubs.h"
#include "commands/entity/EntityCreation.h"
#include "components/ColourComponent.h"
#include "components/Renderable.h"
#include "components/Transform.h"
#include "core/CoreHelper.h"
#include "expr/VarParserMgr.h"
#include "foundation/Helper.h"
#include "script/Parser.h"
#include "script/ParserMgr.h"
#include "sprites/NEmpty.h"
#include "sprites/NSprite.h"
#include "sprites/NSprite_Spine.h"

#include <cmath>
#include <string>

namespace krw {

namespace {

std::wstring Evaluate(const std::wstring& token)
{
    return CVarParserMgr::Exists() ? CVarParserMgr::GetInstance().UnquoteAndReplaceBraces(token)
                                   : NHelper::unquoteString(token);
}

bool TokenIsNumber(const ParseInfo& info, size_t index)
{
    return index < info.tokens.size() && NHelper::checkStringIsNumber(info.tokens[index]);
}

// A number word's value. The word passed the number check, so it converts.
double NumberOf(const std::wstring& token)
{
    try
    {
        return std::stod(token);
    }
    catch (const std::exception&)
    {
        return 0.0;
    }
}

// The running parser's create origin: where on an object its given position lies, as
// fractions of its bounds.
CoreMath::Vector3<float> RunningCreateOrigin()
{
    if (CParserMgr::Exists() && CParserMgr::GetInstance().GetParserCount() > 0)
        if (const std::shared_ptr<Parser> parser = CParserMgr::GetInstance().CurParser())
            return parser->obj_create_origin.getCurVal();
    return {};
}

// Camera relationship, position of the create origin, depth and start colour of a new
// object's current state.
void SetUp(NObj& obj, int32_t camera, float x, float y, float r, const ParseInfo& info)
{
    NState_Abstract& state = obj.GetAbstractState();
    state.GetComponent<CRenderable>()->_camera_relationship = camera;
    CTransform& transform = *state.GetComponent<CTransform>();
    transform.SetPositionAtCreateOriginXY(x, y);
    transform.SetR(r);
    state.GetComponent<CColour>()->SetColour(EntityCreation::StartColour(info));
}

// The shared end of bg and cg: fetch the image, check the name, make the picture, set it
// up, draw it once and put it in place.
CommandResult ExecuteSprite(NType type, const std::wstring& name, const std::wstring& imageToken, double x, double y,
                            float r, int32_t camera, const ParseInfo& info)
{
    const std::wstring image = Evaluate(imageToken);
    if (!CTextureMgr::Exists())
        return CMD_ERROR;
    // Before the name check: a name conflict is reported once the image is at hand.
    if (const std::optional<CommandResult> fetch =
            CTextureMgr::GetInstance().CommandTriggerCreateTexture_IfNeeded(image, LIFETIME_DEFAULT, false))
        return *fetch;
    const std::optional<std::shared_ptr<NObj>> old = EntityCreation::CheckName(name, type);
    if (!old)
        return CMD_ERROR;
    const std::shared_ptr<NSprite> sprite = NSprite::Create(type, name, image);
    if (!sprite)
        return CMD_ERROR;
    SetUp(*sprite, camera, static_cast<float>(x), static_cast<float>(y), r, info);
    return EntityCreation::ReplaceAndAdd(sprite, *old, true);
}

} // namespace

// empty name x y r [camera]
CommandResult NCommands::Execute_empty(const ParseInfo& info)
{
    const std::vector<std::wstring>& tokens = info.tokens;
    const std::wstring name = Evaluate(tokens[1]);
    if (!TokenIsNumber(info, 2) || !TokenIsNumber(info, 3) || !TokenIsNumber(info, 4))
        return CMD_INVALID_TOKENS;
    const std::optional<std::shared_ptr<NObj>> old = EntityCreation::CheckName(name, NType::empty);
    if (!old)
        return CMD_ERROR;
    const std::shared_ptr<NEmpty> empty = NEmpty::Create(name);
    if (!empty)
        return CMD_ERROR;
    const int32_t camera = EntityCreation::CameraRelationshipAt(tokens, 5);
    SetUp(*empty, camera, static_cast<float>(NumberOf(tokens[2])), static_cast<float>(NumberOf(tokens[3])),
          static_cast<float>(NumberOf(tokens[4])), info);
    return EntityCreation::ReplaceAndAdd(empty, *old, true);
}

// bg name image [x] [y] [r] [camera]: the numbers are taken in the order x, y, r, each cut
// to its integer part; the first word that is no number is read as the camera keyword,
// and it and every word after it are otherwise ignored.
CommandResult NCommands::Execute_bg(const ParseInfo& info)
{
    const std::vector<std::wstring>& tokens = info.tokens;
    // By default a background lies on the screen: its create origin on the same fraction
    // of the application resolution.
    const CoreMath::Vector2<int> screen = CoreHelper::CoreVars().appResolution;
    const CoreMath::Vector3<float> origin = RunningCreateOrigin();
    double xyr[3] = {std::trunc(double(screen.x) * double(origin.x)), std::trunc(double(screen.y) * double(origin.y)),
                     0.0};
    size_t index = 3;
    for (double& value : xyr)
        if (TokenIsNumber(info, index))
            value = std::trunc(NumberOf(tokens[index++]));
    const int32_t camera = EntityCreation::CameraRelationshipAt(tokens, static_cast<int32_t>(index));
    const std::wstring name = Evaluate(tokens[1]);
    return ExecuteSprite(NType::bg, name, tokens[2], xyr[0], xyr[1], static_cast<float>(xyr[2]), camera, info);
}

// cg name image x y r [camera]; a word after the camera keyword is accepted and not read.
CommandResult NCommands::Execute_cg(const ParseInfo& info)
{
    const std::vector<std::wstring>& tokens = info.tokens;
    if (!TokenIsNumber(info, 3) || !TokenIsNumber(info, 4) || !TokenIsNumber(info, 5))
        return CMD_INVALID_TOKENS;
    const int32_t camera = EntityCreation::CameraRelationshipAt(tokens, 6);
    const std::wstring name = Evaluate(tokens[1]);
    return ExecuteSprite(NType::cg, name, tokens[2], NumberOf(tokens[3]), NumberOf(tokens[4]),
                         static_cast<float>(NumberOf(tokens[5])), camera, info);
}

KRW_COMMAND_PENDING(sound_cg)
KRW_COMMAND_PENDING(ninecg)
KRW_COMMAND_PENDING(model)
KRW_COMMAND_PENDING(flow_cg)
KRW_COMMAND_PENDING(flow_cg_set)
// spine_cg name skeleton atlas x y r animation ... [camera]: the numbers are floored; the
// camera keyword is read from the segment's last token only, and only a keyword changes the
// relationship. The sprite reads its files itself: nothing is fetched in the background.
CommandResult NCommands::Execute_spine_cg(const ParseInfo& info)
{
    const std::vector<std::wstring>& tokens = info.tokens;
    if (!TokenIsNumber(info, 4) || !TokenIsNumber(info, 5) || !TokenIsNumber(info, 6))
        return CMD_INVALID_TOKENS;
    const std::wstring skeletonFile = Evaluate(tokens[2]);
    const std::wstring atlasFile = Evaluate(tokens[3]);
    const std::wstring name = Evaluate(tokens[1]);
    const std::optional<std::shared_ptr<NObj>> old = EntityCreation::CheckName(name, NType::extern_spine_cg);
    if (!old)
        return CMD_ERROR;
    const std::wstring animation = Evaluate(tokens[7]);
    const std::shared_ptr<NSprite_Spine> sprite = NSprite_Spine::Create(name, skeletonFile, atlasFile, animation);
    if (!sprite)
        return CMD_ERROR;
    const std::optional<int32_t> camera =
        CRenderable::ParseCameraRelationship(tokens, static_cast<int32_t>(tokens.size()) - 1).relationship;
    SetUp(*sprite, camera.value_or(sprite->GetState().GetComponent<CRenderable>()->_camera_relationship),
          static_cast<float>(std::floor(NumberOf(tokens[4]))), static_cast<float>(std::floor(NumberOf(tokens[5]))),
          static_cast<float>(std::floor(NumberOf(tokens[6]))), info);
    return EntityCreation::ReplaceAndAdd(sprite, *old, false);
}
KRW_COMMAND_PENDING(sky)

} // namespace krw
