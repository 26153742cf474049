#include "sprites/skeleton/Skeleton.h"

namespace krw::skeleton {

void Skeleton::ApplyIk(const IkConstraint&) {}
void Skeleton::AimOneBone(Bone&, double, double, bool, bool, bool, double) const {}
void Skeleton::BendTwoBones(Bone&, Bone&, double, double, int32_t, bool, bool, double, double) const {}
void Skeleton::ApplyTransform(const TransformConstraint&) {}
void Skeleton::ApplyPath(const PathConstraint&) {}

} // namespace krw::skeleton
