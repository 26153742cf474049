#include "input/Cursor.h"

namespace krw {

sCursor::~sCursor() = default;

NCursor::NCursor(const std::wstring& name) : StateObj<sCursor>(NType::sysMouseCursor, name) {}

NCursor::~NCursor() = default;

} // namespace krw
