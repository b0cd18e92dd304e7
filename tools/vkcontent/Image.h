// Raster images for the content build. Pixels are kept premultiplied (cairo's ARGB32 in native
// byte order) while art is rendered and composed; encodePng converts to straight RGBA.
#pragma once
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace vkc {

struct Image {
    int width = 0;
    int height = 0;
    std::vector<uint32_t> pixels; // premultiplied 0xAARRGGBB, row-major, no row padding

    Image() = default;
    Image(int w, int h) : width(w), height(h), pixels(static_cast<size_t>(w) * h, 0u) {}
    uint32_t& at(int x, int y) { return pixels[static_cast<size_t>(y) * width + x]; }
    uint32_t at(int x, int y) const { return pixels[static_cast<size_t>(y) * width + x]; }
};

// Straight (non-premultiplied) RGBA, 4 bytes per pixel, as read back from a PNG.
struct RgbaImage {
    int width = 0;
    int height = 0;
    std::vector<uint8_t> rgba;
    const uint8_t* px(int x, int y) const { return &rgba[(static_cast<size_t>(y) * width + x) * 4]; }
};

// Renders an SVG at its intrinsic size (width/height attributes, 1 px = 1 design point; other
// units at 96 dpi). Fractional sizes round up. Throws std::runtime_error naming the file when
// the document is malformed or has no absolute width and height.
Image rasterizeSvg(const std::filesystem::path& file);
Image rasterizeSvgData(const std::vector<uint8_t>& data, const std::string& nameForErrors);

// Decodes any PNG (palette, grey, 16-bit, with or without alpha) into a premultiplied image.
Image loadPng(const std::vector<uint8_t>& data, const std::string& nameForErrors);

// 8-bit straight RGBA PNG (colour type 6) of a premultiplied image.
std::vector<uint8_t> encodePng(const Image& img);

// Decodes a PNG into straight RGBA without any premultiplication (for checks and tests).
RgbaImage decodePngRgba(const std::vector<uint8_t>& data, const std::string& nameForErrors);

} // namespace vkc
