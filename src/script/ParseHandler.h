#pragma once
// ParseHandler: the line handler of the script parser. It takes one line of script text
// (a line a parser reads from its script, or a temporary line of a button, a key trigger,
// an event, Lua or an inline command) and turns it into command calls: comments go,
// continued scenario text goes to the text commands, line macros are applied, the line is
// split into command segments at " | ", each segment's expressions are substituted, its
// tokens built into the command record and the record handed to ExecuteLine.
//
// Its module state is the line being handled right now and where it came from; messages,
// creation places and tweens read them. Core thread only: the state has no guard, and a
// command that handles lines itself (an inline command, a temporary line run at once)
// overwrites it.

#include "commands/CommandHelper.h"
#include "commands/ParseInfo.h"
#include "foundation/CommandResult.h"

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace krw {
class Parser;
}

namespace krw::ParseHandler {

// One line to be handled.
struct ParseInfo
{
    // Where the line came from, for messages: empty for script lines, "obj: '{}'" for the
    // lines of objects; other sources write their own.
    std::wstring source;
    std::wstring line;
    // 0: a line of a script, read by its own parser; 1: any other source.
    int32_t parse_type = 1;
    // Given with no running parser as its source; its command records say so.
    bool no_source_parser = false;
    // The line was read before (read-line tracker): the text commands may skip it.
    bool is_skippable_line = false;
    // Used by the queue of temporary lines only.
    bool suspend_parsers_until_started = false;
    // The command segment at which the next run of the line starts. Only lines of parse
    // type 1 keep it here; a script line keeps it in its parser.
    std::optional<int32_t> continue_parsing_command_index;

    ParseInfo() = default;
    ParseInfo(std::wstring lineText, int32_t parseType);
    // A line of an object: the source "obj: '{}'" with its name, parse type 1.
    ParseInfo(std::wstring_view objName, std::wstring lineText);
};

// ---- Handling a line ---------------------------------------------------------------------

// A line of a script, with the result of the line before (4 carries a block comment on).
CommandResult ParseLine(int32_t sourceParserUniqueId, ParseInfo& info, int32_t previousResult);
// ParseLine for a caller that reads the clock (LogClock::NowNs()) at the edges of its lines
// itself: the line started at clockNs, which is left holding the reading that ended it. A
// line that took long enough is reported as ParseLine reports it.
CommandResult ParseLine_ClockedByCaller(int32_t sourceParserUniqueId, ParseInfo& info, int32_t previousResult,
                                        int64_t& clockNs);
// A line that runs now whatever the scenario state (loop bodies, temporary lines); previous
// result 0.
CommandResult ParseLine_Immediate(int32_t sourceParserUniqueId, ParseInfo& info);
// An inline command (the command part of an if line) as its tokens, with what running them
// as plain tokens needs worked out once: an if line whose shape is kept runs the same
// command again without building it anew.
struct InlineCommand
{
    InlineCommand() = default;
    explicit InlineCommand(std::vector<std::wstring> commandTokens);

