/*
 * Builds a skeletal sprite from its files and moves it on at each update. Create loads in order of
 * need: the atlas, the skeleton data whose readers take the atlas, then the skeleton and animation
 * state made from that data. The record's CState_Animation holds the name asked for and
 * _animation_state_name the one playing; Update compares them, switches when they differ, then
 * advances and poses. Create fills in only the asked name, so its closing Update makes the first
 * recorded switch.
 */
#include "sprites/NSprite_Spine.h"

#include "buffers/VertexArrayBuffer.h"
#include "components/State_Animation.h"
#include "core/TimeMgr.h"
#include "foundation/FailedCheck.h"
#include "foundation/Helper.h"
#include "foundation/Log.h"
#include "resources/NFilepath.h"
#include "resources/NStream.h"
#include "resources/ScriptPath.h"
#include "resources/StreamLoadMgr.h"
#include "sprites/MyTextureLoader.h"
#include "sprites/skeleton/AnimationState.h"
#include "sprites/skeleton/Atlas.h"
#include "sprites/skeleton/Skeleton.h"
#include "sprites/skeleton/SkeletonBinary.h"
#include "sprites/skeleton/SkeletonData.h"
#include "sprites/skeleton/SkeletonJson.h"

#include <fmt/format.h>
#include <fmt/xchar.h>

#include <span>

namespace krw {

namespace {

// Seconds over which a new animation fades in over the old one.
constexpr float kDefaultMixSeconds = 0.5f;

// Null without a stream manager, which Create then reports as a file that does not exist.
std::shared_ptr<NStream> StreamOf(const NFilepath& path)
{
    return CStreamLoadMgr::Exists()
               ? CStreamLoadMgr::GetInstance().get_stream(path, LIFETIME_DEFAULT, CStreamLoadMgr::PATH_DATA_DIR)
               : nullptr;
}

// The folder part of a resource path ("/images/hero" of "/images/hero/hero.atlas").
std::string FolderOf(const NFilepath& path)
{
    // The last slash is dropped with the file name; a path without a slash gives an empty folder.
    const std::wstring& text = path.filepath_from_krw_top();
    const size_t slash = text.rfind(L'/');
    return NHelper::toUtf8(slash == std::wstring::npos ? std::wstring() : text.substr(0, slash));
}

} // namespace

NSprite_Spine::NSprite_Spine(const std::wstring& name) : StateObj<sSprite_Spine>(NType::extern_spine_cg, name) {}

NSprite_Spine::~NSprite_Spine()
{
    // The resets are explicit because members are destroyed in reverse order of declaration: left
    // to that, _texture_loader would go before _atlas, which still needs it. A part is freed here
    // only if no caller kept a copy of its shared pointer.
    _skeleton.reset();
    _animation_state.reset();
    // The atlas gives its pages back through the texture loader, which is still here.
    _atlas.reset();
    _skeleton_data.reset();
    _animation_state_data.reset();
    _vertex_array_buffer.reset();
}

std::shared_ptr<NSprite_Spine> NSprite_Spine::Create(const std::wstring& name, const std::wstring& filepath_skeleton,
                                                     const std::wstring& filepath_atlas,
                                                     const std::wstring& animation_name)
{
    auto obj = std::make_shared<NSprite_Spine>(name);
    // Kept exactly as passed in: SaveToData writes these texts and CreateFromData hands them back
    // to Create, where the letter case of the skeleton path matters.
    obj->_filepath_skeleton = filepath_skeleton;
    obj->_filepath_atlas = filepath_atlas;

    const NFilepath atlasPath = NFilepath::EvalKrwPath(L"Images/", filepath_atlas);
    const std::shared_ptr<NStream> atlasStream = StreamOf(atlasPath);
    if (!atlasStream)
    {
        Log(LogType::Error,
            KRW_WITH_LOCATION(fmt::format(L"filepath: {} does not exist", atlasPath.filepath_from_krw_top())));
        return nullptr;
    }
    std::wstring skeletonWritten;
    const NFilepath skeletonPath = EvalKrwPathKeepingText(L"Images/", filepath_skeleton, skeletonWritten);
    // Taken once outside the lambda, so both failures that use it log the same place.
    const std::string location = KRW_LOCATION;
    // Returns a null pointer that converts to an empty shared_ptr, so "return notLoaded();" logs
    // the line and leaves Create in one statement.
    const auto notLoaded = [&]() {
        Log(LogType::Error, AppendSourceLocation(fmt::format(L"skeleton data: {} could not be loaded",
                                                             skeletonPath.filepath_from_krw_top()),
                                                 location));
        return nullptr;
    };

    obj->_texture_loader = std::make_shared<MyTextureLoader>();
    std::string atlasError;
    const std::string& atlasText = atlasStream->data();
    // The reader takes a 32-bit length, so a longer text is cut at INT32_MAX. It gets the texture
    // loader as a raw pointer, which is why the sprite owns the loader for as long as the atlas.
    obj->_atlas = skeleton::Atlas::Read(atlasText.data(), int32_t(std::min<size_t>(atlasText.size(), INT32_MAX)),
                                        FolderOf(atlasPath), obj->_texture_loader.get(), atlasError);
    if (!obj->_atlas)
        return notLoaded();

    const std::shared_ptr<NStream> skeletonStream = StreamOf(skeletonPath);
    if (!skeletonStream)
    {
        Log(LogType::Error,
            KRW_WITH_LOCATION(fmt::format(L"filepath: {} does not exist", skeletonPath.filepath_from_krw_top())));
        return nullptr;
    }
    // The path as written decides the format, letter case included: resource paths are
    // lower-cased after.
    const std::string& bytes = skeletonStream->data();
    // The whole path is searched, not just its ending: "json/hero.skel" is read as JSON, while
    // "hero.JSON" is read as binary.
    if (skeletonWritten.find(L"json") != std::wstring::npos)
    {
        skeleton::SkeletonJson reader(obj->_atlas.get());
        obj->_skeleton_data = reader.ReadSkeletonData(bytes);
    }
    else
    {
        skeleton::SkeletonBinary reader(obj->_atlas.get());
        obj->_skeleton_data = reader.ReadSkeletonData(
            std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()));
    }
    // The reader's reason stays with the reader: the failure is this one line.
    if (!obj->_skeleton_data)
        return notLoaded();

