#include "host/render/gauge_renderer.h"

#include <pixman.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <numbers>

#include "host/frame/draw_rules.h"

namespace host {
namespace {

struct PixmanUnref {
    void operator()(pixman_image_t* image) const {
        if (image) pixman_image_unref(image);
    }
};
using PixmanImage = std::unique_ptr<pixman_image_t, PixmanUnref>;

// A 2-D affine map: x' = a x + b y + c, y' = d x + e y + f. Coordinates are
// continuous, pixel (i, j) covering [i, i + 1) x [j, j + 1), the way the
// artwork is drawn: a needle's pivot (53, 13) is the corner point the hub is
// drawn about.
struct Affine {
    double a = 1, b = 0, c = 0, d = 0, e = 1, f = 0;

    static Affine translate(double x, double y) { return {1, 0, x, 0, 1, y}; }
    static Affine scale(double sx, double sy) { return {sx, 0, 0, 0, sy, 0}; }
    // Turns clockwise on the screen (y down) by `degrees`.
    static Affine turn_clockwise(double degrees) {
        const double radians = degrees * std::numbers::pi / 180.0;
        const double cosine = std::cos(radians), sine = std::sin(radians);
        return {cosine, -sine, 0, sine, cosine, 0};
    }

    // This map followed by `next`.
    Affine then(const Affine& next) const {
        return {next.a * a + next.b * d, next.a * b + next.b * e, next.a * c + next.b * f + next.c,
                next.d * a + next.e * d, next.d * b + next.e * e, next.d * c + next.e * f + next.f};
    }

    std::optional<Affine> inverse() const {
        const double det = a * e - b * d;
        if (!std::isfinite(det) || std::abs(det) < 1e-9) return std::nullopt;
        Affine out{e / det, -b / det, 0, -d / det, a / det, 0};
        out.c = -(out.a * c + out.b * f);
        out.f = -(out.d * c + out.e * f);
        for (double v : {out.a, out.b, out.c, out.d, out.e, out.f})
            if (!std::isfinite(v)) return std::nullopt;
        return out;
    }

    // Whole-pixel placement: sampling can pick pixels without blending.
    bool whole_translation() const {
        return a == 1 && b == 0 && d == 0 && e == 1 && c == std::floor(c) && f == std::floor(f);
    }

