#pragma once
// The start-up registration of the loaders of saved objects: each object class's
// CreateFromData, set with CObjMgr::SetObjLoader for its type. Run at the start of the
// core's Init, before anything can load a save.

namespace krw {

void RegisterObjectLoaders();

} // namespace krw
