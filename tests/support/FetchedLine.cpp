/*
 * Runs a line and, only on CMD_WAIT_FETCH, drains the worker and runs it again.
 */
#include "support/FetchedLine.h"

#include "commands/CommandHelper.h"
#include "commands/ParseInfo.h"
#include "support/ResourceEngine.h"

#include <gtest/gtest.h>

namespace krwtest {

krw::CommandResult RunFetched(ResourceEngine& engine, const std::wstring& line)
{
    const krw::CommandResult first = krw::ExecuteLine(krw::ParseInfo(line));
    if (first != krw::CMD_WAIT_FETCH)
        return first;
    EXPECT_TRUE(engine.DrainWorker());
    // A second CMD_WAIT_FETCH is returned as it is.
    return krw::ExecuteLine(krw::ParseInfo(line));
}

} // namespace krwtest