    void apply(double x, double y, double* out_x, double* out_y) const {
        *out_x = a * x + b * y + c;
        *out_y = d * x + e * y + f;
    }
};

const char* kind_name(ElementKind kind) {
    switch (kind) {
        case kStatic: return "static";
        case kNeedle: return "needle";
        case kSlider: return "slider";
        case kIcon: return "icon";
        case kMovingImage: return "moving image";
        case kSprite: return "sprite";
    }
    return "unknown";
}

constexpr Rgb kKeyedBlack{0, 0, 0};
constexpr Rgb kMaskShow{1, 1, 1};

}  // namespace

struct RenderBitmaps::Prepared {
    int width = 0, height = 0;
    // Keyed: opaque colours, pure black fully transparent.
    std::vector<uint32_t> keyed_bits;
    PixmanImage keyed;
    // As a mask: where (1,1,1) lets the strip or texture show (a8), and the
    // mask's own colours, with both mask colours transparent.
    std::vector<uint8_t> show_bits;
    PixmanImage show;
    std::vector<uint32_t> colour_bits;
    PixmanImage colours;
};

struct RenderBitmaps::Store {
    std::map<uint32_t, Bitmap> added;
    std::map<uint32_t, Bitmap> loaded;
    std::map<uint32_t, std::string> unreadable;
    std::map<uint32_t, std::unique_ptr<Prepared>> prepared;
};

RenderBitmaps::RenderBitmaps() : store_(std::make_unique<Store>()) {}
RenderBitmaps::RenderBitmaps(const ModuleBitmaps& module) : module_(&module), store_(std::make_unique<Store>()) {}
RenderBitmaps::~RenderBitmaps() = default;

void RenderBitmaps::add(uint32_t id, Bitmap bitmap) {
    store_->prepared.erase(id);
    store_->added[id] = std::move(bitmap);
}

const Bitmap* RenderBitmaps::find(uint32_t id, std::string* why) {
    auto added = store_->added.find(id);
    if (added != store_->added.end()) return &added->second;
    auto loaded = store_->loaded.find(id);
    if (loaded != store_->loaded.end()) return &loaded->second;
    auto unreadable = store_->unreadable.find(id);
    if (unreadable == store_->unreadable.end()) {
        std::string reason;
        if (!module_ || !module_->contains(id)) {
            reason = "bitmap " + std::to_string(id) + " is absent";
        } else {
            try {
                return &store_->loaded.emplace(id, module_->load(id)).first->second;
            } catch (const BitmapError& error) {
                reason = error.what();
            }
        }
        unreadable = store_->unreadable.emplace(id, reason).first;
    }
    if (why) *why = unreadable->second;
    return nullptr;
}

RenderBitmaps::Prepared* RenderBitmaps::prepared(uint32_t id, std::string* why) {
    auto found = store_->prepared.find(id);
    if (found != store_->prepared.end()) return found->second.get();
    const Bitmap* bitmap = find(id, why);
    if (!bitmap) return nullptr;
    if (bitmap->width() <= 0 || bitmap->height() <= 0 ||
        bitmap->pixels.size() != std::size_t(bitmap->width()) * std::size_t(bitmap->height())) {
        if (why) *why = "bitmap " + std::to_string(id) + " has no pixels";
        return nullptr;
    }

    auto out = std::make_unique<Prepared>();
    const int width = out->width = bitmap->width();
    const int height = out->height = bitmap->height();
    const std::size_t count = bitmap->pixels.size();
    const int show_stride = (width + 3) & ~3;
    out->keyed_bits.resize(count);
    out->colour_bits.resize(count);
    out->show_bits.assign(std::size_t(show_stride) * std::size_t(height), 0);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const std::size_t at = std::size_t(y) * std::size_t(width) + std::size_t(x);
            const Rgb colour = bitmap->pixels[at];
            const uint32_t opaque = 0xFF000000u | uint32_t(colour.r) << 16 | uint32_t(colour.g) << 8 | colour.b;
            const bool keyed = colour == kKeyedBlack;
            const bool shows = colour == kMaskShow;
            out->keyed_bits[at] = keyed ? 0 : opaque;
            out->colour_bits[at] = keyed || shows ? 0 : opaque;
            out->show_bits[std::size_t(y) * std::size_t(show_stride) + std::size_t(x)] = shows ? 0xFF : 0;
        }
    }
    const int stride = width * 4;
    out->keyed.reset(pixman_image_create_bits(PIXMAN_a8r8g8b8, width, height, out->keyed_bits.data(), stride));
    out->colours.reset(pixman_image_create_bits(PIXMAN_a8r8g8b8, width, height, out->colour_bits.data(), stride));
    out->show.reset(pixman_image_create_bits(PIXMAN_a8, width, height,
                                             reinterpret_cast<uint32_t*>(out->show_bits.data()), show_stride));
    if (!out->keyed || !out->colours || !out->show) throw RenderError("out of memory for bitmap " + std::to_string(id));
    return store_->prepared.emplace(id, std::move(out)).first->second.get();
}

// Draws draw states onto one canvas.
class Compositor {
public:
    Compositor(RenderBitmaps& bitmaps, pixman_image_t* canvas, int width, int height, double scale,
               RenderReport& report)
        : bitmaps_(bitmaps), canvas_(canvas), width_(width), height_(height),
          to_canvas_(Affine::scale(scale, scale)), report_(report) {}

    void draw(std::size_t index, const DrawState& state) {
        index_ = index;
        kind_ = state.kind;
        if (!state.visible) {
            ++report_.hidden;
            return;
        }
        switch (state.kind) {
            case kStatic: draw_bitmap(state.bitmap_id, Affine::translate(state.x, state.y)); break;
            case kNeedle:
                // The bitmap points along +x, which is 90 degrees clockwise from up.
                draw_bitmap(state.bitmap_id, Affine::translate(-state.pivot_x, -state.pivot_y)
                                                 .then(Affine::turn_clockwise(state.needle_angle - 90.0))
                                                 .then(Affine::translate(state.x, state.y)));
                break;
            case kSlider:
                draw_bitmap(state.bitmap_id, Affine::translate(state.x + state.shift_x, state.y + state.shift_y));
                break;
            case kIcon:
                if (!state.icon_shown) return;
                draw_bitmap(state.icon_bitmap, Affine::translate(state.x, state.y));
                break;
            case kMovingImage: draw_moving_image(state); break;
            case kSprite: draw_sprite(state); break;
            default: problem("kind " + std::to_string(uint32_t(state.kind)) + " is not drawn"); return;
        }
    }

private:
    void problem(const std::string& what) {
        report_.problems.push_back("element " + std::to_string(index_) + " (" + kind_name(kind_) + "): " + what);
    }

