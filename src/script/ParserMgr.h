#pragma once
// CParserMgr: owns every running script: a stack of parsers whose bottom is the main
// parser, started from the game's initial script, with called and parallel scripts above
// it, and the queue of temporary command lines that buttons, key triggers, events and Lua
// run on a parser's behalf. Once per update tick the engine runs Continue: finished
// scripts leave the stack, every eligible parser gets one turn to read, then the queued
// temporary lines run.
//
// Unique ids are never given twice while the engine runs: timers, checkers, clickable
// areas and temporary lines keep a parser's id to act for it later, and must never act
// for an unrelated script that happens to get the id again.
//
// Where the members are defined:
//   ParserMgr.cpp              stack, lookups, the per-frame step, the temporary-line
//                              queue's drop and run (RemoveTemporaries, Continue_temporary,
//                              RunTemporary, HasParseInfoTemporary)
//   ParserMgr_temporaries.cpp  pushing temporary lines and the unique-script lock
//   ParserMgr_save.cpp         save and load
//
// Core thread only.

#include "foundation/Singleton.h"

#include <cstdint>
#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace pugi {
class xml_node;
}

namespace krw {

class Parser;
class SysVars;
struct TemporaryParseInfo;
namespace ParseHandler {
struct InlineCommand;
}

class CParserMgr : public CoreUtility::Singleton<CParserMgr>
{
public:
    using ParserPtr = std::shared_ptr<Parser>;
    // (source_script_id, unique_id) of a removed parser whose caller waits for it.
    using BranchWait = std::pair<int32_t, int32_t>;

    static constexpr int32_t kReadLineLimit = 5000;
    // Scripts started one inside another: a started script reads its first lines inside
    // the command that started it, one level deeper in the engine's own stack for each
    // script it starts in turn; a script that starts itself under a new id each time would
    // otherwise nest until the program's stack ran out.
    static constexpr int32_t kMaxNestedStarts = 64;
    // The error of a line queued (or loaded without an id) once the temporary ids have
    // reached the largest int.
    static constexpr const wchar_t* kNoTemporaryIdLeft = L"we have reached the maximum possible temporary lines.";

    CParserMgr();
    virtual ~CParserMgr();

    // ---- Life and admission -------------------------------------------------------------
    // Creates the main parser (id 0) on Scripts/<filepath> and ties the bottom screen space
    // to it. False when the stack is not empty, the script cannot be had ("main parser could
    // not be created. filepath: '{}'") or there is no screen space. The state stays
    // PARSE_FIN: the caller starts it.
    bool Init(SysVars& sysvars, const std::wstring& filepath);
    // False (with a warning) when a parser with that custom id runs, or the id's normalised
    // path begins with a prefix of scripts_to_prevent_load.
    bool CanLoadScript(const std::wstring& script_id);
    // The same with the prevented prefixes of the given system variables (none: no prefix).
    bool CanLoadScriptWith(const SysVars* sysvars, const std::wstring& script_id) const;

    // ---- The per-frame step and stack changes -------------------------------------------
    // Removes finished parsers, gives each eligible parser a turn, then runs the queued
    // temporary lines.
    void Continue(double deltaMs);
    // Admits a parser at the top; a parser without a unique id gets the next one. False for
    // an empty pointer, a refused custom id, a start nested past kMaxNestedStarts (an error
    // line naming the script) or exhausted ids.
    bool PushParser(ParserPtr parser);
    // Removes the top parser; refused for the main parser and for the base parser of the
    // current screen space.
    bool PopParser();
    // Ends (PARSE_SCRIPT_FIN) every parser above the base parser of the named screen space
    // and removes the screen spaces above it.
    bool pop_all_parsers_above_screenspace(const std::wstring& screenspace_name);
    void RemoveFinishedParsers();
    // The next unique ids: the highest live id + 1 (0 when none).
    void UpdateNextUniqueIds();
    void SetCurParserToTop();
    // The base parser follows the screen spaces; the temporary lines and the core's queued
    // event functions are dropped.
    void RebaseOnScreenspaces();
    // Each caller stops waiting for its removed branch script.
    void ReleaseBranchWaits(const std::vector<BranchWait>& waits);

