/*
 * Drives the display of a textbox from frame to frame. ShowText lays out the text and marks a
 * reveal as pending; the next Render starts its clock in AdvanceTextReveal, which derives the
 * shown length from elapsed time, while CompleteTextReveal ends the reveal and lets a waiting
 * script go on. The reveal fields must stay in step with the state's text: reveal_base is the
 * index from which characters appear one by one, and an append takes it from where the previous
 * reveal stood. Ruby textboxes are driven from their base textbox through DrawRubyText.
 */
#include "text/NTextbox.h"

#include "buffers/TextboxBuffer.h"
#include "components/Node.h"
#include "components/Transform.h"
#include "components/TweenCtrl.h"
#include "core/CoreHelper.h"
#include "core/TimeMgr.h"
#include "foundation/FailedCheck.h"
#include "foundation/Helper.h"
#include "foundation/Log.h"
#include "gamestate/SysVars.h"
#include "lua/CSVMgr.h"
#include "script/Parser.h"
#include "script/ParserMgr.h"
#include "text/Font.h"
#include "text/NFace.h"

#include <algorithm>
#include <cmath>

namespace krw {

namespace {

TextReadMethod ReadMethod()
{
    return CoreHelper::SysVars_Exists() ? CoreHelper::SysVars().sysTextReadMethod : TextReadMethod::normal;
}

bool IsCurrentTextbox(const NObj& textbox)
{
    return CoreHelper::SysVars_Exists() && textbox.GetName() == CoreHelper::SysVars().curUseTextareaName.getCurVal();
}

// Null when no script is running; callers test for that before asking for the parser state.
std::shared_ptr<Parser> TopMostParser()
{
    if (!CParserMgr::Exists() || CParserMgr::GetInstance().GetParserCount() == 0)
        return nullptr;
    return CParserMgr::GetInstance().TopMostParser();
}

int64_t NowNs()
{
    return CTimeMgr::Exists() ? CTimeMgr::GetInstance().NowNs() : NHelper::steadyClockNs();
}

// Each pointer is dereferenced without a test, so the lines must not hold null glyphs.
template <class F>
void ForEachGlyph(sTextbox& state, F&& f)
{
    for (const auto& line : state.lines)
        for (const std::shared_ptr<NFace>& glyph : line)
            f(*glyph);
}

} // namespace

NTextbox::NTextbox(const NType& nType, const std::wstring& name, int32_t width, int32_t height)
    : StateObj<sTextbox>(nType, name), textbox_buffer(std::make_shared<CTextboxBuffer>())
{
    GetState().SetSize(width, height);
}

// The reveal fields are copied as they are, so a copy made during a reveal continues from the same
// start time. The current state record is then given the copy as its owner.
NTextbox::NTextbox(const NTextbox& other)
    : StateObj<sTextbox>(other),
      reveal_start_pending(other.reveal_start_pending),
      reveal_base(other.reveal_base),
      reveal_count(other.reveal_count),
      reveal_start_ns(other.reveal_start_ns),
      revealing(other.revealing),
      displayed_text(other.displayed_text),
      auto_wait_elapsed_ms(other.auto_wait_elapsed_ms),
      textbox_buffer(other.textbox_buffer)
{
    _state.getCurVal().SetOwnerObj(this);
}

NTextbox::~NTextbox() = default;

void NTextbox::Render()
{
    {
        const sTextbox& state = GetState();
        // Nothing below runs for a hidden textbox, so a pending reveal stays pending and its clock
        // starts only at the first visible render. A reveal already running keeps its start time
        // and jumps ahead when shown again.
        if (!state.face_settings.getFont() || !state.visible)
            return;
    }
    const bool skip = ReadMethod() == TextReadMethod::skip;
    if (skip || !CoreHelper::CoreVars().gameplaymode.load())
        CompleteTextReveal();
    const int32_t speed = GetState().GetTextSpeed();
    // A speed of 0 counts as instant: the whole text is drawn even if a reveal was pending.
    if (skip || !IsRevealingText() || speed == 0)
    {
        DrawCompleteText();
        const sTextbox& state = GetState();
        if (state.repeat_display)
        {
            if (!state.text_speed_follow_auto)
            {
                // Only marks the reveal as pending; the whole text is still what this frame drew.
                RestartTextReveal();
                auto_wait_elapsed_ms = 0.f;
            }
            else
            {
                int32_t wait = 0;
                if (CoreHelper::SysVars_Exists())
                {
                    const SysVars::UserVars& vars = CoreHelper::SysVars().variables.getCurVal();
                    if (const auto found = vars.find(L"vn_sysAutoWait"); found != vars.end())
                    {
                        const double value = found->second.GetNumber();
                        // The range test comes first because converting an out-of-range double to
                        // int32_t is undefined. NaN fails both comparisons as well, and the wait
                        // then stays 0, which restarts at once.
                        if (value > -2147483648.0 && value < 2147483648.0)
                            wait = int32_t(value);
                    }
                }
                const double delta = CTimeMgr::Exists() ? CTimeMgr::GetInstance().GetDeltaRenderMs() : 0.0;
                auto_wait_elapsed_ms = float(double(auto_wait_elapsed_ms) + delta);
                // With a wait of 1500 and 16 ms frames, the 94th frame brings the sum to 1504 and
                // restarts the text.
                if (!(float(wait) > auto_wait_elapsed_ms))
                {
                    RestartTextReveal();
                    auto_wait_elapsed_ms = 0.f;
                }
            }
        }
    }
    else
        AdvanceTextReveal();
    DrawRubyText();
}

void NTextbox::AdvanceTextReveal()
{
    const int64_t now = NowNs();
    // The clock starts here and not in ShowText, so time spent between layout and the first draw
    // does not eat into the reveal.
    if (reveal_start_pending)
    {
        reveal_start_ns = now;
        reveal_count = 0;
        reveal_start_pending = false;
        revealing = true;
    }
    const int64_t elapsedMs = (now - reveal_start_ns) / 1'000'000;
    const float elapsed = float(elapsedMs);
    const int32_t speed = GetState().GetTextSpeed();
    const float q = speed > 0 ? elapsed / float(speed) : 0.f;
    // Computed afresh from the total time, so slow frames lose no characters. At 30 ms per
    // character, 100 ms gives q = 3.33: three characters count as shown, while the buffer receives
    // the rounded-up 4. With a reveal_base of 10, displayed_text is then 13 characters long.
    reveal_count = int32_t(std::floor(q));
    const std::wstring& text = GetState().text;
    // The sum is made in 64 bits so that it cannot overflow, and is cut to the text length below
    // because the count grows with time, not with the text.
    const size_t shown = size_t(std::max<int64_t>(0, int64_t(reveal_base) + reveal_count));
    displayed_text = text.substr(0, std::min(shown, text.size()));
    // The local pointer keeps the buffer alive through the call even if the member is replaced
    // meanwhile, as ApplySize does.
    const std::shared_ptr<CTextboxBuffer> buffer = textbox_buffer;
    buffer->Render(*this, reveal_base, int32_t(std::ceil(q)), int32_t(elapsedMs));
}

// DrawCompleteText calls this on every frame it draws, so it must be harmless to repeat: the
// fields settle at the same values, and SetReadTransition ignores a second transition.
void NTextbox::CompleteTextReveal()
{
    // Only the textbox currently in use releases the script; a ruby or other textbox finishing its
    // text does not.
    if (const std::shared_ptr<Parser> parser = TopMostParser())
        if (parser->getParserState() == ParserState::WAIT_TEXTDISPLAYFIN && IsCurrentTextbox(*this))
            parser->setParserState(ParserState::PARSE_CONT);
    ApplyReadTransition();
    displayed_text = GetState().text;
    // Text appended later starts its reveal here, leaving what is already shown in place.
    reveal_base = int32_t(displayed_text.size());
    reveal_start_pending = false;
    revealing = false;
    reveal_count = 0;
}

void NTextbox::RestartTextReveal()
{
    reveal_start_pending = true;
    reveal_base = 0;
}

void NTextbox::ApplyReadTransition()
{
    if (!CoreHelper::CoreVars().gameplaymode.load())
        return;
    sTextbox& state = GetState();
    // A destination of 255 would leave the characters at full alpha, so no transition is stored.
    if (state.read_transition_dest_alpha == 255)
        return;
    // The glyphs only receive the transition here; the fade begins when ShowText appends further
    // text.
    const NFace::ReadTransition transition{state.read_transition_dest_alpha, float(state.read_transition_ms), 0.f};
    ForEachGlyph(state, [&](NFace& glyph) { glyph.SetReadTransition(transition); });
    for (auto& [start, ruby] : state.rubies)
        if (ruby.ruby_textbox)
            ForEachGlyph(ruby.ruby_textbox->GetState(), [&](NFace& glyph) { glyph.SetReadTransition(transition); });
}

void NTextbox::DrawCompleteText()
{
    CompleteTextReveal();
    const std::shared_ptr<CTextboxBuffer> buffer = textbox_buffer;
    buffer->Render(*this, -1, -1, -1);
    const sTextbox& state = GetState();
    if (state.text.empty() || !IsCurrentTextbox(*this))
        return;
    // The icon appears only when the script's parser has finished and no tween is left on the
    // textbox.
    const std::shared_ptr<Parser> parser = TopMostParser();
    if (!parser || parser->getParserState() != ParserState::PARSE_FIN)
        return;
    const CTweenCtrl* tweens = state.FindComponent<CTweenCtrl>();
    if (tweens && tweens->HasTweens())
        return;
    DrawWaitingForUserInputIcon();
}

void NTextbox::DrawRubyText()
{
    sTextbox& state = GetState();
    if (state.rubies.empty())
        return;
    // While revealing, the shown part decides: a ruby with start_idx 5 is skipped at 4 characters
    // and drawn from 5 on.
    const std::wstring& reference = revealing ? displayed_text : state.text;
    CNode* node = state.GetComponent<CNode>();
    if (!node)
        return;
    const int32_t speed = state.GetTextSpeed();
    for (auto& [start, rubyText] : state.rubies)
    {
        if (int64_t(reference.size()) < int64_t(rubyText.start_idx) || !rubyText.ruby_textbox)
            continue;
        const std::shared_ptr<NTextbox>& rubyBox = rubyText.ruby_textbox;
        // The ruby textbox is a child only while it is updated and rendered; PopChild below takes
        // it off again, so the next ruby and the next frame start from the same child list.
        if (!node->AddChild(rubyBox))
        {
            KRW_FAILED_CHECK("mynode.AddChild(rubyText.ruby_textbox)", "");
            break;
        }
        sTextbox& rubyState = rubyBox->GetState(NStateGetMethod::PUSH);
        // The ruby gets a fixed speed that makes its reading take as long as its word: at 30 ms
        // per character, a word of 2 with a reading of 4 gives 15 ms each, 60 ms for both.
        rubyState.text_speed_follow_auto = false;
        // An empty reading (a tag with only rubyAt or rubyFont) reveals at once.
        rubyState.textSpeed =
            rubyText.ruby.empty()
                ? 0
                : int32_t(float(speed) * float(rubyText.word.size()) / float(rubyText.ruby.size()));
        rubyState.has_text_speed = true;
        rubyState.textFlowStrength = state.textFlowStrength;
        rubyBox->Update_DFS();
        rubyBox->GetState().face_settings.setFillColor(state.face_settings.getFillColor());
        if (!revealing)
            rubyBox->CompleteTextReveal();
        rubyBox->Render();
        node->PopChild();
    }
}

void NTextbox::SetVisible(bool visible)
{
    GetState(NStateGetMethod::PUSH).visible = visible;
}

void NTextbox::Release()
{
    // Clears the name so that it does not go on pointing at a released textbox. SysVars needs no
    // further test, since IsCurrentTextbox is true only when it exists.
    if (IsCurrentTextbox(*this))
    {
        Logf(LogType::Info, L"textbox: '{}' being disabled. removing from curUseTextboxName", GetName());
        CoreHelper::SysVars().curUseTextareaName.pushCurVal() = L"";
    }
    StateObj<sTextbox>::Release();
}

bool NTextbox::ShowText(const std::wstring& text, bool newPage, bool reveal, bool fromSkippableLine)
{
    // An empty text on a new page still goes through, as it replaces the old text.
    if (text.empty() && !newPage)
        return true;
    sTextbox& state = GetState(NStateGetMethod::PUSH);
    state.text_overflow_next.clear();
    const int32_t before = int32_t(state.text.size());
    // Runs before FormatText, so only characters that were there before the new text start to
    // fade.
    if (!newPage)
    {
        ForEachGlyph(state, [](NFace& glyph) { glyph.StartReadTransition(); });
        for (auto& [start, ruby] : state.rubies)
            if (ruby.ruby_textbox)
                ForEachGlyph(ruby.ruby_textbox->GetState(), [](NFace& glyph) { glyph.StartReadTransition(); });
    }
    state.cur_text_is_from_skippable_line = fromSkippableLine;
    if (!FormatText(text, newPage))
        return false;
    if (!reveal)
    {
        CompleteTextReveal();
        return true;
    }
    // An append during a reveal resumes where it stood: base 10 and count 4 continue at 14,
    // limited to the old text's length because the count can run past it. When idle, reveal_base
    // already lies at the end of the old text.
    if (newPage)
        reveal_base = 0;
    else if (revealing)
        reveal_base = std::min(reveal_base + reveal_count, before);
    reveal_start_pending = true;
    return true;
}

bool NTextbox::DisplayTableTextLine()
{
    const sTextbox& state = GetState();
    if (state.table_text_infos.empty())
        return true;
    std::wstring joined;
    // All cells are read before the text is replaced, so one unreadable cell leaves the current
    // text untouched.
    for (const TableTextInfo& info : state.table_text_infos)
    {
        if (!CCSVMgr::Exists())
            return false;
        std::optional<std::wstring> cell =
            CCSVMgr::GetInstance().get_line(NFilepath(info.filepath_from_krw_top), info.row_number);
        if (!cell)
            return false;
        std::wstring text = std::move(*cell);
        NHelper::replaceAllInPlace(text, L"\\n", L"\n");
        NHelper::replaceAllInPlace(text, L"\\c", L"");
        NHelper::replaceAllInPlace(text, L"\\w", L"");
        NHelper::replaceAllInPlace(text, L"\r", L"");
        // Must come last: a doubled backslash before n has become a backslash and a line break by
        // now, and this turns it into a literal backslash and n.
        NHelper::replaceAllInPlace(text, L"\\\n", L"\\n");
        joined += text;
    }
    return ReplaceText(joined, false, state.cur_text_is_from_skippable_line);
}

void NTextbox::ApplySize()
{
    sTextbox& state = GetState();
    // Taken by value, so the glyph shift uses the same bounds throughout.
    const CoreMath::RectF bounds = state.text_bounds;
    if (CTransform* transform = state.GetComponent<CTransform>())
        transform->SetBoundsCentered(bounds.w, bounds.h);
    // Takes the bounds' offset out of each base position, across the lines only: with bounds.y 6,
    // a horizontal glyph at y 30 moves to 24.
    ForEachGlyph(state, [&](NFace& glyph) {
        CFaceBuffer& buffer = glyph.GetFaceBuffer();
        CoreMath::Vector2<float> base = buffer.getBasePos();
        if (state.textVertical)
            base.x -= bounds.x;
        else
            base.y -= bounds.y;
        buffer.setBasePos(base);
    });
    SetTextAlignment(state.textAlignment);
    // A new buffer replaces the old one instead of changing it, so a copied textbox that shares
    // the old one keeps it.
    textbox_buffer = std::make_shared<CTextboxBuffer>();
}

} // namespace krw
