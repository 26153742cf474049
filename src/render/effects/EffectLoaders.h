#pragma once
// Enters the loaders of the shader effects in NShader's table, under the names of their save
// elements. The engine's start registers them with the object loaders; a second call
// changes nothing.

namespace krw {

void RegisterShaderEffectLoaders();

} // namespace krw
