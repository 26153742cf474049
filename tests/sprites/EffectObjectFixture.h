#pragma once
// Fixture of the effect and particle object tests: the sprite scene (an offscreen 1280 x
// 720 GL window, the engine started on a temporary game folder on a fake clock, the scene
// read back with row 0 at the top), pictures written into the game folder as PNG files,
// texel-exact sampling, seeded random numbers, and update frames of a given length.
//
//   Picture("ring.png", 8, 8, [](int x, int y) { return Rgba(255, 0, 0, x < 4 ? 255 : 0); });
//   auto mask = Added(NMask::Create(L"m", L"ring.png", L""));
//   Tick(16);                       // one 16 ms update of the whole tree

#include "buffers/SpriteScene.h"

#include <functional>
#include <memory>
#include <string>

namespace effectobjtest {

using spritetest::Rgba;

class EffectObjectTest : public spritetest::SpriteScene
{
protected:
    void SetUp() override;

    // Images/<name>, a PNG of that size, the picture given top row first.
    void Picture(const std::string& name, int width, int height, const std::function<Rgba(int x, int y)>& pixel);
    void Solid(const std::string& name, int width, int height, const Rgba& colour);

    // The next update lasts ms (the time manager's delta), without updating anything.
    void Next(double ms);
    // The next update lasts ms and the object tree updates once.
    void Tick(double ms);
    // Added under the root as a command adds it (AddToEntities); the test fails otherwise.
    template <class T>
    std::shared_ptr<T> Added(std::shared_ptr<T> obj)
    {
        EXPECT_TRUE(obj);
        EXPECT_TRUE(obj && AddToTree(obj));
        return obj;
    }
    // Places the object with its centre at (x, y) of its parent's space, as the commands
    // place objects when the script's create origin is the centre.
    static void PlaceCentre(krw::NObj& obj, float x, float y);
    // Hung under the root without the first update AddToEntities runs.
    void Attach(const std::shared_ptr<krw::NObj>& obj);

    // The tree as a save writes it, and loaded back into an emptied tree.
    std::string SaveTree();
    bool LoadTree(const std::string& text);
    void ClearTree();
    // The first saved "obj" element under the root, written with two-space indents.
    std::string SavedElement();

    // Error lines that contain the text.
    size_t Errors(std::wstring_view text) const;

private:
    static bool AddToTree(const std::shared_ptr<krw::NObj>& obj);
};

} // namespace effectobjtest
