/*
 * Replaces an object's picture with another of the same size, by a cross-fade or by a wipe along a
 * rule image. Create checks the target, picks the program and starts the script's wait last.
 * Update counts whole milliseconds and sends the fraction and the textures to the program. The
 * target keeps its old picture all this time; OnFinish then loads the new one into its animation,
 * drops the program and releases the script.
 */
#include "render/effects/NShader_ImageTransition.h"

#include "buffers/Texture.h"
#include "buffers/TextureMgr.h"
#include "components/ColourComponent.h"
#include "components/SpriteAnimation.h"
#include "foundation/FailedCheck.h"
#include "foundation/Log.h"
#include "objects/NObj.h"
#include "objects/NState_Abstract.h"
#include "render/effects/EffectSupport.h"
#include "render/effects/NShader_ImageTransitionImpl.h"
#include "render/gl/Texture2D.h"
#include "resources/NFilepath.h"

#include <fmt/xchar.h>

#include <algorithm>
#include <cmath>

namespace krw {

namespace {

constexpr std::wstring_view kTransitionReleaseLine = L"[CTweenCtrl::Release] releasing unfinished parser state sync";

const char* const kCrossFadeSource = R"(precision mediump float;
uniform float time_passed_fraction;
uniform sampler2D texture_original;
uniform sampler2D var0;
in vec4 v_texCoords;
in vec4 v_colour;
out vec4 FragColor;
void main()
{
    vec2 uv = v_texCoords.xy;
    float t = time_passed_fraction;
    vec4 o = texture(texture_original, uv);
    vec4 n = texture(var0, uv);
    float an = n.a * t;
    float ao = o.a * (1.0 - t);
    float a = an + ao * (1.0 - an);
    vec3 c = a > 0.0 ? (n.rgb * an + o.rgb * ao * (1.0 - an)) / a : vec3(0.0);
    // Two pictures of the same transparency do not blink at mid-time.
    if (abs(o.a - n.a) < 0.1)
        a = n.a;
    FragColor = vec4(c, a) * v_colour;
}
)";

const char* const kRuleWipeSource = R"(precision mediump float;
uniform float time_passed_fraction;
uniform sampler2D texture_original;
uniform sampler2D var0;
uniform sampler2D var1;
in vec4 v_texCoords;
in vec4 v_colour;
out vec4 FragColor;
void main()
{
    vec2 uv = v_texCoords.xy;
    float r = texture(var1, uv).r;
    FragColor = v_colour * (r <= time_passed_fraction ? texture(var0, uv) : texture(texture_original, uv));
}
)";

// Maps components of 0 to 255 onto 0 to 1, so an alpha of 51 becomes 0.2.
glm::vec4 TransitionUnitColour(const CoreMath::Colour& colour)
{
    return {colour.r / 255.f, colour.g / 255.f, colour.b / 255.f, colour.a / 255.f};
}

// Null when the name yields no image path. The name may carry animation tokens, so it goes through
// ImagePath and not straight to a file.
std::shared_ptr<Texture> DestTexture(const std::wstring& dest)
{
    const std::optional<NFilepath> path =
        EffectSupport::ImagePath(dest, EffectSupport::AnimTokenRule::LoopCountSecond);
    return path ? EffectSupport::LoadTexture(*path) : nullptr;
}

} // namespace

NShader_ImageTransition::NShader_ImageTransition(std::wstring name) : NShader(std::move(name)) {}

NShader_ImageTransition::~NShader_ImageTransition() = default;

