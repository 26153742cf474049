#include "text/Backlog.h"

#include "core/CoreHelper.h"
#include "foundation/FailedCheck.h"
#include "foundation/Helper.h"
#include "foundation/Log.h"
#include "gamestate/SysVars.h"
#include "text/NTextbox.h"

#include <algorithm>

namespace krw {

namespace {

std::wstring WithLineFeeds(std::wstring text)
{
    NHelper::replaceAllInPlace(text, L"\\n", L"\n");
    return text;
}

} // namespace

bool NBacklog::pushNewLine(const std::wstring& text, bool with_prefix)
{
    // The open window shows lines by their index: a line stored now would move under the
    // player's eyes. A game keeps its story still while the backlog is shown.
    if (CoreHelper::SysVars_Exists() && CoreHelper::SysVars().backlog_showing.getCurVal())
    {
        Log(LogType::Error, L"attempting to log to backlog when backlog showing. likely you faded it out.");
        return false;
    }
    NTextbox* textbox = LiveTextbox();
    if (!textbox || !_add_lines || text.empty())
        return true;

    std::wstring prefix;
    if (with_prefix && CoreHelper::SysVars_Exists())
    {
        const SysVars& vars = CoreHelper::SysVars();
        if (!_lines.empty())
            prefix = vars.backlog_new_page_prefix.getCurVal();
        prefix += vars.backlog_current_speaker.getCurVal();
    }

    // The voice goes to the line on which the text begins: the prefix's line feeds are
    // counted once its escapes have become line feeds, a continuation's leading line feeds
    // as they stand.
    if (!_pending_voices.empty())
    {
        BacklogVoice voice = std::move(_pending_voices.front());
        _pending_voices.pop_front();
        int32_t feeds = 0;
        if (with_prefix)
        {
            const std::wstring converted = WithLineFeeds(prefix);
            feeds = int32_t(std::count(converted.begin(), converted.end(), L'\n'));
        }
        else
        {
            const size_t textStart = text.find_first_not_of(L'\n');
            feeds = int32_t(textStart == std::wstring::npos ? text.size() : textStart);
        }
        const int32_t key = GetLastLineIndex() + feeds;
        if (_voices.contains(key))
        {
            Log(LogType::Error, KRW_WITH_LOCATION(fmt::format(L"backlog voice already exists at line: {}", key)));
            return false;
        }
        _voices.emplace(key, std::move(voice));
    }

    // What the textbox makes of the text is stored as it is; a text it refuses to lay out
    // leaves the lines as they were.
    if (with_prefix)
        AppendText(prefix);
    AppendText(text);
    return true;
}

bool NBacklog::AppendText(std::wstring text)
{
    NHelper::replaceAllInPlace(text, L"\\n", L"\n");
    ApplyPendingText();
    NTextbox* textbox = LiveTextbox();
    if (!textbox)
        return true;
    const std::wstring last = _lines.empty() ? std::wstring() : _lines.back();
    if (!textbox->ReplaceText(last, false, false) || !textbox->ShowText(text, false, false, false))
        return false;
    const std::wstring& wrapped = textbox->GetState().wrapped_text;
    if (!_lines.empty())
        _lines.pop_back();
    size_t start = 0;
    for (size_t feed = wrapped.find(L'\n'); feed != std::wstring::npos; feed = wrapped.find(L'\n', start))
    {
        _lines.emplace_back(wrapped, start, feed - start);
        start = feed + 1;
    }
    _lines.emplace_back(wrapped, start);
    return true;
}

void NBacklog::QueueVoice(const BacklogVoice& voice) { _pending_voices.push_back(voice); }

void NBacklog::Reset()
{
    _lines.clear();
    _voices.clear();
}

int32_t NBacklog::GetLastLineIndex() const { return _lines.size() < 2 ? 0 : int32_t(_lines.size()) - 1; }

} // namespace krw
