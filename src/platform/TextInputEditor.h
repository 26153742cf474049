#pragma once
// Typed and composed text during a script's text-input wait. Committed text is appended to
// the current textbox at once; an input method's composition is shown behind it as a
// preview that every change replaces and the commit removes. The editor remembers how
// long the textbox was after the last commit, which is where a preview starts.
//
// The window's event handlers call it only while the topmost parser waits for text and a
// textbox exists; the caller checks both. Core thread only.

#include <string>

namespace krw {

class IScriptTextHost;

class TextInputEditor
{
public:
    // Committed text. Replaces a composition preview, then appends the text. False (after
    // the failed check "edited_length >= s_text_len_before_edit") when the textbox holds
    // fewer characters than the last commit left, and the text is dropped.
    bool CommitText(IScriptTextHost& host, const std::wstring& text);
    // The input method's composition changed: the previous preview is replaced by this one
    // (an empty composition ends the preview). False, with the same failed check, when the
    // textbox holds fewer characters than the last commit left.
    bool EditComposition(IScriptTextHost& host, const std::wstring& composition);
    // Backspace outside a composition: removes the textbox's last character.
    void Backspace(IScriptTextHost& host);
    // The window lost the focus: a composition in progress is abandoned.
    void EndComposition() { _editing = false; }

    bool IsEditing() const { return _editing; }
    int LengthBeforeEdit() const { return _lengthBeforeEdit; }

private:
    // Removes the preview behind the committed text; false when the textbox is shorter
    // than the committed text (reported with the calling handler's name).
    bool RemovePreview(IScriptTextHost& host, int characterCount, const char* handler);

    // s_text_len_before_edit: characters of the textbox after the last commit.
    int _lengthBeforeEdit = 0;
    // s_text_editing: a composition preview is shown.
    bool _editing = false;
};

} // namespace krw