std::shared_ptr<NShader_ImageTransition> NShader_ImageTransition::Create(NObj* target, const std::wstring& dest,
                                                                         const std::wstring& rule,
                                                                         int32_t duration_ms, bool sync)
{
    // Without a target there is no state to look at; the check is the one Init makes.
    if (target == nullptr)
    {
        ReportFailedCheck("m_target", __FILE__, __LINE__, "Init");
        DebugBreakIfAttached();
        return nullptr;
    }
    // Both ends of the transition need this component: CheckTarget reads the old picture from it
    // and OnFinish loads the new one through it.
    if (!target->GetAbstractState(NStateGetMethod::GET).HasComponent<CSpriteAnimationCtrl>())
    {
        KRW_FAILED_CHECK("state.HasComponent<CSpriteAnimationCtrl>()", "");
        return nullptr;
    }
    // An empty rule name selects the cross-fade, which samples no rule image.
    auto effect = std::make_shared<NShader_ImageTransition>(rule.empty() ? kCrossFade : kRuleWipe);
    effect->SetTarget(target);
    effect->dest_texture_name_in_images = dest;
    effect->alpha_texture_name_in_images = rule;
    effect->duration_ms = duration_ms;
    effect->passed_ms = 0;
    if (!effect->Init())
        return nullptr;
    // The wait is set up only after Init has succeeded, and BeginWait follows the last possible
    // failure, so a transition that is not created leaves no script waiting.
    effect->sync_cmd = sync;
    if (sync)
    {
        const std::optional<int32_t> parser = EffectSupport::WaitingParserId("Create");
        if (!parser)
            return nullptr;
        effect->src_script_idx = *parser;
        EffectSupport::BeginWait(*parser);
    }
    return effect;
}

bool NShader_ImageTransition::IsProgramName(const std::wstring& name)
{
    return name == kCrossFade || name == kRuleWipe;
}

std::string NShader_ImageTransition::GetShaderFile(const std::wstring& name)
{
    if (name == kCrossFade)
        return kCrossFadeSource;
    if (name == kRuleWipe)
        return kRuleWipeSource;
    KRW_FAILED_CHECK("false", "");
    return {};
}

bool NShader_ImageTransition::create_shader()
{
    if (!IsProgramName(_name))
    {
        // Reports the unknown name; the empty source is not used.
        GetShaderFile(_name);
        return false;
    }
    const std::wstring name = _name;
    _impl = EffectSupport::SharedProgram(name, [&name]() -> std::shared_ptr<NShader_SpriteImpl> {
        auto program = std::make_shared<NShader_ImageTransitionImpl>(name, GetShaderFile(name));
        KRW_CHECK_PROGRAM_BUILT(*program);
        return program;
    });
    return _impl != nullptr;
}

bool NShader_ImageTransition::Init()
{
    if (!create_shader())
        return false;
    // Remembered so that Update does not test the target a second time.
    _checked = CheckTarget();
    return _checked;
}

// The checks of Init, which a restored transition makes again at its first update: they
// report in Init's name.
bool NShader_ImageTransition::CheckTarget()
{
    const std::shared_ptr<Texture> dest = DestTexture(dest_texture_name_in_images);
    if (!dest)
        return false;
    if (_target == nullptr)
    {
        ReportFailedCheck("m_target", __FILE__, __LINE__, "Init");
        DebugBreakIfAttached();
        return false;
    }
    CSpriteAnimationCtrl* animation = _target->GetAbstractState().FindComponent<CSpriteAnimationCtrl>();
    // A target without the component gives an empty optional, so that case and an animation
    // without a picture end in the same check.
    const std::optional<TextureInfo> info =
        animation ? animation->GetCurrentTextureInfo_Optional() : std::optional<TextureInfo>();
    if (!info || !info->texture)
    {
        ReportFailedCheck("texture_info", __FILE__, __LINE__, "Init");
        DebugBreakIfAttached();
        return false;
    }
    const CoreMath::Vector2<int> source = info->texture->GetSize();
    const CoreMath::Vector2<int> size = dest->GetSize();
    // The sizes must match exactly, so 1280 x 720 to 1280 x 721 is refused. Both pictures are
    // sampled with the same coordinates, and the object takes over the new one at the end.
    if (source.x != size.x || source.y != size.y)
    {
        Log(LogType::Error, AppendSourceLocation(fmt::format(L"source texture size: {} x {} != dest texture size: {} x {}",
                                                             source.x, source.y, size.x, size.y),
                                                 MakeSourceLocation(__FILE__, __LINE__, "Init")));
        return false;
    }
    return true;
}

