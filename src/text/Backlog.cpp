/*
 * Keeps the backlog object tied to one textbox and lays one voice button over each line that fits
 * in it. SetBacklogTextbox must have stored a textbox before Init can measure it and make the
 * buttons; Update does both itself once the textbox named in the system variables can be found.
 * Every later access goes through LiveTextbox, which drops a dead textbox and so returns the
 * object to its unset state. Visibility follows the backlog_showing system variable.
 */
#include "text/Backlog.h"

#include "components/Location.h"
#include "components/Renderable.h"
#include "components/Transform.h"
#include "core/CoreHelper.h"
#include "core/CoreMgr.h"
#include "foundation/DataCheck.h"
#include "foundation/Helper.h"
#include "foundation/Log.h"
#include "foundation/LogClock.h"
#include "gamestate/SysVars.h"
#include "input/Button.h"
#include "objects/ObjHelper.h"
#include "objects/ObjMgr.h"
#include "text/Font.h"
#include "text/NTextbox.h"

#include <cmath>
#include <string>

namespace krw {

namespace {

const std::wstring& BacklogTextboxName()
{
    // Static because the function returns a reference, which must outlive the call when there are
    // no system variables.
    static const std::wstring s_none;
    return CoreHelper::SysVars_Exists() ? CoreHelper::SysVars().curBacklogUseTextboxName.getCurVal() : s_none;
}

bool BacklogShowing() { return CoreHelper::SysVars_Exists() && CoreHelper::SysVars().backlog_showing.getCurVal(); }

// Adds the button to the tree now, or at the end of the tick while a walk of the object
// manager holds the tree (the queued call keeps the button alive until then).
bool AttachButton(const std::shared_ptr<NButton>& button)
{
    if (CObjMgr::IsLockFree())
        return CObjMgr::Exists() && CObjMgr::GetInstance().AddToEntities(button);
    if (!CoreMgr::Exists())
        return false;
    CoreMgr::GetInstance().PushEventFunction(EventFunction::Generic(L"NBacklog::Init",
                                                                    [button] {
                                                                        if (CObjMgr::Exists())
                                                                            CObjMgr::GetInstance().AddToEntities(button);
                                                                    }),
                                             EventPushMode::Append);
    // True means queued here, not added: the result of the later AddToEntities reaches no caller.
    return true;
}

} // namespace

NBacklog::NBacklog() : NObj(NType::sysBacklog, kName)
{
    MakeRunStatePermanent();
    _record.SetOwnerObj(this);
}

// The children are unlinked in the destructor body, while _record still exists; members are
// destroyed only afterwards.
NBacklog::~NBacklog() { UnlinkChildren(_record); }

// The get method is ignored: every caller receives the same record.
NState_Abstract& NBacklog::GetAbstractState(const NStateGetMethod&) { return _record; }

// Null means either that no textbox is set or that the set one has died; the second case also
// clears the stored name and reference. Callers get a borrowed pointer and should ask again rather
// than keep it.
NTextbox* NBacklog::LiveTextbox()
{
    NTextbox* textbox = GetTextboxForFormatting();
    if (textbox && !textbox->IsAlive())
    {
        ForgetTextbox();
        return nullptr;
    }
    return textbox;
}

void NBacklog::Update()
{
    LogClock clock(L"NBacklog::Update", 500.f);
    // Until the textbox named in the system variables exists (after a load), the lookup
    // repeats every frame, without an error line for a name another object bears.
    if (_textbox_for_formatting.History().empty())
    {
        const std::optional<std::shared_ptr<NObj>> found =
            CObjHelper::getObjWithName_andOfType(BacklogTextboxName(), {NType::sysBacklogTextbox}, false);
        // Three outcomes are told apart: an empty optional, a null pointer inside it, and an
        // object that is not an NTextbox. Each leaves the history empty, so the next update tries
        // again.
        if (found && *found)
            if (const std::shared_ptr<NTextbox> textbox = std::dynamic_pointer_cast<NTextbox>(*found))
                if (SetBacklogTextbox(textbox))
                    Init(_button_res);
    }
    NObj::Update();
    // Asked for after the base update, and the visibility is written on every update, so a value
    // set elsewhere lasts only until the next one.
    if (NTextbox* textbox = LiveTextbox())
        textbox->SetVisible(BacklogShowing());
}

void NBacklog::ForgetTextbox()
{
    if (CoreHelper::SysVars_Exists())
        CoreHelper::SysVars().curBacklogUseTextboxName.pushCurVal().clear();
    Reset();
    // A fresh variable rather than a pushed null: its history is empty, which is the condition
    // Update tests before it looks for a textbox again.
    _textbox_for_formatting = LineTrackVar<std::shared_ptr<NTextbox>>();
}

bool NBacklog::SetBacklogTextbox(const std::shared_ptr<NTextbox>& textbox)
{
    if (!textbox)
        return false;
    sTextbox& state = textbox->GetState(NStateGetMethod::PUSH);
    if (!state.auto_indent_chars.empty() || state.auto_indent_offset != 0)
    {
        Log(LogType::Error, L"cannot apply auto indent on backlog textbox");
        return false;
    }
    textbox->BecomeBacklogTextbox();
    textbox->SetVisible(false);
    if (CoreHelper::SysVars_Exists())
        CoreHelper::SysVars().curBacklogUseTextboxName.pushCurVal() = textbox->GetName();
    // Reached only after the indent check, so a refused textbox is neither stored nor named in the
    // system variables.
    _textbox_for_formatting.pushCurVal() = textbox;
    return true;
}

int32_t NBacklog::LineHeight(sTextbox& state)
{
    const std::shared_ptr<Font>& font = state.face_settings.getFont();
    if (!font)
        return 0;
    // -1 takes the font's line spacing; so does 0, which would leave nothing to divide by.
    const int32_t size = state.getTextLineSize();
    if (size != -1 && size != 0)
        return size;
    // The cast drops any fraction: a spacing of 30.7 counts as 30, and one below 1 becomes 0,
    // which Init handles.
    return static_cast<int32_t>(font->getLineSpacing(state.face_settings.getCharacterSize()));
}

// Needs a live textbox with a font. The line count is stored before the button images are checked,
// so it is updated even when missing images make the call return false. A failure inside the loop
// keeps the buttons already attached for earlier lines.
bool NBacklog::Init(const UIBasicRes& res)
{
    NTextbox* textbox = LiveTextbox();
    if (!textbox)
    {
        KRW_DATA_CHECK_FAILED("_textbox_for_formatting.getCurVal()", "");
        return false;
    }
    sTextbox& state = textbox->GetState();
    if (!state.face_settings.getFont())
    {
        Log(LogType::Error, L"no font set");
        return false;
    }
    // A line height of 0 (no font spacing either) leaves the window without a whole line
    // rather than dividing by it.
    const int32_t lineHeight = LineHeight(state);
    // Integer division counts whole lines only: a height of 200 with lines of 30 gives 6, hence
    // buttons 0 to 5. A count of 0 or less is reported, but does not end the call; the loop below
    // then makes no buttons.
    _max_lines_to_display_in_view = lineHeight != 0 ? state.height / lineHeight : 0;
    if (_max_lines_to_display_in_view <= 0)
        KRW_DATA_CHECK_FAILED("_max_lines_to_display_in_view > 0", "");

    // Kept for the call in Update, which passes this same member back in, so res and _button_res
    // can be one object.
    _button_res = res;
    if (res.image_untouched.empty() || res.image_touched.empty() || res.image_clicked.empty())
    {
        Log(LogType::Error, L"NBacklog::Init button resources not set");
        return false;
    }

    const CTransform* transform = state.FindComponent<CTransform>();
    const float r = transform ? transform->GetR() : 0.f;
    const CRenderable* renderable = state.FindComponent<CRenderable>();
    const int32_t cameraRelationship = renderable ? renderable->_camera_relationship : 0;
    const CLocation* location = state.FindComponent<CLocation>();

    for (int32_t i = 0; i < _max_lines_to_display_in_view; ++i)
    {
        const std::wstring name = kVoiceButtonPrefix + std::to_wstring(i);
        const std::optional<std::shared_ptr<NObj>> old = CObjHelper::getObjWithName_andOfType(name, {NType::button}, true);
        // An empty optional ends the call, while a null pointer inside it just means there is no
        // earlier button to replace.
        if (!old)
            return false;
        const std::shared_ptr<NButton> button = NButton::Create(name, _button_res);
        if (!button)
            return false;
        sButton& buttonState = button->GetState();
        if (CLocation* buttonLocation = buttonState.FindComponent<CLocation>(); buttonLocation && location)
        {
            // The button takes the textbox's screen space, so that both belong to the same one.
            buttonLocation->screenspace_name = location->screenspace_name;
            buttonLocation->screenspace_index = location->screenspace_index;
        }
        buttonState.FindComponent<CTransform>()->SetR(r + 1.f);
        buttonState.FindComponent<CRenderable>()->_camera_relationship = cameraRelationship;
        button->triggerType = NButton::kTriggerBacklogVoice;
        button->SetBacklogVoiceLine(i);
        button->Init_BtnState();
        // The old button bears the same name. It is destroyed only once its replacement has been
        // made, so a failed Create leaves it in place, and before the new one is attached.
        if (*old)
            (*old)->Destroy();
        if (!AttachButton(button))
            return false;
    }
    return true;
}

} // namespace krw
