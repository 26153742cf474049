/*
 * Fades a picture by moving a threshold band through the grey levels of a rule image. Init stores
 * the values, loads the rule, takes the program and then starts the script's wait. Each Update
 * adds to passed_ms, sends the resulting band to the program and, once the band has left the
 * rule's range, calls OnFinish, which releases the script and removes a faded-out object. The band
 * is always derived from passed_ms, duration_ms and vague, so these three fields are the whole
 * state of the sweep.
 */
#include "render/effects/NShader_FadeAlphaTex.h"

#include "buffers/Texture.h"
#include "buffers/TextureMgr.h"
#include "components/ColourComponent.h"
#include "foundation/FailedCheck.h"
#include "foundation/Log.h"
#include "objects/NObj.h"
#include "objects/NState_Abstract.h"
#include "render/effects/EffectSupport.h"
#include "render/effects/NShader_FadeAlphaTexImpl.h"
#include "render/gl/Texture2D.h"
#include "resources/NFilepath.h"

#include <algorithm>
#include <cmath>

namespace krw {

namespace {

constexpr std::wstring_view kReleaseLine = L"[NShader::OnFinish] releasing unfinished parser state sync";

// Common start of both fragment sources; the two mains differ only in using band(r) or 1 -
// band(r). The test of g_max against g_min matters because GLSL leaves smoothstep undefined when
// its edges are equal.
const char* const kFadeFragmentHead = R"(precision mediump float;
uniform sampler2D texture_original;
uniform sampler2D var0;
uniform float g_min;
uniform float g_max;
in vec4 v_texCoords;
in vec4 v_colour;
out vec4 FragColor;
// 0 below the band, 1 above it; a band of no width is a hard step at g_max.
float band(float r)
{
    return g_max > g_min ? smoothstep(g_min, g_max, r) : step(g_max, r);
}
)";

// Rule values below the band are shown, those above it hidden. With g_min 0.2 and g_max 0.6, a
// rule of 0.1 keeps its full alpha, 0.4 keeps half and 0.8 none.
const char* const kFadeInMain = R"(
void main()
{
    vec4 pixel = v_colour * texture(texture_original, v_texCoords.xy);
    float r = texture(var0, v_texCoords.xy).r;
    pixel.a *= 1.0 - band(r);
    FragColor = pixel;
}
)";

// The complement of the fade-in: with the same band, a rule of 0.1 is already gone and 0.8 is
// still untouched.
const char* const kFadeOutMain = R"(
void main()
{
    vec4 pixel = v_colour * texture(texture_original, v_texCoords.xy);
    float r = texture(var0, v_texCoords.xy).r;
    pixel.a *= band(r);
    FragColor = pixel;
}
)";

// Common path of both public creators. Whatever made Init return false, the caller gets the one
// failure line and an empty pointer.
std::shared_ptr<NShader_FadeAlphaTex> CreateFade(const wchar_t* name, const wchar_t* failure, NObj* target,
                                                 const std::wstring& rule, float vague, int32_t duration_ms, bool wait)
{
    auto effect = std::make_shared<NShader_FadeAlphaTex>(name);
    if (!effect->Init(target, rule, vague, duration_ms, wait))
    {
        Log(LogType::Error, failure);
        return nullptr;
    }
    return effect;
}

} // namespace

NShader_FadeAlphaTex::NShader_FadeAlphaTex(std::wstring name) : NShader(std::move(name)) {}

NShader_FadeAlphaTex::~NShader_FadeAlphaTex() = default;

std::shared_ptr<NShader_FadeAlphaTex> NShader_FadeAlphaTex::CreateFadein(NObj* target, const std::wstring& rule,
                                                                         float vague, int32_t duration_ms, bool wait)
{
    return CreateFade(kFadeIn, L"NShader_FadeAlphaTex CreateFadein failed", target, rule, vague, duration_ms, wait);
}

std::shared_ptr<NShader_FadeAlphaTex> NShader_FadeAlphaTex::CreateFadeout(NObj* target, const std::wstring& rule,
                                                                          float vague, int32_t duration_ms, bool wait)
{
    return CreateFade(kFadeOut, L"NShader_FadeAlphaTex CreateFadeout failed", target, rule, vague, duration_ms,
                      wait);
}

bool NShader_FadeAlphaTex::Init(NObj* target, const std::wstring& rule, float vagueWidth, int32_t duration,
                                bool wait)
{
    SetTarget(target);
    alpha_texture_name_in_images = rule;
    vague = vagueWidth;
    duration_ms = static_cast<float>(duration);
    passed_ms = 0.f;
    sync_cmd = wait;
    std::optional<int32_t> parser;
    if (wait)
    {
        parser = EffectSupport::WaitingParserId("Init");
        if (!parser)
            return false;
    }
    if (!alpha_texture_name_in_images.empty())
    {
        const std::shared_ptr<Texture> texture =
            EffectSupport::LoadTexture(NFilepath::EvalKrwPath(L"Images/", alpha_texture_name_in_images));
        if (!texture)
            return false;
        texture->GetGLTexture();
    }
    if (!create_shader())
        return false;
    if (parser)
    {
        src_script_idx = *parser;
        EffectSupport::BeginWait(*parser);
    }
    return true;
}

bool NShader_FadeAlphaTex::IsProgramName(const std::wstring& name) { return name == kFadeIn || name == kFadeOut; }

