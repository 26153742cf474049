// Stream loader and file layer: plain and mapped loads, miss-cased name lookups.

#include "resources/Cipher.h"
#include "resources/FileLayer.h"
#include "resources/NStream.h"
#include "resources/StreamLoadMgr.h"

#include <benchmark/benchmark.h>
#include <fmt/format.h>

#include <filesystem>
#include <fstream>
#include <unistd.h>

namespace fs = std::filesystem;
using krw::CStreamLoadMgr;

namespace {

// A throw-away tree with a "game" and a "write" folder under the system's temporary directory. The
// destructor deletes it with everything in it, so whatever reads from it has to be finished first;
// LoadRepeatedly sees to that by ending its Session before the caller's folder goes out of scope.
class BenchFolder
{
public:
    BenchFolder()
    {
        static int s_counter = 0;
        // The counter separates folders made within one process, the process id those of benchmark
        // programs running side by side.
        _root = fs::temp_directory_path() / fmt::format("kirrow-bench-{}-{}", getpid(), s_counter++);
        fs::create_directories(_root / "game");
        fs::create_directories(_root / "write");
        Write("game/settings.xml", "<?xml version=\"1.0\"?>\n<Wendmark>\n\t<Settings />\n</Wendmark>\n");
    }
    ~BenchFolder()
    {
        // The overload with an error code reports a failed removal there instead of throwing,
        // which inside a destructor would end the program.
        std::error_code ec;
        fs::remove_all(_root, ec);
    }
    void Write(const std::string& relative, const std::string& bytes) const
    {
        // Parent folders are made on demand, so a nested name such as "game/Data/_/0.mcdat" needs
        // no preparation by the caller.
        fs::create_directories((_root / relative).parent_path());
        std::ofstream(_root / relative, std::ios::binary) << bytes;
    }
    std::wstring Dir(const char* name) const
    {
        // Each byte becomes one wide character, which is right for ASCII paths. The closing slash
        // lets callers append a relative name directly.
        const std::string text = (_root / name).string() + "/";
        return std::wstring(text.begin(), text.end());
    }
    const fs::path& Root() const { return _root; }

private:
    fs::path _root;
};

// Repeatable bytes that are the same on each run. The product alone would repeat every 256 bytes;
// the shifted index changes the pattern every 128. At i = 128 the product's low byte is 0x80 and
// the shift gives 1, so the byte is 0x81.
std::string Payload(size_t size)
{
    std::string bytes(size, '\0');
    for (size_t i = 0; i < size; ++i)
        bytes[i] = char((i * 131) ^ (i >> 7));
    return bytes;
}

// Works on its own copy, because crypt_buffer changes the buffer it is handed. The count goes
// through unchanged: -1 for the name map and 100 for the payload below.
std::string Ciphered(std::string bytes, int64_t count)
{
    krw::crypt_buffer(bytes, count);
    return bytes;
}

// The loader singleton, started on a folder for one benchmark.
struct Session
{
    explicit Session(const BenchFolder& folder)
    {
        CStreamLoadMgr::CreateInstance(uint8_t{1});
        started = CStreamLoadMgr::GetInstance().Init(folder.Dir("game"), folder.Dir("write"));
    }
    ~Session() { CStreamLoadMgr::DestroyInstance(); }
    bool started = false;
};

// Times whole loads of one path through a running loader. The path is looked up under the data
// directory, and each load must give exactly the expected number of bytes; the content is not
// compared.
void LoadRepeatedly(benchmark::State& state, const BenchFolder& folder, const wchar_t* path, size_t size)
{
    Session session(folder);
    if (!session.started)
    {
        state.SkipWithError("loader did not start");
        return;
    }
    const krw::NFilepath filepath(path);
    CStreamLoadMgr& loader = CStreamLoadMgr::GetInstance();
    for (auto _ : state)
    {
        std::shared_ptr<krw::NStream> stream = loader.load_stream(filepath, CStreamLoadMgr::PATH_DATA_DIR);
        if (!stream || stream->data().size() != size)
        {
            state.SkipWithError("load failed");
            // SkipWithError does not leave the loop by itself, so the break is needed to stop
            // loading after a failure.
            break;
        }
        benchmark::DoNotOptimize(stream->data().data());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(size));
}

// The file lies in "Images" while the request says "images", so these loads also depend on the
// lookup that ignores case.
void BM_LoadStreamPlain(benchmark::State& state)
{
    const size_t size = size_t(state.range(0));
    BenchFolder folder;
    folder.Write("game/Data/Images/big.png", Payload(size));
    LoadRepeatedly(state, folder, L"/images/big.png", size);
}
BENCHMARK(BM_LoadStreamPlain)->Arg(1 << 20)->Arg(16 << 20)->Unit(benchmark::kMicrosecond);

// No file named big.png exists here: the ciphered JSON map leads from "images/big.png" to
// Data/_/0001.bin, so a load succeeds only by way of the map. The stream must come back with the
// payload's full size.
void BM_LoadStreamMapped(benchmark::State& state)
{
    const size_t size = size_t(state.range(0));
    BenchFolder folder;
    folder.Write("game/Data/_/0.mcdat", Ciphered(R"({"images/big.png": "Data/_/0001.bin"})", -1));
    folder.Write("game/Data/_/0001.bin", Ciphered(Payload(size), 100));
    LoadRepeatedly(state, folder, L"/images/big.png", size);
}
BENCHMARK(BM_LoadStreamMapped)->Arg(1 << 20)->Arg(16 << 20)->Unit(benchmark::kMicrosecond);

// A folder of 2,000 files whose names differ from the asked ones in case.
void LookupIn2000(benchmark::State& state, bool missCased)
{
    BenchFolder folder;
    for (int i = 0; i < 2000; ++i)
        folder.Write(fmt::format("game/Images/File{:04}.PNG", i), "x");
    const std::string base = (folder.Root() / "game").string() + "/";
    std::vector<std::string> names;
    // Every seventh file from 0 to 1995 is asked for, 286 names in all, which spreads the lookups
    // over the whole folder.
    for (int i = 0; i < 2000; i += 7)
        names.push_back(missCased ? fmt::format("images/file{:04}.png", i) : fmt::format("Images/File{:04}.PNG", i));
    // The first lookup builds the folder's table.
    if (!krw::FileLayer::ResolveExisting(base, names[0]))
    {
        state.SkipWithError("not found");
        return;
    }
    size_t next = 0;
    for (auto _ : state)
    {
        auto resolved = krw::FileLayer::ResolveExisting(base, names[next]);
        benchmark::DoNotOptimize(resolved);
        next = (next + 1) % names.size();
    }
}

void BM_LookupMissCasedIn2000Files(benchmark::State& state) { LookupIn2000(state, true); }
BENCHMARK(BM_LookupMissCasedIn2000Files);

void BM_LookupExactIn2000Files(benchmark::State& state) { LookupIn2000(state, false); }
BENCHMARK(BM_LookupExactIn2000Files);

// Reading a miss-cased name whole, as load_stream does for a resource whose folder and
// file are named in another case on disk.
void BM_ReadMissCasedIn2000Files(benchmark::State& state)
{
    BenchFolder folder;
    for (int i = 0; i < 2000; ++i)
        folder.Write(fmt::format("game/Images/File{:04}.PNG", i), "x");
    const std::string base = (folder.Root() / "game").string() + "/";
    std::string bytes;
    // An untimed read first, so that the cost of a first lookup in this folder stays out of the
    // loop.
    krw::FileLayer::ReadFile(base, "images/file0000.png", bytes);
    int i = 0;
    for (auto _ : state)
    {
        krw::FileLayer::ReadFile(base, fmt::format("images/file{:04}.png", i), bytes);
        benchmark::DoNotOptimize(bytes.data());
        // 7 and 2000 share no factor, so all 2,000 files are read before one repeats: after 1995
        // comes 2002 % 2000 = 2.
        i = (i + 7) % 2000;
    }
}
BENCHMARK(BM_ReadMissCasedIn2000Files);

} // namespace
