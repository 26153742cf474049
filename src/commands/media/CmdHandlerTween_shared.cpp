// The pieces every tween command uses: number words and the push of a command's tween.

#include "commands/media/CmdHandlerTween.h"

#include "components/TweenCtrl.h"
#include "objects/NObj.h"
#include "objects/NState_Abstract.h"
#include "tweens/TweenHelper.h"

#include <cwchar>

namespace krw::TweenCommands {

// Reads the leading number and ignores what follows, so "12ups" gives 12 and a word with no
// leading number gives 0; the motion and transform commands check the word beforehand.
float NumberOf(const std::wstring& token) { return static_cast<float>(std::wcstod(token.c_str(), nullptr)); }

// Returns false and pushes nothing when the object's state has no CTweenCtrl; otherwise the result
// is that of PushTween.
bool PushCommandTween(NObj& obj, TweenType type, TweenMethod method, const TweenInfo::Duration& duration,
                      std::vector<float> initVals, std::vector<float> destVals, bool killWhenDone,
                      int32_t skipCondition, std::vector<float> extraData)
{
    CTweenCtrl* tweens = obj.GetAbstractState(NStateGetMethod::GET).FindComponent<CTweenCtrl>();
    if (tweens == nullptr)
        return false;
    TweenInfo tween(TweenInfo::Target(&obj), type, method, duration, std::move(initVals), std::move(destVals),
                    killWhenDone);
    tween.skip_condition = skipCondition;
    tween.extra_data = std::move(extraData);
    // Comes after the skip condition and extra data are set, so it works on the filled tween.
    CTweenHelper::ApplyLoopDefaults(tween);
    return tweens->PushTween(tween);
}

} // namespace krw::TweenCommands
