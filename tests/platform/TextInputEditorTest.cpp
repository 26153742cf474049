/*
 * Drives a TextInputEditor against a fake host whose textbox the tests read and write directly.
 * The table-driven test replays a list of commit, compose and backspace steps and compares only
 * the text left at the end. The two tests after it call the editor step by step to look at what
 * the table cannot show: its editing state, its stored length, and its refusal of input when the
 * textbox has become shorter than that length.
 */
#include "platform/TextInputEditor.h"

#include "support/FailedCheckRecorder.h"
#include "support/TestTextHost.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// One step a player takes in a text-input wait.
struct Step
{
    enum Kind
    {
        Commit,
        Compose,
        Backspace,
    } kind;
    // Passed on for Commit and Compose only; Backspace steps leave it empty because the replay
    // loop never reads it.
    std::wstring text;
};

struct EditCase
{
    const char* name;
    std::wstring textboxBefore;
    std::vector<Step> steps;
    std::wstring textboxAfter;
};

// GoogleTest finds this overload by argument-dependent lookup, so it must stay in the same
// namespace as EditCase. It prints a failing case by name.
void PrintTo(const EditCase& c, std::ostream* out)
{
    *out << c.name;
}

class TextInputEditorTest : public ::testing::TestWithParam<EditCase>
{
};

TEST_P(TextInputEditorTest, LeavesTheExpectedText)
{
    const EditCase& c = GetParam();
    krwtest::TestTextHost host;
    // The text goes in before the editor sees its first event, so a case can start with a textbox
    // the editor did not fill.
    host.textbox = c.textboxBefore;
    krw::TextInputEditor editor;
    for (const Step& step : c.steps)
    {
        switch (step.kind)
        {
        case Step::Commit:
            EXPECT_TRUE(editor.CommitText(host, step.text));
            break;
        case Step::Compose:
            EXPECT_TRUE(editor.EditComposition(host, step.text));
            break;
        case Step::Backspace:
            editor.Backspace(host);
            break;
        }
    }
    EXPECT_EQ(host.textbox, c.textboxAfter);
}

// Each composition step replaces the preview before it. In CompositionBehindCommittedText, "ab" is
// committed, "x" and then "xy" are previewed behind it, and the commit of "Z" takes the place of
// "xy", giving "abZ" and not "abxyZ".
INSTANTIATE_TEST_SUITE_P(
    Cases, TextInputEditorTest,
    ::testing::Values(
        EditCase{"TypeThenBackspace", L"", {{Step::Commit, L"a"}, {Step::Commit, L"b"}, {Step::Backspace, L""}}, L"a"},
        // A two-letter composition, committed as one character.
        EditCase{"CompositionCommittedAsOneCharacter",
                 L"",
                 {{Step::Compose, L"k"}, {Step::Compose, L"ka"}, {Step::Commit, L"\u304B"}},
                 L"\u304B"},
        EditCase{"CompositionBehindCommittedText",
                 L"",
                 {{Step::Commit, L"ab"}, {Step::Compose, L"x"}, {Step::Compose, L"xy"}, {Step::Commit, L"Z"}},
                 L"abZ"},
        // Cancelling the composition takes its preview away.
        EditCase{"CancelledComposition", L"", {{Step::Commit, L"a"}, {Step::Compose, L"xy"}, {Step::Compose, L""}}, L"a"},
        // Text the script put in the box before the wait stays in front of what is typed.
        EditCase{"AppendsToScriptText", L"Name: ", {{Step::Commit, L"A"}, {Step::Compose, L"b"}, {Step::Commit, L"B"}},
                 L"Name: AB"},
        EditCase{"BackspaceOnEmptyTextbox", L"", {{Step::Backspace, L""}, {Step::Compose, L"q"}, {Step::Commit, L"r"}},
                 L"r"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(TextInputEditor, CompositionEndsWithCommitOrEmptyText)
{
    krwtest::TestTextHost host;
    krw::TextInputEditor editor;
    editor.EditComposition(host, L"k");
    EXPECT_TRUE(editor.IsEditing());
    editor.CommitText(host, L"K");
    EXPECT_FALSE(editor.IsEditing());
    // The length counts the committed "K" alone; the preview "k" it replaced adds nothing.
    EXPECT_EQ(editor.LengthBeforeEdit(), 1);

    editor.EditComposition(host, L"x");
    editor.EditComposition(host, L"");
    EXPECT_FALSE(editor.IsEditing());
    EXPECT_EQ(host.textbox, L"K");
}

// The textbox lost characters behind the editor's back (the script changed it): the
// event's text is dropped with the failed check, and a later empty box starts afresh.
TEST(TextInputEditor, ShorterTextboxThanLastCommitIsAFailedCheck)
{
    krwtest::FailedCheckRecorder checks;
    krwtest::TestTextHost host;
    krw::TextInputEditor editor;
    editor.CommitText(host, L"abc");
    // The editor has counted three characters, but one is left, so the check compares 1 >= 3 and
    // fails.
    host.textbox = L"a";

    EXPECT_FALSE(editor.EditComposition(host, L"x"));
    EXPECT_EQ(host.textbox, L"a");
    EXPECT_FALSE(editor.CommitText(host, L"y"));
    EXPECT_EQ(host.textbox, L"a");
    // An assertion that ends the test here, since the lines below index both entries.
    ASSERT_EQ(checks.Texts().size(), 2u);
    EXPECT_NE(checks.Texts()[0].find(L"edited_length >= s_text_len_before_edit"), std::wstring::npos);
    EXPECT_NE(checks.Texts()[0].find(L"textEditingEvent"), std::wstring::npos);
    EXPECT_NE(checks.Texts()[1].find(L"textInputEvent"), std::wstring::npos);

    host.textbox.clear();
    EXPECT_TRUE(editor.CommitText(host, L"z"));
    EXPECT_EQ(host.textbox, L"z");
}

} // namespace
