#pragma once
// Fixture of the video buffer and movie object tests: the sprite scene (offscreen GL at
// 1280 x 720, the engine on a temporary game folder, OpenAL's silent back-end, a fake
// clock) with the test movies under Data/Movies/.
//
//   VideoBuffer buffer;
//   ASSERT_TRUE(buffer.openFromStream(StreamOf("bars.mpg"), false));
//   buffer.play();
//   Step(buffer, state, 40);            // the render clock moves 40 ms, one Render
//
//   auto movie = AddMovie(L"m", "bars.mpg");   // an object in the tree
//   Draw(40);                           // the clock moves, the engine draws one frame

#include "audio/video/NMovie.h"
#include "audio/video/VideoBuffer.h"
#include "buffers/SpriteScene.h"

#include <AL/al.h>

#include <memory>
#include <string>

namespace krw {
class NStream;
}

namespace movietest {

class MovieScene : public spritetest::SpriteScene
{
protected:
    // Where AddMovie puts the top-left corner of its movies.
    static constexpr int kLeft = 560;
    static constexpr int kTop = 300;

    void SetUp() override;
    // A stream of a test movie as the loader would give it.
    static std::shared_ptr<krw::NStream> StreamOf(const std::string& name);
    // The render clock moves by ms (the render delta becomes ms) and the buffer renders once.
    void Step(krw::VideoBuffer& buffer, krw::sMovie& state, double ms);
    // A movie object under the root playing the file, its top-left corner at (kLeft, kTop).
    std::shared_ptr<krw::NMovie> AddMovie(const std::wstring& name, const std::string& file, bool repeat = false);
    // The clock moves by ms, one update, then one drawn frame.
    void Draw(double ms);
    krwtest::FakeClock& Clock() { return _engine.Harness().clock; }

    static ALint SourceState(const krw::VideoBuffer& buffer);
    static ALint QueuedBuffers(const krw::VideoBuffer& buffer);
};

} // namespace movietest
