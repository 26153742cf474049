// Every reader of JSON from outside (binary glTF, skeleton JSON, tile maps; the hash-map
// built-in has its own table in tests/builtins) refuses a document nested thirty thousand
// levels deep with the cause, without crashing, and reads one nested to the bound.

#include "buffers/GlbReader.h"
#include "foundation/Helper.h"
#include "foundation/HelperJson.h"
#include "resources/NFilepath.h"
#include "resources/NStream.h"
#include "sprites/skeleton/SkeletonData.h"
#include "sprites/skeleton/SkeletonJson.h"
#include "support/LogCapture.h"
#include "tilemaps/TilemapBuffer.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>

namespace {

using namespace krw;

// A value nested `levels` deep on its own: arrays around an empty one.
std::string Nested(size_t levels) { return std::string(levels, '[') + std::string(levels, ']'); }

std::string Glb(const std::string& json)
{
    std::string padded = json;
    while (padded.size() % 4 != 0)
        padded += ' ';
    std::string glb = "glTF";
    const auto put = [&glb](uint32_t value) { glb.append(reinterpret_cast<const char*>(&value), 4); };
    put(2);
    put(uint32_t(12 + 8 + padded.size()));
    put(uint32_t(padded.size()));
    glb += "JSON" + padded;
    return glb;
}

struct Outcome
{
    bool read = false;
    std::string error; // the reader's own cause, or the logged line
};

TEST(JsonDepthReadersTest, EveryReaderRefusesADeepDocumentAndReadsOneAtTheBound)
{
    const std::string cause = "nests arrays and objects deeper than 256 levels (line 1)";
    krwtest::LogCapture log;
    // Each reader with a document whose top-level object (one level) holds a value nested
    // `levels - 1` deep among what the reader needs.
    const struct
    {
        const char* reader;
        std::function<Outcome(size_t levels)> read;
        std::string refusal;
    } readers[] = {
        {"binary glTF",
         [](size_t levels) {
             GlbReader reader;
             Outcome outcome;
             std::string warning;
             outcome.read = reader.Open(Glb(R"({"asset":{"version":"2.0"},"extras":)" + Nested(levels - 1) + "}"),
                                        outcome.error, warning);
             return outcome;
         },
         "the JSON chunk " + cause},
        {"skeleton JSON",
         [](size_t levels) {
             skeleton::SkeletonJson reader(nullptr);
             Outcome outcome;
             outcome.read = reader.ReadSkeletonData(R"({"skeleton":{"spine":"4.2.0"},"bones":[{"name":"root"}],)"
                                                    R"("extra":)" + Nested(levels - 1) + "}") != nullptr;
             outcome.error = reader.GetError();
             return outcome;
         },
         "the skeleton JSON " + cause},
        {"tile map",
         [&log](size_t levels) {
             log.Clear();
             CTilemapBuffer map;
             Outcome outcome;
             outcome.read = map.loadFromStream(NStream::Create(
                 NFilepath(L"/maps/deep.json"),
                 R"({"infinite":false,"orientation":"orthogonal","width":1,"height":1,"tilewidth":8,"tileheight":8,)"
                 R"("tilesets":[],"layers":[{"name":"g","type":"tilelayer","visible":true,"data":[0]}],)"
                 R"("properties":)" + Nested(levels - 1) + "}",
                 L""));
             const std::vector<std::wstring> lines = log.Texts();
             outcome.error = lines.empty() ? "" : NHelper::toUtf8(lines.front());
             return outcome;
         },
         "the file " + cause},
    };
    for (const auto& r : readers)
    {
        SCOPED_TRACE(r.reader);
        const Outcome deep = r.read(30000);
        EXPECT_FALSE(deep.read);
        EXPECT_EQ(deep.error.substr(0, r.refusal.size()), r.refusal);
        const Outcome bound = r.read(NHelperJson::kMaxJsonDepth);
        EXPECT_TRUE(bound.read) << bound.error;
    }
}

} // namespace
