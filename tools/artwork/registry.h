// The bitmaps the toolkit draws: each registers its file name (without
// ".bmp"), its bit depth and the function that draws it.
#pragma once

#include <string>
#include <vector>

#include "dial.h"
#include "palette_bmp.h"

namespace artwork {

using DrawFunction = Picture (*)();

struct BitmapEntry {
    std::string file;
    int bits_per_pixel;
    DrawFunction draw;
};

std::vector<BitmapEntry>& registry();

// A preview of a whole gauge: its bitmaps stacked as the host would draw
// them, so a picture can be judged in place. Pure black is left out; a layer
// with `turn` set is a needle turned about its pivot (bitmap pixels) to
// `degrees` clockwise from up, with the pivot on `position`.
struct PreviewLayer {
    std::string file;
    Point position;
    bool turn = false;
    Point pivot{};
    double degrees = 0;
};
struct PreviewEntry {
    std::string name;
    int width, height;
    std::vector<PreviewLayer> layers;
};
std::vector<PreviewEntry>& previews();

struct RegisterPreview {
    RegisterPreview(PreviewEntry entry) { previews().push_back(std::move(entry)); }
};

struct Register {
    Register(const char* file, int bits_per_pixel, DrawFunction draw) {
        registry().push_back({file, bits_per_pixel, draw});
    }
};

}  // namespace artwork
