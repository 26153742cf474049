/*
 * Reads inline style markup one character at a time and turns each finished tag into a changed
 * face and ruby records. potential_style_parse gathers a tag's text in the MarkupState; at the
 * closing bracket it hands that text to apply_style_string, which splits it with SplitTag and runs
 * the commands in turn on a copy of the face settings. A ruby record opened by a tag stays open
 * while its characters are laid out and is completed at the end mark. The calls must therefore go
 * through the text in order, with one MarkupState for the run.
 */
#include "text/Formatter.h"

#include "commands/Command.h"
#include "commands/CommandMgr.h"
#include "expr/VarParserMgr.h"
#include "foundation/DataCheck.h"
#include "foundation/FailedCheck.h"
#include "foundation/Helper.h"
#include "foundation/Log.h"
#include "resources/NFilepath.h"
#include "text/Font.h"
#include "text/FontMgr.h"
#include "text/NTextbox_state.h"

#include <cwchar>

namespace krw {

namespace {

// One command of a tag: tokens starts with the command's name, and raw holds the text after it
// with its spacing kept, which a ruby reading needs.
struct TagCommand
{
    std::vector<std::wstring> tokens;
    std::wstring raw;
};

// A number word (checkStringIsNumber: at most eight integer digits) read as the integer at
// its start.
bool ReadInt(const std::vector<std::wstring>& tokens, size_t index, int32_t& out)
{
    // On failure out keeps its value, so a caller can preset the default of an optional token.
    if (index >= tokens.size() || !NHelper::checkStringIsNumber(tokens[index]))
        return false;
    out = static_cast<int32_t>(std::wcstol(tokens[index].c_str(), nullptr, 10));
    return true;
}

// The command table's record of a style command; none without it.
const NCommand* FindStyleCommand(const wchar_t* name)
{
    if (!CCommandMgr::Exists())
        return nullptr;
    const CCommandMgr::CommandMap& cmdMap = CCommandMgr::GetInstance().GetData().cmdMap;
    const auto iter = cmdMap.find(name);
    return iter == cmdMap.end() ? nullptr : iter->second.get();
}

// The font a markup name names under Fonts/, or none after "failed to load font:'{}'".
std::shared_ptr<Font> LoadMarkupFont(const std::wstring& name, NFilepath& path)
{
    std::wstring unquoted = name;
    if (CVarParserMgr::Exists())
        unquoted = CVarParserMgr::GetInstance().UnquoteAndReplaceBraces(unquoted);
    unquoted = NHelper::unquoteString(unquoted);
    // path is set before the load is tried, so the error message and the rubyFont command can both
    // use it.
    path = NFilepath::EvalKrwPath(L"Fonts/", unquoted);
    std::shared_ptr<Font> font;
    if (CFontMgr::Exists())
        font = CFontMgr::GetInstance().GetResource(path, LIFETIME_DEFAULT);
    // The line is located in apply_style_string, whose font commands call this.
    if (!font)
        Log(LogType::Error, AppendSourceLocation(fmt::format(L"failed to load font:'{}'", path.filepath_from_krw_top()),
                                                 MakeSourceLocation(__FILE__, __LINE__, "apply_style_string")));
    return font;
}

// Splits a tag into its commands in the order written; false when it does not split.
bool SplitTag(const std::wstring& tag, std::vector<std::pair<std::wstring, TagCommand>>& commands)
{
    // The first token exists from the start; after a bar the list is empty until white space opens
    // a token, which is how the space behind a bar is enforced.
    std::vector<std::wstring> tokens(1);
    std::wstring raw;
    // A repeated name is dropped and the first one counts: "textSize 20 | textSize 30" gives size
    // 20.
    auto store = [&]() {
        const std::wstring& name = tokens.front();
        for (const auto& command : commands)
            if (command.first == name)
                return;
        commands.emplace_back(name, TagCommand{tokens, raw});
    };
    for (size_t i = 0; i < tag.size(); ++i)
    {
        const wchar_t c = tag[i];
        // The space that ends the name arrives while there is still one token, so raw begins right
        // after it.
        if (tokens.size() >= 2)
            raw.push_back(c);
        if (c == L'|')
        {
            // A bar needs white space before it, and a name that white space has already ended.
            if (i == 0 || !NHelper::isTrimmableSpace(tag[i - 1]) || tokens.size() < 2)
                return false;
            // Takes back the bar itself, which was pushed at the top of the loop.
            raw.pop_back();
            store();
            tokens.clear();
            raw.clear();
        }
        else if (NHelper::isTrimmableSpace(c))
        {
            // A run of spaces opens a single token, and leading spaces open none because the first
            // token is still empty.
            if (tokens.empty() || !tokens.back().empty())
                tokens.emplace_back();
        }
        else
        {
            // Text that touches the bar, as in "|ruby", has no token to go into.
            if (tokens.empty())
                return false;
            tokens.back().push_back(c);
        }
    }
    // Refuses a last command without an argument, and also a tag that ends in a bar.
    if (tokens.size() < 2)
        return false;
    store();
    return true;
}

// The tag's ruby record: the one this tag appended, or a new one.
RubyInfo& TagRuby(std::vector<RubyInfo>& out_rubyinfo, bool& appended)
{
    if (!appended)
    {
        out_rubyinfo.emplace_back();
        appended = true;
    }
    return out_rubyinfo.back();
}

// The error line carries the place of the rule that refused the text.
MarkupResult Malformed(const std::wstring& text, const std::string& location)
{
    Log(LogType::Error, AppendSourceLocation(fmt::format(L"bad format text: '{}'", text), location));
    return MarkupResult::malformed;
}

} // namespace

bool apply_style_string(const std::wstring& tag, CFaceBuffer& style, std::vector<RubyInfo>& out_rubyinfo)
{
    // The tag "<>" arrives here empty and leaves the face as it is.
    if (tag.empty())
        return true;
    std::vector<std::pair<std::wstring, TagCommand>> commands;
    if (!SplitTag(tag, commands))
        return false;

    // All four records must be found, even for a tag that holds only ruby commands.
    const NCommand* styleCommands[4] = {};
    const wchar_t* const styleNames[4] = {L"textSize", L"textColour", L"textShadow", L"textFont"};
    for (size_t i = 0; i < 4; ++i)
    {
        styleCommands[i] = FindStyleCommand(styleNames[i]);
        if (!styleCommands[i])
        {
            KRW_FAILED_CHECK("iter != cmdMap.end()", "");
            return false;
        }
    }
    const NCommand* textSize = styleCommands[0];
    const NCommand* textColour = styleCommands[1];
    const NCommand* textShadow = styleCommands[2];
    const NCommand* textFont = styleCommands[3];

    // Shared by the ruby commands of this tag, so "ruby x | rubyAt 3" fills one record and not
    // two.
    bool rubyAppended = false;
    for (const auto& [name, command] : commands)
    {
        const std::vector<std::wstring>& tokens = command.tokens;
        // A command that matches no branch of this chain is passed over without failing the tag.
        if (textSize->checkCommandMatch(tokens))
        {
            int32_t size = 0;
            if (!ReadInt(tokens, 1, size))
                return false;
            style.setCharacterSize(size);
        }
        else if (textColour->checkCommandMatch(tokens))
        {
            const NHelper::ColourFromTokens colour = NHelper::getColourFromTokens(tokens, 1);
            if (colour.failed)
                return false;
            FaceFillColour fill;
            fill.colour0 = colour.colour;
            fill.colour0_stop = 1.0f;
            fill.colour1 = CoreMath::Colour(255.f, 255.f, 255.f, 255.f);
            style.setFillColor(fill);
        }
        else if (textShadow->checkCommandMatch(tokens))
        {
            int32_t mode = 0;
            if (!ReadInt(tokens, 1, mode))
                return false;
            const NHelper::ColourFromTokens colour = NHelper::getColourFromTokens(tokens, 3);
            // With mode 0 the colour may be missing or unreadable; white is then set below.
            if (mode != 0 && colour.failed)
                return false;
            int32_t thickness = 0;
            ReadInt(tokens, 2, thickness);
            // The colour starts at token 3. Written as one token, it leaves the offset at 4 and 5;
            // otherwise tokens 3 to 6 belong to it and the offset is read from 7 and 8. Missing
            // offsets stay 0.
            const size_t xIndex = colour.one_token ? 4 : 7;
            CoreMath::Vector2<int> offset{0, 0};
            ReadInt(tokens, xIndex, offset.x);
            ReadInt(tokens, xIndex + 1, offset.y);
            style.setOutlineThickness(float(thickness));
            style.setOutlineOffset(offset);
            style.setOutlineColor(colour.failed ? CoreMath::Colour(255.f, 255.f, 255.f, 255.f) : colour.colour);
        }
        else if (textFont->checkCommandMatch(tokens))
        {
            NFilepath path;
            // SplitTag stores no command with fewer than two tokens, so index 1 exists.
            std::shared_ptr<Font> font = LoadMarkupFont(tokens[1], path);
            if (!font)
                return false;
            style.setFont(font);
        }
        else if (name == L"ruby")
        {
            // Taken from the raw text and not from the tokens, so a reading of several words keeps
            // its inner spaces.
            const std::wstring reading = NHelper::trim(command.raw);
            if (!reading.empty())
                TagRuby(out_rubyinfo, rubyAppended).ruby = reading;
        }
        else if (name == L"rubyAt")
        {
            int32_t offset = 0;
            if (!ReadInt(tokens, 1, offset))
                return false;
            TagRuby(out_rubyinfo, rubyAppended).absolute_offset = offset;
        }
        else if (name == L"rubyFont")
        {
            std::vector<std::wstring> asFont = tokens;
            // Under the borrowed name the textFont record can judge the token count; a mismatch
            // skips the command and does not fail the tag.
            asFont.front() = L"textFont";
            if (!textFont->checkCommandMatch(asFont))
                continue;
            NFilepath path;
            // The font is loaded here only to prove that it can be; the record keeps its path.
            if (!LoadMarkupFont(tokens[1], path))
                return false;
            TagRuby(out_rubyinfo, rubyAppended).custom_font = path.filepath_from_krw_top();
        }
    }
    return true;
}

// For "<textSize 20>A</>" the first bracket opens the tag, the next 11 characters go to the
// buffer, ">" applies them, "A" is laid out, and the last three characters close the scope.
MarkupResult potential_style_parse(sTextbox& state, const std::wstring& text, bool backlog, size_t i,
                                   const CFaceBuffer& face_settings, MarkupState& markup,
                                   std::vector<RubyInfo>& out_rubyinfo)
{
    if (backlog)
        return MarkupResult::laid_out;
    if (i > 0 && text[i - 1] == L'\\')
        return MarkupResult::laid_out;
    const wchar_t c = text[i];
    if (c == L'>')
    {
        // Ends "</>" and also a tag closed in itself, such as "<textSize 20/>", whose text was
        // dropped at the slash and is not applied.
        if (i >= 2 && text[i - 1] == L'/')
        {
            if (!markup.in_tag && !markup.closing)
                return Malformed(text, KRW_LOCATION);
            markup.tag_style.reset();
            markup.in_tag = false;
            markup.closing = false;
            // An end_idx of -1 marks a record still open; a scope without ruby finds none here.
            if (!out_rubyinfo.empty() && out_rubyinfo.back().end_idx == -1)
            {
                RubyInfo& ruby = out_rubyinfo.back();
                if (ruby.start_idx == -1)
                {
                    KRW_DATA_CHECK_FAILED("out_rubyinfo.back().start_idx != -1", "");
                    return MarkupResult::malformed;
                }
                // With start_idx 5 and two characters added since, the text has 7 characters, so
                // end_idx is 6 and the word is characters 5 and 6. With none added, end_idx is 4
                // and the word is empty.
                ruby.end_idx = int32_t(state.text.size()) - 1;
                if (ruby.end_idx >= ruby.start_idx)
                    ruby.word = state.text.substr(size_t(ruby.start_idx), size_t(ruby.end_idx - ruby.start_idx + 1));
                else
                    ruby.word.clear();
            }
            return MarkupResult::consumed;
        }
        if (markup.in_tag)
        {
            markup.in_tag = false;
            if (!markup.tag_style)
                markup.tag_style = face_settings;
            if (!apply_style_string(markup.tag_buffer, *markup.tag_style, out_rubyinfo))
                return Malformed(text, KRW_LOCATION);
            // Points at the next character to be laid out. Records of earlier tags already have a
            // start and are left alone.
            if (!out_rubyinfo.empty() && out_rubyinfo.back().start_idx == -1)
                out_rubyinfo.back().start_idx = int32_t(state.text.size());
            markup.tag_buffer.clear();
            return MarkupResult::consumed;
        }
        return Malformed(text, KRW_LOCATION);
    }
    if (c != L'<')
    {
        if (markup.in_tag)
        {
            // Only a slash directly before ">" drops the tag; any other slash stays in the buffer,
            // so a font name may contain one.
            if (c == L'/' && i + 1 < text.size() && text[i + 1] == L'>')
                markup.tag_buffer.clear();
            else
                markup.tag_buffer.push_back(c);
        }
        return (markup.in_tag || markup.closing) ? MarkupResult::consumed : MarkupResult::laid_out;
    }
    // A "<" that ends the text is handled like the start of an end mark.
    const bool last = i + 1 >= text.size();
    if (!last && text[i + 1] != L'/')
    {
        // Scopes do not nest: tag_style stays set from the opening bracket until the end mark.
        if (markup.in_tag || markup.tag_style)
            return Malformed(text, KRW_LOCATION);
        markup.in_tag = true;
        markup.closing = false;
        markup.tag_style = face_settings;
        return MarkupResult::consumed;
    }
    if (markup.closing)
        return Malformed(text, KRW_LOCATION);
    markup.in_tag = false;
    markup.closing = true;
    return MarkupResult::consumed;
}

} // namespace krw
