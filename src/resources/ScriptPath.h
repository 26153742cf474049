#pragma once
// A script path resolved as NFilepath::EvalKrwPath resolves it, together with the text it
// resolved to before normalisation, for the rare reader that decides something by the
// path's letters as written (normalisation lower-cases them).

#include "resources/NFilepath.h"

#include <string>
#include <string_view>

namespace krw {

NFilepath EvalKrwPathKeepingText(std::wstring_view defaultFolder, std::wstring_view scriptPath, std::wstring& written);

} // namespace krw
