// Live panel: what changed on the screen since the last picture sent, and the
// binary message that carries it to the page.
//
// The screen is compared with the last picture in tiles of kTileSize pixels
// (a memcmp per tile row); changed tiles are merged into a few rectangles:
// runs along a tile row, then runs of equal span down the rows. Each
// rectangle is encoded as a PNG of its own, compressed by libdeflate at its
// quickest level with the Sub filter: a few milliseconds for the whole
// 1024 x 600 screen, and the browser decodes PNG natively off its main thread.
//
// The message (little-endian), one per picture:
//
//   offset  size  what
//   0       4     "PNLF"
//   4       8     the host frame this picture shows
//   12      8     the picture it applies to (0: none, a whole screen)
//   20      2, 2  the screen's width and height
//   24      2     the number of rectangles
//   26      2     0 (reserved)
//   28      4     the length of the figures (JSON, UTF-8) that follow
//   32      ...   the figures, then for each rectangle:
//                 x, y, width, height (2 bytes each), PNG length (4), the PNG
//
// Functions throw std::invalid_argument for pictures of no or unequal size.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "host/render/gauge_renderer.h"

namespace host {

constexpr int kTileSize = 32;
// More rectangles than this are sent as their bounding box: one PNG of a
// larger area costs less than many headers and compressor starts.
constexpr std::size_t kMaxChangedRects = 48;

struct ScreenRect {
    int x = 0, y = 0, width = 0, height = 0;
    bool operator==(const ScreenRect&) const = default;
};

// The rectangles of `after` that differ from `before` (equal sizes), at most
// kMaxChangedRects, together covering every changed pixel; none when the two
// are equal.
std::vector<ScreenRect> changed_rects(const Image& before, const Image& after);

// The PNG (8-bit RGB) of a rectangle of `image` through libdeflate at
// `level` (1 quickest .. 12).
std::string encode_rect_png(const Image& image, const ScreenRect& rect, int level = 1);

struct EncodedRect {
    ScreenRect rect;
    std::string png;
};
std::vector<EncodedRect> encode_rects(const Image& image, const std::vector<ScreenRect>& rects);
// All of `image`, one rectangle.
std::vector<EncodedRect> encode_whole(const Image& image);

// The message of one picture: frame `frame` shows `rects` of a screen of
// `width` x `height` and applies over picture `base` (0: none; `rects` then
// cover the screen).
std::string changes_message(uint64_t frame, uint64_t base, int width, int height, const std::vector<EncodedRect>& rects,
                            std::string_view figures);

// Now in milliseconds since 1970 by the system clock: a picture's figures
// say when it went out ("published_at_ms"), which a page on the same machine
// reads on its own clock to time the push and its own drawing.
double published_at_ms();

constexpr std::size_t kChangesHeaderBytes = 32;
constexpr std::size_t kRectHeaderBytes = 12;

}  // namespace host
