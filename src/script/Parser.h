#pragma once
// Parser: one running script: its text split into lines, the read position, the parser
// state that says whether it may read on, its identity on the parser stack, and the
// per-script settings and script-local variables that commands read and write while its
// lines run. Every script that runs is a Parser: the main script, every script started by
// script, parallel_script or the dialog, and every parser restored from a save.
//
// Where the members are defined:
//   Parser.cpp             creation, content, resets and states
//   Parser_read.cpp        the turn and the reading loop
//   Parser_goto.cpp        positioning: lines, bookmarks, other script files, arguments
//   Parser_readtracker.cpp the read-line tracker
//   Parser_save.cpp        save and load
//
// Core thread only.

#include "expr/VNVar.h"
#include "foundation/CommandResult.h"
#include "foundation/Vector.h"
#include "gamestate/LineTrackVar.h"
#include "input/UIBasicRes.h"
#include "resources/NFilepath.h"

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

namespace pugi {
class xml_node;
}

namespace krw {

class ScriptBlockIndex;

// 7, 8 and 27 are unused. Stored in save data as a number: never renumber.
enum class ParserState : uint8_t
{
    FORBID_READ = 0,
    PARSE_CONT = 1,
    PARSE_FIN = 2,
    PARSE_SCRIPT_FIN = 3,
    PARSE_FIN_MAYBE_INFINITE_LOOP = 4,
    PARSE_CUT_TEXT_OVERFLOW = 5,
    TRY_WAIT_CMDFIN = 6,
    WAIT_TIME = 9,
    WAIT_CMDFIN = 10,
    WAIT_EXTERNAL_SCRIPT_FINISH = 11,
    WAIT_BTNSEL = 12,
    WAIT_TWEEN_FINISH = 13,
    WAIT_ANIMATION_FINISH = 14,
    WAIT_OBJECT_DESTRUCTION = 15,
    WAIT_MSGBOXSEL = 16,
    WAIT_TEXTDISPLAYFIN = 17,
    WAIT_MOVIEFIN = 18,
    WAIT_MOVIEFIN_FREE = 19,
    WAIT_TEXTINPUT = 20,
    WAIT_CORE_UPDATE = 21,
    WAIT_ASYNC_RESOURCE_FETCH = 22,
    WAIT_THREADED_RESOURCE_FETCH = 23,
    WAIT_PREVENTCONTINUEREAD = 24,
    WAIT_PARSE_EVENT = 25,
    WAIT_STATE_UPDATE = 26,
    PARALLEL_SCRIPT_YIELD = 28,
    ENGINE_STATE_YIELD = 29,
};

// The state's name; "INVALID: {}" with the number for values without a state.
std::wstring ParserStateToString(ParserState state);

class Parser
{
    struct PrivateTag
    {
    };

public:
    // 1: an ordinary script (the main script, script, the dialog script); 2: a parallel
    // script (parallel_script).
    static constexpr uint8_t kScriptTypeOrdinary = 1;
    static constexpr uint8_t kScriptTypeParallel = 2;
    static constexpr int32_t kInitialBlankAutowaitLine = -2;

    // The script-local (TEMP_LOCAL) variables: exact name -> variable.
    using Vars = std::unordered_map<std::wstring, VNVar>;
    using NameSet = std::unordered_set<std::wstring>;
    using IdSet = std::unordered_set<int32_t>;
    // The read-line tracker's ranges: first line -> last line.
    using ReadRanges = std::map<int32_t, int32_t>;

    // Loads the script from the data directory (cached stream, else read at once) and builds
    // a parser on its text, in PARSE_FIN. Empty, with "script: {} does not exist" (or "is
    // empty" for a file without bytes), when the file cannot be had.
    static std::shared_ptr<Parser> Create(const std::wstring& customId, const NFilepath& path, uint8_t scriptType);
    // A parser on text already in memory, in PARSE_FIN, with a placeholder path.
    static std::shared_ptr<Parser> CreateWithContent(const std::wstring& customId, const std::wstring& text,
                                                     uint8_t scriptType);
    // The call text of a script call: the path's text, then the bookmark (when not empty) and
    // each argument, each after one blank. Custom ids and starting points are made of it.
    static std::wstring MakeCustomId(const NFilepath& path, const std::wstring& bookmark,
                                     const std::vector<std::wstring>& arguments);

