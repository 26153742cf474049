#pragma once
// sEmpty: the state record of an empty object (NEmpty). After the node and location of
// every record it holds, in this order, the playable (playing), the tween control, the
// renderable, the colour and the transform (without bounds). There is no picture, mask or
// shader control: nothing of an empty object is ever drawn. The order, which differs from
// the picture's, is also the order of the saved "components" element.

#include "objects/NState_Abstract.h"

namespace krw {

class sEmpty : public NState_Abstract
{
public:
    sEmpty();
    sEmpty(const sEmpty& other) = default;
    ~sEmpty() override;
};

} // namespace krw
