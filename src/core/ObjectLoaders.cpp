#include "core/ObjectLoaders.h"

#include "audio/BGVoice.h"
#include "audio/Music.h"
#include "audio/Sound.h"
#include "audio/SyncSound.h"
#include "audio/Voice.h"
#include "input/Button.h"
#include "input/Trackbar.h"
#include "objects/ObjMgr.h"
#include "render/effects/EffectLoaders.h"
#include "sprites/NEmpty.h"
#include "sprites/NSoundSprite.h"
#include "sprites/NSprite_Spine.h"
#include "sprites/NSprite.h"
#include "sprites/effects/NFlowCG.h"
#include "sprites/effects/NMask.h"
#include "sprites/effects/NNineCG.h"
#include "sprites/model/NLight.h"
#include "sprites/model/NModel.h"
#include "sprites/model/NSkybox.h"
#include "sprites/particles/NParticle.h"
#include "sprites/particles/NParticleMaker.h"
#include "sprites/tile/NTileChar.h"
#include "sprites/tile/NTileSprite.h"
#include "text/NTextbox.h"
#include "tilemaps/NColliderRect.h"
#include "tilemaps/NTilelayer.h"
#include "tilemaps/NTilemap.h"
#include "tweens/StateLoop.h"
#include "tweens/Timer.h"
#include "tweens/VarChecker.h"

#include <pugixml.hpp>

namespace krw {

// One line per object class (and type) with a loader.
void RegisterObjectLoaders()
{
    CObjMgr::SetObjLoader(NType::empty, [](const pugi::xml_node& node) { return NEmpty::CreateFromData(node); });
    CObjMgr::SetObjLoader(NType::cg, [](const pugi::xml_node& node) { return NSprite::CreateFromData(node, NType::cg); });
    CObjMgr::SetObjLoader(NType::bg, [](const pugi::xml_node& node) { return NSprite::CreateFromData(node, NType::bg); });
    CObjMgr::SetObjLoader(NType::particle, &NParticle::CreateFromData);
    CObjMgr::SetObjLoader(NType::particle_maker, &NParticleMaker::CreateFromData);
    CObjMgr::SetObjLoader(NType::mask, &NMask::CreateFromData);
    CObjMgr::SetObjLoader(NType::nine_cg, &NNineCG::CreateFromData);
    CObjMgr::SetObjLoader(NType::flow_cg, &NFlowCG::CreateFromData);
    CObjMgr::SetObjLoader(NType::sound_cg, &NSoundSprite::CreateFromData);
    CObjMgr::SetObjLoader(NType::model, &NModel::CreateFromData);
    CObjMgr::SetObjLoader(NType::light, &NLight::CreateFromData);
    CObjMgr::SetObjLoader(NType::sysSkybox, &NSkybox::CreateFromData);
    CObjMgr::SetObjLoader(NType::extern_spine_cg, &NSprite_Spine::CreateFromData);
    CObjMgr::SetObjLoader(NType::sysBackgroundMusic, &NMusic::CreateFromData);
    CObjMgr::SetObjLoader(NType::sound_sync, &NSyncSound::CreateFromData);
    CObjMgr::SetObjLoader(NType::sound_effect, &NSound::CreateFromData);
    CObjMgr::SetObjLoader(NType::sound_voice, &NVoice::CreateFromData);
    CObjMgr::SetObjLoader(NType::sound_bgvoice, &NBGVoice::CreateFromData);
    CObjMgr::SetObjLoader(NType::text, [](const pugi::xml_node& node) { return NTextbox::CreateFromData(node); });
    CObjMgr::SetObjLoader(NType::textbox, [](const pugi::xml_node& node) { return NTextbox::CreateFromData(node); });
    CObjMgr::SetObjLoader(NType::sysBacklogTextbox, [](const pugi::xml_node& node) { return NTextbox::CreateFromData(node); });
    CObjMgr::SetObjLoader(NType::timer, &NTimer::CreateFromData);
    CObjMgr::SetObjLoader(NType::var_checker, &NVarChecker::CreateFromData);
    CObjMgr::SetObjLoader(NType::state_loop, &NStateLoop::CreateFromData);
    CObjMgr::SetObjLoader(NType::button, &NButton::CreateFromData);
    CObjMgr::SetObjLoader(NType::trackbar, &NTrackbar::CreateFromData);
    CObjMgr::SetObjLoader(NType::tilemap, [](const pugi::xml_node& node) { return NTilemap::CreateFromData(node); });
    CObjMgr::SetObjLoader(NType::tilemap_layer,
                          [](const pugi::xml_node& node) { return NTilelayer::CreateFromData(node); });
    CObjMgr::SetObjLoader(NType::tilemap_cg, &NTileSprite::CreateFromData);
    CObjMgr::SetObjLoader(NType::tilemap_char, &NTileChar::CreateFromData);
    CObjMgr::SetObjLoader(NType::collider_rect,
                          [](const pugi::xml_node& node) { return NColliderRect::CreateFromData(node); });
    // The shader effects objects and the screen carry.
    RegisterShaderEffectLoaders();
}

} // namespace krw