    RenderBitmaps::Prepared* bitmap(uint32_t id) {
        std::string why;
        RenderBitmaps::Prepared* found = bitmaps_.prepared(id, &why);
        if (!found) problem(why);
        return found;
    }

    void draw_bitmap(uint32_t id, const Affine& place) {
        RenderBitmaps::Prepared* source = bitmap(id);
        if (!source) return;
        if (composite(source->keyed.get(), place, *source, nullptr, nullptr, nullptr)) ++report_.drawn;
    }

    // `source` seen through mask `mask_id` whose top-left is at (x, y).
    void draw_through_mask(uint32_t source_id, const Affine& source_place, uint32_t mask_id, int32_t x, int32_t y) {
        RenderBitmaps::Prepared* source = bitmap(source_id);
        RenderBitmaps::Prepared* mask = bitmap(mask_id);
        if (!source || !mask) return;
        const Affine mask_place = Affine::translate(x, y);
        // Where the mask shows the source and where it has colours of its own
        // never overlap, so the two layers go onto the canvas one by one.
        if (composite(source->keyed.get(), source_place, *source, mask->show.get(), &mask_place, mask) &&
            composite(mask->colours.get(), mask_place, *mask, nullptr, nullptr, nullptr))
            ++report_.drawn;
    }

    void draw_moving_image(const DrawState& state) {
        double offset_x = state.strip_offset_x, offset_y = state.strip_offset_y;
        if (!state.strip_offset_known) {
            // The frame did not know the sizes; the bitmaps here do.
            RenderBitmaps::Prepared* strip = bitmap(state.bitmap_id);
            RenderBitmaps::Prepared* mask = bitmap(state.mask_bitmap_id);
            if (!strip || !mask) return;
            offset_x = strip_offset(state.strip_fraction_x, strip->width, mask->width);
            offset_y = strip_offset(state.strip_fraction_y, strip->height, mask->height);
        }
        draw_through_mask(state.bitmap_id, Affine::translate(state.x + offset_x, state.y + offset_y),
                          state.mask_bitmap_id, state.x, state.y);
    }

    void draw_sprite(const DrawState& state) {
        RenderBitmaps::Prepared* texture = bitmap(state.bitmap_id);
        if (!texture) return;
        // A texture point t from its centre lands on
        // pivot + turn(t * texture scale + shift), the turn anticlockwise.
        const Affine place = Affine::translate(-texture->width / 2.0, -texture->height / 2.0)
                                 .then(Affine::scale(state.texture_scale_x, state.texture_scale_y))
                                 .then(Affine::translate(state.shift_x, state.shift_y))
                                 .then(Affine::turn_clockwise(-state.sprite_angle))
                                 .then(Affine::translate(state.pivot_x, state.pivot_y));
        draw_through_mask(state.bitmap_id, place, state.mask_bitmap_id, state.x, state.y);
    }

    // The canvas box that `size` placed by `to_canvas` covers, clipped to the canvas.
    struct Box {
        int x0, y0, x1, y1;
        bool empty() const { return x0 >= x1 || y0 >= y1; }
    };
    Box box_of(const Affine& to_canvas, const RenderBitmaps::Prepared& size) const {
        double min_x = INFINITY, min_y = INFINITY, max_x = -INFINITY, max_y = -INFINITY;
        for (int corner = 0; corner < 4; ++corner) {
            double x, y;
            to_canvas.apply(corner & 1 ? size.width : 0, corner & 2 ? size.height : 0, &x, &y);
            min_x = std::min(min_x, x), max_x = std::max(max_x, x);
            min_y = std::min(min_y, y), max_y = std::max(max_y, y);
        }
        const auto clamp = [](double v, int limit) { return int(std::clamp(v, 0.0, double(limit))); };
        return {clamp(std::floor(min_x) - 1, width_), clamp(std::floor(min_y) - 1, height_),
                clamp(std::ceil(max_x) + 1, width_), clamp(std::ceil(max_y) + 1, height_)};
    }

