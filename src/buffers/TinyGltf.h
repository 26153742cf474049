#pragma once
// The glTF parser as the engine builds it, for the model loader's sources only (never a
// header others include: the parser and its JSON library are heavy to compile). Nothing
// outside the file's bytes is opened: no file system, no external images; pictures are
// decoded by the engine's own image decoder (GlbReader installs it).

#define TINYGLTF_NO_FS
#define TINYGLTF_NO_EXTERNAL_IMAGE
#define TINYGLTF_NO_STB_IMAGE
#define TINYGLTF_NO_STB_IMAGE_WRITE

// The writer half uses file streams even without file access.
#include <fstream>

#include <tiny_gltf.h>