bool NShader_ImageTransition::Update(float dt)
{
    // While the base returns false, no time passes and the target is not touched.
    if (!NShader::Update(dt))
        return false;
    if (!_checked)
    {
        // A restored transition meets its target here for the first time.
        _checked = CheckTarget();
        if (!_checked)
        {
            // Ends without OnFinish, so the target keeps its old picture, but a script waiting for
            // the transition must still be released.
            _impl.reset();
            ReleaseWait();
            return true;
        }
    }
    // The first step counts as 1 ms at most, and fractions are cut off: with dt 40 the time goes
    // to 1 and then 41, and a later dt of 16.6 adds 16. A first dt below 1 adds nothing, so the
    // limit applies to the next update as well.
    const float step = passed_ms == 0 ? std::min(dt, 1.0f) : dt;
    passed_ms += static_cast<int32_t>(std::trunc(step));
    if (EffectSupport::IsSkippingText())
    {
        passed_ms = duration_ms + 1;
        OnFinish();
        return true;
    }
    // Returns before UpdateShaderVars, because OnFinish has dropped the program. A duration of 0
    // or less ends here at the first counted update.
    if (passed_ms >= duration_ms)
    {
        OnFinish();
        return true;
    }
    UpdateShaderVars();
    return false;
}

void NShader_ImageTransition::UpdateShaderVars()
{
    auto* program = static_cast<NShader_ImageTransitionImpl*>(_impl.get());
    if (_target == nullptr)
    {
        KRW_FAILED_CHECK("m_target", "");
        return;
    }
    if (!program)
        return;
    const CTextureMgr::FrameRequest everyFrame;
    // The conversion to float comes before the division, so 250 of 1000 gives 0.25 and not 0; a
    // duration of 0 must not be divided by and counts as complete.
    const float fraction = duration_ms == 0 ? 1.0f : std::min(float(passed_ms) / float(duration_ms), 1.0f);
    program->setUniform(program->time_passed_fraction, fraction);
    NState_Abstract& state = _target->GetAbstractState();
    if (const CColour* colour = state.FindComponent<CColour>())
        program->setUniform(program->_colourUniform, TransitionUnitColour(colour->GetColourWorld()));
    // The old picture is asked for at each call and not stored, so the transition follows the
    // animation's current picture.
    if (CSpriteAnimationCtrl* animation = state.FindComponent<CSpriteAnimationCtrl>())
        if (const std::optional<TextureInfo> info = animation->GetCurrentTextureInfo_Optional(); info && info->texture)
            if (GL::Texture2D* gl = info->texture->GetGLTexture())
                program->bindTexture(*gl);
    if (const std::shared_ptr<Texture> dest = DestTexture(dest_texture_name_in_images))
        if (GL::Texture2D* gl = dest->GetGLTexture())
            gl->bind(NShader_ImageTransitionImpl::kUnitDest);
    // Only the wipe reads a third texture; the cross-fade source declares no var1.
    if (!alpha_texture_name_in_images.empty())
        if (const std::shared_ptr<Texture> rule =
                EffectSupport::LoadTexture(NFilepath::EvalKrwPath(L"Images/", alpha_texture_name_in_images)))
            if (GL::Texture2D* gl = rule->GetGLTexture())
                gl->bind(NShader_ImageTransitionImpl::kUnitRule);
}

void NShader_ImageTransition::OnFinish()
{
    if (_target == nullptr)
    {
        KRW_FAILED_CHECK("m_target", "");
        return;
    }
    // The object gets the new picture before the program goes, so drawing it without the
    // transition carries on from the final picture.
    if (CSpriteAnimationCtrl* animation = _target->GetAbstractState().FindComponent<CSpriteAnimationCtrl>())
        animation->loadTextureFromFile(dest_texture_name_in_images);
    _impl.reset();
    ReleaseWait();
}

// A second call does nothing, since the flag is cleared before the parser is released.
void NShader_ImageTransition::ReleaseWait()
{
    if (!sync_cmd)
        return;
    sync_cmd = false;
    EffectSupport::ReleaseWaitingParser(src_script_idx, kTransitionReleaseLine);
}

void NShader_ImageTransition::OnDropped()
{
    // When the release returns false the flag stays set, so the wait is not forgotten.
    if (sync_cmd && EffectSupport::ReleaseDroppedWait(src_script_idx, kTransitionReleaseLine))
        sync_cmd = false;
}

} // namespace krw
