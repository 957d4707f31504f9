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
    bool panel = false;  // a panel bitmap for panel/, not a module resource
};

std::vector<BitmapEntry>& registry();

// A preview of a whole gauge: its bitmaps stacked as the host would draw
// them, so a picture can be judged in place. Pure black is left out; a layer
// with `turn` set is a needle turned about its pivot (bitmap pixels) to
// `degrees` clockwise from up, with the pivot on `position`. A layer with a
// `mask` is a moving image: the strip, shifted by `strip_offset` from the
// mask's top-left corner at `position`, shows where the mask is (1,1,1);
// the mask's other non-black pixels are drawn as they are.
struct PreviewLayer {
    std::string file;
    Point position;
    bool turn = false;
    Point pivot{};
    double degrees = 0;
    std::string mask{};
    Point strip_offset{};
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

// A panel background (8 bits per pixel): written by --panel-out and compared
// by --panel-check, never among the module resources.
struct RegisterPanel {
    RegisterPanel(const char* file, DrawFunction draw) { registry().push_back({file, 8, draw, true}); }
};

struct Register {
    Register(const char* file, int bits_per_pixel, DrawFunction draw) {
        registry().push_back({file, bits_per_pixel, draw});
    }
};

}  // namespace artwork
