#pragma once
// VideoBufferAbstract: what a movie object asks of the buffer that plays its file: open
// it, change the play state, set the volume and play one drawn frame. VideoBuffer is the
// one implementation.

#include <memory>

namespace krw {

class NStream;
struct sMovie;
enum class PlayState : uint8_t;

class VideoBufferAbstract
{
public:
    virtual ~VideoBufferAbstract() = default;
    // Opens the movie in the stream, which the buffer keeps; true only when everything
    // needed to play it was made.
    virtual bool openFromStream(const std::shared_ptr<NStream>& stream, bool repeat) = 0;
    virtual void play() = 0;
    virtual void pause() = 0;
    virtual void stop() = 0;
    // Percent: 100 is the source's full gain.
    virtual void SetVolume(float percent) = 0;
    virtual float GetVolume() const = 0;
    virtual PlayState GetPlayState() const = 0;
    // One drawn frame of the movie whose state record this is.
    virtual void Render(sMovie& state) = 0;
};

} // namespace krw
