// Writes the seeds of the image and audio fuzz targets (fuzz/corpus/image/ and
// fuzz/corpus/audio/) with the encoders the engine's build already has: stb's image
// writer, libwebp and libsndfile. Every byte follows from the code, so a rerun writes the
// same files:
//
//   build/tools/fuzz_seeds/kirrow_make_fuzz_seeds fuzz/corpus
//
// The pictures are 8 x 8 (grey.pgm 4 x 2, one_pixel.gif 1 x 1), pixel (x, y) of the RGBA
// ones red 32y + 4x, green 255 minus that, blue 32x and alpha 128 + 8y + x; the sounds are
// a sine of 8000 at 8000 frames a second, 0.3 radians a frame, as 16-bit samples.

#include <sndfile.h>
#include <stb/stb_image_write.h>
#include <webp/encode.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

constexpr int kSide = 8;
// The time stamp of the float file's peak chunk and the serial number of the Ogg stream
// (those of the seeds as first written).
constexpr uint32_t kStamp = 0x6b1edc42;
constexpr uint32_t kSerial = 0x3d16495c;

bool WriteFile(const std::filesystem::path& path, const std::string& bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), std::streamsize(bytes.size()));
    if (!out)
        std::fprintf(stderr, "cannot write %s\n", path.c_str());
    return bool(out);
}

std::string ReadFile(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// ---- Pictures -------------------------------------------------------------------------------

uint8_t Red(int x, int y) { return uint8_t(32 * y + 4 * x); }

// The pixels with the channel count asked for: 1 grey (the red), 3 RGB, 4 RGBA.
std::vector<uint8_t> Pixels(int channels)
{
    std::vector<uint8_t> out;
    for (int y = 0; y < kSide; ++y)
        for (int x = 0; x < kSide; ++x)
        {
            const uint8_t rgba[4] = {Red(x, y), uint8_t(255 - Red(x, y)), uint8_t(32 * x), uint8_t(128 + 8 * y + x)};
            out.insert(out.end(), rgba, rgba + (channels == 1 ? 1 : channels));
        }
    return out;
}

void Append(void* context, void* data, int size)
{
    static_cast<std::string*>(context)->append(static_cast<const char*>(data), size_t(size));
}

std::string Png(int channels)
{
    std::string file;
    const std::vector<uint8_t> pixels = Pixels(channels);
    stbi_write_png_to_func(Append, &file, kSide, kSide, channels, pixels.data(), kSide * channels);
    return file;
}

std::string Bmp()
{
    std::string file;
    const std::vector<uint8_t> pixels = Pixels(3);
    stbi_write_bmp_to_func(Append, &file, kSide, kSide, 3, pixels.data());
    return file;
}

std::string Tga()
{
    std::string file;
    const std::vector<uint8_t> pixels = Pixels(4);
    stbi_write_tga_to_func(Append, &file, kSide, kSide, 4, pixels.data());
    return file;
}

std::string Jpg()
{
    std::string file;
    const std::vector<uint8_t> pixels = Pixels(3);
    stbi_write_jpg_to_func(Append, &file, kSide, kSide, 3, pixels.data(), 80);
    return file;
}

// The RGB bytes as floats of a sixty-fourth each (up to about 4).
std::string Hdr()
{
    std::string file;
    std::vector<float> pixels;
    for (uint8_t byte : Pixels(3))
        pixels.push_back(float(byte) / 64.f);
    stbi_write_hdr_to_func(Append, &file, kSide, kSide, 3, pixels.data());
    return file;
}

std::string Webp(bool lossless)
{
    uint8_t* output = nullptr;
    size_t size = 0;
    if (lossless)
    {
        const std::vector<uint8_t> pixels = Pixels(3);
        size = WebPEncodeLosslessRGB(pixels.data(), kSide, kSide, kSide * 3, &output);
    }
    else
    {
        const std::vector<uint8_t> pixels = Pixels(4);
        size = WebPEncodeRGBA(pixels.data(), kSide, kSide, kSide * 4, 80, &output);
    }
    std::string file(reinterpret_cast<const char*>(output), size);
    WebPFree(output);
    return file;
}

// Four by two grey bytes.
std::string Pgm() { return std::string("P5\n4 2\n255\n") + std::string("\x00\x40\x80\xff\x10\x20\x30\x40", 8); }

// One transparent pixel: a palette of white and black, white the transparent index.
std::string Gif()
{
    const uint8_t bytes[] = {'G', 'I', 'F', '8', '9', 'a', 1, 0, 1, 0, 0x80, 0, 0, 0xff, 0xff, 0xff, 0, 0, 0,
                             0x21, 0xf9, 4, 1, 0, 0, 0, 0, 0x2c, 0, 0, 0, 0, 1, 0, 1, 0, 0, 2, 2, 0x44, 1, 0, 0x3b};
    return {reinterpret_cast<const char*>(bytes), sizeof(bytes)};
}

// ---- Sounds ---------------------------------------------------------------------------------

std::vector<int16_t> Sine(int frames, int channels)
{
    std::vector<int16_t> out;
    for (int i = 0; i < frames; ++i)
        out.insert(out.end(), size_t(channels), int16_t(8000.0 * std::sin(0.3 * i)));
    return out;
}

bool WriteSound(const std::filesystem::path& path, int format, int frames, int channels)
{
    SF_INFO info{};
    info.samplerate = 8000;
    info.channels = channels;
    info.format = format;
    SNDFILE* sound = sf_open(path.c_str(), SFM_WRITE, &info);
    if (!sound)
    {
        std::fprintf(stderr, "cannot write %s: %s\n", path.c_str(), sf_strerror(nullptr));
        return false;
    }
    const std::vector<int16_t> samples = Sine(frames, channels);
    const bool wrote = sf_writef_short(sound, samples.data(), frames) == frames;
    return sf_close(sound) == 0 && wrote;
}

// The CRC of an Ogg page: polynomial 0x04c11db7, most significant bit first, no inversion.
uint32_t OggCrc(const std::string& page)
{
    uint32_t crc = 0;
    for (unsigned char byte : page)
    {
        crc ^= uint32_t(byte) << 24;
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc & 0x80000000u) ? (crc << 1) ^ 0x04c11db7u : crc << 1;
    }
    return crc;
}

