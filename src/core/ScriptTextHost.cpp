/*
 * Routes questions about parsers, the textbox and voices to one current host. Callers fetch it
 * through GetScriptTextHost, which follows an atomic pointer and falls back to a static default
 * host when the pointer is null. The default host looks up the parser and object managers on each
 * call, so it keeps no state that could go stale when they are recreated.
 */
#include "core/ScriptTextHost.h"

#include "objects/ObjHelper.h"
#include "objects/ObjMgr.h"
#include "script/Parser.h"
#include "script/ParserMgr.h"

#include <atomic>

namespace krw {

namespace {

// Until the textbox subsystem installs its host: the parsers answer from the parser
// manager, the voices from the living voice objects; no textbox exists.
class DefaultScriptTextHost final : public IScriptTextHost
{
public:
    bool TopMostParserWaitsForText() override { return TopMostParserIs(ParserState::WAIT_TEXTINPUT); }
    bool TopMostParserWaitsForPlayer() override { return TopMostParserIs(ParserState::PARSE_FIN); }
    void ContinueTopMostParser() override
    {
        // The state is set whatever the parser was doing, so callers check first that it really
        // waits.
        if (std::shared_ptr<Parser> parser = TopMostParser())
            parser->setParserState(ParserState::PARSE_CONT);
    }
    void UpdateMainParserSkipMode() override
    {
        if (HasParser())
            if (std::shared_ptr<Parser> main = CParserMgr::GetInstance().MainParser())
                main->UpdateSkipMode();
    }
    bool HasCurrentTextbox() override { return false; }
    int TextboxCharacterCount() override { return 0; }
    void TextboxPopLastCharacter() override {}
    void TextboxAppendShownAtOnce(const std::wstring&) override {}
    bool TextboxIsRevealing() override { return false; }
    void TextboxCompleteReveal() override {}
    float TextboxWorldAlpha() override { return 0.f; }
    bool VoiceObjectExists() override
    {
        return CObjMgr::Exists() && !CObjHelper::getObjsWithNType(NType::sound_voice).empty();
    }

private:
    // An ended script (an empty stack) waits for nothing.
    static bool HasParser() { return CParserMgr::Exists() && CParserMgr::GetInstance().GetParserCount() > 0; }
    static std::shared_ptr<Parser> TopMostParser()
    {
        return HasParser() ? CParserMgr::GetInstance().TopMostParser() : nullptr;
    }
    static bool TopMostParserIs(ParserState state)
    {
        std::shared_ptr<Parser> parser = TopMostParser();
        // No parser gives false for every state.
        return parser && parser->getParserState() == state;
    }
};

DefaultScriptTextHost g_defaultHost;
std::atomic<IScriptTextHost*> g_host{nullptr};

} // namespace

IScriptTextHost& GetScriptTextHost()
{
    // One load serves both the null test and the dereference, so a swap in between cannot yield
    // null.
    IScriptTextHost* host = g_host.load(std::memory_order_acquire);
    return host ? *host : g_defaultHost;
}

void SetScriptTextHost(IScriptTextHost* host)
{
    // Only the pointer is stored: the caller keeps ownership and must install null or another host
    // before destroying this one.
    g_host.store(host, std::memory_order_release);
}

// Tests only for null, so installing the default host explicitly also counts as installed.
bool IsScriptTextHostInstalled() { return g_host.load(std::memory_order_acquire) != nullptr; }

IScriptTextHost& GetDefaultScriptTextHost() { return g_defaultHost; }

} // namespace krw
