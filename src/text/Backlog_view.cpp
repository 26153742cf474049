/*
 * Moves a window of _max_lines_to_display_in_view rows over the stored lines, tracked by its
 * bottom index _last_line_in_view. scrollBacklog opens, moves or closes the window and joins its
 * lines into _pending_text. ApplyPendingText hands that text to the textbox as a separate step, so
 * a scroll alone does not change the text shown. SetScrollRatio turns its ratio into a relative
 * step and goes through scrollBacklog too.
 */
#include "text/Backlog.h"

#include "core/CoreHelper.h"
#include "foundation/Helper.h"
#include "foundation/Log.h"
#include "foundation/LogClock.h"
#include "gamestate/SysVars.h"
#include "script/Parser.h"
#include "script/ParserMgr.h"
#include "text/NTextbox.h"

#include <algorithm>
#include <limits>

namespace krw {

namespace {

bool ViewBacklogShowing() { return CoreHelper::SysVars_Exists() && CoreHelper::SysVars().backlog_showing.getCurVal(); }

void LogNotInitialised() { Log(LogType::Error, L"attempting to scroll backlog when not initialised"); }

// Closing the backlog lets the script read on, unless it waits for the player at a text.
void ContinueTopMostParser()
{
    if (!CParserMgr::Exists() || CParserMgr::GetInstance().GetParserCount() == 0)
        return;
    const std::shared_ptr<Parser> parser = CParserMgr::GetInstance().TopMostParser();
    if (parser && parser->getParserState() != ParserState::PARSE_FIN)
        parser->setParserState(ParserState::PARSE_CONT);
}

} // namespace

void NBacklog::scrollBacklog(int32_t delta, bool allow_close)
{
    if (!LiveTextbox())
    {
        LogNotInitialised();
        return;
    }
    if (delta == 0)
        return;
    LogClock clock(L"scrollBacklog", 0.f);
    const int32_t m = _max_lines_to_display_in_view;
    // An unmeasured window ends the call here, ahead of SetShowing, so scrolling cannot open the
    // backlog before Init.
    if (m == -1)
        return;
    const int32_t c = GetLastLineIndex();
    // Summed in 64 bits, since a large delta could overflow int32_t before the clamp below.
    int64_t e = int64_t(_last_line_in_view) + delta;
    if (delta < 0 && (!ViewBacklogShowing() || _lines.empty()))
    {
        // Opening always shows the newest lines, whatever the delta.
        SetShowing(true);
        e = c;
    }
    else if (delta > 0 && e > c && allow_close)
    {
        SetShowing(false);
        ContinueTopMostParser();
    }
    e = std::clamp<int64_t>(e, std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max());
    _last_line_in_view = std::max(int32_t(e), m - 1);
    const int64_t top = int64_t(_last_line_in_view) - m + 1;
    const int64_t end = std::min<int64_t>(top + m, int64_t(_lines.size()));
    _pending_text.clear();
    for (int64_t i = top; i < end; ++i)
    {
        if (i > top)
            _pending_text.push_back(L'\n');
        _pending_text += _lines[size_t(i)];
    }
}

void NBacklog::ApplyPendingText()
{
    if (_pending_text.empty())
        return;
    NTextbox* textbox = LiveTextbox();
    if (!textbox)
    {
        LogNotInitialised();
        return;
    }
    // The window's lines are already as wide as the textbox: shown at once, unwrapped.
    sTextbox& state = textbox->GetState(NStateGetMethod::PUSH);
    const int32_t width = state.width;
    const int32_t height = state.height;
    state.SetSize(0, 0);
    textbox->ShowText(_pending_text, true, false, false);
    textbox->CompleteTextReveal();
    // AppendText wraps new text at this size, so it has to be back before another line is stored.
    state.SetSize(width, height);
    _pending_text.clear();
}

void NBacklog::SetShowing(bool showing)
{
    if (NTextbox* textbox = LiveTextbox())
        textbox->SetVisible(showing);
    if (CoreHelper::SysVars_Exists())
        CoreHelper::SysVars().backlog_showing.pushCurVal() = showing;
}

float NBacklog::GetScrollRatio() const
{
    const int64_t n = static_cast<int64_t>(_lines.size());
    const int64_t m = _max_lines_to_display_in_view;
    const int64_t a = std::max<int64_t>(_last_line_in_view, 0);
    if (!ViewBacklogShowing() || n - 1 == a || m == -1)
        return 1.0f;
    // The index of the top line over the largest possible top index.
    float ratio = 1.0f;
    if (n > m)
        ratio = static_cast<float>(a - m + 1) / static_cast<float>(n - m);
    return NHelper::clampFloat(ratio, 0.0f, 1.0f);
}

void NBacklog::SetScrollRatio(float ratio)
{
    const float x = NHelper::clampFloat(ratio, 0.0f, 1.0f);
    const int64_t n = static_cast<int64_t>(_lines.size());
    const int64_t m = _max_lines_to_display_in_view;
    const int64_t target = m == -1 ? 0 : m + static_cast<int64_t>(x * static_cast<float>(n - m)) - 1;
    const int64_t delta = std::clamp<int64_t>(target - _last_line_in_view, std::numeric_limits<int32_t>::min(),
                                              std::numeric_limits<int32_t>::max());
    scrollBacklog(int32_t(delta), false);
}

NBacklog::DisplayedVoice NBacklog::GetDisplayedVoice(int32_t n) const
{
    const int32_t m = _max_lines_to_display_in_view;
    const int32_t first = std::max(0, _last_line_in_view - m + 1);
    auto entry = _voices.lower_bound(first);
    for (int32_t step = 0; step < n && entry != _voices.end(); ++step)
        ++entry;
    if (entry == _voices.end() || int64_t(entry->first) >= int64_t(first) + m)
        return {};
    return {entry->first - first, entry->second};
}

} // namespace krw