    // Only through Create and CreateWithContent. A custom id holding a full stop is taken
    // as a path and normalised.
    Parser(PrivateTag, const std::wstring& customId);
    ~Parser();
    Parser(const Parser&) = delete;
    Parser& operator=(const Parser&) = delete;

    // ---- Content ------------------------------------------------------------------------
    // Replaces the script text and its lines: split at every line feed, carriage returns and
    // a byte-order mark kept (the line handler drops them). The read position stays.
    void create_content_from_text(const std::wstring& text);
    // Re-targets the parser onto another script: path, custom id (the path's text) and text.
    void reset_with_content(const NFilepath& path, const std::wstring& text);
    // Before a jump: clears the continue index and the blank-line auto-wait line; with full,
    // also the script-local variables, the macro switch and the line-tracked flags. True.
    bool ResetForJump(bool full);
    // auto_on_camera, obj_create_origin and the UI resources back to their initial values.
    void ResetLineTrackedFlags();
    std::wstring GetWaitBtnPrefix() const;

    const std::wstring& GetCustomId() const { return _custom_id.getCurVal(); }
    // Writes the custom id at the current line (a final jump renames its script call).
    void SetCustomId(const std::wstring& customId) { _custom_id.setCurVal(customId); }
    const NFilepath& GetFilepath() const { return _filepath_from_krw_top; }
    const std::wstring& GetScriptText() const { return _script_text; }
    const std::vector<std::wstring>& GetScriptLines() const { return _script_lines; }
    // The line being read (or the bookmark line a jump landed on).
    const std::wstring& GetCurrentLineText() const { return _current_line; }
    // The line after readlineno: the next one to be read; empty past the end.
    std::wstring GetNextLineText() const;

    // ---- States -------------------------------------------------------------------------
    // Changes the state with the transition checks: only ordinary scripts pause, a wait is
    // never replaced by another wait, nothing follows PARSE_SCRIPT_FIN, the main parser
    // cannot finish. Refusals are logged and answer false.
    bool setParserState(ParserState state);
    ParserState getParserState() const { return _ParserState; }
    // At the end of the script; for a parser above the main one also in PARSE_SCRIPT_FIN.
    bool IsFinished() const;
    // readlineno past the last line, or the end-of-file flag set.
    bool isEOF() const;
    // Waits for scripts it started, for temporary lines, for a parser event, or is in a
    // wait state (logged).
    bool IsWaiting() const;
    // A time wait of ms (WAIT_TIME); nothing for a negative duration or while text is
    // skipped.
    void SetScriptDelay(int32_t ms);
    double GetScriptDelayTotal() const { return _script_delay_ms_total; }
    double GetScriptDelayPassed() const { return _script_delay_ms_passed; }

    // ---- Reading loop -------------------------------------------------------------------
    // The parser's turn with the update delta: resolves its wait and, when it may, reads.
    bool Continue(double deltaMs);
    // Reads lines until the line loop stops; false when it did not read (close requested,
    // FORBID_READ). The destination line is always -1 (no destination).
    bool ReadScript(int32_t destLine);
    // The line loop.
    void ReadScript_Parse();
    // Whether the line loop stops before the next line (and the state it leaves).
    bool ReadScriptBreak();

    // ---- Positioning --------------------------------------------------------------------
    // After the given number of lines counted as read.
    bool warp_to_line(int32_t lineCount);
    // On the line that declares the bookmark.
    bool warp_to_bookmark(const std::wstring& bookmark);
    // Binds the values (expressions) to the parameters named on the bookmark line reached.
    bool PushScriptVarValues(const std::vector<std::wstring>& values);
    // Onto another script file, then to its bookmark when one is given.
    bool warp_to_script(const NFilepath& path, const std::wstring& bookmark);

    // ---- Read-line tracker --------------------------------------------------------------
    struct LineReadInfo
    {
        // The tracker's range at the current line (first, last), when there is one.
        std::optional<std::pair<int32_t, int32_t>> range;
        bool read = false;
    };
    // Re-decides the text read method for the current line and records it as read (main
    // parser only).
    void UpdateSkipMode();
    // Whether the current line was read before (main parser only).
    LineReadInfo IsLineRead();
    // Writes the read ranges of the script into the global save document; true when done.
    bool SaveCurReadlineTracker();
    // Takes the read ranges of the script from the global save document; true when found.
    bool LoadCurReadlineTracker();

