#pragma once
// Two reads of one skeleton compared field by field, each difference named by its place
// ("animations[walk].timelines[Deform slot 3 head].values[12]: 1.5 vs 1.25").
//
// Numbers compare within a tolerance: the tool writes its binary export as 32-bit floats
// and its JSON export as decimal text rounded to a few places (a Bézier handle of 0.0083333
// is "0.008" in JSON, 45.5676 is "45.57"). A value may differ by 0.006 plus 0.01 % of its
// size; anything read from the wrong place differs by far more. Timelines are compared in
// one order (kind, element, skin, attachment), as the two exports list them differently.
// The colour of a bounding box, path, point or clipping attachment is not compared: it is
// the editor's outline colour, which the JSON export leaves out where it is the default.

#include "sprites/skeleton/SkeletonData.h"

#include <string>
#include <vector>

namespace krwtest {

std::vector<std::string> SkeletonDataDifferences(const krw::skeleton::SkeletonData& a,
                                                 const krw::skeleton::SkeletonData& b);

} // namespace krwtest