    // Sets the canvas-to-image sampling of `image` placed by `to_canvas`;
    // false when the placement cannot be inverted.
    static bool set_sampling(pixman_image_t* image, const Affine& to_canvas) {
        const std::optional<Affine> from_canvas = to_canvas.inverse();
        if (!from_canvas) return false;
        pixman_f_transform matrix = {{{from_canvas->a, from_canvas->b, from_canvas->c},
                                      {from_canvas->d, from_canvas->e, from_canvas->f},
                                      {0, 0, 1}}};
        pixman_transform fixed;
        if (!pixman_transform_from_pixman_f_transform(&fixed, &matrix)) return false;
        pixman_image_set_transform(image, &fixed);
        pixman_image_set_filter(image, to_canvas.whole_translation() ? PIXMAN_FILTER_NEAREST : PIXMAN_FILTER_BILINEAR,
                                nullptr, 0);
        return true;
    }

    // `source` placed by `source_place` (gauge pixels), through `mask` placed
    // by `mask_place` when given, OVER the canvas.
    bool composite(pixman_image_t* source, const Affine& source_place, const RenderBitmaps::Prepared& source_size,
                   pixman_image_t* mask, const Affine* mask_place, const RenderBitmaps::Prepared* mask_size) {
        const Affine source_to_canvas = source_place.then(to_canvas_);
        const Affine mask_to_canvas = mask_place ? mask_place->then(to_canvas_) : Affine{};
        if (!set_sampling(source, source_to_canvas) || (mask && !set_sampling(mask, mask_to_canvas))) {
            pixman_image_set_transform(source, nullptr);
            problem("its placement cannot be drawn (a zero or non-finite scale, shift or angle)");
            return false;
        }
        Box box = box_of(source_to_canvas, source_size);
        if (mask) {
            const Box mask_box = box_of(mask_to_canvas, *mask_size);
            box = {std::max(box.x0, mask_box.x0), std::max(box.y0, mask_box.y0), std::min(box.x1, mask_box.x1),
                   std::min(box.y1, mask_box.y1)};
        }
        if (!box.empty())
            pixman_image_composite32(PIXMAN_OP_OVER, source, mask, canvas_, box.x0, box.y0, box.x0, box.y0, box.x0,
                                     box.y0, box.x1 - box.x0, box.y1 - box.y0);
        // The prepared images are shared between elements: leave them unplaced.
        pixman_image_set_transform(source, nullptr);
        if (mask) pixman_image_set_transform(mask, nullptr);
        return true;
    }

    RenderBitmaps& bitmaps_;
    pixman_image_t* canvas_;
    int width_, height_;
    Affine to_canvas_;
    RenderReport& report_;
    std::size_t index_ = 0;
    ElementKind kind_ = kStatic;
};

Image render_gauge(const std::vector<DrawState>& elements, RenderBitmaps& bitmaps, const RenderOptions& options,
                   RenderReport* report) {
    if (!(options.scale > 0 && options.scale <= kMaxRenderScale))
        throw RenderError("the scale must lie in (0, " + std::to_string(int(kMaxRenderScale)) + "]");
    std::pair<int, int> size;
    if (options.size) {
        size = *options.size;
    } else {
        if (elements.empty()) throw RenderError("the gauge has no elements, so no size");
        std::string why;
        const Bitmap* root = bitmaps.find(elements[0].bitmap_id, &why);
        if (!root) throw RenderError("the gauge's size is unknown: " + why);
        size = {root->width(), root->height()};
    }
    const double width = std::round(size.first * options.scale), height = std::round(size.second * options.scale);
    if (!(width >= 1 && height >= 1 && width <= kMaxCanvasSide && height <= kMaxCanvasSide))
        throw RenderError("a canvas of " + std::to_string(size.first) + " x " + std::to_string(size.second) +
                          " gauge pixels at this scale is out of range");

    Image image;
    image.width = int(width);
    image.height = int(height);
    image.pixels.assign(std::size_t(image.width) * std::size_t(image.height), 0);
    PixmanImage canvas(
        pixman_image_create_bits(PIXMAN_a8r8g8b8, image.width, image.height, image.pixels.data(), image.width * 4));
    if (!canvas) throw RenderError("out of memory for the canvas");

    RenderReport local;
    RenderReport& out = report ? *report : local;
    out = {};
    Compositor compositor(bitmaps, canvas.get(), image.width, image.height, options.scale, out);
    for (std::size_t i = 0; i < elements.size(); ++i) compositor.draw(i, elements[i]);
    return image;
}

}  // namespace host
