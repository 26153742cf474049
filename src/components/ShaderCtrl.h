#pragma once
// CShaderCtrl: the chain of shader effects applied to an object (script effects, masks,
// image transitions, fades). Once per frame it advances them, drops each one that has
// finished and then calls the finish callback, once, for the first that finished after it
// was set. The render manager keeps one more controller for the screen's post shaders.
//
// Finished effects leave the chain before the callback runs, so a callback may set, add
// or clear effects of this same controller and install the next callback.

#include "components/Component.h"

#include <functional>
#include <memory>
#include <vector>

namespace krw {

class NShader;

class CShaderCtrl : public CComponent
{
public:
    using FinishCallback = std::function<void()>;
    using Shaders = std::vector<std::shared_ptr<NShader>>;

    CShaderCtrl() = default;
    // The copy shares the effect objects and copies the callback.
    CShaderCtrl(const CShaderCtrl&) = default;
    ~CShaderCtrl() override;

    std::unique_ptr<CComponent> Clone() const override;
    // One child element per effect, in chain order; the callback is not saved.
    void SaveToData(pugi::xml_node components_node) const override;
    // The effects the children describe, in order; children that give no effect are left
    // out. None (after the data check) for an element of another name.
    static std::unique_ptr<CShaderCtrl> CreateFromData(const pugi::xml_node& component_node);

    // Advances the chain by the current update frame's length.
    void Update() override;
    // The object stops living: effects that hold a waiting parser let it read on.
    void Release() override;

    // The chain becomes this one effect (the others are dropped unfinished, told through
    // NShader::OnDropped) and the callback is replaced; the effect advances once at once.
    // False, with the error line, for an empty effect.
    bool SetShader(const std::shared_ptr<NShader>& shader, FinishCallback callback);
    // Appends an effect and advances the chain once; the callback stays.
    bool AddShader(const std::shared_ptr<NShader>& shader);
    // Empties the chain (each effect told through NShader::OnDropped) and advances once
    // (nothing to advance); the callback stays.
    void ClearShaders();
    // Advances every effect once by dtMs, logs and drops the finished ones, then runs the
    // callback when one finished. The effects hold still (dt 0) while this object's
    // playable is paused and the first effect's target has a playable too.
    void UpdateShaders(double dtMs);
    // The effects that have a GL program, in chain order.
    std::vector<NShader*> GetActiveShaders() const;

    const Shaders& GetShaders() const { return _shaders; }
    bool HasFinishCallback() const { return static_cast<bool>(_finish_callback); }

private:
    bool IsHeldPaused() const;

    Shaders _shaders;
    FinishCallback _finish_callback;
};

} // namespace krw
