#pragma once
// The start-up registration of the loaders of saved objects: each object class whose
// objects a save restores enters its loader with the object manager, by type. The core
// calls it once as it starts; tests that load saves without the core call it themselves.

namespace krw {

void RegisterObjectLoaders();

} // namespace krw
