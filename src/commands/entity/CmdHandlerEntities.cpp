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
#include "objects/ObjHelper.h"
#include "resources/FileLayer.h"
#include "resources/NFilepath.h"
#include "resources/StreamLoadMgr.h"
#include "script/Parser.h"
#include "script/ParserMgr.h"
#include "sprites/NEmpty.h"
#include "sprites/NSprite.h"
#include "sprites/model/NModel.h"
#include "sprites/model/NSkybox.h"

#include <array>
#include <cmath>
#include <string>
#include <vector>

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

// The fetch of files that a class's Create reads again itself. A file that could not be
// fetched is left to Create, which reports it with its own lines (the command then answers
// 7); a path that leaves the game's folders is refused here (12).
std::optional<CommandResult> FetchForCreate(const std::vector<NFilepath>& paths)
{
    const std::optional<CommandResult> fetch =
        CommandTriggerFetchStreams_IfNeeded(paths, LIFETIME_DEFAULT, CStreamLoadMgr::PATH_DATA_DIR);
    if (fetch != CMD_ERROR)
        return fetch;
    for (const NFilepath& path : paths)
        if (!FileLayer::IsConfined(NHelper::toUtf8(path.GetRelativePath())))
            return CMD_ERROR;
    return std::nullopt;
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
// model name file x y r [camera]: x, y and r floored; a word after the camera keyword is
// accepted and not read.
CommandResult NCommands::Execute_model(const ParseInfo& info)
{
    const std::vector<std::wstring>& tokens = info.tokens;
    if (!TokenIsNumber(info, 3) || !TokenIsNumber(info, 4) || !TokenIsNumber(info, 5))
        return CMD_INVALID_TOKENS;
    const std::wstring name = Evaluate(tokens[1]);
    const std::optional<std::shared_ptr<NObj>> old = EntityCreation::CheckName(name, NType::model);
    if (!old)
        return CMD_ERROR;
    const std::wstring file = Evaluate(tokens[2]);
    if (const std::optional<CommandResult> fetch = FetchForCreate({NFilepath::EvalKrwPath(L"Models/", file)}))
        return *fetch;
    // The file as the script wrote it: the model checks its extension before the path is
    // lower-cased, and resolves it the same way again.
    const std::shared_ptr<NModel> model = NModel::Create(name, file);
    if (!model)
        return CMD_FAILED_HANDLED;
    SetUp(*model, EntityCreation::CameraRelationshipAt(tokens, 6), static_cast<float>(std::floor(NumberOf(tokens[3]))),
          static_cast<float>(std::floor(NumberOf(tokens[4]))), static_cast<float>(std::floor(NumberOf(tokens[5]))), info);
    return EntityCreation::ReplaceAndAdd(model, *old, false);
}

KRW_COMMAND_PENDING(flow_cg)
KRW_COMMAND_PENDING(flow_cg_set)
KRW_COMMAND_PENDING(spine_cg)
// sky face1 ... face6: the skybox "vn_skybox", replacing the skybox that exists, whatever its
// name. The faces are read by the cube texture once fetched.
CommandResult NCommands::Execute_sky(const ParseInfo& info)
{
    const std::vector<std::wstring>& tokens = info.tokens;
    // Alive only: one replaced in this same frame is still in the tree.
    const std::shared_ptr<NObj> old = CObjHelper::getObjWithCondition(
        [](NObj& obj) { return obj.GetNType() == NType::sysSkybox && obj.IsAlive(); });
    std::array<std::wstring, 6> faces;
    std::vector<NFilepath> paths;
    for (size_t i = 0; i < faces.size(); ++i)
    {
        faces[i] = Evaluate(tokens[i + 1]);
        paths.push_back(NFilepath::EvalKrwPath(L"Images/", faces[i]));
    }
    if (const std::optional<CommandResult> fetch = FetchForCreate(paths))
        return *fetch;
    const std::shared_ptr<NSkybox> skybox =
        NSkybox::Create(L"vn_skybox", faces[0], faces[1], faces[2], faces[3], faces[4], faces[5]);
    if (!skybox)
        return CMD_FAILED_HANDLED;
    skybox->GetState().GetComponent<CColour>()->SetColour(EntityCreation::StartColour(info));
    return EntityCreation::ReplaceAndAdd(skybox, old, false);
}

} // namespace krw
