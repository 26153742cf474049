#pragma once
// Parser: one running script: its text split into lines, the read position, the parser
// state that says whether it may read on, and its identity on the parser stack. Reading
// lines, the read-line tracker and saving arrive with the script parser subsystem.

#include "expr/VNVar.h"
#include "foundation/Vector.h"
#include "objects/LineTrackVar.h"
#include "resources/NFilepath.h"

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

namespace krw {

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
    // 1: an ordinary script (the main script, called scripts); 2: a parallel script.
    static constexpr uint8_t kScriptTypeOrdinary = 1;
    static constexpr uint8_t kScriptTypeParallel = 2;

    // The script-local (TEMP_LOCAL) variables: exact name -> variable.
    using Vars = std::unordered_map<std::wstring, VNVar>;

    // Loads the script from the data directory; empty (with an error line) when it cannot
    // be had.
    static std::shared_ptr<Parser> Create(const std::wstring& customId, const NFilepath& path, uint8_t scriptType);
    // A parser on text already in memory, in PARSE_FIN.
    static std::shared_ptr<Parser> CreateWithContent(const std::wstring& customId, const std::wstring& text,
                                                     uint8_t scriptType);

    Parser(PrivateTag, const std::wstring& customId);
    ~Parser();
    Parser(const Parser&) = delete;
    Parser& operator=(const Parser&) = delete;

    // Replaces the script text and its lines (split at every line feed).
    void create_content_from_text(const std::wstring& text);

    // Changes the state with the transition checks: no change after PARSE_SCRIPT_FIN, a wait
    // is never replaced by another wait, only ordinary scripts pause. Refusals are logged.
    bool setParserState(ParserState state);
    ParserState getParserState() const { return _ParserState; }
    // The end of the script was reached (or a parser above the main one finished).
    bool IsFinished() const;
    bool isEOF() const;

    // Per update on the main parser: keeps or ends text skipping. The read-line tracker that
    // decides it arrives with the script parser subsystem.
    void UpdateSkipMode();
    // Writes the read-line ranges of the script to the read-line tracker; true when done.
    bool SaveCurReadlineTracker();

    const NFilepath& GetFilepath() const { return _filepath_from_krw_top; }
    const std::wstring& GetCustomId() const { return _custom_id.getCurVal(); }
    const std::vector<std::wstring>& GetScriptLines() const { return _script_lines; }
    const std::wstring& GetCurrentLineText() const { return _current_line; }

    int32_t readlineno = 0;
    int32_t stack_index = -1;
    int32_t unique_id = -1;
    int32_t source_script_id = -1;
    uint8_t script_type = kScriptTypeOrdinary;
    std::wstring starting_point;
    std::wstring created_at;
    // Put before every resource path resolved for this parser while it parses; empty.
    LineTrackVar<std::wstring> filepath_prefix;
    // This script's local variables; they hide global variables of the same name while
    // this parser is the current one.
    LineTrackVar<Vars> variables;
    // While on, every object this script creates is fixed to the screen (on_camera).
    LineTrackVar<bool> auto_on_camera{false};
    // The create origin of the objects this script creates (fractions of their bounds);
    // starts as the engine-wide default of CoreVars.
    LineTrackVar<CoreMath::Vector3<float>> obj_create_origin;

private:
    LineTrackVar<std::wstring> _custom_id;
    NFilepath _filepath_from_krw_top;
    std::wstring _current_line;
    std::wstring _script_text;
    std::vector<std::wstring> _script_lines;
    bool _eof = false;
    ParserState _ParserState = ParserState::FORBID_READ;
};

} // namespace krw
