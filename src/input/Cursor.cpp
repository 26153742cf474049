#include "input/Cursor.h"

namespace krw {

sCursor::~sCursor() = default;

NCursor::NCursor(const std::wstring& name) : StateObj<sCursor>(NType::sysMouseCursor, name) {}

NCursor::~NCursor() = default;

std::shared_ptr<NCursor> NCursor::Create() { return std::make_shared<NCursor>(L"vn_mousecursor"); }

} // namespace krw
