// The editor's own map: tests/tilemaps/fixture/town.tmx, exported by the Tiled editor to
// town.json and made ready with "./" image paths (tools/make_tilemap_fixture.py), loads
// and draws tile for tile as its tileset pictures show them and as the editor's own
// picture of it (town_editor.png) shows the map. The editor's exports that are not ready
// (its plain image paths, its base64 layer formats, an infinite map, a tileset in a file of
// its own) are refused. The engine's picture is kept as
// <build folder>/test-output/tilemap_town.png for a person to compare with the editor's.

#include "tilemaps/MapScene.h"

#include "buffers/ImageDecoder.h"
#include "components/ColourComponent.h"
#include "components/Node.h"
#include "core/CoreMgr.h"
#include "foundation/Helper.h"
#include "render/RenderMgr.h"
#include "render/gl/Framebuffer.h"
#include "support/SourceTree.h"
#include "tilemaps/NTilelayer.h"
#include "tilemaps/NTilemap.h"
#include "tilemaps/TilemapBuffer.h"
#include "tilemaps/TilemapBufferMgr.h"

#include <filesystem>
#include <fstream>
#include <map>
#include <regex>

using namespace krw;
using namespace tilemaptest;

namespace {

constexpr int kTown = 32;
constexpr int kTownColumns = 10;
constexpr int kTownRows = 8;
// Where the map's top-left corner is drawn.
constexpr int kLeft = 100;
constexpr int kTop = 60;

class TownMapTest : public MapScene
{
protected:
    void SetUp() override
    {
        MapScene::SetUp();
        for (const char* file : {"town.json", "town_exported.json", "town_base64.json", "town_base64_zlib.json",
                                 "town_base64_gzip.json", "town_base64_zstd.json", "town_infinite.json",
                                 "town_tileset_file.json", "terrain.png", "water.png", "town_editor.png"})
        {
            const std::optional<std::string> bytes = krwtest::ReadSourceFile(std::string("tests/tilemaps/fixture/") + file);
            ASSERT_TRUE(bytes) << file;
            _engine.Game().Data(std::string("Maps/town/") + file, *bytes);
            _files[file] = *bytes;
        }
    }

    RgbaImage Picture(const std::string& file)
    {
        const std::string& bytes = _files.at(file);
        std::optional<RgbaImage> image = ImageDecoder::Decode(std::string_view(bytes));
        EXPECT_TRUE(image) << file;
        return image.value_or(RgbaImage{});
    }
    static Rgba PixelOf(const RgbaImage& image, int x, int y)
    {
        const uint8_t* p = &image.pixels[(size_t(y) * size_t(image.width) + size_t(x)) * 4];
        return {p[0], p[1], p[2], p[3]};
    }
    // The drawn map, top row first.
    RgbaImage Drawn()
    {
        RgbaImage image{kTownColumns * kTown, kTownRows * kTown, {}};
        const GL::Image2D read = Render().GetFrameBuffer()->read({kLeft, kHeight - kTop - image.height, image.width, image.height});
        for (int y = image.height - 1; y >= 0; --y)
            for (int x = 0; x < image.width; ++x)
            {
                const uint8_t* p = read.PixelAt(x, y);
                image.pixels.insert(image.pixels.end(), p, p + 4);
            }
        return image;
    }
    // The pixels of a drawn cell that differ from tile `local` of the picture (transparent
    // texels show the black background).
    int CellMismatches(const RgbaImage& drawn, int column, int row, const RgbaImage& tileset, int local)
    {
        const int tilesetColumns = tileset.width / kTown;
        int mismatches = 0;
        for (int y = 0; y < kTown; ++y)
            for (int x = 0; x < kTown; ++x)
            {
                Rgba expected = PixelOf(tileset, (local % tilesetColumns) * kTown + x, (local / tilesetColumns) * kTown + y);
                if (expected[3] == 0)
                    expected = Rgba(0, 0, 0, 255);
                mismatches += PixelOf(drawn, column * kTown + x, row * kTown + y) == expected ? 0 : 1;
            }
        return mismatches;
    }

