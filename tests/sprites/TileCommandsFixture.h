#pragma once
// Fixture of the map command tests: the tile-object scene with command lines run through
// the dispatcher, map files written into Data/Maps/, and the temporary lines the commands
// queue for the parser.
//
//   WriteMap("town.json", 4, 2, 8, 8, {{"ground", {1, 1, 1, 1, 1, 1, 1, 1}}});
//   ASSERT_EQ(Run(L"tilemap town town.json 0 0 0 1"), CMD_OK);
//   EXPECT_EQ(Queued(L"print done"), 1u);

#include "sprites/TileObjectFixture.h"

#include "commands/CommandHelper.h"
#include "commands/ParseInfo.h"
#include "components/Node.h"
#include "components/TileConfiguration.h"
#include "foundation/CommandResult.h"
#include "objects/NObj.h"
#include "objects/ObjHelper.h"
#include "script/ParserMgr.h"
#include "script/TemporaryParseInfo.h"

#include <fmt/format.h>
#include <fmt/xchar.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace tileobjtest {

class TileCommandsTest : public TileObjectTest
{
protected:
    // The line through the dispatcher, run again while it waits for a fetched file.
    krw::CommandResult Run(const std::wstring& line)
    {
        krw::CommandResult result = krw::CMD_WAIT_FETCH;
        for (int tries = 0; result == krw::CMD_WAIT_FETCH && tries < 5; ++tries)
        {
            krw::ParseInfo info(line);
            info.parse_type = 1;
            result = krw::ExecuteLine(info);
            if (result == krw::CMD_WAIT_FETCH)
            {
                EXPECT_TRUE(_engine.DrainWorker());
            }
        }
        return result;
    }
    static std::shared_ptr<krw::NObj> Find(const std::wstring& name) { return krw::CObjHelper::getObjWithName(name); }
    static krw::CTileConfiguration& Tile(krw::NObj& obj)
    {
        return *obj.GetAbstractState().FindComponent<krw::CTileConfiguration>();
    }
    static std::shared_ptr<krw::NObj> WalkLayer() { return Find(L"walk"); }
    static size_t WalkChildren()
    {
        return WalkLayer()->GetAbstractState().FindComponent<krw::CNode>()->GetChildren().size();
    }
    // A tile sprite on the cell through the command.
    void Crate(const std::wstring& name, int x, int y)
    {
        ASSERT_EQ(Run(fmt::format(L"walkAreaCG {} crate.png {} {} 0 0 0", name, x, y)), krw::CMD_OK);
    }


    // The temporary lines queued with this text.
    static size_t Queued(const std::wstring& line)
    {
        size_t count = 0;
        for (const krw::TemporaryParseInfo& queued : krw::CParserMgr::GetInstance().GetTemporaries())
            count += queued.line == line ? 1u : 0u;
        return count;
    }
    static void ClearQueued() { krw::CParserMgr::GetInstance().GetTemporaries().clear(); }
};

} // namespace tileobjtest
