// The backlog: storing a 60-character line as a new page in a backlog that already holds
// 100 or 10,000 lines (only the last stored line is laid out again, so the count should not
// matter), and moving the open window of 20 lines by one line with its text shown in the
// textbox. Backlog textbox: DejaVu Sans Mono 20 px, 1200 x 600 (30-pixel lines). The memory
// the stored lines take (the vector and the heap text of each line) is reported as
// "line_bytes".

#include "BenchSupport.h"
#include "components/Node.h"
#include "core/CoreHelper.h"
#include "gamestate/Entities.h"
#include "gamestate/SysVars.h"
#include "objects/NRoot.h"
#include "resources/NStream.h"
#include "text/Backlog.h"
#include "text/Font.h"
#include "text/NTextbox.h"

#include <benchmark/benchmark.h>

#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <thread>

namespace {

using namespace krw;

constexpr const char* kDejaVuSansMono = "/usr/share/fonts/truetype/dejavu/DejaVuSansMono.ttf";

std::shared_ptr<Font> OpenFont()
{
    std::ifstream file(kDejaVuSansMono, std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    auto font = std::make_shared<Font>();
    if (!font->loadFromStream(NStream::Create(NFilepath(L"/fonts/dejavusansmono.ttf"), std::move(bytes), L"")))
        return nullptr;
    return font;
}

// 60 characters of words and spaces, numbered so that no two lines are alike.
std::wstring Line(size_t n)
{
    std::wstring line = std::to_wstring(n) + L" The quick brown fox jumps over the lazy dog at dusk again.";
    line.resize(60, L'.');
    return line;
}

class Scene : public krwbench::GLScene
{
public:
    Scene()
    {
        if (!Ready())
            return;
        _font = OpenFont();
        if (!_font)
            return;
        auto textbox = std::make_shared<NTextbox>(NType::textbox, L"log", 1200, 600);
        sTextbox& state = textbox->GetState(NStateGetMethod::PUSH);
        state.face_settings.setFont(_font);
        state.face_settings.setCharacterSize(20);
        CoreHelper::Entities().pRoot->GetAbstractState(NStateGetMethod::PUSH).FindComponent<CNode>()->AddChild(textbox);
        NBacklog& backlog = Backlog();
        backlog.SetBacklogTextbox(textbox);
        // No button images: the window is measured, no button is made.
        backlog.Init(UIBasicRes{});
        CoreHelper::SysVars().backlog_new_page_prefix.setCurVal(L"\\n");
    }
    bool Usable() const { return Ready() && _font && Backlog()._max_lines_to_display_in_view == 20; }
    static NBacklog& Backlog() { return *CoreHelper::Entities().pBacklog; }
    static void Fill(size_t count)
    {
        for (size_t i = 0; i < count; ++i)
            Backlog().pushNewLine(Line(i), true);
    }

private:
    std::shared_ptr<Font> _font;
};

size_t LineBytes(const std::vector<std::wstring>& lines)
{
    // Text up to the capacity of an empty string lives inside the string object.
    const size_t inside = std::wstring().capacity();
    size_t bytes = lines.capacity() * sizeof(std::wstring);
    for (const std::wstring& line : lines)
        if (line.capacity() > inside)
            bytes += (line.capacity() + 1) * sizeof(wchar_t);
    return bytes;
}

void BM_PushNewLine(benchmark::State& state)
{
    Scene scene;
    if (!scene.Usable())
    {
        state.SkipWithError("no OpenGL ES 3.0 context or font");
        return;
    }
    Scene::Fill(size_t(state.range(0)));
    state.counters["line_bytes"] = double(LineBytes(Scene::Backlog()._lines));
    size_t n = size_t(state.range(0));
    for (auto _ : state)
        benchmark::DoNotOptimize(Scene::Backlog().pushNewLine(Line(n++), true));
    state.counters["stored_lines"] = double(Scene::Backlog()._lines.size());
    state.counters["cores"] = std::thread::hardware_concurrency();
}
BENCHMARK(BM_PushNewLine)->Arg(100)->Arg(10000)->Unit(benchmark::kMicrosecond);

void BM_ScrollOneLine(benchmark::State& state)
{
    Scene scene;
    if (!scene.Usable())
    {
        state.SkipWithError("no OpenGL ES 3.0 context or font");
        return;
    }
    Scene::Fill(size_t(state.range(0)));
    NBacklog& backlog = Scene::Backlog();
    backlog.scrollBacklog(-1, true);
    backlog.ApplyPendingText();
    int32_t direction = -1;
    for (auto _ : state)
    {
        backlog.scrollBacklog(direction, false);
        backlog.ApplyPendingText();
        direction = -direction;
    }
    state.counters["window_lines"] = double(backlog._max_lines_to_display_in_view);
    state.counters["cores"] = std::thread::hardware_concurrency();
}
BENCHMARK(BM_ScrollOneLine)->Arg(10000)->Unit(benchmark::kMicrosecond);

} // namespace
