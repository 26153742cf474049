/*
 * Answers the script parser's questions about text from the current textbox and passes the
 * remaining ones to the default host. The textbox is looked up anew on each call, so a change of
 * current textbox takes effect at once and no pointer to it is kept. Without a textbox, queries
 * give zero or false and the editing calls do nothing. One host object serves the program and is
 * installed only while no other host is.
 */
#include "text/TextboxTextHost.h"

#include "components/ColourComponent.h"
#include "core/CoreHelper.h"
#include "core/ScriptTextHost.h"
#include "gamestate/SysVars.h"
#include "text/NTextbox.h"

namespace krw {

namespace {

// Null before the system variables exist, so callers test the result before use.
std::shared_ptr<NTextbox> CurrentTextbox()
{
    return CoreHelper::SysVars_Exists() ? CoreHelper::SysVars().GetCurTextbox() : nullptr;
}

class TextboxTextHost final : public IScriptTextHost
{
public:
    bool TopMostParserWaitsForText() override { return Default().TopMostParserWaitsForText(); }
    bool TopMostParserWaitsForPlayer() override { return Default().TopMostParserWaitsForPlayer(); }
    void ContinueTopMostParser() override { Default().ContinueTopMostParser(); }
    void UpdateMainParserSkipMode() override { Default().UpdateMainParserSkipMode(); }

    bool HasCurrentTextbox() override { return CurrentTextbox() != nullptr; }
    int TextboxCharacterCount() override
    {
        const std::shared_ptr<NTextbox> textbox = CurrentTextbox();
        return textbox ? int(textbox->GetState().text.size()) : 0;
    }
    void TextboxPopLastCharacter() override
    {
        // This call edits the state directly, so it asks for it with PUSH, where the reading calls
        // do not.
        if (const std::shared_ptr<NTextbox> textbox = CurrentTextbox())
            textbox->GetState(NStateGetMethod::PUSH).PopLastCharacter();
    }
    void TextboxAppendShownAtOnce(const std::wstring& text) override
    {
        if (const std::shared_ptr<NTextbox> textbox = CurrentTextbox())
            textbox->ShowText(text, false, false, false);
    }
    bool TextboxIsRevealing() override
    {
        const std::shared_ptr<NTextbox> textbox = CurrentTextbox();
        return textbox && textbox->IsRevealingText();
    }
    void TextboxCompleteReveal() override
    {
        if (const std::shared_ptr<NTextbox> textbox = CurrentTextbox())
            textbox->CompleteTextReveal();
    }
    float TextboxWorldAlpha() override
    {
        const std::shared_ptr<NTextbox> textbox = CurrentTextbox();
        if (!textbox)
            return 0.f;
        // A textbox without a colour component counts as fully opaque. Otherwise the world alpha
        // of 0 to 255 is scaled to 0 to 1, so 51 gives 0.2.
        const CColour* colour = textbox->GetAbstractState(NStateGetMethod::GET).FindComponent<CColour>();
        return colour ? colour->GetColourWorld().a / 255.f : 1.f;
    }

    // The living voice objects answer, as for the default host.
    bool VoiceObjectExists() override { return Default().VoiceObjectExists(); }

private:
    static IScriptTextHost& Default() { return GetDefaultScriptTextHost(); }
};

} // namespace

IScriptTextHost& GetTextboxTextHost()
{
    // The static object outlives the call, which matters because its bare address is what gets
    // installed.
    static TextboxTextHost s_host;
    return s_host;
}

void InstallTextboxTextHost()
{
    // A repeated call changes nothing, since the first one already left a host installed.
    if (!IsScriptTextHostInstalled())
        SetScriptTextHost(&GetTextboxTextHost());
}

} // namespace krw
