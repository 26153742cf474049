#pragma once
// A command line run the way a parser runs it when the line waits for files: once, and when
// it started a background fetch (19), once more after the stream loader has done every job.
//
//   EXPECT_EQ(krwtest::RunFetched(_engine, L"model m ship.glb 0 0 0"), CMD_OK);

#include "foundation/CommandResult.h"

#include <string>

namespace krwtest {

class ResourceEngine;

krw::CommandResult RunFetched(ResourceEngine& engine, const std::wstring& line);

} // namespace krwtest
