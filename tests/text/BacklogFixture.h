#pragma once
// The backlog of the engine's game state with a textbox of DejaVu Sans Mono at 20 px
// (30-pixel lines, so a textbox 120 pixels high holds a window of 4 lines) and three
// 16 x 16 button images under Images/.

#include "input/UIBasicRes.h"
#include "text/Backlog.h"
#include "text/TextboxFixture.h"

#include <memory>
#include <string>
#include <vector>

namespace texttest {

class BacklogFixture : public TextboxFixture
{
protected:
    BacklogFixture();
    void TearDown() override;

    krw::NBacklog& Backlog();
    // The three button images.
    static krw::UIBasicRes Buttons();
    // A textbox under the root, adopted by the backlog and measured with the buttons.
    std::shared_ptr<krw::NTextbox> Attach(int32_t width = 400, int32_t height = 120, const std::wstring& name = L"log");
    // Lines "line 0" ... "line n-1", each pushed as a new page after a line feed prefix.
    void Fill(int n);
    // The object of that name in the tree, or null.
    static std::shared_ptr<krw::NObj> Find(const std::wstring& name);
    // The end of the tick: the core's deferred event functions run.
    static void EndOfTick();
    static std::vector<std::wstring> Numbered(int from, int to);
};

} // namespace texttest