std::string NShader_FadeAlphaTex::GetShaderFile(const std::wstring& name)
{
    if (name == kFadeOut)
        return EffectSupport::JoinSource(kFadeFragmentHead, kFadeOutMain);
    if (name == kFadeIn)
        return EffectSupport::JoinSource(kFadeFragmentHead, kFadeInMain);
    KRW_FAILED_CHECK("false", "");
    return {};
}

bool NShader_FadeAlphaTex::create_shader()
{
    if (!IsProgramName(_name))
    {
        // Called for the failed check it reports; the empty source is dropped.
        GetShaderFile(_name);
        return false;
    }
    const std::wstring name = _name;
    _impl = EffectSupport::SharedProgram(name, [&name]() -> std::shared_ptr<NShader_SpriteImpl> {
        auto program = std::make_shared<NShader_FadeAlphaTexImpl>(name, GetShaderFile(name));
        KRW_CHECK_PROGRAM_BUILT(*program);
        return program;
    });
    return _impl != nullptr;
}

// The band starts with its upper edge at 0 and ends with its lower edge at 1, so it crosses the
// whole rule range. With vague 0.5 and a duration of 1000 it is [-0.5, 0] at 0 ms; at 500 ms g_max
// is 0.5 x 1.5 = 0.75 and g_min 0.25; at 1000 ms it is [1, 1.5].
NShader_FadeAlphaTex::Band NShader_FadeAlphaTex::ComputeBand(float passed, float duration, float vagueWidth)
{
    // A zero duration gives t = 1. So does one that is negative, infinite or not a number
    // (a command's negative time, a save's "inf"): with t stuck at or below 0, or NaN, the
    // fade never ended and a script waiting for it waited for ever.
    const float t = duration > 0.f && std::isfinite(duration) ? std::min(passed / duration, 1.f) : 1.f;
    Band band;
    band.g_max = t * (vagueWidth + 1.f);
    band.g_min = band.g_max - vagueWidth;
    return band;
}

bool NShader_FadeAlphaTex::Update(float dt)
{
    NShader::Update(dt);
    // The first step counts as 1 ms at most, so a long first frame does not skip the start of the
    // fade: with dt 40 the first update gives 1 and the second 41.
    const float step = passed_ms == 0.f ? std::min(dt, 1.f) : dt;
    // A negative sum becomes 0, and so does one that is not a number, because std::max returns its
    // first argument when the comparison is false.
    passed_ms = std::max(0.f, passed_ms + step);
    UpdateShaderVars();
    const Band band = ComputeBand(passed_ms, duration_ms, vague);
    // Not "g_max >= vague + 1": a vague that is not a number (from a save) never met it.
    bool finished = !(band.g_max < vague + 1.f);
    // Skipping text cuts an object's fade short, not the screen's.
    const bool hasTarget = _target != nullptr || !m_target_name.empty();
    // A target known only by its name counts as a target too, as in a fade just read from a save.
    if (hasTarget && EffectSupport::IsSkippingText())
        finished = true;
    if (!finished)
        return false;
    OnFinish();
    return true;
}

// A named rule is asked for again at each call and not kept here, while the black texture stays in
// _black once it has been obtained.
std::shared_ptr<Texture> NShader_FadeAlphaTex::RuleTexture()
{
    if (alpha_texture_name_in_images.empty())
    {
        // No rule image: a uniform rule of 0, so the whole picture fades together.
        if (!_black)
            _black = EffectSupport::BlackTexture();
        return _black;
    }
    return EffectSupport::LoadTexture(NFilepath::EvalKrwPath(L"Images/", alpha_texture_name_in_images));
}

void NShader_FadeAlphaTex::UpdateShaderVars()
{
    auto* program = static_cast<NShader_FadeAlphaTexImpl*>(_impl.get());
    if (!program)
        return;
    // Computed anew from the stored time, so this can be called for a draw without an Update just
    // before it.
    const Band band = ComputeBand(passed_ms, duration_ms, vague);
    program->setUniform(program->g_min, band.g_min);
    program->setUniform(program->g_max, band.g_max);
    // A named object, so that it lives until the end of the function and spans the rule lookup
    // below; a temporary would end with its own statement.
    const CTextureMgr::FrameRequest everyFrame;
    if (const std::shared_ptr<Texture> rule = RuleTexture())
        if (GL::Texture2D* gl = rule->GetGLTexture())
            gl->bind(NShader_FadeAlphaTexImpl::kUnitRule);
}

void NShader_FadeAlphaTex::OnFinish()
{
    if (sync_cmd)
    {
        // Cleared before the release, so neither a second OnFinish nor a later OnDropped releases
        // the parser again.
        sync_cmd = false;
        EffectSupport::ReleaseWaitingParser(src_script_idx, kReleaseLine);
    }
    if (_target != nullptr && _name == kFadeOut)
    {
        NObj* target = _target;
        // The alpha is set to 0 before Destroy, so the object stays invisible even if it is drawn
        // once more without the fade.
        if (CColour* colour = target->GetAbstractState().FindComponent<CColour>())
        {
            CoreMath::Colour value = colour->GetColour();
            value.a = 0.f;
            colour->SetColour(value);
        }
        target->Destroy();
    }
}

void NShader_FadeAlphaTex::OnDropped()
{
    // The flag falls only when the release reports success; otherwise it stays set and a later
    // call can try again.
    if (sync_cmd && EffectSupport::ReleaseDroppedWait(src_script_idx, kReleaseLine))
        sync_cmd = false;
}

} // namespace krw
