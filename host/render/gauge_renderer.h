// Render: turns a gauge's draw states and its module's bitmaps into pixels.
//
// The renderer composites the elements in chain order, first drawn first,
// onto a canvas of the gauge's pixel size (its root bitmap's size) times a
// scale. It reads nothing but the draw states and the bitmaps:
//   - pure black (0,0,0) pixels of any bitmap are not drawn;
//   - a moving image's strip and a sprite's texture show only where their
//     mask holds (1,1,1); mask pixels of (0,0,0) hide them and are not drawn
//     themselves; any other mask colour is drawn as it is;
//   - turned, scaled or fractionally shifted bitmaps are sampled bilinearly
//     from premultiplied ARGB in which the keyed black is fully transparent,
//     so their edges fade into what lies below instead of into black.
// Elements whose failure hides them are skipped; a frozen element is drawn
// from the state it carries. Draw flags do not change the picture: every
// element of both modules asks for keyed black, and smooth sampling is used
// wherever a bitmap does not land on whole pixels.
//
// Canvas pixels are premultiplied ARGB, 0xAARRGGBB; where nothing was drawn
// they stay fully transparent.
//
// Native only: the compositing runs on pixman, which Debian does not build
// for Windows.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "host/bounds/pixel_budget.h"
#include "host/frame/draw_state.h"
#include "host/resources/module_bitmaps.h"

namespace host {

class RenderError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Premultiplied ARGB pixels, rows from the top.
struct Image {
    int width = 0;
    int height = 0;
    std::vector<uint32_t> pixels;

    uint32_t at(int x, int y) const { return pixels[std::size_t(y) * std::size_t(width) + std::size_t(x)]; }
};

// A rectangle of whole pixels on a picture.
struct PixelRect {
    int x = 0, y = 0, width = 0, height = 0;

    bool empty() const { return width <= 0 || height <= 0; }
    bool operator==(const PixelRect&) const = default;
};

// Colour parts of a canvas pixel.
inline uint8_t alpha_of(uint32_t argb) { return uint8_t(argb >> 24); }
inline uint8_t red_of(uint32_t argb) { return uint8_t(argb >> 16); }
inline uint8_t green_of(uint32_t argb) { return uint8_t(argb >> 8); }
inline uint8_t blue_of(uint32_t argb) { return uint8_t(argb); }

// The bitmaps a renderer draws from, by resource id, decoded once and kept
// in the forms the compositing needs. Bitmaps come from a module's
// resources, or are added by the caller (test fixtures, other front ends);
// an added bitmap takes precedence over the module's one with the same id.
//
// What is kept is bounded: the module's bitmaps decoded are charged to a
// pixel account (kMaxHeldBitmapPixels, shared by the renderers of one panel),
// and a bitmap that would take it past its limit is not read, with the
// reason; the resampled copies are kept up to kMaxHeldCopyPixels.
class RenderBitmaps {
public:
    RenderBitmaps();
    // Reads bitmaps from `module` on demand; the module must outlive this.
    // `held` (which must outlive this too) is the account the decoded
    // bitmaps are charged to; without one they have an account of their own.
    explicit RenderBitmaps(const ModuleBitmaps& module, PixelAccount* held = nullptr);
    ~RenderBitmaps();
    RenderBitmaps(const RenderBitmaps&) = delete;
    RenderBitmaps& operator=(const RenderBitmaps&) = delete;

    void add(uint32_t id, Bitmap bitmap);

    // The decoded bitmap, or null when there is none; `why` (when given)
    // receives the reason: absent, or what is malformed about it.
    const Bitmap* find(uint32_t id, std::string* why = nullptr);

private:
    friend class Compositor;
    struct Prepared;  // the bitmap as pixman images: keyed, show mask, mask colours
    Prepared* prepared(uint32_t id, std::string* why);

    const ModuleBitmaps* module_ = nullptr;
    PixelAccount own_held_{kMaxHeldBitmapPixels, "the bitmaps one renderer keeps"};
    PixelAccount* held_ = &own_held_;
    struct Store;
    std::unique_ptr<Store> store_;
};

struct RenderOptions {
    double scale = 1.0;  // canvas pixels per gauge pixel, in (0, kMaxRenderScale]
    // The gauge's size in gauge pixels; by default the first element's bitmap's.
    std::optional<std::pair<int, int>> size;
};

constexpr double kMaxRenderScale = 16.0;

// What a render left out and why (missing or malformed bitmaps, a transform
// that cannot be drawn); the rest of the gauge is drawn regardless.
struct RenderReport {
    int drawn = 0;
    int hidden = 0;
    std::vector<std::string> problems;
};

// The canvas size render_gauge would draw: the gauge's size times the
// scale. Throws RenderError when the gauge's size is unknown, the scale is
// out of range, or the canvas is larger than the pixel budget allows.
std::pair<int, int> gauge_canvas_size(const std::vector<DrawState>& elements, RenderBitmaps& bitmaps,
                                      const RenderOptions& options = {});

// Composites `elements` in order. Throws RenderError when the gauge's size is
// unknown or the scale or canvas size is out of range.
Image render_gauge(const std::vector<DrawState>& elements, RenderBitmaps& bitmaps, const RenderOptions& options = {},
                   RenderReport* report = nullptr);
// The same into `canvas`, which is resized to the gauge's canvas and keeps
// its allocation from one call to the next.
void render_gauge_into(Image& canvas, const std::vector<DrawState>& elements, RenderBitmaps& bitmaps,
                       const RenderOptions& options = {}, RenderReport* report = nullptr);

// Draws elements [first, end) over `canvas` as render_gauge_into would, the
// canvas holding what it drew of elements [0, first) with the same options
// (or, for first 0, sized and cleared by prepare_gauge_canvas). The report
// counts these elements alone.
void prepare_gauge_canvas(Image& canvas, const std::vector<DrawState>& elements, RenderBitmaps& bitmaps,
                          const RenderOptions& options = {});
void draw_gauge_elements(Image& canvas, const std::vector<DrawState>& elements, std::size_t first, std::size_t end,
                         RenderBitmaps& bitmaps, const RenderOptions& options, RenderReport* report = nullptr);

// Whether two draw states, or element lists, draw the same pixels from the same bitmaps:
// every field of the draw states the renderer reads, compared bit for bit
// (so a value that only looks the same, -0 for 0, counts as a change).
bool draws_alike(const DrawState& a, const DrawState& b);
bool draws_alike(const std::vector<DrawState>& a, const std::vector<DrawState>& b);

}  // namespace host
