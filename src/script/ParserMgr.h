#pragma once
// CParserMgr: owns every running script: a stack of parsers whose bottom is the main
// parser, started from the game's initial script. The layer manager creates it at start;
// the engine core runs its per-update step and destroys it at close. Reading lines, called
// and parallel scripts and the temporary lines arrive with the script parser subsystem.

#include "foundation/Singleton.h"

#include <cstdint>
#include <deque>
#include <memory>
#include <optional>
#include <string>

namespace krw {

class Parser;
class SysVars;

class CParserMgr : public CoreUtility::Singleton<CParserMgr>
{
public:
    CParserMgr();
    virtual ~CParserMgr();

    // Creates the main parser on Scripts/<filepath> and ties the bottom screen space to
    // it. False when the stack is not empty or the script cannot be had ("main parser
    // could not be created. filepath: '{}'").
    bool Init(SysVars& sysvars, const std::wstring& filepath);

    // The per-update step with the update delta: removes finished parsers above the main
    // one, lets the parsers read, then runs the queued temporary lines.
    void Continue(double deltaMs);

    size_t GetParserCount() const { return _parserDeque.size(); }
    // The bottom of the stack; a failed check (and empty) when there is none.
    std::shared_ptr<Parser> MainParser();
    // The topmost ordinary (non-parallel) script; a failed check (and empty) on an empty
    // stack, the main parser when only parallel scripts lie above it.
    std::shared_ptr<Parser> TopMostParser();
    // The current parser: during a turn the one being read, between turns the top of the
    // stack. Failed checks (and none) on an empty stack or an index past its end.
    std::shared_ptr<Parser> CurParser();
    // Makes the parser at that index the current one; a failed check and no change when
    // the index is not on the stack.
    void SetCurParserIndex(int32_t index);
    // The top of the stack becomes the current parser and the one being read, so a script
    // that was just started reads its first lines at once. A failed check (and none) on an
    // empty stack.
    std::shared_ptr<Parser> TopMostParserForRead();
    // The parser whose turn is running; none outside a turn. A failed check on an empty
    // stack.
    std::shared_ptr<Parser> CurParser_Parsing_Optional();
    std::shared_ptr<Parser> GetParserByUniqueId(int32_t uniqueId) const;

    // "[Stack]", the current parse position, then one block per parser from the top down.
    std::wstring GetStackDump() const;

    void CountReadLine() { ++_read_line_count; }
    bool IsReadLineLimitReached() const { return _read_line_count > 4999; }
    static constexpr int32_t GetReadLineLimit() { return 5000; }
    void ResetReadLineCount()
    {
        _read_line_count = 0;
        _read_line_limit_logged = false;
    }

private:
    std::deque<std::shared_ptr<Parser>> _parserDeque;
    std::shared_ptr<Parser> _main_parser;
    int32_t _read_line_count = 0;
    int32_t _cur_parser_index = 0;
    std::optional<int32_t> _cur_parsing_parser_index;
    int32_t _next_parser_unique_id = 1;
    bool _read_line_limit_logged = false;
};

} // namespace krw
