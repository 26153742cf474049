#pragma once
// What a save file may bring back of command text: a save restores the state of the game,
// and the commands it carries (event handlers, key bindings, the commands of buttons,
// timers, checkers, tweens and collisions, macros, the queued command lines) are restored
// only when the game's own scripts could have made them. Anything else is dropped with one
// warning line naming the save, the owner and the start of the text; the rest of the save
// loads.
//
//   SavedCommandScope scope(L"/savedata/saveslot3.xml");   // while the save is built
//   if (!KeepSavedCommand(text, L"event 'load'")) text.clear();
//
// A command text is held by the scripts when, with its comment cut and its white space
// outside double quotes made single blanks and trimmed, it equals
//   - a line of a script file (comment cut), one of its command segments, or the rest of
//     either from one of its words on (a button's command is the rest of its line),
//   - the text of a double-quoted part (as written, and with \" read as "), taken in turn as
//     such a line, since a quoted command runs as a line of its own,
//   - or any of these with each {{...}} or (...) expression that stands outside quotes
//     replaced by what it can give: one word of letters, digits and simple signs (no blank,
//     bar, quote, bracket, brace, slash, backslash or semicolon). An expression in the place
//     of a command's name matches only itself.
// Script files are the .txt and .lua files under Data/Scripts/ (in Lua, '...' strings count
// too). A macro is kept when one of those lines (or quoted parts, or Lua strings) makes it: a
// command segment that ends in the command of its table (macro, commandMacro or stringMacro,
// under any name a line may give it) and the key and the result as its two words.
// A macro whose result a line makes with an expression ({{...}} or (...)) may have any
// result, as the expression may; its key must still be the line's.
// A script name (a state loop's file) is kept when it names a file of the game under
// Data/Scripts/; a name the engine builds into a line as one word (a state loop's parent,
// bookmark prefix and state) when it can stand as one word: no double quote (no quoting
// holds one), no brace and no control character. An expression evaluated later (a
// condition) is kept when it calls no built-in that changes the game's state or a save, or
// when a word or quoted part of the scripts is that expression.
// Without a scope (rollback points, which this engine made in memory) everything is kept.
//
// The index of the scripts is built at the first check of a load and kept for the life of
// the stream loader.

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace krw {

// The texts of a game's scripts, indexed for the checks above.
class ScriptTextIndex
{
public:
    ScriptTextIndex();
    ~ScriptTextIndex();
    ScriptTextIndex(ScriptTextIndex&&) noexcept;
    ScriptTextIndex& operator=(ScriptTextIndex&&) noexcept;

    // Every script file of the running game, read through the stream loader.
    static ScriptTextIndex OfGame();

    // Adds one script file's text; lua marks a Lua file.
    void AddScript(std::wstring_view text, bool lua);

    bool HoldsCommand(std::wstring_view command) const;
    // command: the registered name of the command that makes the macro's table.
    bool HoldsMacro(std::wstring_view command, std::wstring_view key, std::wstring_view result) const;
    // A word of a line (unquoted as the commands read it) or a quoted part that equals it.
    bool HoldsExpression(std::wstring_view expression) const;

private:
    struct Data;
    std::unique_ptr<Data> _data;
};

// Makes the command checks active for the save being built; one at a time.
class SavedCommandScope
{
public:
    explicit SavedCommandScope(std::wstring saveName);
    ~SavedCommandScope();
    SavedCommandScope(const SavedCommandScope&) = delete;
    SavedCommandScope& operator=(const SavedCommandScope&) = delete;

    // How many texts were dropped so far.
    size_t Dropped() const { return _dropped; }

private:
    friend bool KeepSavedCommand(std::wstring_view, std::wstring_view);
    friend bool KeepSavedMacro(std::wstring_view, std::wstring_view, std::wstring_view, std::wstring_view);
    friend bool KeepSavedScriptName(std::wstring_view, std::wstring_view);
    friend bool KeepSavedLineWord(std::wstring_view, std::wstring_view);
    friend bool KeepSavedExpression(std::wstring_view, std::wstring_view);
    friend class SavedCommandOwner;
    const ScriptTextIndex& Index();
    // what: "command", "script", "name" or "expression"; why: the reason the warning gives.
    void Drop(std::wstring_view owner, std::wstring_view text, std::wstring_view what = L"command",
              std::wstring_view why = L"no script of the game holds it");

    std::wstring _saveName;
    std::wstring _object;
    size_t _dropped = 0;
    SavedCommandScope* _outer;
};

// Names the object being read from the save in the warning lines, while it lives.
class SavedCommandOwner
{
public:
    explicit SavedCommandOwner(std::wstring_view objectName);
    ~SavedCommandOwner();
    SavedCommandOwner(const SavedCommandOwner&) = delete;
    SavedCommandOwner& operator=(const SavedCommandOwner&) = delete;

private:
    std::wstring _previous;
};

// True when the text may be restored: no save file is being loaded, the text is empty, or
// the game's scripts hold it. Otherwise the warning line, and false.
bool KeepSavedCommand(std::wstring_view text, std::wstring_view owner);
// The same for a macro of the table that command makes: its key and result as one line of
// the scripts defines them.
bool KeepSavedMacro(std::wstring_view command, std::wstring_view key, std::wstring_view result, std::wstring_view owner);
// A script file's name: empty, or the name of a file of the game under Data/Scripts/.
bool KeepSavedScriptName(std::wstring_view name, std::wstring_view owner);
// A name the engine puts into a line it builds, as one word.
bool KeepSavedLineWord(std::wstring_view name, std::wstring_view owner);
// An expression the game evaluates later.
bool KeepSavedExpression(std::wstring_view expression, std::wstring_view owner);

} // namespace krw
