#include "app/ScriptTextHost.h"

#include <atomic>

namespace krw {

namespace {

// Before the parser and textbox subsystems install their host: no parser waits, no
// textbox and no voice object exist.
class NoScriptTextHost final : public IScriptTextHost
{
public:
    bool TopMostParserWaitsForText() override { return false; }
    bool TopMostParserWaitsForPlayer() override { return false; }
    void ContinueTopMostParser() override {}
    void UpdateMainParserSkipMode() override {}
    bool HasCurrentTextbox() override { return false; }
    int TextboxCharacterCount() override { return 0; }
    void TextboxPopLastCharacter() override {}
    void TextboxAppendShownAtOnce(const std::wstring&) override {}
    bool TextboxIsRevealing() override { return false; }
    bool VoiceObjectExists() override { return false; }
};

NoScriptTextHost g_defaultHost;
std::atomic<IScriptTextHost*> g_host{nullptr};

} // namespace

IScriptTextHost& GetScriptTextHost()
{
    IScriptTextHost* host = g_host.load(std::memory_order_acquire);
    return host ? *host : g_defaultHost;
}

void SetScriptTextHost(IScriptTextHost* host)
{
    g_host.store(host, std::memory_order_release);
}

} // namespace krw