    obj->_animation_state_data = std::make_shared<skeleton::AnimationStateData>(obj->_skeleton_data);
    obj->_animation_state_data->SetDefaultMix(kDefaultMixSeconds);
    obj->_skeleton = std::make_shared<skeleton::Skeleton>(obj->_skeleton_data);
    obj->_animation_state = std::make_shared<skeleton::AnimationState>(obj->_animation_state_data);

    const skeleton::Animation* animation = obj->_skeleton_data->FindAnimation(NHelper::toUtf8(animation_name));
    if (!animation)
    {
        Log(LogType::Error, KRW_WITH_LOCATION(fmt::format(L"animation: {} does not exist", animation_name)));
        return nullptr;
    }
    obj->GetState().FindComponent<CState_Animation>()->_state_name = animation_name;
    obj->_animation_state->SetAnimation(0, animation, true);
    // The animation name is still empty: this update sets the animation again and poses
    // the skeleton at its start.
    obj->Update();
    return obj;
}

void NSprite_Spine::Update()
{
    UpdateState();
    // Only Create gives the sprite a skeleton.
    if (!_skeleton)
        return;
    // Without a time manager no time passes: the sprite is still posed but does not advance.
    const double deltaMs = CTimeMgr::Exists() ? CTimeMgr::GetInstance().GetDeltaUpdateMs() : 0.0;
    // Seconds; the skeleton's clock keeps them in double, as its physics counts steps by it.
    double dt = deltaMs / 1000.0;
    if (CState_Animation* state = GetState().FindComponent<CState_Animation>();
        state && state->_state_name != _animation_state_name)
    {
        if (const skeleton::Animation* animation = _skeleton_data->FindAnimation(NHelper::toUtf8(state->_state_name)))
        {
            // Recorded so that the next update finds the names equal. Otherwise the animation
            // would be set again on each update and never get past its start.
            _animation_state_name = state->_state_name;
            _animation_state->SetAnimation(0, animation, true);
            // The elapsed time belongs to the old animation. With a delta of 16 ms the new one
            // would otherwise begin 0.016 seconds in.
            dt = 0.0;
        }
        else
        {
            Log(LogType::Error, KRW_WITH_LOCATION(fmt::format(L"animation: {} does not exist", state->_state_name)));
            // Logged once: the asked name goes back to the one playing.
            state->_state_name = _animation_state_name;
        }
    }
    // The order matters: the clock advances, the animation is applied to the skeleton, and the
    // world transforms are worked out last from that pose. Transforming earlier would leave them
    // one update behind.
    _animation_state->Update(dt);
    _animation_state->Apply(*_skeleton);
    // Set on the Bone class rather than on this skeleton, so it is set again before each
    // transform.
    skeleton::Bone::SetYDown(true);
    _skeleton->Update(dt);
    _skeleton->UpdateWorldTransform(skeleton::Physics::Update);
}

} // namespace krw
