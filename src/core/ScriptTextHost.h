#pragma once
// What the window's text input and the layer manager's text reading need from the script
// parser and the current textbox, and nothing more. The parser and textbox subsystems
// answer these questions; the window and the layer manager only ask them, so neither
// depends on how parsers or textboxes work.
//
// One host is installed for the process (core thread only). Until a subsystem installs
// its own, the engine's default host answers from the parser manager and knows no
// textbox and no voice object.

#include <string>

namespace krw {

class IScriptTextHost
{
public:
    virtual ~IScriptTextHost() = default;

    // ---- Parsers -------------------------------------------------------------------

    // The topmost running parser waits for typed text (the text-input wait). False when
    // no parser runs.
    virtual bool TopMostParserWaitsForText() = 0;
    // The topmost running parser has stopped after a displayed text and waits for the
    // player to continue. False when no parser runs.
    virtual bool TopMostParserWaitsForPlayer() = 0;
    // Lets the topmost parser read on (ends either wait). Nothing when no parser runs.
    virtual void ContinueTopMostParser() = 0;
    // The main parser keeps or ends text skipping, once per update.
    virtual void UpdateMainParserSkipMode() = 0;

    // ---- The current textbox -------------------------------------------------------

    virtual bool HasCurrentTextbox() = 0;
    // Characters of the current textbox's text; 0 without a textbox.
    virtual int TextboxCharacterCount() = 0;
    // Removes the last character (nothing when the text is empty), writing the textbox's
    // state at the current script line.
    virtual void TextboxPopLastCharacter() = 0;
    // Appends text to the current textbox, shown at once (no gradual reveal).
    virtual void TextboxAppendShownAtOnce(const std::wstring& text) = 0;
    // The textbox is still revealing its text character by character.
    virtual bool TextboxIsRevealing() = 0;
    // Shows the rest of the text at once; a parser waiting for the text display reads on.
    virtual void TextboxCompleteReveal() = 0;
    // The alpha of the textbox's world colour (0 to 1); 0 without a textbox.
    virtual float TextboxWorldAlpha() = 0;

    // ---- Voices --------------------------------------------------------------------

    // At least one voice object exists (it holds the text during automatic reading).
    virtual bool VoiceObjectExists() = 0;
};

// The installed host, or the default one. Installing null puts the default back.
IScriptTextHost& GetScriptTextHost();
void SetScriptTextHost(IScriptTextHost* host);
// Whether a host other than the default is installed.
bool IsScriptTextHostInstalled();
// The default host, whose parser answers other hosts may hand on.
IScriptTextHost& GetDefaultScriptTextHost();

} // namespace krw
