/*
 * Holds an object's mask and copies that hold on Clone.
 */
#include "components/Mask.h"

#include "objects/NObj.h"

namespace krw {

CMask::~CMask() = default;

std::unique_ptr<CComponent> CMask::Clone() const
{
    return std::make_unique<CMask>(*this);
}

bool CMask::SetMask(const std::shared_ptr<NObj>& mask, int32_t applyType)
{
    mask_obj = mask;
    // A null mask empties the name too, while apply_type is still stored.
    mask_name = mask ? mask->GetName() : std::wstring();
    apply_type = applyType;
    return true;
}

} // namespace krw
