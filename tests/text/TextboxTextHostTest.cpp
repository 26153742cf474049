// The script-text host the engine installs at start: the window's text input and the
// layer manager's reading work on the current textbox through it.

#include "text/TextboxFixture.h"

#include "components/ColourComponent.h"
#include "components/Node.h"
#include "core/CoreHelper.h"
#include "core/ScriptTextHost.h"
#include "gamestate/Entities.h"
#include "objects/NRoot.h"
#include "text/TextboxTextHost.h"

namespace texttest {
namespace {

using namespace krw;

class TextboxTextHostTest : public TextboxFixture
{
};

TEST_F(TextboxTextHostTest, TheCurrentTextboxThroughTheHost)
{
    IScriptTextHost& host = GetScriptTextHost();
    // The addresses are compared, so it has to be the very same host object and not merely one
    // that behaves alike.
    ASSERT_EQ(&host, &GetTextboxTextHost()) << "installed by the engine's start";
    EXPECT_FALSE(host.HasCurrentTextbox());
    // Without a current textbox the count is 0, so a caller need not ask HasCurrentTextbox first.
    EXPECT_EQ(host.TextboxCharacterCount(), 0);

    auto textbox = Make(0, 0);
    // The textbox is put under the root and then made current by its name, "tb", which is the
    // default in Make.
    CoreHelper::Entities().pRoot->GetAbstractState(NStateGetMethod::PUSH).FindComponent<CNode>()->AddChild(textbox);
    Vars().curUseTextareaName.setCurVal(L"tb");
    ASSERT_TRUE(host.HasCurrentTextbox());
    ASSERT_TRUE(textbox->ShowText(L"abc", true, true, false));
    EXPECT_TRUE(host.TextboxIsRevealing());
    // The count covers all three characters while they are still being revealed.
    EXPECT_EQ(host.TextboxCharacterCount(), 3);
    host.TextboxCompleteReveal();
    EXPECT_FALSE(host.TextboxIsRevealing());
    EXPECT_EQ(textbox->GetDisplayedText(), L"abc");

    CColour* colour = textbox->GetAbstractState(NStateGetMethod::PUSH).FindComponent<CColour>();
    ASSERT_NE(colour, nullptr);
    EXPECT_FLOAT_EQ(host.TextboxWorldAlpha(), 1.f);
    // The colour holds alpha as 0 to 255, while the host reports it as 0 to 1.
    colour->_val.a = 0;
    EXPECT_FLOAT_EQ(host.TextboxWorldAlpha(), 0.f) << "a transparent textbox holds the reading";
    colour->_val.a = 255;

    host.TextboxAppendShownAtOnce(L"de");
    EXPECT_EQ(textbox->GetState().text, L"abcde");
    EXPECT_FALSE(host.TextboxIsRevealing()) << "shown at once";
    // Popping takes the e from "abcde", and the count follows the text down to 4.
    host.TextboxPopLastCharacter();
    EXPECT_EQ(textbox->GetState().text, L"abcd");
    EXPECT_EQ(host.TextboxCharacterCount(), 4);
    EXPECT_FALSE(host.VoiceObjectExists());

    Vars().curUseTextareaName.setCurVal(L"nothing");
    EXPECT_FALSE(host.HasCurrentTextbox());
    // The name now matches no textbox, so the pop has no target and must not fall back to the one
    // used before.
    host.TextboxPopLastCharacter();
    EXPECT_EQ(textbox->GetState().text, L"abcd");
}

} // namespace
} // namespace texttest
