#pragma once
// The sprite scene with model files: the model test files (tools/model_fixtures/) copied
// into the game's Models/ folder, model, light and skybox objects placed in application
// pixels (on-camera space), and the library output of loading captured.

#include "buffers/SpriteScene.h"
#include "foundation/LibraryOutput.h"

#include <memory>
#include <sstream>
#include <string>

namespace krw {
class NLight;
class NModel;
class NSkybox;
} // namespace krw

namespace modeltest {

using spritetest::Rgba;

// Where the pixels of one colour lie in the scene: how many, their centre, their extent and
// the direction of their long axis (degrees counter-clockwise from the x axis as a person
// sees the screen, in (-90, 90]).
struct ColourPatch
{
    int count = 0;
    double x = 0;
    double y = 0;
    int width = 0;
    int height = 0;
    double angle = 0;
};

class ModelScene : public spritetest::SpriteScene
{
protected:
    // The pixels of the last frame within `tolerance` of the colour in every channel.
    ColourPatch FindColour(const Rgba& colour, int tolerance = 2);

    void SetUp() override;
    void TearDown() override;

    // The bytes of a model test file; empty when it cannot be read.
    static std::string Fixture(const std::string& name);
    // Copies the test file into Data/Models/ under its own name (or another).
    void AddModelFile(const std::string& name, const std::string& as = {});

    // A model object under the root at (x, y) in application pixels, one model unit being
    // `unit` pixels, on the camera; none when it cannot be made.
    std::shared_ptr<krw::NModel> AddModel(const std::wstring& name, const std::wstring& file, float x = 640,
                                          float y = 360, float unit = 200);
    // A light under the root at (x, y) and depth z (pixels, towards the viewer) of the colour;
    // by default far enough in front that it shines straight at whatever faces the viewer.
    std::shared_ptr<krw::NLight> AddLight(const std::wstring& name, const CoreMath::Colour& colour, float x = 640,
                                          float y = 360, float z = 100000);

    // What loading wrote to the library's debug, warning and error output.
    std::string LibraryText() const { return _library.str(); }

    std::ostringstream _library;
    std::unique_ptr<krw::LibraryOutput::ScopedRedirect> _redirects[3];
};

} // namespace modeltest
