#pragma once
// NStateLoop: an invisible object (type state_loop) that keeps a loop script running for
// another object, its parent, and moves that script between named states. The loop script
// is a parallel script whose parser carries the parent's name as its custom id and starts
// at the bookmark prefix followed by the current state; the parent's name is its argument.
//
// While the loop is active (its screen space on top, its effective play state playing) it
// lets the loop parser read and starts the script when no parser carries the id; while it
// is inactive it holds the parser; when it is released it ends the parser.
//
// A start that cannot succeed (a missing file or bookmark, a parent name that the script
// call takes for a file) is not issued again and again: one start line at a time, and once
// one has run without a parser to show for it, one error line and no further start until
// the state changes or the loop turns inactive and active again.

#include "objects/StateObj.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

namespace krw {

struct sStateLoop : public NState_Abstract
{
    // CPlayable (playing), CTweenCtrl.
    sStateLoop();
    sStateLoop(const sStateLoop&) = default;
    ~sStateLoop() override;

    // The object the loop belongs to: the loop parser's custom id and the script's argument.
    std::wstring parent_name;
    // The loop script's file as the script gave it.
    std::wstring loop_cmd_filepath;
    std::wstring loop_cmd_bookmark_prefix;
    std::wstring state;
};

class NStateLoop : public StateObj<sStateLoop>
{
public:
    explicit NStateLoop(const std::wstring& name);
    // In gameplay mode, while the parser manager exists and is not being re-created, ends
    // the loop parser (PARSE_SCRIPT_FIN).
    ~NStateLoop() override;

    // The prefix and the state lose one pair of enclosing quotes; the parent's name and the
    // file are kept as given. The caller places the loop in the tree.
    static std::shared_ptr<NStateLoop> Create(const std::wstring& name, const std::wstring& parent_name,
                                              const std::wstring& loop_cmd_filepath,
                                              const std::wstring& loop_cmd_bookmark_prefix, const std::wstring& state);
    // The four strings as saved, unquoted no further.
    static std::shared_ptr<NStateLoop> CreateFromData(const pugi::xml_node& obj_node);

    // Own screen space on top and effective play state playing.
    bool IsLoopActive() const;
    // False while inactive (nothing changes) or when the running loop script cannot move
    // to the new state's bookmark (the state is stored all the same). The current state
    // again changes nothing.
    bool SetState(const std::wstring& state);

    // The line that starts the loop script: parallel_script with the parent's name as the
    // custom id, the file, the bookmark and the parent's name as the quoted argument. Each
    // value stays one token whatever characters the names hold.
    std::wstring BuildStartLine() const;

    void Update() override;
    void Update_Fixed() override;
    void Render() override {}
    void SaveToData(pugi::xml_node obj_node) override;

};

} // namespace krw
