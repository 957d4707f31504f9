// The live page's pictures: which rectangles of the screen changed, and the
// message that carries them. Applying a message's rectangles over the old
// picture must give the new one exactly.
#include <gtest/gtest.h>
#include <png.h>

#include <cstring>
#include <string>
#include <vector>

#include "host/live/screen_changes.h"

namespace {

using host::Image;
using host::ScreenRect;

// An opaque image filled with one colour, dark grey by default.
Image blank(int width, int height, uint32_t colour = 0xff202020u) {
    return Image{width, height, std::vector<uint32_t>(std::size_t(width) * std::size_t(height), colour)};
}

// Writes with no clipping, so r must lie inside the image.
void paint(Image& image, const ScreenRect& r, uint32_t colour) {
    for (int y = r.y; y < r.y + r.height; ++y)
        for (int x = r.x; x < r.x + r.width; ++x) image.pixels[std::size_t(y) * std::size_t(image.width) + std::size_t(x)] = colour;
}

// Every changed pixel lies in some rectangle; the rectangles stay on the screen.
void expect_covered(const Image& before, const Image& after, const std::vector<ScreenRect>& rects) {
    // Every rectangle must lie on the screen, and every pixel that differs between the images must
    // fall in at least one of them.
    for (const ScreenRect& r : rects) {
        EXPECT_GE(r.x, 0);
        EXPECT_GE(r.y, 0);
        EXPECT_LE(r.x + r.width, after.width);
        EXPECT_LE(r.y + r.height, after.height);
    }
    for (int y = 0; y < after.height; ++y)
        for (int x = 0; x < after.width; ++x) {
            if (before.at(x, y) == after.at(x, y)) continue;
            bool inside = false;
            for (const ScreenRect& r : rects)
                inside = inside || (x >= r.x && x < r.x + r.width && y >= r.y && y < r.y + r.height);
            ASSERT_TRUE(inside) << "changed pixel " << x << "," << y << " is in no rectangle";
        }
}

TEST(ChangedRects, FindTheChangedTilesMergedIntoFewRectangles) {
    struct Case {
        const char* what;
        std::vector<ScreenRect> painted;
        std::vector<ScreenRect> expected;
    };
    // Tiles are 32 x 32 from the origin: pixel (40,70) falls in the tile at (32,64). On a 200 x
    // 120 screen the last tile column starts at 192 and the last row at 96, so the corner tile is
    // cut to 8 x 24. The strip x 10..49 touches tiles 0 and 32, which merge into one 64-wide run.
    const Case cases[] = {
        {"nothing changed", {}, {}},
        {"one pixel: its tile", {{40, 70, 1, 1}}, {{32, 64, 32, 32}}},
        {"two tiles side by side: one run", {{10, 10, 40, 5}}, {{0, 0, 64, 32}}},
        {"a column of tiles: one rectangle", {{70, 5, 3, 90}}, {{64, 0, 32, 96}}},
        {"the screen's ragged edge: the tile is cut at the border", {{199, 119, 1, 1}}, {{192, 96, 8, 24}}},
        {"two separate places: two rectangles", {{0, 0, 1, 1}, {150, 100, 1, 1}}, {{0, 0, 32, 32}, {128, 96, 32, 24}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const Image before = blank(200, 120);
        Image after = before;
        for (const ScreenRect& r : c.painted) paint(after, r, 0xffff8000u);
        const auto rects = host::changed_rects(before, after);
        EXPECT_EQ(rects, c.expected);
        expect_covered(before, after, rects);
    }
}

TEST(ChangedRects, ManyScatteredChangesBecomeTheirBoundingBox) {
    const Image before = blank(1024, 600);
    Image after = before;
    // 100 2 x 2 squares stay within x 5..1006 and y 5..586, so all lie on the 1024 x 600 screen;
    // scattered this widely, they are expected to become one bounding rectangle.
    for (int i = 0; i < 100; ++i) paint(after, {(i * 97) % 1000 + 5, (i * 61) % 580 + 5, 2, 2}, 0xff00ff00u);
    const auto rects = host::changed_rects(before, after);
    ASSERT_EQ(rects.size(), 1u);
    EXPECT_LE(rects.size(), host::kMaxChangedRects);
    expect_covered(before, after, rects);
}

TEST(ChangedRects, RefusesPicturesOfDifferentSizes) {
    // Images that differ in height are refused, and so are two empty images.
    EXPECT_THROW(host::changed_rects(blank(10, 10), blank(10, 11)), std::invalid_argument);
    EXPECT_THROW(host::changed_rects(Image{}, Image{}), std::invalid_argument);
}

// Decodes a PNG to opaque pixels (libpng's simplified reader).
Image decode(const std::string& bytes) {
    png_image png{};
    png.version = PNG_IMAGE_VERSION;
    // On any libpng failure an empty Image is returned, so the size checks that follow fail
    // instead of reading garbage.
    if (!png_image_begin_read_from_memory(&png, bytes.data(), bytes.size())) return {};
    // BGRA bytes in little-endian memory read as 0xAARRGGBB words, the layout of Image's pixels.
    png.format = PNG_FORMAT_BGRA;  // little-endian: ARGB words
    Image image{int(png.width), int(png.height), std::vector<uint32_t>(std::size_t(png.width) * png.height)};
    // A row stride of 0 tells libpng to use packed rows of width pixels.
    if (!png_image_finish_read(&png, nullptr, image.pixels.data(), 0, nullptr)) return {};
    return image;
}

uint64_t little(const std::string& bytes, std::size_t at, std::size_t size) {
    uint64_t value = 0;
    // Reads size bytes little-endian from at; bytes.at throws if the message ends early.
    for (std::size_t i = 0; i < size; ++i) value |= uint64_t(uint8_t(bytes.at(at + i))) << (8 * i);
    return value;
}

TEST(ChangesMessage, ItsRectanglesOverTheOldPictureGiveTheNewOne) {
    Image before = blank(300, 200);
    // Every pixel gets a different-looking opaque colour, so a rectangle pasted at the wrong place
    // or with the wrong rows would not reproduce after.
    for (std::size_t i = 0; i < before.pixels.size(); ++i) before.pixels[i] = 0xff000000u | uint32_t(i * 2654435761u >> 8);
    Image after = before;
    paint(after, {10, 20, 50, 30}, 0xff3366ccu);
    paint(after, {250, 150, 49, 49}, 0xffcc6633u);
    const auto rects = host::changed_rects(before, after);
    const std::string message =
        host::changes_message(42, 41, after.width, after.height, host::encode_rects(after, rects), R"({"frame":42})");

    // Layout: "PNLF", the two counters at 4 and 12, width and height at 20 and 22, the rectangle
    // count at 24, the JSON length at 28 and the JSON at 32; bytes 26 and 27 are not read.
    ASSERT_EQ(message.substr(0, 4), "PNLF");
    EXPECT_EQ(little(message, 4, 8), 42u);
    EXPECT_EQ(little(message, 12, 8), 41u);
    EXPECT_EQ(little(message, 20, 2), 300u);
    EXPECT_EQ(little(message, 22, 2), 200u);
    ASSERT_EQ(little(message, 24, 2), rects.size());
    const std::size_t figures = little(message, 28, 4);
    EXPECT_EQ(message.substr(32, figures), R"({"frame":42})");
    Image shown = before;
    std::size_t at = 32 + figures;
    // Each rectangle is x, y, width, height as 16-bit values, a 32-bit PNG length, then the PNG,
    // which is pasted row by row over the old picture.
    for (std::size_t i = 0; i < rects.size(); ++i) {
        const ScreenRect r{int(little(message, at, 2)), int(little(message, at + 2, 2)), int(little(message, at + 4, 2)),
                           int(little(message, at + 6, 2))};
        const std::size_t length = little(message, at + 8, 4);
        EXPECT_EQ(r, rects[i]);
        const Image part = decode(message.substr(at + 12, length));
        ASSERT_EQ(part.width, r.width);
        ASSERT_EQ(part.height, r.height);
        for (int y = 0; y < r.height; ++y)
            std::memcpy(&shown.pixels[std::size_t(r.y + y) * std::size_t(shown.width) + std::size_t(r.x)],
                        &part.pixels[std::size_t(y) * std::size_t(r.width)], std::size_t(r.width) * 4);
        at += 12 + length;
    }
    // The message must end exactly after the last PNG, with no bytes left over.
    EXPECT_EQ(at, message.size());
    EXPECT_EQ(shown.pixels, after.pixels);
}

TEST(ChangesMessage, RefusesRectanglesOffTheScreen) {
    const Image image = blank(64, 64);
    // 60 + 8 runs past the 64-pixel width; a zero-width rectangle is also refused.
    EXPECT_THROW(host::encode_rect_png(image, {60, 0, 8, 8}), std::invalid_argument);
    EXPECT_THROW(host::encode_rect_png(image, {0, 0, 0, 8}), std::invalid_argument);
    auto whole = host::encode_whole(image);
    // The whole 64 x 64 picture is refused in a message that claims a 32 x 32 screen.
    EXPECT_THROW(host::changes_message(1, 0, 32, 32, whole, "{}"), std::invalid_argument);
}

}  // namespace
