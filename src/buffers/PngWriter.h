#pragma once
// PNG encoding of 8-bit pixel rows for screenshots and save thumbnails.

#include <cstdint>
#include <functional>
#include <string>

namespace krw {

// Appends a PNG of width x height pixels of 1 to 4 channels (grey, grey + alpha, RGB, RGBA)
// to out; rowAt(n) gives the n-th row from the top. Fast deflate and the "up" filter on
// every row: a 1280 x 720 screenshot in a few tens of milliseconds, at a size close to a
// thorough encoder's. False, with out unchanged, when libpng refuses.
bool EncodePng(int width, int height, int channels, const std::function<const uint8_t*(int row)>& rowAt,
               std::string& out);

} // namespace krw
