/*
 * Builds the object and passes its update straight to the state record, adding no behaviour of its
 * own.
 */
#include "sprites/NEmpty.h"

namespace krw {

NEmpty::NEmpty(const std::wstring& name) : StateObj<sEmpty>(NType::empty, name) {}

NEmpty::~NEmpty() = default;

std::shared_ptr<NEmpty> NEmpty::Create(const std::wstring& name)
{
    return std::make_shared<NEmpty>(name);
}

void NEmpty::Update() { UpdateState(); }

} // namespace krw
