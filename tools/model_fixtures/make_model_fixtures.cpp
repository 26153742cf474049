// Writes the model test files into the folder given (tools/model_fixtures/ of the source
// tree: the tests read them from there, and a test checks they are what this writes).
//
//   build/tools/model_fixtures/kirrow_make_model_fixtures tools/model_fixtures

#include "ModelFixtures.h"

#include <cstdio>
#include <filesystem>
#include <fstream>

int main(int argc, char** argv)
{
    if (argc != 2)
    {
        std::fprintf(stderr, "usage: %s <output folder>\n", argv[0]);
        return 2;
    }
    const std::filesystem::path folder = argv[1];
    for (const auto& [name, bytes] : krwfixtures::AllFixtures())
    {
        std::ofstream out(folder / name, std::ios::binary | std::ios::trunc);
        out.write(bytes.data(), std::streamsize(bytes.size()));
        if (!out)
        {
            std::fprintf(stderr, "cannot write %s\n", (folder / name).c_str());
            return 1;
        }
    }
    return 0;
}