    // ---- Lookups ------------------------------------------------------------------------
    // Every accessor answers none after its failed check (empty stack, index off the stack).
    size_t GetParserCount() const { return _parserDeque.size(); }
    const std::deque<ParserPtr>& GetParsers() const { return _parserDeque; }
    ParserPtr MainParser();
    ParserPtr CurParser();
    // The parser whose turn is running; none outside a turn.
    ParserPtr CurParser_Parsing_Optional();
    // As the optional form, with a failed check when there is none.
    ParserPtr CurParser_Parsing();
    ParserPtr GetParserAtIndex_Optional(int32_t index) const;
    ParserPtr GetParserAtIndex(int32_t index) const;
    // None for a negative id.
    ParserPtr GetParserByUniqueId(int32_t uniqueId) const;
    // The same without taking a share of the parser, for a look that ends before anything
    // can change the stack: every command asks it.
    Parser* FindParserByUniqueId(int32_t uniqueId) const;
    ParserPtr GetParserByUniqueIdOrBase(int32_t uniqueId);
    ParserPtr GetParserByUniqueIdOrCur(int32_t uniqueId);
    ParserPtr GetParserByCustomId(const std::wstring& customId) const;
    // The topmost ordinary (non-parallel) script; the main parser when only parallel
    // scripts lie above it.
    ParserPtr TopMostParser();
    // The top of the stack becomes the current parser and the one being read, so a script
    // that was just started reads its first lines at once.
    ParserPtr TopMostParserForRead();
    // The base parser of the current screen space.
    ParserPtr BaseParser();
    // Makes the parser at that index the current one; a failed check and no change when
    // the index is not on the stack.
    void SetCurParserIndex(int32_t index);
    // Current and parsing index, during a turn only (a failed check between frames).
    void SetParserIndex(int32_t index);
    void UpdateBaseParserIndex();

    int32_t GetCurParserIndex() const { return _cur_parser_index; }
    std::optional<int32_t> GetCurParsingParserIndex() const { return _cur_parsing_parser_index; }
    int32_t GetBaseParserIndex() const { return _base_parser_index; }
    int32_t GetNextParserUniqueId() const { return _next_parser_unique_id; }
    int32_t GetNextTemporaryUniqueId() const { return _next_temporary_unique_id; }

    // "[Stack]", the current parse position, then one block per parser from the top down.
    std::wstring GetStackDump() const;

    // ---- Read-line counter of the running turn ------------------------------------------
    void CountReadLine() { ++_read_line_count; }
    bool IsReadLineLimitReached() const { return _read_line_count > kReadLineLimit - 1; }
    static constexpr int32_t GetReadLineLimit() { return kReadLineLimit; }
    void ResetReadLineCount()
    {
        _read_line_count = 0;
        _read_line_limit_logged = false;
    }
    int32_t GetReadLineCount() const { return _read_line_count; }
    // Parser::ReadScript calls running one inside another (a script's turn, and the first
    // lines of each script started inside it).
    void EnterRead() { ++_read_nesting; }
    void LeaveRead() { --_read_nesting; }
    bool IsReadLineLimitLogged() const { return _read_line_limit_logged; }
    void SetReadLineLimitLogged() { _read_line_limit_logged = true; }

