#include "render/Camera.h"

namespace krw {

sCamera::~sCamera() = default;

NCamera::NCamera(const std::wstring& name) : StateObj<sCamera>(NType::sysCamera, name) {}

NCamera::~NCamera() = default;

} // namespace krw
