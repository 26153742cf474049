#pragma once
// NSoundChecker: an invisible one-shot watcher (type sound_checker) of a music or sound
// object, its target. In the first update in which the target's play position is at or
// past the trigger, it hands its command line, with the expressions substituted at that
// moment, to the parser that created it, and destroys itself. It also ends when its target
// dies; a target without a player gives no position, so the checker waits.
//
// A saved checker is not restored by the object tree's loader: its record names no target.

#include "objects/StateObj.h"

#include <memory>

namespace krw {

struct sSoundChecker : public NState_Abstract
{
    // CTweenCtrl.
    sSoundChecker();
    sSoundChecker(const sSoundChecker&) = default;
    ~sSoundChecker() override;
};

class NSoundChecker : public StateObj<sSoundChecker>
{
public:
    explicit NSoundChecker(const std::wstring& name);
    ~NSoundChecker() override;

    // Null after "could not find proper target: {}" when no sound object bears the name.
    static std::shared_ptr<NSoundChecker> Create(const std::wstring& name, const std::wstring& target_name,
                                                 float trigger_ms, const std::wstring& command);
    static std::shared_ptr<NSoundChecker> CreateFromData(const pugi::xml_node& obj_node);

    void Update() override;
    void SaveToData(pugi::xml_node obj_node) override;

    float GetTriggerMs() const { return _command_trigger_ms; }
    const std::wstring& GetCommand() const { return _command; }

private:
    std::wstring _target_name;
    std::shared_ptr<NObj> _target;
    float _command_trigger_ms = 0.0f;
    std::wstring _command;
};

} // namespace krw
