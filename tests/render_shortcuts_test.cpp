// The renderer's two shortcuts, which must not change a picture:
//   - still bitmaps placed at whole gauge pixels are resampled once per scale
//     and position and reused, so a picture must not depend on what was drawn
//     before with the same RenderBitmaps;
//   - a turned bitmap is drawn only where it has colour, so colour anywhere in
//     it, however far from the rest, must still land where it belongs.
#include <gtest/gtest.h>

#if !defined(_WIN32)

#include <vector>

#include "host/render/gauge_renderer.h"

namespace {

using host::Bitmap;
using host::DrawState;
using host::Image;
using host::Rgb;

// A bitmap whose every pixel differs from its neighbours, so that a copy
// resampled at the wrong scale or offset cannot pass for the right one.
Bitmap pattern(int width, int height, int seed) {
    Bitmap bitmap;
    bitmap.info = {width, height, 24};
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            bitmap.pixels.push_back(Rgb{uint8_t(40 + (x * 37 + seed) % 200), uint8_t(40 + (y * 53 + seed) % 200),
                                        uint8_t(40 + (x * y + seed) % 200)});
    return bitmap;
}

// A mask showing its middle, hiding its edge rows, with a coloured corner.
Bitmap mask(int width, int height) {
    Bitmap bitmap;
    bitmap.info = {width, height, 24};
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            bitmap.pixels.push_back(y == 0 || y == height - 1 ? Rgb{0, 0, 0} : Rgb{1, 1, 1});
    bitmap.pixels[std::size_t(width) - 1] = Rgb{200, 30, 30};
    return bitmap;
}

void fill(host::RenderBitmaps& bitmaps, int dial_seed) {
    bitmaps.add(1, pattern(40, 30, dial_seed));  // dial
    bitmaps.add(2, pattern(9, 7, 5));             // glass, drawn where the case puts it
    bitmaps.add(10, pattern(6, 40, 11));          // drum strip
    bitmaps.add(11, mask(6, 8));                  // drum window
}

std::vector<DrawState> gauge(int glass_x, int glass_y) {
    DrawState dial;
    dial.kind = kStatic;
    dial.bitmap_id = 1;
    DrawState drum;
    drum.kind = kMovingImage;
    drum.bitmap_id = 10;
    drum.mask_bitmap_id = 11;
    drum.x = 17, drum.y = 9;
    drum.strip_offset_known = true;
    drum.strip_offset_y = -13.4;
    DrawState glass;
    glass.kind = kStatic;
    glass.bitmap_id = 2;
    glass.x = glass_x, glass.y = glass_y;
    return {dial, drum, glass};
}

Image render(const std::vector<DrawState>& elements, host::RenderBitmaps& bitmaps, double scale) {
    return host::render_gauge(elements, bitmaps, {.scale = scale, .size = std::pair{40, 30}});
}

TEST(RenderShortcuts, PictureDoesNotDependOnEarlierRenders) {
    struct Case {
        double scale;
        int glass_x, glass_y;
    };
    // Scales and positions change from one render to the next and come back.
    const Case cases[] = {{0.5, 3, 4}, {0.75, 3, 4}, {0.5, 4, 4}, {0.5, 3, 4}, {1.0, 3, 4}, {1.7, 2, 9}, {0.5, 3, 4}};
    host::RenderBitmaps kept;
    fill(kept, 1);
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "scale " << c.scale << ", glass at " << c.glass_x << "," << c.glass_y);
        host::RenderBitmaps fresh;
        fill(fresh, 1);
        const std::vector<DrawState> elements = gauge(c.glass_x, c.glass_y);
        const Image expected = render(elements, fresh, c.scale);
        EXPECT_EQ(render(elements, kept, c.scale).pixels, expected.pixels);
        EXPECT_EQ(render(elements, kept, c.scale).pixels, expected.pixels);  // from the copies made just before
    }
}

TEST(RenderShortcuts, ReplacedBitmapIsDrawnAnew) {
    host::RenderBitmaps kept;
    fill(kept, 1);
    const std::vector<DrawState> elements = gauge(3, 4);
    const Image before = render(elements, kept, 0.5);
    fill(kept, 90);

    host::RenderBitmaps fresh;
    fill(fresh, 90);
    const Image expected = render(elements, fresh, 0.5);
    ASSERT_NE(expected.pixels, before.pixels);
    EXPECT_EQ(render(elements, kept, 0.5).pixels, expected.pixels);
}

// A 20 x 10 needle, keyed black but for a red pixel at (2, 1) and a green
// one at (17, 8), turned a quarter clockwise about its top-left corner placed
// at gauge point (10, 10), drawn at scale 2. A bitmap point (u, v) lands on
// canvas point 2 * (10 - v, 10 + u).
TEST(RenderShortcuts, TurnedBitmapKeepsColourAtItsFarCorners) {
    host::RenderBitmaps bitmaps;
    Bitmap needle;
    needle.info = {20, 10, 24};
    needle.pixels.assign(200, Rgb{0, 0, 0});
    needle.pixels[1 * 20 + 2] = Rgb{250, 0, 0};
    needle.pixels[8 * 20 + 17] = Rgb{0, 250, 0};
    bitmaps.add(5, needle);
    DrawState state;
    state.kind = kNeedle;
    state.bitmap_id = 5;
    state.x = 10, state.y = 10;
    state.needle_angle = 180;  // 90 is unturned
    const Image picture = host::render_gauge({state}, bitmaps, {.scale = 2, .size = std::pair{40, 40}});

    struct Spot {
        const char* name;
        int x, y;  // canvas pixel a quarter pixel from the spot's centre
        bool red;
    };
    for (const Spot& spot : {Spot{"red, near the pivot", 16, 24, true}, Spot{"green, far corner", 2, 54, false}}) {
        SCOPED_TRACE(spot.name);
        const uint32_t pixel = picture.at(spot.x, spot.y);
        EXPECT_GT(host::alpha_of(pixel), 100);
        EXPECT_GT(spot.red ? host::red_of(pixel) : host::green_of(pixel), 100);
    }
    int coloured = 0;
    for (uint32_t pixel : picture.pixels) coloured += host::alpha_of(pixel) != 0;
    EXPECT_LE(coloured, 2 * 16);  // each spot covers 2 x 2 canvas pixels, blurred one pixel around
}

}  // namespace

#endif
