/*
 * Walks a script's lines once and records the block state after each, plus the first line of each
 * bookmark, so that later queries are lookups. The constructor carries one state from line to line
 * and matches tokens against the command table it captured; StateAfter and FindBookmark then only
 * read the results. An index belongs to one initial state and one table, and IsFor tests both.
 */
#include "script/ScriptBlockIndex.h"

#include "commands/Command.h"
#include "commands/CommandMgr.h"
#include "commands/CommandTable.h"
#include "foundation/CommandResult.h"
#include "foundation/Helper.h"
#include "script/ParseHandler.h"

#include <algorithm>

namespace krw {

namespace {

const CommandTable* CurrentTable()
{
    // Without an initialised manager the table is null, and the scan then sees only the ends of
    // comments and scenario texts.
    if (!CCommandMgr::Exists() || !CCommandMgr::GetInstance().IsInitialised())
        return nullptr;
    return CCommandMgr::GetInstance().Commands();
}

bool Matches(const std::shared_ptr<NCommand>& command, const std::vector<std::wstring>& tokens)
{
    return command && command->checkCommandMatch(tokens);
}

} // namespace

ScriptBlockIndex::ScriptBlockIndex(const std::vector<std::wstring>& lines, BlockState initial)
    : _table(CurrentTable())
{
    // Entry n is the state after n lines and entry 0 the initial one, hence one entry more than
    // there are lines.
    _after.reserve(lines.size() + 1);
    _after.push_back(initial);
    BlockState state = initial;
    for (size_t n = 0; n < lines.size(); ++n)
    {
        const std::wstring text = NHelper::trim(lines[n]);
        std::vector<std::wstring> tokens = ParseHandler::Tokenize(text, false, false);
        const auto lineNumber = static_cast<int32_t>(n + 1);
        // The lambda lets a return end the work on one line while the push_back after it still
        // runs, keeping _after in step with the line numbers.
        [&] {
            if (state.comment == CMD_IN_BLOCK_COMMENT)
            {
                if (text.size() >= 2 && text.ends_with(L"*/"))
                    state.comment = CMD_OK;
                return;
            }
            if (!tokens.empty() && !tokens.front().empty() && tokens.front().front() == L'~')
            {
                state.scenario = false;
                // With the "~" gone the rest of the token can still match a command, so one line
                // may end a scenario text and start the next.
                tokens.front().erase(0, 1);
            }
            if (!_table)
                return;
            if (!tokens.empty() && (Matches(_table->line, tokens) || Matches(_table->lineCont, tokens)))
            {
                state.scenario = true;
                return;
            }
            if (state.scenario)
                return;
            if (Matches(_table->blockCommentStart, tokens))
                state.comment = CMD_IN_BLOCK_COMMENT;
            if (tokens.size() >= 2 && Matches(_table->bookmark, tokens))
                _bookmarks.try_emplace(tokens[1], lineNumber);
        }();
        _after.push_back(state);
    }
}

ScriptBlockIndex::BlockState ScriptBlockIndex::StateAfter(size_t lineCount) const
{
    // _after holds at least the initial state, so size() - 1 cannot wrap even for a script without
    // lines.
    return _after[std::min(lineCount, _after.size() - 1)];
}

std::optional<int32_t> ScriptBlockIndex::FindBookmark(const std::wstring& name) const
{
    const auto found = _bookmarks.find(name);
    if (found == _bookmarks.end())
        return std::nullopt;
    return found->second;
}

bool ScriptBlockIndex::IsFor(BlockState initial) const
{
    return _after.front() == initial && _table == CurrentTable();
}

std::vector<std::wstring> ScriptBlockIndex::SplitLines(const std::wstring& text)
{
    // Every line feed ends a line, so consecutive line feeds give empty lines; the text after
    // the last line feed is a line only when it is not empty (an empty text has no lines, and
    // a text ending in a line feed gets no empty last line).
    std::vector<std::wstring> lines;
    size_t start = 0;
    while (start < text.size())
    {
        const size_t end = text.find(L'\n', start);
        if (end == std::wstring::npos)
        {
            lines.emplace_back(text, start);
            break;
        }
        lines.emplace_back(text, start, end - start);
        start = end + 1;
    }
    return lines;
}

} // namespace krw
