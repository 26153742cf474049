/*
 * Runs an effect whose fragment stage is read from a game file. Create stores the arguments, lets
 * Init obtain the program and only then starts an optional script wait. Update moves the clock,
 * calls OnFinish once the duration is exceeded and then sends the uniforms through
 * UpdateShaderVars. sync_cmd marks a wait that is still owed, and both OnFinish and OnDropped go
 * by it, so a parser released by one is not released again by the other.
 */
#include "render/effects/NShader_UserCustom.h"

#include "buffers/Texture.h"
#include "buffers/TextureMgr.h"
#include "foundation/FailedCheck.h"
#include "foundation/Helper.h"
#include "foundation/Log.h"
#include "render/effects/EffectSupport.h"
#include "render/effects/NShader_UserCustomImpl.h"
#include "render/gl/Context.h"
#include "render/gl/Texture2D.h"
#include "resources/NFilepath.h"
#include "resources/NStream.h"
#include "resources/StreamLoadMgr.h"

#include <fmt/format.h>
#include <fmt/xchar.h>

#include <algorithm>
#include <cmath>

namespace krw {

namespace {

constexpr std::wstring_view kUserCustomReleaseLine = L"[CTweenCtrl::Release] releasing unfinished parser state sync";

} // namespace

NShader_UserCustom::NShader_UserCustom(std::wstring name) : NShader(std::move(name)) {}

NShader_UserCustom::~NShader_UserCustom() = default;

std::shared_ptr<NShader_UserCustom> NShader_UserCustom::Create(NObj* target, const std::wstring& file,
                                                               std::vector<std::wstring> shader_vars,
                                                               int32_t duration_ms, bool sync)
{
    auto effect = std::make_shared<NShader_UserCustom>(file);
    effect->SetTarget(target);
    effect->shader_filename_in_shaders = file;
    effect->shader_vars = std::move(shader_vars);
    effect->duration_ms = duration_ms;
    effect->passed_ms = 0;
    effect->sync_cmd = sync;
    // The wait starts after this point, so a file that fails to load or link leaves no parser
    // waiting.
    if (!effect->Init())
        return nullptr;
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

bool NShader_UserCustom::Init()
{
    const NFilepath path = NFilepath::EvalKrwPath(L"Shaders/", shader_filename_in_shaders);
    const std::wstring name = _name;
    // The "file:" prefix keeps these keys apart from programs entered under a plain name, such as
    // "NShader_NineCGImpl". The factory gives an empty pointer when there is no loader, no stream
    // or no linked program; Init then returns false and leaves _impl alone.
    std::shared_ptr<NShader_SpriteImpl> program =
        EffectSupport::SharedProgram(L"file:" + path.filepath_from_krw_top(), [&path, &name]() {
            std::shared_ptr<NShader_SpriteImpl> none;
            if (!CStreamLoadMgr::Exists())
                return none;
            const std::shared_ptr<NStream> stream =
                CStreamLoadMgr::GetInstance().get_stream(path, LIFETIME_DEFAULT, CStreamLoadMgr::PATH_DATA_DIR);
            if (!stream)
                return none;
            auto built = std::make_shared<NShader_UserCustomImpl>(name, stream->data());
            if (!built->IsLinked())
                return none;
            return std::shared_ptr<NShader_SpriteImpl>(std::move(built));
        });
    if (!program)
        return false;
    _impl = std::move(program);
    return true;
}

NShader_UserCustomImpl* NShader_UserCustom::GetUserImpl() const
{
    // The unchecked cast relies on Init, which fills _impl with programs its own factory makes
    // under "file:" keys. A null _impl stays null, and UpdateShaderVars tests for that.
    return static_cast<NShader_UserCustomImpl*>(_impl.get());
}

bool NShader_UserCustom::Update(float dt)
{
    NShader::Update(dt);
    // While passed_ms is 0, a step counts for at most 1 ms, so a long first frame cannot use up
    // the duration: dt 250 gives passed_ms 1, and a following dt 16 gives 17.
    const float step = passed_ms == 0 ? std::min(dt, 1.0f) : dt;
    passed_ms += static_cast<int32_t>(std::trunc(step));
    // The cap matters on the shortened first step: with dt 250 and passed_ms 1 the delta is 1, not
    // 250.
    passed_delta_ms = std::min(passed_ms, static_cast<int32_t>(std::trunc(dt)));
    // Skipping holds the clock at exactly duration_ms, and the test below is strict, so OnFinish
    // waits for a later update that is not skipped: with a duration of 500, 500 does not finish
    // and 516 does.
    if (EffectSupport::IsSkippingText())
        passed_ms = duration_ms;
    else if (passed_ms > duration_ms)
        OnFinish();
    UpdateShaderVars();
    return false;
}

void NShader_UserCustom::UpdateShaderVars()
{
    NShader_UserCustomImpl* program = GetUserImpl();
    if (!program)
        return;
    // A zero duration counts as complete and avoids the division. Otherwise 250 of 1000 ms gives
    // 0.25, and the value stays at 1 once the time is over, although time_passed_ms goes on
    // growing.
    const float fraction =
        duration_ms == 0 ? 1.0f : std::min(float(passed_ms) / float(duration_ms), 1.0f);
    program->setUniform(program->time_passed_fraction, fraction);
    program->setUniform(program->time_passed_ms, float(passed_ms));
    program->setUniform(program->time_passed_delta_ms, float(passed_delta_ms));

    const CTextureMgr::FrameRequest everyFrame;
    const int32_t units = GL::FragmentTextureUnits().value_or(16);
    // Unit 0 is left to the object's own image.
    int32_t nextUnit = 1;
    std::string uniformName;
    // Names count all variables, units count images only: for "0.5", "a.png", "b.png", var0 gets
    // 0.5, var1 gets unit 1 and var2 gets unit 2.
    for (size_t i = 0; i < shader_vars.size(); ++i)
    {
        const std::wstring& text = shader_vars[i];
        uniformName = "var" + std::to_string(i);
        if (NHelper::checkStringIsNumber(text))
        {
            const NShader_UserCustomImpl::VarUniform uniform = program->GetVarUniform(uniformName);
            // A number is sent only to a declared uniform that is not a sampler, because a sampler
            // takes a unit index and not a float.
            if (uniform.location >= 0 && !uniform.sampler)
                program->setUniform(uniform.location, std::wcstof(text.c_str(), nullptr));
            continue;
        }
        const std::optional<NFilepath> path = EffectSupport::ImagePath(text, EffectSupport::AnimTokenRule::AnyX);
        const std::shared_ptr<Texture> texture = path ? EffectSupport::LoadTexture(*path) : nullptr;
        GL::Texture2D* gl = texture ? texture->GetGLTexture() : nullptr;
        if (!gl)
        {
            // Looked for again at every update; said once.
            if (_reported_missing.insert(text).second)
            {
                const bool animation = EffectSupport::IsAnimationResource(text);
                const std::wstring message =
                    animation ? fmt::format(L"ERROR. (ApplyShaderVars) texture does not exist:{} \n", text)
                              : fmt::format(L"ERROR. (ApplyShaderVars) texture does not exist:{}", text);
                Log(LogType::Error, KRW_WITH_LOCATION(message));
            }
            // A missing image ends the pass: variables before it are already set, those after it
            // are not touched in this update.
            return;
        }
        // Beyond the last texture unit an image is loaded but not bound.
        if (nextUnit >= units)
            continue;
        // The unit is taken even when the file declares no such sampler, so the units of later
        // images do not depend on what the file declares.
        const int32_t unit = nextUnit++;
        gl->bind(unit);
        const NShader_UserCustomImpl::VarUniform uniform = program->GetVarUniform(uniformName);
        if (uniform.location >= 0 && uniform.sampler)
            program->setUniform(uniform.location, unit);
    }
}

void NShader_UserCustom::OnFinish()
{
    // Update calls this on every update past the duration, so the cleared flag is what turns the
    // later calls into no-ops.
    if (!sync_cmd)
        return;
    // Released once: the same parser may later wait for something else.
    sync_cmd = false;
    EffectSupport::ReleaseWaitingParser(src_script_idx, kUserCustomReleaseLine);
}

void NShader_UserCustom::OnDropped()
{
    // The flag is cleared only when the release reports success; otherwise the wait stays marked
    // as owed.
    if (sync_cmd && EffectSupport::ReleaseDroppedWait(src_script_idx, kUserCustomReleaseLine))
        sync_cmd = false;
}

} // namespace krw
