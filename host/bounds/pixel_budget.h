// Bounds: the pixel budget, the most pixels that input (module bitmaps,
// background files, panel sizes and boxes, render scales, contact sheets)
// can make the host allocate. Every such allocation is checked against it
// first and refused with a message that names what was too large and the
// limit. A real panel stays far below every limit: the largest gauge bitmap
// is a few hundred pixels a side, a panel background 1024 x 600 and rarely
// more than 4096 wide, a whole module's bitmaps under 3 Mi pixels.
//
// At 4 bytes a canvas pixel and about 12 bytes a kept bitmap pixel (decoded,
// then prepared for compositing), the limits keep the pictures of one
// process under about 0.55 GiB in the worst case (docs/panelhost.md).
#pragma once

#include <cstdint>
#include <string>
#include <utility>

namespace host {

// One bitmap read from a module or a background file.
constexpr int kMaxBitmapSide = 4096;
constexpr int64_t kMaxBitmapPixels = int64_t(4096) * 3072;

// One picture the host draws: a gauge's canvas, a window or the screen, a
// contact sheet, a resampled copy of a bitmap. Every gauge of the aircraft
// fits at the largest render scale (its 310 x 306 attitude indicator at 16
// is 4960 x 4896).
constexpr int kMaxImageSide = 8192;
constexpr int64_t kMaxImagePixels = int64_t(24) << 20;

// The canvases of one drawing together: the gauges and the screen of one
// panel frame, or the pictures and the sheet of one contact sheet.
constexpr int64_t kMaxFramePixels = int64_t(32) << 20;

// The bitmaps one renderer keeps decoded from frame to frame (module
// bitmaps and panel backgrounds), and the resampled copies it keeps.
constexpr int64_t kMaxHeldBitmapPixels = int64_t(16) << 20;
constexpr int64_t kMaxHeldCopyPixels = int64_t(8) << 20;

// Why a picture of `width` x `height` may not be allocated ("a canvas of
// 9000 x 10 pixels is more than ..."), or empty when it may. `what` names
// the picture.
std::string image_over_budget(const std::string& what, int64_t width, int64_t height,
                              int64_t side_limit = kMaxImageSide, int64_t pixel_limit = kMaxImagePixels);

// A running total of pixels against a limit: what one drawing allocates, or
// what one renderer keeps.
class PixelAccount {
public:
    PixelAccount(int64_t limit, std::string what) : limit_(limit), what_(std::move(what)) {}

    // Adds `pixels` when the total stays within the limit; otherwise adds
    // nothing and returns why ("<item> (N pixels) would take <what> past
    // its limit of L pixels").
    std::string charge(int64_t pixels, const std::string& item);
    void refund(int64_t pixels) { held_ = pixels > held_ ? 0 : held_ - pixels; }
    int64_t held() const { return held_; }
    int64_t limit() const { return limit_; }

private:
    int64_t limit_;
    int64_t held_ = 0;
    std::string what_;
};

}  // namespace host
