/*
 * Sets up a drawing scene on a running engine and gives picture command tests the means to act on
 * it. A test writes its files into the game folder, runs command lines and then looks up the
 * objects they made by name. A line goes either straight to the dispatcher or through the main
 * parser's line handler, and RunFetched repeats one that waits for a fetch. The objects and
 * parsers live in the engine's singletons, so the helpers share them without passing them around.
 */
#include "commands/media/MediaCommandsFixture.h"

#include "buffers/TextureMgr.h"
#include "commands/CommandHelper.h"
#include "commands/ParseInfo.h"
#include "core/CoreMgr.h"
#include "foundation/Helper.h"
#include "objects/ObjHelper.h"
#include "objects/ObjMgr.h"
#include "script/ParseHandler.h"
#include "script/Parser.h"
#include "script/ParserMgr.h"

#include <vector>

namespace mediatest {

using namespace krw;
using spritetest::Rgba;

void MediaCommandsFixture::SetUp()
{
    // The base class starts the engine, so it runs before Main() is first asked for the parser.
    SpriteScene::SetUp();
    // Positions name the centre of an object, as a game sets it.
    Main().obj_create_origin.setCurVal({0.5f, 0.5f, 0.f});
}

void MediaCommandsFixture::Image(const std::string& name, int width, int height, const Rgba& colour, bool pooled)
{
    std::vector<uint8_t> pixels;
    // Four bytes for each pixel: a 2 by 3 image reserves 24, exactly what the loops push.
    pixels.reserve(size_t(width) * size_t(height) * 4);
    for (int i = 0; i < width * height; ++i)
        for (size_t ch = 0; ch < 4; ++ch)
            pixels.push_back(uint8_t(colour[ch]));
    _engine.Game().Data("Images/" + name, spritetest::EncodePng(width, height, 4, pixels.data()));
    if (pooled)
    {
        // A failed assertion leaves only this helper; the calling test runs on.
        ASSERT_TRUE(CTextureMgr::GetInstance().GetResource(NFilepath(L"Images/" + NHelper::fromUtf8(name)),
                                                           LIFETIME_DEFAULT));
    }
}

void MediaCommandsFixture::Data(const std::string& name, const std::string& bytes)
{
    _engine.Game().Data(name, bytes);
}

CommandResult MediaCommandsFixture::Run(const std::wstring& line) { return ExecuteLine(ParseInfo(line)); }

CommandResult MediaCommandsFixture::RunFetched(const std::wstring& line)
{
    CommandResult result = Run(line);
    // One fetch per run at most; a handful of files per line in these tests.
    for (int run = 0; run < 16 && result == CMD_WAIT_FETCH; ++run)
    {
        // When the worker drains nothing, another run would meet the same wait, so CMD_WAIT_FETCH
        // goes back to the test.
        if (!_engine.DrainWorker())
            return result;
        result = Run(line);
    }
    return result;
}

CommandResult MediaCommandsFixture::RunScriptLine(const std::wstring& line)
{
    // The main parser is the one being read, as when it reads its own line.
    CParserMgr::GetInstance().TopMostParserForRead();
    ParseHandler::ParseInfo info(line, 0);
    return ParseHandler::ParseLine(Main().unique_id, info, CMD_OK);
}

Parser& MediaCommandsFixture::Main() { return *CParserMgr::GetInstance().MainParser(); }

std::shared_ptr<NObj> MediaCommandsFixture::Find(const std::wstring& name) { return CObjHelper::getObjWithName(name); }

std::shared_ptr<NObj> MediaCommandsFixture::Background(const std::wstring& name, const std::string& image)
{
    EXPECT_EQ(RunFetched(L"bg " + name + L" " + NHelper::fromUtf8(image)), CMD_OK);
    return Find(name);
}

void MediaCommandsFixture::Advance(double ms)
{
    // The clock moves first, so that the update already sees the new time.
    _engine.Harness().clock.AdvanceMs(ms);
    CoreMgr::GetInstance().Update();
}

void MediaCommandsFixture::ClearTree()
{
    CObjMgr::GetInstance().RemoveEntities();
    CObjMgr::GetInstance().RemoveDead();
}

} // namespace mediatest
