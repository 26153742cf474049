#pragma once
// NTimer: an invisible object (type timer) that hands one command line to its parser after
// a delay of game time, once (then it destroys itself) or after every further delay when
// it repeats. The delay comes from an expression that a repeating timer evaluates again at
// every expiry, before its command runs.
//
// It counts the update delta only in gameplay mode, while the screen space it was made in
// is on top and while its effective play state is playing; a stopped play state sets the
// count back to 0, any other one holds it. Time beyond the delay is never carried into the
// next period, so a timer expires at most once per frame.

#include "objects/StateObj.h"

#include <memory>
#include <string>

namespace krw {

struct sTimer : public NState_Abstract
{
    // CPlayable (playing), CTweenCtrl.
    sTimer();
    sTimer(const sTimer&) = default;
    ~sTimer() override;

    bool repeat = false;
    float duration_ms = 0.0f;
    float passed_ms = 0.0f;
    // The delay's expression as written.
    std::wstring duration_ms_eval_expression;
    // The command line, its enclosing quotes removed once by Create.
    std::wstring exec_cmd;
};

class NTimer : public StateObj<sTimer>
{
public:
    explicit NTimer(const std::wstring& name);
    ~NTimer() override;

    // Null, after the expression's error line and the data check "!error", when the
    // expression does not evaluate to a number. The caller places the timer in the tree.
    static std::shared_ptr<NTimer> Create(const std::wstring& name, bool repeat, const std::wstring& expression,
                                          const std::wstring& command);
    // The saved record as it was written: the command is not unquoted again and the
    // expression need not evaluate now (the saved delay and count are taken as they are).
    static std::shared_ptr<NTimer> CreateFromData(const pugi::xml_node& obj_node);

    void Update() override;
    void Render() override {}
    void SaveToData(pugi::xml_node obj_node) override;

private:
    // The expression of a repeating timer failed at an expiry and that was logged; cleared
    // once it evaluates again, so one cause gives one line.
    bool _duration_error_logged = false;
};

} // namespace krw