    std::vector<std::wstring> tokens;
    // Every token plain (no white space, quote, parenthesis, brace, bar or "//") and no sync
    // or scenario mark in front.
    bool plain = false;
    // The command record of a plain run (the tokens, their joined text as the line and the
    // unparsed line), lent to one run at a time: a run nested in it builds its own.
    krw::ParseInfo record;
    bool recordLent = false;
    // The command the first token of a plain command names.
    NamedCommand named;
};

// An inline command run now for the source parser exactly as ParseLine_Immediate runs its
// tokens joined with blanks, without joining and taking them apart again. Only for a plain
// command while no macros apply; empty (nothing ran) otherwise. A result of 18 or 19 leaves
// the command unfinished: the caller queues it from its first segment. noSourceParser: the
// command's record says that no running script issued it.
std::optional<CommandResult> RunPlainTokens_Immediate(int32_t sourceParserUniqueId, InlineCommand& command,
                                                      bool noSourceParser = false);
// The line handler itself. Answers the line's CommandResult; sets or clears the continue
// index of the line, which lives in the source parser for parse type 0 and in the record
// for parse type 1.
CommandResult ParseLine_Actual(ParseInfo& info, int32_t sourceParserUniqueId, bool forced, int32_t previousResult);

// ---- The pieces of line handling ---------------------------------------------------------

// Cuts a "//" comment outside double quotes (quotes toggle, no escapes): a line beginning
// with it becomes empty; a ":" right before the first "//" keeps the whole line, so
// addresses with "://" survive.
std::wstring StripLineComment(std::wstring_view line);
// The command segments: split at a "|" with white space before it and white space (or the
// end of the line) after it, outside double quotes and parentheses; a line whose first word
// names if, elseif or else is one segment. Each segment loses its bar, one blank before the
// bar, its leading white space and a leading "~"; empty segments are dropped.
std::vector<std::wstring> SplitCommandSegments(std::wstring_view line);
// The text begins with a name of the lua command, or with "~" and one.
bool IsLuaLine(std::wstring_view text);
// The word finds the command of that registered name, as a line's first word finds its
// command (its configured names and aliases too); before the command manager has started,
// only the registered name does.
bool NamesCommand(std::wstring_view word, std::wstring_view registeredName);
// The line macros applied to the (trimmed) line, unless the parsing parser has macros off
// or the line defines a macro.
std::wstring ApplyMacros(const std::wstring& line);
// The command macro of the first token, if any, applied once to the tokens.
std::vector<std::wstring> ApplyCommandMacros(std::vector<std::wstring> tokens);
// The continue rule after segment index of count returned result, acting on the line's
// owner of the continue index (the parser for parse type 0, else the record): true when the
// line stops here. 18 and 19 keep the index at the segment; a script parser that started
// waiting before the last segment gets the next one.
bool UpdateContinueIndex(ParseInfo& info, Parser* parser, int32_t index, int32_t count, int32_t result);
// The tokens from first on, joined with single blanks; empty when first is past the end.
std::wstring JoinTokens(const std::vector<std::wstring>& tokens, size_t first);

// Splits a command text at white space. A double quote opens a quoted part that white space
// does not split, closed by the next double quote not preceded by a backslash (or by the
// end of the text). Quote characters stay in their tokens unless quotedStringsApart makes
// each quoted part, quotes included, a token of its own. A token beginning with "//" ends
// the list; with keepCommentTail the rest of the text from it becomes one last token.
std::vector<std::wstring> Tokenize(std::wstring_view text, bool keepCommentTail, bool quotedStringsApart);
// Tokenize(text, false, false) into tokens, whose strings keep their storage where they can:
// for a record filled again on every run.
void TokenizeInto(std::wstring_view text, std::vector<std::wstring>& tokens);
// The first tokens of the text as Tokenize(text, false, false) gives them, as views of the
// text, at most as many as first holds; answers how many there are.
size_t LeadingTokens(std::wstring_view text, std::span<std::wstring_view> first);

// ---- Continued scenario text -------------------------------------------------------------

// Which text command a scenario continuation line goes to, and the text it gets.
struct ScenarioRoute
{
    enum class Handler
    {
        line,
        lineCont,
    };
    Handler handler = Handler::line;
    std::wstring text;
};
// A text beginning with a double quote goes to line; one beginning with "-" and a double
// quote to lineCont; anything else to lineCont with "-" and a double quote put in front.
ScenarioRoute RouteScenarioText(std::wstring_view trimmedStart);

// ---- Temporary lines ---------------------------------------------------------------------

// Hands the line to the parser manager's queue of temporary lines on behalf of the source
// parser (-1: the base parser of the current screen space). With block the source parser
// waits until the line has finished. The temporary id while the line stays queued; none when
// it ran to its end at once or was refused.
std::optional<int32_t> PushTemporaryParse(int32_t sourceParserUniqueId, ParseInfo info, bool block);
// PushTemporaryParse for the base parser, blocking nothing.
std::optional<int32_t> PushTemporaryParse_Default(ParseInfo info);

// ---- Module state ------------------------------------------------------------------------

// Sets the current parse line and its source (empty: no source given).
void SetCurParseLine(std::wstring_view line, std::wstring_view source);
const std::wstring& GetCurParseLine();
const std::wstring& GetCurParseSource();
// "line: {}" with the current parse line, then ", source: {}" when the source is known.
std::wstring GetCurParseLineInfo();
// "cur parse line: {}", "\nscript index: {}" with the current parser's stack index, then
// "\nsource: {}" when the source is known.
std::wstring GetCurParseDebugText();

} // namespace krw::ParseHandler