    std::map<std::string, std::string> _files;
};

TEST_F(TownMapTest, TheExportedMapLoadsAsTheEditorWroteIt)
{
    const std::shared_ptr<CTilemapBuffer> town = Load("town/town.json");
    ASSERT_TRUE(town);
    EXPECT_TRUE(Errors().empty());
    EXPECT_EQ(town->_width, kTownColumns);
    EXPECT_EQ(town->_height, kTownRows);
    EXPECT_EQ(town->_tile_width, kTown);
    EXPECT_EQ(town->_layer_names, (std::vector<std::wstring>{L"ground", L"objects"}));
    EXPECT_EQ(town->_tileset_filepaths,
              (std::vector<NFilepath>{NFilepath(L"/maps/town/terrain.png"), NFilepath(L"/maps/town/water.png")}));
    EXPECT_EQ(town->_firstgid_to_tileset_filepath, (std::map<int32_t, int32_t>{{1, 0}, {9, 1}}));
    const CTilemapBuffer::TileAnimation& water = town->_tileset_infos[1].animations.at(0);
    ASSERT_EQ(water.frames.size(), 2u);
    EXPECT_EQ(water.frames[0].duration, 100.f);
    EXPECT_EQ(water.frames[1].tileid, 1);
    EXPECT_EQ(water.total_duration, 400.f);
}

// What the editor wrote, as it wrote it: only the map whose image paths were made "./"
// loads. A plain image path is the loader's line, at the loader, then the manager's line
// naming the map; the others are refused with the manager's line alone.
TEST_F(TownMapTest, OnlyTheEditorsExportMadeReadyLoads)
{
    const struct
    {
        const char* file;
        const wchar_t* loaderLine; // null: no line of the loader's own
    } refused[] = {
        {"town_exported.json", L"relative_filepath: 'terrain.png' does not start with './'"},
        {"town_tileset_file.json", nullptr},
        {"town_base64.json", nullptr},
        {"town_base64_zlib.json", nullptr},
        {"town_base64_gzip.json", nullptr},
        {"town_base64_zstd.json", nullptr},
        {"town_infinite.json", nullptr},
    };
    for (const auto& c : refused)
    {
        SCOPED_TRACE(c.file);
        _log.Clear();
        EXPECT_FALSE(Load(std::string("town/") + c.file));
        const std::vector<std::wstring> errors = Errors();
        ASSERT_EQ(errors.size(), c.loaderLine ? 2u : 1u);
        if (c.loaderLine)
        {
            const std::wstring line(c.loaderLine);
            ASSERT_TRUE(errors[0].starts_with(line)) << NHelper::toUtf8(errors[0]);
            EXPECT_TRUE(std::regex_match(errors[0].substr(line.size()),
                                         std::wregex(LR"(\n\(.*TilemapBuffer\.cpp:[0-9]+:loadFromStream\))")))
                << NHelper::toUtf8(errors[0]);
        }
        const std::wstring generic =
            L"\n[GetResource] loadFromStream FAILED. filepath: '/maps/town/" + NHelper::fromUtf8(c.file) + L"' \n\n";
        ASSERT_TRUE(errors.back().starts_with(generic)) << NHelper::toUtf8(errors.back());
        EXPECT_TRUE(std::regex_match(errors.back().substr(generic.size()), std::wregex(LR"(\n\(.*:[0-9]+:GetResource\))")))
            << NHelper::toUtf8(errors.back());
    }
    EXPECT_EQ(CTilemapBufferMgr::GetInstance().PoolSize(), 0u);

    _log.Clear();
    EXPECT_TRUE(Load("town/town.json"));
    EXPECT_TRUE(Errors().empty());
}

TEST_F(TownMapTest, EveryCellShowsItsTileAndTheMapMatchesTheEditorsPicture)
{
    const std::string file = "town/town.json";
    const std::shared_ptr<NTilemap> map = Show(L"town", file, kLeft, kTop);
    ASSERT_TRUE(map);
    const std::vector<std::shared_ptr<NObj>>& layers = map->GetAbstractState().FindComponent<CNode>()->GetChildren();
    ASSERT_EQ(layers.size(), 2u);
    const std::shared_ptr<CTilemapBuffer> town = Load(file);
    const RgbaImage pictures[] = {Picture("terrain.png"), Picture("water.png")};

    // Each layer alone (the other at alpha 0 adds nothing): every non-empty cell is its tile.
    for (size_t shown = 0; shown < layers.size(); ++shown)
    {
        const auto& layer = dynamic_cast<NTilelayer&>(*layers[shown]);
        SCOPED_TRACE(NHelper::toUtf8(layer.GetLayerName()));
        for (size_t i = 0; i < layers.size(); ++i)
            layers[i]->GetAbstractState(NStateGetMethod::PUSH).FindComponent<CColour>()->SetColour(
                CoreMath::Colour(255.f, 255.f, 255.f, i == shown ? 255.f : 0.f));
        Frame();
        const RgbaImage drawn = Drawn();
        const std::vector<int32_t>& data = town->_layer_info.at(layer.GetLayerName()).data;
        int cells = 0;
        for (int cell = 0; cell < kTownColumns * kTownRows; ++cell)
        {
            const int32_t id = data[size_t(cell)];
            if (id == 0)
                continue;
            ++cells;
            const bool water = id >= 9;
            EXPECT_EQ(CellMismatches(drawn, cell % kTownColumns, cell / kTownColumns, pictures[water ? 1 : 0], id - (water ? 9 : 1)), 0)
                << "cell " << cell % kTownColumns << ", " << cell / kTownColumns << " id " << id;
        }
        EXPECT_EQ(cells, shown == 0 ? kTownColumns * kTownRows : 23);
    }

    for (const std::shared_ptr<NObj>& layer : layers)
        layer->GetAbstractState(NStateGetMethod::PUSH).FindComponent<CColour>()->SetColour(
            CoreMath::Colour(255.f, 255.f, 255.f, 255.f));
    Frame();
    const RgbaImage drawn = Drawn();
    const std::filesystem::path folder = spritetest::BuildFolder() / "test-output";
    std::filesystem::create_directories(folder);
    const std::string png = spritetest::EncodePng(drawn.width, drawn.height, 4, drawn.pixels.data());
    std::ofstream(folder / "tilemap_town.png", std::ios::binary).write(png.data(), std::streamsize(png.size()));
    // The editor draws animated tiles in their first frame, as the engine does at time 0.
    const RgbaImage editor = Picture("town_editor.png");
    ASSERT_EQ(editor.width, drawn.width);
    ASSERT_EQ(editor.height, drawn.height);
    int mismatches = 0;
    for (int y = 0; y < editor.height; ++y)
        for (int x = 0; x < editor.width; ++x)
            mismatches += PixelOf(editor, x, y) == PixelOf(drawn, x, y) ? 0 : 1;
    EXPECT_EQ(mismatches, 0);
}

TEST_F(TownMapTest, TheWaterChangesAfterAHundredMillisecondsOfTicks)
{
    ASSERT_TRUE(Show(L"town", "town/town.json", kLeft, kTop));
    const std::shared_ptr<CTilemapBuffer> town = Load("town/town.json");
    const CTilemapBuffer::TileAnimation& clock = town->_tileset_infos[1].animations.at(0);
    const RgbaImage water = Picture("water.png");
    // Cell (6, 5) is open water.
    const auto waterFrame = [&]() {
        Frame();
        const RgbaImage drawn = Drawn();
        if (CellMismatches(drawn, 6, 5, water, 0) == 0)
            return 0;
        return CellMismatches(drawn, 6, 5, water, 1) == 0 ? 1 : -1;
    };
    EXPECT_EQ(waterFrame(), 0);
    krwtest::EngineHarness& engine = _engine.Harness();
    for (int tick = 0; tick < 50; ++tick)
    {
        engine.clock.AdvanceMs(2);
        engine.Core().Update();
    }
    EXPECT_FLOAT_EQ(clock.time, 100.f);
    EXPECT_EQ(waterFrame(), 0);
    engine.clock.AdvanceMs(2);
    engine.Core().Update();
    EXPECT_EQ(waterFrame(), 1);
}

} // namespace
