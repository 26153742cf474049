#pragma once
// ScriptBlockIndex: what positioning in a script needs to know about its text, worked out
// once per text: the block states (inside a block comment, inside a scenario text) after
// every line, and the first line that declares each bookmark. Positioning a parser at a
// line or a bookmark then costs a lookup instead of a scan from the first line; the answers
// are exactly those of the scan.
//
// The scan, line by line (each line trimmed and tokenised): inside a block comment a line
// ending in "*/" ends it and nothing else is looked at; a first token beginning with "~"
// ends a scenario text (and loses the "~"); a text line (line, lineCont) starts one; lines
// inside a scenario text are passed over; a "/*" line opens a block comment; a bookmark
// line names its bookmark with its second token. The command words are those of the
// command table at the time of the scan.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace krw {

struct CommandTable;

class ScriptBlockIndex
{
public:
    struct BlockState
    {
        // The block-comment state the reading loop carries: 4 inside a block comment.
        int32_t comment = 0;
        bool scenario = false;

        bool operator==(const BlockState&) const = default;
    };

    // Scans the lines from the first on, starting in the initial states.
    ScriptBlockIndex(const std::vector<std::wstring>& lines, BlockState initial);

    // The states after the first lineCount lines (the initial states for 0; a count past
    // the last line gives the states after it).
    BlockState StateAfter(size_t lineCount) const;
    // The number (from 1) of the first line declaring the bookmark; none when no line does.
    std::optional<int32_t> FindBookmark(const std::wstring& name) const;

    size_t LineCount() const { return _after.size() - 1; }
    BlockState Initial() const { return _after.front(); }
    // Whether the index answers for these initial states and the current command table.
    bool IsFor(BlockState initial) const;

    // A script text split into its lines: at every line feed, nothing else removed; an empty
    // text has no lines, and a final line feed starts none.
    static std::vector<std::wstring> SplitLines(const std::wstring& text);

private:
    std::vector<BlockState> _after;
    std::unordered_map<std::wstring, int32_t> _bookmarks;
    const CommandTable* _table = nullptr;
};

} // namespace krw