    // ---- Save and load (Parser_save.cpp) ------------------------------------------------
    // Appends this parser's Parser element to the Parsers node. False, with the element
    // taken out again, when a script-local variable cannot be written (a failed check).
    bool SaveToData(pugi::xml_node parsersNode) const;
    // The parser a saved Parser element describes: its script read again, placed at the
    // saved line, the saved values written over it. Empty, after an error line, when the
    // element, a value, the script file or the saved line is not right.
    static std::shared_ptr<Parser> CreateFromData(pugi::xml_node node);

    // ---- Fields, in their declaration order ----------------------------------------------
private:
    // Destination line of the running ReadScript (-1 none).
    int32_t _readDestLine = -1;
    // Identity text of the script call; the stack refuses a second parser with the same one.
    LineTrackVar<std::wstring> _custom_id;
    NFilepath _filepath_from_krw_top;
    std::wstring _current_line;
    std::wstring _script_text;
    std::vector<std::wstring> _script_lines;
    // Set when the reading loop meets the end of the script.
    bool _eof = false;

public:
    // Result of the last line handled; 4 carries the block-comment state to the next line.
    LineTrackVar<CommandResult> _previous_command_result{CMD_OK};
    // Inside a multi-line scenario text.
    LineTrackVar<bool> parsing_scenario{false};
    // Button-name prefix of a button-selection wait.
    LineTrackVar<std::wstring> wait_btn_prefix;
    // Objects a tween, animation or destruction wait is about.
    LineTrackVar<NameSet> _wait_obj_names;

private:
    ParserState _ParserState = ParserState::FORBID_READ;

public:
    // kScriptTypeOrdinary or kScriptTypeParallel.
    uint8_t script_type = kScriptTypeOrdinary;

private:
    // Length of a time wait and the time passed in it, ms.
    double _script_delay_ms_total = 0.0;
    double _script_delay_ms_passed = 0.0;

public:
    // This script's local variables; they hide global variables of the same name while
    // this parser is the current one.
    LineTrackVar<Vars> variables;
    // Put before every resource path resolved for this parser while it parses; nothing in
    // the engine writes it.
    LineTrackVar<std::wstring> filepath_prefix;
    // The call text the script was started with: path, start bookmark and arguments.
    std::wstring starting_point;
    // The parser may read; state loops switch it.
    LineTrackVar<bool> allow_parse{true};
    // Line macros apply to this parser's lines.
    LineTrackVar<bool> using_macros{true};
    // While on, every object this script creates is fixed to the screen (on_camera).
    LineTrackVar<bool> auto_on_camera{false};
    // The create origin of the objects this script creates (fractions of their bounds);
    // starts as the engine-wide default of CoreVars.
    LineTrackVar<CoreMath::Vector3<float>> obj_create_origin;
    // Line of the last blank-line auto-wait attempt of the text commands.
    LineTrackVar<int32_t> last_line_tried_blank_autowait{kInitialBlankAutowaitLine};
    // Default images and sounds of the buttons this script creates.
    LineTrackVar<UIBasicRes> ui_basic_res;
    // Position on the parser stack (0: the main parser); -1 off the stack.
    int32_t stack_index = -1;
    // Identity of the running script, given by the parser stack at the first push; -1 none.
    int32_t unique_id = -1;
    // Unique id of the parser that called this one and waits for it; -1 none.
    int32_t source_script_id = -1;
    // Where the parser was created (script position), empty at start-up.
    std::wstring created_at;
    // The number (from 1) of the last line read; 0 before the first.
    int32_t readlineno = 0;
    // The command segment at which the next handling of the current line resumes.
    std::optional<int32_t> continue_parsing_command_index;
    // Scripts this parser called and waits for.
    IdSet waiting_for_branch_script_ids;
    // Queued temporary lines this parser waits for.
    IdSet waiting_for_temp_parse_ids;
    // The read-line tracker's ranges of this script.
    ReadRanges _read_ranges;

private:
    // Positioning: the block states and bookmarks of the script text, worked out once per
    // text (dropped whenever the text is replaced).
    const ScriptBlockIndex& BlockIndex() const;
    // The block-comment and scenario states after the given number of lines.
    void ApplyBlockState(int32_t lineCount);
    mutable std::shared_ptr<const ScriptBlockIndex> _block_index;
    // Counts the replacements of the script text: the reading loop tells by it that a
    // command moved the parser into another script.
    uint64_t _content_generation = 0;
};

} // namespace krw
