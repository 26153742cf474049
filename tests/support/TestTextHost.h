#pragma once
// A script-text host for tests: one textbox held as a plain text, parser waits as flags,
// and counters of what the engine asked for. Installed for the life of a scope:
//
//   krwtest::TestTextHost host;               // GetScriptTextHost() answers with it
//   host.waitsForText = true; host.textbox = L"";
//   ... host.textbox, host.continued

#include "core/ScriptTextHost.h"

#include <string>

namespace krwtest {

class TestTextHost : public krw::IScriptTextHost
{
public:
    TestTextHost() { krw::SetScriptTextHost(this); }
    ~TestTextHost() override { krw::SetScriptTextHost(nullptr); }
    TestTextHost(const TestTextHost&) = delete;
    TestTextHost& operator=(const TestTextHost&) = delete;

    bool TopMostParserWaitsForText() override { return waitsForText; }
    bool TopMostParserWaitsForPlayer() override { return waitsForPlayer; }
    void ContinueTopMostParser() override
    {
        ++continued;
        waitsForText = false;
        waitsForPlayer = false;
    }
    void UpdateMainParserSkipMode() override { ++skipModeUpdates; }

    bool HasCurrentTextbox() override { return hasTextbox; }
    int TextboxCharacterCount() override { return hasTextbox ? static_cast<int>(textbox.size()) : 0; }
    void TextboxPopLastCharacter() override
    {
        if (!textbox.empty())
            textbox.pop_back();
    }
    void TextboxAppendShownAtOnce(const std::wstring& text) override { textbox += text; }
    bool TextboxIsRevealing() override { return revealing; }
    void TextboxCompleteReveal() override
    {
        ++revealsCompleted;
        revealing = false;
        if (onRevealComplete)
            onRevealComplete();
    }
    float TextboxWorldAlpha() override { return hasTextbox ? alpha : 0.f; }

    bool VoiceObjectExists() override
    {
        ++voiceQueries;
        if (onVoiceQuery)
            onVoiceQuery();
        return voiceExists;
    }

    bool waitsForText = false;
    bool waitsForPlayer = false;
    bool hasTextbox = true;
    std::wstring textbox;
    bool revealing = false;
    float alpha = 1.f;
    int revealsCompleted = 0;
    // Runs when the reveal is completed (what the textbox does for a parser waiting on it).
    void (*onRevealComplete)() = nullptr;
    bool voiceExists = false;
    int continued = 0;
    int skipModeUpdates = 0;
    int voiceQueries = 0;
    // Runs inside every voice query (the search the engine mutes its log around).
    void (*onVoiceQuery)() = nullptr;
};

} // namespace krwtest
