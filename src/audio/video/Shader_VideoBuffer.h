#pragma once
// Shader_VideoBuffer: the program that draws a movie picture from its planes (Y in an R8
// texture on unit 0, Cb and Cr in an RG8 texture on unit 1, read as grey and alpha),
// converting to RGB with the BT.601 studio range matrix, and optionally keying out a
// chroma colour:
//   - the key's (Cb, Cr), keyCC, is computed on the CPU from an RGB colour with the
//     full-range coefficients, while the planes are compared as decoded;
//   - a fragment whose own chroma, or that of one of four neighbours around it, lies within
//     `similarity` of keyCC is discarded; otherwise the box-filtered distance above
//     `similarity` ramps the alpha over `smoothness` and the saturation over `spill`;
//     a ramp width of 0 or less gives a hard edge (full alpha, full colour);
//   - the debug view draws the raw distance as grey.
// Every result is multiplied by the draw colour.
//
// A program built without the key (keyed false) only converts: it has none of the key's
// uniforms, and SetChromaKey writes nothing into it.
//
// Programs per opened movie. Built on the core thread with a current context; a
// program the driver refuses ends the process through the fatal message.

#include "render/ShaderSpriteImpl.h"

#include <cstdint>

namespace krw {

class Shader_VideoBuffer : public NShader_SpriteImpl
{
public:
    explicit Shader_VideoBuffer(bool keyed = true);
    ~Shader_VideoBuffer() override;

    bool Keyed() const { return _keyed; }

    // Writes chromakey_use, video_size, keyCC (from the key colour, each channel 0 to 1),
    // similarity, smoothness, spill and chromakey_debug, in that order.
    Shader_VideoBuffer& SetChromaKey(bool use, int32_t width, int32_t height, float r, float g, float b,
                                     float similarity, float smoothness, float spill, bool debug);

    // The key's (Cb, Cr) as SetChromaKey computes it (double precision, stored as floats).
    static void KeyChroma(float r, float g, float b, float& cb, float& cr);

    int32_t _yTexUniform = -1;
    int32_t _chromaTexUniform = -1;
    int32_t _chromakeyUseUniform = -1;
    int32_t _chromakeyDebugUniform = -1;
    int32_t _videoSizeUniform = -1;
    int32_t _keyCCUniform = -1;
    int32_t _similarityUniform = -1;
    int32_t _smoothnessUniform = -1;
    int32_t _spillUniform = -1;

private:
    bool _keyed = true;
};

} // namespace krw
