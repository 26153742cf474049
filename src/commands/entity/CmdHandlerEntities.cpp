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
#include "commands/CommandHelper.h"
#include "commands/NCommands.h"
#include "commands/ParseInfo.h"
#include "commands/entity/EntityCreation.h"
#include "components/ColourComponent.h"
#include "components/Renderable.h"
#include "components/Transform.h"
#include "core/CoreHelper.h"
#include "expr/VarParserMgr.h"
#include "foundation/FailedCheck.h"
#include "foundation/Helper.h"
#include "foundation/Log.h"
#include "objects/ObjHelper.h"
#include "resources/FileLayer.h"
#include "resources/NFilepath.h"
#include "resources/StreamLoadMgr.h"
#include "script/Parser.h"
#include "script/ParserMgr.h"
#include "sprites/NEmpty.h"
#include "sprites/NSoundSprite.h"
#include "sprites/NSprite.h"
#include "sprites/NSprite_Spine.h"
#include "sprites/effects/NFlowCG.h"
#include "sprites/effects/NNineCG.h"
#include "sprites/model/NModel.h"
#include "sprites/model/NSkybox.h"

#include <array>
#include <cmath>
#include <string>
#include <variant>
#include <vector>

namespace krw {

namespace {


bool TokenIsNumber(const ParseInfo& info, size_t index)
{
    return index < info.tokens.size() && NHelper::checkStringIsNumber(info.tokens[index]);
}

// A number word's value. The word passed the number check, so it converts.
double EntityNumberOf(const std::wstring& token)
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

// The leading integer part of a number word, as a standard string-to-integer conversion
// reads it ("10.7" gives 10, "-3.9" gives -3). The word passed the number check (at most
// eight digits before the point), so it converts.
int32_t EntityIntegerOf(const std::wstring& token)
{
    return std::stoi(token);
}

// A number word's value rounded down to a whole number (10.7 gives 10, -3.9 gives -4).
float FloorOf(const std::wstring& token)
{
    return static_cast<float>(std::floor(EntityNumberOf(token)));
}

// Fetches the image in the background; a value is the command's answer (19 while the
// fetch runs, 12 when it cannot start).
std::optional<CommandResult> FetchImage(const std::wstring& image)
{
    if (!CTextureMgr::Exists())
        return CMD_ERROR;
    return CTextureMgr::GetInstance().CommandTriggerCreateTexture_IfNeeded(image, LIFETIME_DEFAULT, false);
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

// Sets the camera relationship only when tokens[index] is a camera keyword (or the
// running parser puts every object on the camera); otherwise it stays as it is.
void SetCameraIfKeyword(NObj& obj, const std::vector<std::wstring>& tokens, int32_t index)
{
    if (const std::optional<int32_t> camera = CRenderable::ParseCameraRelationship(tokens, index).relationship)
        obj.GetAbstractState().GetComponent<CRenderable>()->_camera_relationship = *camera;
}

// What a picture-making command has checked before it makes anything: the picture at hand
// and the name free for the type (the object it replaces, or null).
struct PictureAtHand
{
    std::wstring image;
    std::shared_ptr<NObj> old;
};

// Fetches the picture, then checks the name: a name conflict is reported once the picture is
// at hand. Either the checked picture or the command's answer (19 while the fetch runs, 12).
std::variant<PictureAtHand, CommandResult> FetchPictureThenCheckName(const std::wstring& imageToken,
                                                                     const std::wstring& name, NType type)
{
    PictureAtHand checked{EvaluatedToken(imageToken), nullptr};
    if (const std::optional<CommandResult> fetch = FetchImage(checked.image))
        return *fetch;
    const std::optional<std::shared_ptr<NObj>> old = EntityCreation::CheckName(name, type);
    if (!old)
        return CMD_ERROR;
    checked.old = *old;
    return checked;
}

// The shared end of bg and cg: fetch the image, check the name, make the picture, set it
// up, draw it once and put it in place.
CommandResult ExecuteSprite(NType type, const std::wstring& name, const std::wstring& imageToken, double x, double y,
                            float r, int32_t camera, const ParseInfo& info)
{
    std::variant<PictureAtHand, CommandResult> checked = FetchPictureThenCheckName(imageToken, name, type);
    if (const CommandResult* answer = std::get_if<CommandResult>(&checked))
        return *answer;
    const PictureAtHand& picture = std::get<PictureAtHand>(checked);
    const std::shared_ptr<NSprite> sprite = NSprite::Create(type, name, picture.image);
    if (!sprite)
        return CMD_ERROR;
    SetUp(*sprite, camera, static_cast<float>(x), static_cast<float>(y), r, info);
    return EntityCreation::ReplaceAndAdd(sprite, picture.old, true);
}

// The fetch of a model file, which the model reads again itself. A file that could not be
// fetched is left to the model, which reports it with its own lines (the command then
// answers 7); a path that leaves the game's folders is refused here (12).
std::optional<CommandResult> FetchModelForCreate(const std::vector<NFilepath>& paths)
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
    const std::wstring name = EvaluatedToken(tokens[1]);
    if (!TokenIsNumber(info, 2) || !TokenIsNumber(info, 3) || !TokenIsNumber(info, 4))
        return CMD_INVALID_TOKENS;
    const std::optional<std::shared_ptr<NObj>> old = EntityCreation::CheckName(name, NType::empty);
    if (!old)
        return CMD_ERROR;
    const std::shared_ptr<NEmpty> empty = NEmpty::Create(name);
    if (!empty)
        return CMD_ERROR;
    const int32_t camera = EntityCreation::CameraRelationshipAt(tokens, 5);
    SetUp(*empty, camera, static_cast<float>(EntityNumberOf(tokens[2])), static_cast<float>(EntityNumberOf(tokens[3])),
          static_cast<float>(EntityNumberOf(tokens[4])), info);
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
            value = std::trunc(EntityNumberOf(tokens[index++]));
    const int32_t camera = EntityCreation::CameraRelationshipAt(tokens, static_cast<int32_t>(index));
    const std::wstring name = EvaluatedToken(tokens[1]);
    return ExecuteSprite(NType::bg, name, tokens[2], xyr[0], xyr[1], static_cast<float>(xyr[2]), camera, info);
}

// cg name image x y r [camera]; a word after the camera keyword is accepted and not read.
CommandResult NCommands::Execute_cg(const ParseInfo& info)
{
    const std::vector<std::wstring>& tokens = info.tokens;
    if (!TokenIsNumber(info, 3) || !TokenIsNumber(info, 4) || !TokenIsNumber(info, 5))
        return CMD_INVALID_TOKENS;
    const int32_t camera = EntityCreation::CameraRelationshipAt(tokens, 6);
    const std::wstring name = EvaluatedToken(tokens[1]);
    return ExecuteSprite(NType::cg, name, tokens[2], EntityNumberOf(tokens[3]), EntityNumberOf(tokens[4]),
                         static_cast<float>(EntityNumberOf(tokens[5])), camera, info);
}

// sound_cg name image x y r sound interval [transition] threshold image [threshold image]...
// [offset | camera]: x, y and r are read as their leading integer parts.
CommandResult NCommands::Execute_sound_cg(const ParseInfo& info)
{
    const std::vector<std::wstring>& tokens = info.tokens;
    if (!TokenIsNumber(info, 3) || !TokenIsNumber(info, 4) || !TokenIsNumber(info, 5) || !TokenIsNumber(info, 7))
        return CMD_INVALID_TOKENS;
    const std::wstring name = EvaluatedToken(tokens[1]);
    const std::optional<std::shared_ptr<NObj>> old = EntityCreation::CheckName(name, NType::sound_cg);
    if (!old)
        return CMD_ERROR;
    // The sound object's name as written: the lookup evaluates it once. One that does not
    // exist yet is found later by the sprite.
    const std::wstring& sound = tokens[6];
    if (!CObjHelper::getObjWithName_andOfType(sound,
                                              {NType::sysBackgroundMusic, NType::sound_effect, NType::sound_voice,
                                               NType::sound_bgvoice},
                                              true))
    {
        Log(LogType::Error, KRW_WITH_LOCATION(fmt::format(L"{} is not an audio object", sound)));
        return CMD_ERROR;
    }
    const int32_t interval = EntityIntegerOf(tokens[7]);
    int32_t transition = 1;
    size_t index = 8;
    if (TokenIsNumber(info, 8) && TokenIsNumber(info, 9))
    {
        transition = EntityIntegerOf(tokens[8]);
        index = 9;
    }
    // The default image at threshold 0, then (threshold, image) pairs up to a number that
    // follows a number: that one is the offset.
    std::vector<NSoundSprite::ThresholdImage> pairs{{0, tokens[2]}};
    while (index + 1 < tokens.size())
    {
        if (!TokenIsNumber(info, index))
            return CMD_INVALID_TOKENS;
        if (TokenIsNumber(info, index + 1))
            break;
        pairs.emplace_back(EntityIntegerOf(tokens[index]), EvaluatedToken(tokens[index + 1]));
        index += 2;
    }
    int32_t offset = 0;
    if (TokenIsNumber(info, index))
        offset = EntityIntegerOf(tokens[index++]);
    for (NSoundSprite::ThresholdImage& pair : pairs)
        if (const std::optional<CommandResult> fetch = FetchImage(NHelper::unquoteString(pair.second)))
            return *fetch;
    const std::shared_ptr<NSoundSprite> sprite = NSoundSprite::Create(name, sound, interval, offset, pairs, transition);
    if (!sprite)
        return CMD_ERROR;
    const int32_t camera = EntityCreation::CameraRelationshipAt(tokens, static_cast<int32_t>(index));
    SetUp(*sprite, camera, static_cast<float>(EntityIntegerOf(tokens[3])), static_cast<float>(EntityIntegerOf(tokens[4])),
          static_cast<float>(EntityIntegerOf(tokens[5])), info);
    return EntityCreation::ReplaceAndAdd(sprite, *old, true);
}

// ninecg name image x y r cutx1 cutx2 cuty1 cuty2 width height [stretch] [camera]
CommandResult NCommands::Execute_ninecg(const ParseInfo& info)
{
    const std::vector<std::wstring>& tokens = info.tokens;
    for (size_t index = 3; index <= 11; ++index)
        if (!TokenIsNumber(info, index))
            return CMD_INVALID_TOKENS;
    const std::wstring name = EvaluatedToken(tokens[1]);
    std::variant<PictureAtHand, CommandResult> checked = FetchPictureThenCheckName(tokens[2], name, NType::nine_cg);
    if (const CommandResult* answer = std::get_if<CommandResult>(&checked))
        return *answer;
    const auto& [image, old] = std::get<PictureAtHand>(checked);
    int32_t stretch = 0;
    int32_t cameraIndex = 12;
    if (tokens.size() > 12 && NHelper::checkTokensAreNonNegativeNumbers(tokens, {12}))
    {
        stretch = EntityIntegerOf(tokens[12]);
        if (stretch > 2)
            return CMD_INVALID_TOKENS;
        cameraIndex = 13;
    }
    const std::shared_ptr<NNineCG> nine =
        NNineCG::Create(name, stretch, image, {EntityIntegerOf(tokens[6]), EntityIntegerOf(tokens[7])},
                        {EntityIntegerOf(tokens[8]), EntityIntegerOf(tokens[9])}, {EntityIntegerOf(tokens[10]), EntityIntegerOf(tokens[11])});
    if (!nine)
        return CMD_ERROR;
    SetUp(*nine, nine->GetAbstractState().GetComponent<CRenderable>()->_camera_relationship, FloorOf(tokens[3]),
          FloorOf(tokens[4]), FloorOf(tokens[5]), info);
    SetCameraIfKeyword(*nine, tokens, cameraIndex);
    return EntityCreation::ReplaceAndAdd(nine, old, false);
}

// model name file x y r [camera]: x, y and r floored; a word after the camera keyword is
// accepted and not read.
CommandResult NCommands::Execute_model(const ParseInfo& info)
{
    const std::vector<std::wstring>& tokens = info.tokens;
    if (!TokenIsNumber(info, 3) || !TokenIsNumber(info, 4) || !TokenIsNumber(info, 5))
        return CMD_INVALID_TOKENS;
    const std::wstring name = EvaluatedToken(tokens[1]);
    const std::optional<std::shared_ptr<NObj>> old = EntityCreation::CheckName(name, NType::model);
    if (!old)
        return CMD_ERROR;
    const std::wstring file = EvaluatedToken(tokens[2]);
    if (const std::optional<CommandResult> fetch = FetchModelForCreate({NFilepath::EvalKrwPath(L"Models/", file)}))
        return *fetch;
    // The file as the script wrote it: the model checks its extension before the path is
    // lower-cased, and resolves it the same way again.
    const std::shared_ptr<NModel> model = NModel::Create(name, file);
    if (!model)
        return CMD_FAILED_HANDLED;
    SetUp(*model, EntityCreation::CameraRelationshipAt(tokens, 6), FloorOf(tokens[3]), FloorOf(tokens[4]),
          FloorOf(tokens[5]), info);
    return EntityCreation::ReplaceAndAdd(model, *old, false);
}

// flow_cg name image x y r movement ["vertical"] [offset] [camera]
CommandResult NCommands::Execute_flow_cg(const ParseInfo& info)
{
    const std::vector<std::wstring>& tokens = info.tokens;
    for (size_t index = 3; index <= 6; ++index)
        if (!TokenIsNumber(info, index))
            return CMD_INVALID_TOKENS;
    const std::wstring name = EvaluatedToken(tokens[1]);
    std::variant<PictureAtHand, CommandResult> checked = FetchPictureThenCheckName(tokens[2], name, NType::flow_cg);
    if (const CommandResult* answer = std::get_if<CommandResult>(&checked))
        return *answer;
    const auto& [image, old] = std::get<PictureAtHand>(checked);
    const std::shared_ptr<NFlowCG> flow = NFlowCG::Create(name, image);
    if (!flow)
        return CMD_FAILED_HANDLED;
    SetUp(*flow, flow->GetAbstractState().GetComponent<CRenderable>()->_camera_relationship, FloorOf(tokens[3]),
          FloorOf(tokens[4]), FloorOf(tokens[5]), info);
    sFlowCG& state = flow->GetState();
    state.move_units_per_second = static_cast<float>(EntityIntegerOf(tokens[6]));
    if (state.move_units_per_second == 0.f)
    {
        Log(LogType::Error, L"movement cannot be 0");
        return CMD_ERROR;
    }
    int32_t index = 7;
    if (IsCmdOptionAt(tokens, index, L"vertical"))
    {
        state.direction = 1;
        ++index;
    }
    if (TokenIsNumber(info, static_cast<size_t>(index)))
    {
        const float offset = static_cast<float>(EntityNumberOf(tokens[static_cast<size_t>(index++)]));
        (state.direction == 1 ? state.offset_px.y : state.offset_px.x) = offset;
    }
    SetCameraIfKeyword(*flow, tokens, index);
    return EntityCreation::ReplaceAndAdd(flow, old, false);
}

// flow_cg_set name movement ["vertical" | "horizontal"]: changes a flowing image's speed
// and, when a keyword is given, its direction; its offset stays.
CommandResult NCommands::Execute_flow_cg_set(const ParseInfo& info)
{
    const std::vector<std::wstring>& tokens = info.tokens;
    if (!TokenIsNumber(info, 2))
        return CMD_INVALID_TOKENS;
    const std::wstring name = EvaluatedToken(tokens[1]);
    const std::optional<std::shared_ptr<NObj>> found =
        CObjHelper::getObjWithName_andOfType(name, {NType::flow_cg}, true, false);
    const auto flow = found ? std::dynamic_pointer_cast<NFlowCG>(*found) : nullptr;
    if (!flow)
    {
        Log(LogType::Error, KRW_WITH_LOCATION(fmt::format(L"flow_cg with name: '{}' does not exist", name)));
        return CMD_ERROR;
    }
    sFlowCG& state = flow->GetState(NStateGetMethod::PUSH);
    const int32_t movement = EntityIntegerOf(tokens[2]);
    if (movement == 0)
    {
        Log(LogType::Error, L"movement cannot be 0");
        return CMD_ERROR;
    }
    state.move_units_per_second = static_cast<float>(movement);
    if (IsCmdOptionAt(tokens, 3, L"vertical"))
        state.direction = 1;
    else if (IsCmdOptionAt(tokens, 3, L"horizontal"))
        state.direction = 0;
    return CMD_OK;
}

// spine_cg name skeleton atlas x y r animation ... [camera]: the numbers are floored; the
// camera keyword is read from the segment's last token only, and only a keyword changes the
// relationship. The sprite reads its files itself: nothing is fetched in the background.
CommandResult NCommands::Execute_spine_cg(const ParseInfo& info)
{
    const std::vector<std::wstring>& tokens = info.tokens;
    if (!TokenIsNumber(info, 4) || !TokenIsNumber(info, 5) || !TokenIsNumber(info, 6))
        return CMD_INVALID_TOKENS;
    const std::wstring skeletonFile = EvaluatedToken(tokens[2]);
    const std::wstring atlasFile = EvaluatedToken(tokens[3]);
    const std::wstring name = EvaluatedToken(tokens[1]);
    const std::optional<std::shared_ptr<NObj>> old = EntityCreation::CheckName(name, NType::extern_spine_cg);
    if (!old)
        return CMD_ERROR;
    const std::wstring animation = EvaluatedToken(tokens[7]);
    const std::shared_ptr<NSprite_Spine> sprite = NSprite_Spine::Create(name, skeletonFile, atlasFile, animation);
    if (!sprite)
        return CMD_ERROR;
    const std::optional<int32_t> camera =
        CRenderable::ParseCameraRelationship(tokens, static_cast<int32_t>(tokens.size()) - 1).relationship;
    SetUp(*sprite, camera.value_or(sprite->GetState().GetComponent<CRenderable>()->_camera_relationship),
          FloorOf(tokens[4]), FloorOf(tokens[5]), FloorOf(tokens[6]), info);
    return EntityCreation::ReplaceAndAdd(sprite, *old, false);
}

// sky face1 ... face6: the skybox "vn_skybox", replacing the skybox that exists, whatever its
// name. The faces are read by the cube texture once fetched; a face that cannot be fetched
// gives the fetch's answer (12).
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
        faces[i] = EvaluatedToken(tokens[i + 1]);
        paths.push_back(NFilepath::EvalKrwPath(L"Images/", faces[i]));
    }
    if (const std::optional<CommandResult> fetch =
            CommandTriggerFetchStreams_IfNeeded(paths, LIFETIME_DEFAULT, CStreamLoadMgr::PATH_DATA_DIR))
        return *fetch;
    const std::shared_ptr<NSkybox> skybox =
        NSkybox::Create(L"vn_skybox", faces[0], faces[1], faces[2], faces[3], faces[4], faces[5]);
    if (!skybox)
        return CMD_FAILED_HANDLED;
    skybox->GetState().GetComponent<CColour>()->SetColour(EntityCreation::StartColour(info));
    // The old skybox is found by its type, not by the new one's name: it goes even when the
    // name is refused.
    if (old)
        old->Destroy();
    return EntityCreation::ReplaceAndAdd(skybox, nullptr, false);
}

} // namespace krw
