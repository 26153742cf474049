#pragma once
// sMovie: the state record of a movie object (NMovie). It holds the object's own copy of
// the opened movie file and the settings the video buffer and its quad read in every drawn
// frame: the chroma key and what an ended movie shows. The movie commands write the
// settings; the movie object's save record keeps them.
//
// Components, in this order: CRenderable, CTransform, CColour, CPlayable (not_started),
// CVolume (0), CTweenCtrl.

#include "foundation/Colour.h"
#include "objects/NState_Abstract.h"

#include <cstdint>
#include <memory>

namespace krw {

class NStream;

struct sMovie : public NState_Abstract
{
    sMovie();
    sMovie(const sMovie&) = default;
    ~sMovie() override;

    std::shared_ptr<NStream> _stream;
    bool chromakey_use = false;
    // Draws the chroma distance as grey instead of the picture.
    bool chromakey_debug = false;
    // The key colour, 0 to 255 per channel.
    CoreMath::Colour chromakey{255.f, 255.f, 255.f, 255.f};
    // The chroma distance at or below which a pixel is keyed out.
    float similarity = 0.0f;
    // Widths of the transparency and the desaturation ramps above `similarity`; 0 gives a
    // hard edge, a negative width leaves every pixel above `similarity` clear (or grey).
    float smoothness = 0.0f;
    float spill = 0.0f;
    // 0 hides the movie once it has ended; any other value keeps its last picture drawn.
    int32_t on_finish_display_type = 0;
};

} // namespace krw
