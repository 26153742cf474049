#pragma once
// The small model files the model tests load, made with the glTF writer: each function
// returns the bytes of one file. make_model_fixtures writes them beside this source; the
// benchmark builds its large model here too.

#include <array>
#include <cstdint>
#include <map>
#include <vector>
#include <string>

namespace krwfixtures {

// File name -> bytes of every fixture.
std::map<std::string, std::string> AllFixtures();

// A textured model of about `triangles` triangles (a grid folded into a box) with
// `textures` different RGBA textures of size x size pixels, spread over its parts.
std::string LargeTexturedModel(int triangles, int textures, int size);

// A model of one mesh of triangles over the positions (x, y, z per vertex, indices three
// per triangle), its node moved by the translation within the file.
std::string SurfaceModel(const std::vector<float>& positions, const std::vector<uint16_t>& indices,
                         std::array<double, 3> translation = {0.0, 0.0, 0.0});

// How the textures of a shared-picture model reach their one picture.
enum class PictureSharing
{
    // Every texture names image 0.
    OneImage,
    // Each texture names an image of its own; the images name one buffer view.
    ImagesOfOneView,
    // Each texture names an image of its own; the images are "data:" URIs of the same bytes.
    ImagesOfOneDataUri,
    // Every texture names image 0 through a sampler of its own (another wrapping or
    // magnification filter each, for up to six textures).
    OneImageManySamplers,
};

// A model of one square whose `textures` textures all show the one picture `png`, stored
// once in the file's binary data (or once per image as a "data:" URI); the square shows
// texture 0.
std::string SharedPictureModel(const std::string& png, int textures, PictureSharing sharing);

// A PNG picture of the size: top half `top`, bottom half `bottom` (RGBA, 0xRRGGBBAA).
std::string TwoColourPng(int width, int height, unsigned top, unsigned bottom);

} // namespace krwfixtures