// A little-endian 32-bit number into the bytes at.
void Put32(std::string& bytes, size_t at, uint32_t value)
{
    for (size_t i = 0; i < 4; ++i)
        bytes[at + i] = char((value >> (8 * i)) & 0xff);
}

// libsndfile stamps the peak chunk of a float WAV file with the time of writing: the stamp
// becomes a fixed one.
bool FixPeakStamp(const std::filesystem::path& path)
{
    std::string bytes = ReadFile(path);
    const size_t peak = bytes.find("PEAK");
    if (peak == std::string::npos || peak + 16 > bytes.size())
    {
        std::fprintf(stderr, "%s: no peak chunk\n", path.c_str());
        return false;
    }
    Put32(bytes, peak + 12, kStamp);
    return WriteFile(path, bytes);
}

// libsndfile numbers the Ogg stream by the clock: every page gets a fixed serial number
// and its checksum again.
bool FixOggSerial(const std::filesystem::path& path)
{
    std::string bytes = ReadFile(path);
    size_t at = 0;
    while (at + 27 <= bytes.size() && bytes.compare(at, 4, "OggS") == 0)
    {
        const size_t segments = uint8_t(bytes[at + 26]);
        size_t length = 27 + segments;
        for (size_t i = 0; i < segments && at + 27 + i < bytes.size(); ++i)
            length += uint8_t(bytes[at + 27 + i]);
        if (at + length > bytes.size())
            break;
        Put32(bytes, at + 14, kSerial);
        Put32(bytes, at + 22, 0);
        Put32(bytes, at + 22, OggCrc(bytes.substr(at, length)));
        at += length;
    }
    if (at != bytes.size())
    {
        std::fprintf(stderr, "%s: not whole Ogg pages\n", path.c_str());
        return false;
    }
    return WriteFile(path, bytes);
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 2)
    {
        std::fprintf(stderr, "usage: %s <corpus folder>\n", argv[0]);
        return 2;
    }
    const std::filesystem::path image = std::filesystem::path(argv[1]) / "image";
    const std::filesystem::path audio = std::filesystem::path(argv[1]) / "audio";
    std::error_code error;
    std::filesystem::create_directories(image, error);
    std::filesystem::create_directories(audio, error);

    bool ok = WriteFile(image / "grey.pgm", Pgm()) && WriteFile(image / "grey.png", Png(1)) &&
              WriteFile(image / "one_pixel.gif", Gif()) && WriteFile(image / "rgb.bmp", Bmp()) &&
              WriteFile(image / "rgb.hdr", Hdr()) && WriteFile(image / "rgb.jpg", Jpg()) &&
              WriteFile(image / "rgb_lossless.webp", Webp(true)) && WriteFile(image / "rgba.png", Png(4)) &&
              WriteFile(image / "rgba.tga", Tga()) && WriteFile(image / "rgba.webp", Webp(false));
    ok = ok && WriteSound(audio / "pcm16_mono.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16, 64, 1) &&
         WriteSound(audio / "ulaw_stereo.wav", SF_FORMAT_WAV | SF_FORMAT_ULAW, 64, 2) &&
         WriteSound(audio / "float_stereo.wav", SF_FORMAT_WAV | SF_FORMAT_FLOAT, 32, 2) &&
         FixPeakStamp(audio / "float_stereo.wav") &&
         WriteSound(audio / "stereo.flac", SF_FORMAT_FLAC | SF_FORMAT_PCM_16, 256, 2) &&
         WriteSound(audio / "mono.ogg", SF_FORMAT_OGG | SF_FORMAT_VORBIS, 512, 1) &&
         FixOggSerial(audio / "mono.ogg") &&
         WriteSound(audio / "mono.mp3", SF_FORMAT_MPEG | SF_FORMAT_MPEG_LAYER_III, 1152, 1);
    return ok ? 0 : 1;
}
