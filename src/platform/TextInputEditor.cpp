/*
 * Keeps committed text and an input method's preview apart in one textbox by a single remembered
 * length. Whatever lies beyond that length is preview, popped from the end before new text is
 * appended. Only a commit moves the length up.
 */
#include "platform/TextInputEditor.h"

#include "core/ScriptTextHost.h"
#include "foundation/Debugger.h"
#include "foundation/FailedCheck.h"

namespace krw {

bool TextInputEditor::RemovePreview(IScriptTextHost& host, int characterCount, const char* handler)
{
    if (characterCount < _lengthBeforeEdit)
    {
        ReportFailedCheck("edited_length >= s_text_len_before_edit", __FILE__, __LINE__, handler);
        DebugBreakIfAttached();
        return false;
    }
    // With 5 committed characters and a preview of 3, the count is 8 and three pops leave 5;
    // without a preview nothing is popped.
    for (int i = characterCount - _lengthBeforeEdit; i > 0; --i)
        host.TextboxPopLastCharacter();
    return true;
}

bool TextInputEditor::CommitText(IScriptTextHost& host, const std::wstring& text)
{
    const int characterCount = host.TextboxCharacterCount();
    // A textbox emptied since the last commit (a new page) starts again from nothing.
    if (characterCount == 0)
        _lengthBeforeEdit = 0;
    if (_editing)
    {
        _editing = false;
        if (!RemovePreview(host, characterCount, "textInputEvent"))
            return false;
    }
    host.TextboxAppendShownAtOnce(text);
    _lengthBeforeEdit = host.TextboxCharacterCount();
    return true;
}

bool TextInputEditor::EditComposition(IScriptTextHost& host, const std::wstring& composition)
{
    _editing = true;
    const int characterCount = host.TextboxCharacterCount();
    if (characterCount == 0)
        _lengthBeforeEdit = 0;
    if (!RemovePreview(host, characterCount, "textEditingEvent"))
        return false;
    // The remembered length stays as it was, so the next change or commit can remove this preview.
    host.TextboxAppendShownAtOnce(composition);
    if (composition.empty())
        _editing = false;
    return true;
}

void TextInputEditor::Backspace(IScriptTextHost& host)
{
    host.TextboxPopLastCharacter();
    --_lengthBeforeEdit;
}

} // namespace krw