    // ---- Temporary lines and the unique-script lock -------------------------------------
    // Runs the line at once when a parser turn allows it, else queues it; the temporary id
    // when queued, none when it finished at once or was refused.
    std::optional<int32_t> PushParseInfo_temporary(TemporaryParseInfo info, bool runAtOnce);
    // The inline command of a conditional for its source parser, which waits for it while it
    // stays queued: PushParseInfo_temporary of the joined tokens with block set. A plain
    // command that can run at once is handed to the command table without becoming a text
    // again. noSourceParser: the conditional's own line named no running script.
    void PushInlineCommand(int32_t sourceParserUniqueId, ParseHandler::InlineCommand& command,
                           bool noSourceParser = false);
    // Mode 0 drops the finished lines (and those whose source parser is gone), mode 1 all;
    // a dropped blocking line no longer holds its source parser.
    void RemoveTemporaries(int mode);
    // Runs the queued lines once, after the parsers.
    void Continue_temporary();
    // Runs one line for its source parser (the current parser meanwhile); false when that
    // parser is gone.
    bool RunTemporary(TemporaryParseInfo& info);
    bool HasParseInfoTemporary(int32_t temporaryId) const;
    const std::deque<TemporaryParseInfo>& GetTemporaries() const { return _parse_info_temporaries; }
    std::deque<TemporaryParseInfo>& GetTemporaries() { return _parse_info_temporaries; }
    void SetSuspendParsersForTemporaries(int32_t value) { _suspend_parsers_for_temporaries = value; }
    int32_t GetSuspendParsersForTemporaries() const { return _suspend_parsers_for_temporaries; }
    bool unique_script_lock(int32_t uniqueId);
    bool unique_script_unlock();
    std::optional<int32_t> UniqueScriptLock() const { return _unique_script_locked; }

    // ---- Save and load (ParserMgr_save.cpp) ---------------------------------------------
    // Appends the CParserMgr element (the parsers but the dialog script's, the queued
    // temporary lines but save lines, the unique-script lock). A blocking save line stops
    // holding its parser, in the running game too. False, with nothing left in the
    // document, when a parser cannot be written.
    bool SaveToData(pugi::xml_node doc);
    // A manager for a load, built aside from the running one: it never touches the system
    // variables, and is thrown away, or handed to InstallLoaded once it loaded whole.
    static std::unique_ptr<CParserMgr> CreateAside();
    // Fills this (new, aside) manager from the document's CParserMgr element. Every parser
    // and value is read and checked before anything else happens; each parser is admitted
    // as a push admits it, against the stack being built and the running game's system
    // variables (running: its prevented prefixes and starting screen spaces); loaded holds
    // the system variables the load installs. False on any failure.
    bool InitFromData(pugi::xml_node doc, const SysVars& loaded, const SysVars* running);
    // The running manager takes the loaded stack, temporary lines, lock and counters; the
    // old ones go with the loaded object. The caller then installs the loaded system
    // variables and updates the base parser index.
    static void InstallLoaded(std::unique_ptr<CParserMgr> loaded);

    // ---- Re-creation ----------------------------------------------------------------
    // True while the engine destroys the parser manager and creates its successor (the
    // layer manager's start does): objects released meanwhile must leave the parsers
    // alone, since the ones they would reach are being thrown away.
    static bool IsBeingRecreated() { return s_being_recreated; }
    static void SetBeingRecreated(bool recreating) { s_being_recreated = recreating; }

private:
    // Queues a line that did not finish (or was not run) and, for a blocking line, makes
    // its source parser wait for it; the temporary id, none when refused.
    std::optional<int32_t> QueueTemporary(TemporaryParseInfo info, const ParserPtr& source);
    // The id after the highest one, which stops at the largest int.
    static int32_t IdAfter(int32_t id);
    // The counter's id, the counter then one higher; none once the counter has reached the
    // largest int, as a push refuses then (one more would overflow to a negative id).
    static std::optional<int32_t> TakeId(int32_t& counter);

    static inline bool s_being_recreated = false;

    std::deque<ParserPtr> _parserDeque;
    std::deque<TemporaryParseInfo> _parse_info_temporaries;
    ParserPtr _main_parser;
    int32_t _read_line_count = 0;
    int32_t _cur_parser_index = 0;
    std::optional<int32_t> _cur_parsing_parser_index;
    int32_t _base_parser_index = 0;
    int32_t _next_parser_unique_id = 1;
    int32_t _next_temporary_unique_id = 0;
    int32_t _suspend_parsers_for_temporaries = 0;
    bool _read_line_limit_logged = false;
    std::optional<int32_t> _unique_script_locked;
    int32_t _read_nesting = 0;
    // Built by CreateAside: the destructor leaves the system variables alone.
    bool _built_aside = false;
};

} // namespace krw
