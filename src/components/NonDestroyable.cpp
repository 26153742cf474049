/*
 * Clones the marker, so a copied record still forbids destruction.
 */
#include "components/NonDestroyable.h"

namespace krw {

CNonDestroyable::~CNonDestroyable() = default;

std::unique_ptr<CComponent> CNonDestroyable::Clone() const
{
    return std::make_unique<CNonDestroyable>(*this);
}

} // namespace krw
