// Palette bitmaps: turns a drawn picture into the 8-bit or 4-bit palette BMP
// files that the modules embed.
//
// The host keys colours exactly, so the palette follows three rules:
// - pure black (0,0,0) is the transparent colour: it appears only where the
//   picture is transparent, never as the result of rounding an opaque colour;
// - a picture marked `exact` (masks) keeps every colour as drawn, so a mask's
//   (1,1,1) and (0,0,0) stay themselves;
// - other opaque colours darker than kNearBlack are raised to it, so a dark
//   face stays opaque.
// Pictures with more colours than the palette holds are reduced by median cut
// with a few refinement passes; the result depends only on the pixels, so
// regenerating reproduces the files byte for byte.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace artwork {

struct Rgb8 {
    uint8_t r = 0, g = 0, b = 0;
    friend auto operator<=>(const Rgb8&, const Rgb8&) = default;
};

constexpr Rgb8 kTransparent{0, 0, 0};
constexpr Rgb8 kNearBlack{8, 8, 8};

// A picture ready for the palette: one colour per pixel, rows from the top,
// transparency already resolved to kTransparent.
struct Picture {
    int width = 0;
    int height = 0;
    std::vector<Rgb8> pixels;
    bool exact = false;  // keep every colour as drawn (masks)
};

struct IndexedPicture {
    int width = 0;
    int height = 0;
    int bits_per_pixel = 8;
    std::vector<Rgb8> palette;
    std::vector<uint8_t> indices;
};

// Chooses the palette and maps every pixel to it. Throws std::runtime_error
// when an exact picture has more colours than 2^bits_per_pixel.
IndexedPicture to_indexed(const Picture& picture, int bits_per_pixel);

// The BMP file: BITMAPFILEHEADER, BITMAPINFOHEADER, palette, bottom-up rows.
std::vector<uint8_t> encode_bmp(const IndexedPicture& picture);

// The indexed picture as RGB again, for previews and checks.
Picture to_picture(const IndexedPicture& picture);

}  // namespace artwork
