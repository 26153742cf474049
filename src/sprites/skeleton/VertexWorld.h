#pragma once
// A vertex attachment's points (mesh, path, clipping polygon) where this pass poses them in the
// world. Unweighted points follow the slot's bone, taken from the slot's deform keys when it
// has them; a weighted point is the weighted sum of its place in each of its bones, the deform
// keys moving each of those places. Real is the arithmetic: float for drawing, double where a
// path constraint measures the path.

#include "sprites/skeleton/Skeleton.h"

#include <vector>

namespace krw::skeleton {

template <typename Real>
void VertexAttachmentToWorld(const std::vector<Bone>& bones, const Slot& slot, const Attachment& attachment,
                             std::vector<Real>& out)
{
    const size_t count = size_t(attachment.worldVerticesLength);
    out.assign(count, Real(0));
    if (attachment.bones.empty())
    {
        const Bone& bone = bones[size_t(slot.data->bone)];
        const std::vector<float>& local = slot.deform.size() == count ? slot.deform : attachment.vertices;
        for (size_t i = 0; i + 1 < count && i + 1 < local.size(); i += 2)
        {
            const Real x = local[i], y = local[i + 1];
            out[i] = Real(bone.a) * x + Real(bone.b) * y + Real(bone.worldX);
            out[i + 1] = Real(bone.c) * x + Real(bone.d) * y + Real(bone.worldY);
        }
        return;
    }
    const bool deformed = slot.deform.size() == attachment.vertices.size() / 3 * 2;
    size_t b = 0, v = 0, f = 0;
    for (size_t i = 0; i + 1 < count && b < attachment.bones.size(); i += 2)
    {
        Real x = 0, y = 0;
        const int32_t influences = attachment.bones[b++];
        for (int32_t k = 0; k < influences; ++k, ++b, v += 3, f += 2)
        {
            const Bone& bone = bones[size_t(attachment.bones[b])];
            float localX = attachment.vertices[v], localY = attachment.vertices[v + 1];
            if (deformed)
            {
                localX += slot.deform[f];
                localY += slot.deform[f + 1];
            }
            const Real weight = attachment.vertices[v + 2];
            x += (Real(bone.a) * localX + Real(bone.b) * localY + Real(bone.worldX)) * weight;
            y += (Real(bone.c) * localX + Real(bone.d) * localY + Real(bone.worldY)) * weight;
        }
        out[i] = x;
        out[i + 1] = y;
    }
}

} // namespace krw::skeleton
