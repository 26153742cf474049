/*
 * Holds an ordered chain of shared effects and steps it. Setting, adding and clearing change the
 * chain first and then pass through Update into UpdateShaders, where finished effects leave and
 * the callback may fire. Setting and clearing swap the old chain out before telling its effects,
 * so code reached from OnDropped already finds the new chain.
 */
#include "components/ShaderCtrl.h"

#include "core/TimeMgr.h"
#include "components/Container.h"
#include "components/Playable.h"
#include "foundation/Log.h"
#include "objects/NObj.h"
#include "objects/NState_Abstract.h"
#include "render/NShader.h"

#include <algorithm>
#include <fmt/xchar.h>

namespace krw {

namespace {

const wchar_t* const kNullShaderText = L"[SetShader] shader is null! shader likely has invalid syntax";

} // namespace

CShaderCtrl::~CShaderCtrl() = default;

std::unique_ptr<CComponent> CShaderCtrl::Clone() const
{
    return std::make_unique<CShaderCtrl>(*this);
}

void CShaderCtrl::Update()
{
    // Without a time manager the chain is still stepped, with a length of 0.
    UpdateShaders(CTimeMgr::Exists() ? CTimeMgr::GetInstance().GetDeltaUpdateMs() : 0.0);
}

bool CShaderCtrl::SetShader(const std::shared_ptr<NShader>& shader, FinishCallback callback)
{
    if (!shader)
    {
        Log(LogType::Error, kNullShaderText);
        return false;
    }
    Shaders dropped;
    dropped.swap(_shaders);
    _shaders.assign(1, shader);
    // An effect that was already in the chain and is set again stays in use, so it is not told
    // that it was dropped.
    for (const std::shared_ptr<NShader>& old : dropped)
        if (old != shader)
            old->OnDropped();
    // Stored before the first step, so an effect that finishes at once already runs the new
    // callback. The replaced callback is never called from here.
    _finish_callback = std::move(callback);
    Update();
    return true;
}

bool CShaderCtrl::AddShader(const std::shared_ptr<NShader>& shader)
{
    if (!shader)
    {
        Log(LogType::Error, kNullShaderText);
        return false;
    }
    _shaders.push_back(shader);
    Update();
    return true;
}

void CShaderCtrl::ClearShaders()
{
    Shaders dropped;
    dropped.swap(_shaders);
    for (const std::shared_ptr<NShader>& old : dropped)
        old->OnDropped();
    Update();
}

void CShaderCtrl::Release()
{
    // The effects are told but stay in the chain.
    for (const std::shared_ptr<NShader>& shader : _shaders)
        shader->OnDropped();
}

bool CShaderCtrl::IsHeldPaused() const
{
    if (_shaders.empty() || !Is_InsideContainer())
        return false;
    // The first effect alone decides for the whole chain; targets of later effects are not looked
    // at.
    NObj* target = _shaders.front()->GetTarget();
    if (target == nullptr || !target->GetAbstractState(NStateGetMethod::GET).HasComponent<CPlayable>())
        return false;
    const CPlayable* own = _container->FindComponent<CPlayable>();
    return own != nullptr && own->GetPlayState() == PlayState::paused;
}

void CShaderCtrl::UpdateShaders(double dtMs)
{
    if (_shaders.empty())
        return;
    const float dt = IsHeldPaused() ? 0.0f : static_cast<float>(dtMs);

    // An effect's own finish step may reach this controller: walk a copy of the chain.
    const Shaders chain = _shaders;
    // These pointers only serve to recognise effects. Matching by identity, not position, keeps
    // the removal right when the chain changed during the loop, and the copy keeps each object
    // alive until then.
    std::vector<const NShader*> finished;
    for (const std::shared_ptr<NShader>& shader : chain)
    {
        if (!shader->Update(dt))
            continue;
        Logf(LogType::Info, L"shader finished: '{}'", shader->_name);
        finished.push_back(shader.get());
    }
    if (finished.empty())
        return;

    std::erase_if(_shaders, [&finished](const std::shared_ptr<NShader>& shader) {
        return std::find(finished.begin(), finished.end(), shader.get()) != finished.end();
    });
    // Runs once per step: two effects finishing together give one call, and effects still running
    // in the chain do not delay it.
    if (_finish_callback)
    {
        // Moved out first: the callback may install the next one.
        FinishCallback callback = std::move(_finish_callback);
        // A moved-from std::function has an unspecified state, so it is emptied explicitly;
        // HasFinishCallback is then false while the callback runs.
        _finish_callback = nullptr;
        callback();
    }
}

std::vector<NShader*> CShaderCtrl::GetActiveShaders() const
{
    std::vector<NShader*> active;
    active.reserve(_shaders.size());
    for (const std::shared_ptr<NShader>& shader : _shaders)
        if (shader->GetImpl() != nullptr)
            active.push_back(shader.get());
    return active;
}

} // namespace krw
