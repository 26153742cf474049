#pragma once
// CNonDestroyable: a marker without data. An object whose current state holds one may
// not be destroyed (the root object carries it). Nothing saves or restores it: the
// object's own constructor puts it in place.

#include "components/Component.h"

namespace krw {

class CNonDestroyable : public CComponent
{
public:
    CNonDestroyable() = default;
    CNonDestroyable(const CNonDestroyable&) = default;
    ~CNonDestroyable() override;

    std::unique_ptr<CComponent> Clone() const override;
};

} // namespace krw
