#include "host/render/gauge_renderer.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>
#include <numbers>
#include <tuple>

#include "host/bounds/saturating.h"
#include "host/frame/draw_rules.h"
#include "host/render/pixman_image.h"

namespace host {
namespace {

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
    const char* name = element_kind_name(kind);
    return name ? name : "unknown";
}

constexpr Rgb kKeyedBlack{0, 0, 0};
constexpr Rgb kMaskShow{1, 1, 1};

}  // namespace

struct RenderBitmaps::Prepared {
    int width = 0, height = 0;
    // Where the keyed image has any colour, widened by the one pixel that
    // bilinear sampling reaches beyond it: outside, every sample is fully
    // transparent and drawing it would change nothing. A needle's bitmap is
    // mostly keyed black around a thin hand, so turning only this part saves
    // most of the work. Empty (x0 == x1) when the whole bitmap is keyed.
    int opaque_x0 = 0, opaque_y0 = 0, opaque_x1 = 0, opaque_y1 = 0;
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

// One layer of a prepared bitmap placed at whole gauge pixels and resampled
// once to a canvas scale: the canvas pixels it covers, from (x, y). Dials,
// bezels, glass and masks stand still from frame to frame, so at a scale
// other than 1 each is resampled once and afterwards copied pixel for pixel,
// instead of filtered anew every frame.
struct CanvasCopy {
    int x = 0, y = 0, width = 0, height = 0;
    std::vector<uint32_t> bits;
    PixmanImage image;
};

enum class Layer { Keyed, Show, Colours };

struct RenderBitmaps::Store {
    std::map<uint32_t, Bitmap> added;
    std::map<uint32_t, Bitmap> loaded;
    std::map<uint32_t, std::string> unreadable;
    std::map<uint32_t, std::unique_ptr<Prepared>> prepared;
    // By bitmap id, layer, scale and gauge position.
    using CopyKey = std::tuple<uint32_t, Layer, double, int32_t, int32_t>;
    std::map<CopyKey, std::unique_ptr<CanvasCopy>> canvas_copies;
    int64_t copy_pixels = 0;  // of every canvas copy kept
    bool copies_full = false;  // a copy was not made for want of room
    int64_t charged = 0;      // to the held account, by the module's bitmaps decoded here
};

// Most canvas copies kept at once; beyond it, or beyond kMaxHeldCopyPixels
// (a renderer asked for ever new scales), they are dropped and made again
// as needed.
constexpr std::size_t kMaxCanvasCopies = 2048;

RenderBitmaps::RenderBitmaps() : store_(std::make_unique<Store>()) {}
RenderBitmaps::RenderBitmaps(const ModuleBitmaps& module, PixelAccount* held)
    : module_(&module), held_(held ? held : &own_held_), store_(std::make_unique<Store>()) {}
RenderBitmaps::~RenderBitmaps() { held_->refund(store_->charged); }

void RenderBitmaps::add(uint32_t id, Bitmap bitmap) {
    store_->prepared.erase(id);
    std::erase_if(store_->canvas_copies, [&](const auto& entry) {
        if (std::get<0>(entry.first) != id) return false;
        store_->copy_pixels -= int64_t(entry.second->width) * entry.second->height;
        return true;
    });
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
            // Charged from its header before it is decoded.
            int64_t pixels = 0;
            try {
                const BitmapInfo info = module_->info(id);
                pixels = int64_t(info.width) * info.height;
                reason = held_->charge(pixels, "bitmap " + std::to_string(id));
                if (reason.empty()) {
                    const Bitmap* loaded = &store_->loaded.emplace(id, module_->load(id)).first->second;
                    store_->charged += pixels;
                    return loaded;
                }
            } catch (const BitmapError& error) {
                if (reason.empty() && pixels > 0) held_->refund(pixels);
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
            if (!keyed) {
                if (out->opaque_x0 == out->opaque_x1) {
                    out->opaque_x0 = x, out->opaque_y0 = y, out->opaque_x1 = x + 1, out->opaque_y1 = y + 1;
                } else {
                    out->opaque_x0 = std::min(out->opaque_x0, x), out->opaque_x1 = std::max(out->opaque_x1, x + 1);
                    out->opaque_y1 = y + 1;  // rows come in order
                }
            }
        }
    }
    if (out->opaque_x0 != out->opaque_x1) {
        out->opaque_x0 = std::max(out->opaque_x0 - 1, 0), out->opaque_y0 = std::max(out->opaque_y0 - 1, 0);
        out->opaque_x1 = std::min(out->opaque_x1 + 1, width), out->opaque_y1 = std::min(out->opaque_y1 + 1, height);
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
        : bitmaps_(bitmaps), canvas_(canvas), width_(width), height_(height), scale_(scale),
          to_canvas_(Affine::scale(scale, scale)), report_(report) {
        RenderBitmaps::Store& store = *bitmaps_.store_;
        if (store.copies_full) {
            store.canvas_copies.clear();
            store.copy_pixels = 0;
            store.copies_full = false;
        }
    }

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
                draw_bitmap(state.bitmap_id, Affine::translate(-double(state.pivot_x), -double(state.pivot_y))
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
        if (const CanvasCopy* copy = canvas_copy(id, Layer::Keyed, *source, place)) {
            blit(*copy);
            ++report_.drawn;
            return;
        }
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
        const CanvasCopy* show = canvas_copy(mask_id, Layer::Show, *mask, mask_place);
        const CanvasCopy* colours = show ? canvas_copy(mask_id, Layer::Colours, *mask, mask_place) : nullptr;
        if (show && colours) {
            if (composite_through(source->keyed.get(), source_place, *source, *show)) {
                blit(*colours);
                ++report_.drawn;
            }
            return;
        }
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
        return box_of(to_canvas, 0, 0, size.width, size.height);
    }
    // The canvas box that the keyed image's coloured part covers.
    Box opaque_box_of(const Affine& to_canvas, const RenderBitmaps::Prepared& size) const {
        if (size.opaque_x0 == size.opaque_x1) return {0, 0, 0, 0};
        return box_of(to_canvas, size.opaque_x0, size.opaque_y0, size.opaque_x1, size.opaque_y1);
    }
    Box box_of(const Affine& to_canvas, int left, int top, int right, int bottom) const {
        double min_x = INFINITY, min_y = INFINITY, max_x = -INFINITY, max_y = -INFINITY;
        for (int corner = 0; corner < 4; ++corner) {
            double x, y;
            to_canvas.apply(corner & 1 ? right : left, corner & 2 ? bottom : top, &x, &y);
            min_x = std::min(min_x, x), max_x = std::max(max_x, x);
            min_y = std::min(min_y, y), max_y = std::max(max_y, y);
        }
        const auto clamp = [](double v, int limit) { return clamp_to_integer<int>(v, 0, limit); };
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

    // The canvas copy of `layer` of `bitmap` placed by `place`, when `place`
    // puts it at whole gauge pixels and the scale does not (at whole canvas
    // pixels the bitmap is copied directly anyway); null otherwise.
    const CanvasCopy* canvas_copy(uint32_t id, Layer layer, RenderBitmaps::Prepared& bitmap, const Affine& place) {
        constexpr double kFarthest = 1 << 20;
        if (!place.whole_translation() || std::abs(place.c) > kFarthest || std::abs(place.f) > kFarthest) return nullptr;
        const Affine to_canvas = place.then(to_canvas_);
        if (to_canvas.whole_translation()) return nullptr;
        auto& copies = bitmaps_.store_->canvas_copies;
        const RenderBitmaps::Store::CopyKey key{id, layer, scale_, int32_t(place.c), int32_t(place.f)};
        if (auto found = copies.find(key); found != copies.end()) return found->second.get();

        // One canvas pixel of margin on each side for what bilinear sampling spills.
        const double left = std::floor(scale_ * place.c) - 1, top = std::floor(scale_ * place.f) - 1;
        const double right = std::ceil(scale_ * (place.c + bitmap.width)) + 1;
        const double bottom = std::ceil(scale_ * (place.f + bitmap.height)) + 1;
        // A copy too large to keep is not made: the bitmap is filtered onto
        // the canvas directly instead.
        const double pixels = (right - left) * (bottom - top);
        if (right - left > kMaxImageSide || bottom - top > kMaxImageSide || pixels > double(kMaxHeldCopyPixels))
            return nullptr;
        // The copies of this render stay valid while it lasts: a full store
        // makes no more now and is emptied when the next render starts.
        auto& store = *bitmaps_.store_;
        if (copies.size() >= kMaxCanvasCopies || store.copy_pixels + int64_t(pixels) > kMaxHeldCopyPixels) {
            store.copies_full = true;
            return nullptr;
        }
        auto copy = std::make_unique<CanvasCopy>();
        copy->x = int(left), copy->y = int(top);
        copy->width = int(right - left), copy->height = int(bottom - top);
        pixman_image_t* source = layer == Layer::Keyed ? bitmap.keyed.get()
                                 : layer == Layer::Show ? bitmap.show.get()
                                                        : bitmap.colours.get();
        if (!set_sampling(source, to_canvas.then(Affine::translate(-left, -top)))) return nullptr;
        if (layer == Layer::Show) {
            const int stride = (copy->width + 3) & ~3;
            copy->bits.assign(std::size_t(stride / 4) * std::size_t(copy->height), 0);
            copy->image.reset(pixman_image_create_bits(PIXMAN_a8, copy->width, copy->height, copy->bits.data(), stride));
        } else {
            copy->bits.assign(std::size_t(copy->width) * std::size_t(copy->height), 0);
            copy->image.reset(pixman_image_create_bits(PIXMAN_a8r8g8b8, copy->width, copy->height, copy->bits.data(),
                                                       copy->width * 4));
        }
        if (copy->image)
            pixman_image_composite32(PIXMAN_OP_SRC, source, nullptr, copy->image.get(), 0, 0, 0, 0, 0, 0, copy->width,
                                     copy->height);
        pixman_image_set_transform(source, nullptr);
        if (!copy->image) return nullptr;
        store.copy_pixels += int64_t(copy->width) * copy->height;
        return copies.emplace(key, std::move(copy)).first->second.get();
    }

    // The part of a canvas copy's extent that lies on the canvas.
    Box canvas_part(const CanvasCopy& copy) const {
        return {std::clamp(copy.x, 0, width_), std::clamp(copy.y, 0, height_), std::clamp(copy.x + copy.width, 0, width_),
                std::clamp(copy.y + copy.height, 0, height_)};
    }

    void blit(const CanvasCopy& copy) {
        const Box box = canvas_part(copy);
        if (!box.empty())
            pixman_image_composite32(PIXMAN_OP_OVER, copy.image.get(), nullptr, canvas_, box.x0 - copy.x,
                                     box.y0 - copy.y, 0, 0, box.x0, box.y0, box.x1 - box.x0, box.y1 - box.y0);
    }

    // `source` placed by `source_place`, through the canvas copy of a mask, OVER the canvas.
    bool composite_through(pixman_image_t* source, const Affine& source_place,
                           const RenderBitmaps::Prepared& source_size, const CanvasCopy& show) {
        const Affine source_to_canvas = source_place.then(to_canvas_);
        if (!set_sampling(source, source_to_canvas)) {
            pixman_image_set_transform(source, nullptr);
            problem("its placement cannot be drawn (a zero or non-finite scale, shift or angle)");
            return false;
        }
        const Box source_box = opaque_box_of(source_to_canvas, source_size), mask_box = canvas_part(show);
        const Box box = {std::max(source_box.x0, mask_box.x0), std::max(source_box.y0, mask_box.y0),
                         std::min(source_box.x1, mask_box.x1), std::min(source_box.y1, mask_box.y1)};
        if (!box.empty())
            pixman_image_composite32(PIXMAN_OP_OVER, source, show.image.get(), canvas_, box.x0, box.y0,
                                     box.x0 - show.x, box.y0 - show.y, box.x0, box.y0, box.x1 - box.x0,
                                     box.y1 - box.y0);
        pixman_image_set_transform(source, nullptr);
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
        // `source` is a keyed image or a mask's colours, which are coloured
        // nowhere the keyed image is not.
        Box box = opaque_box_of(source_to_canvas, source_size);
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
    double scale_;
    Affine to_canvas_;
    RenderReport& report_;
    std::size_t index_ = 0;
    ElementKind kind_ = kStatic;
};

std::pair<int, int> gauge_canvas_size(const std::vector<DrawState>& elements, RenderBitmaps& bitmaps,
                                      const RenderOptions& options) {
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
    if (!(width >= 1 && height >= 1))
        throw RenderError("a canvas of " + std::to_string(size.first) + " x " + std::to_string(size.second) +
                          " gauge pixels at this scale has no pixels");
    const int64_t canvas_width = clamp_to_integer<int64_t>(width), canvas_height = clamp_to_integer<int64_t>(height);
    if (const std::string why = image_over_budget("a canvas", canvas_width, canvas_height); !why.empty())
        throw RenderError(why + " (the gauge's " + std::to_string(size.first) + " x " + std::to_string(size.second) +
                          " pixels at scale " + std::to_string(options.scale) + ")");
    return {int(canvas_width), int(canvas_height)};
}

Image render_gauge(const std::vector<DrawState>& elements, RenderBitmaps& bitmaps, const RenderOptions& options,
                   RenderReport* report) {
    Image image;
    render_gauge_into(image, elements, bitmaps, options, report);
    return image;
}

void render_gauge_into(Image& image, const std::vector<DrawState>& elements, RenderBitmaps& bitmaps,
                       const RenderOptions& options, RenderReport* report) {
    prepare_gauge_canvas(image, elements, bitmaps, options);
    draw_gauge_elements(image, elements, 0, elements.size(), bitmaps, options, report);
}

void prepare_gauge_canvas(Image& image, const std::vector<DrawState>& elements, RenderBitmaps& bitmaps,
                          const RenderOptions& options) {
    const auto [width, height] = gauge_canvas_size(elements, bitmaps, options);
    image.width = width;
    image.height = height;
    image.pixels.assign(std::size_t(image.width) * std::size_t(image.height), 0);
}

void draw_gauge_elements(Image& image, const std::vector<DrawState>& elements, std::size_t first, std::size_t end,
                         RenderBitmaps& bitmaps, const RenderOptions& options, RenderReport* report) {
    if (image.width <= 0 || image.height <= 0 ||
        image.pixels.size() != std::size_t(image.width) * std::size_t(image.height))
        throw RenderError("the canvas has no pixels");
    PixmanImage canvas(
        pixman_image_create_bits(PIXMAN_a8r8g8b8, image.width, image.height, image.pixels.data(), image.width * 4));
    if (!canvas) throw RenderError("out of memory for the canvas");

    RenderReport local;
    RenderReport& out = report ? *report : local;
    out = {};
    Compositor compositor(bitmaps, canvas.get(), image.width, image.height, options.scale, out);
    for (std::size_t i = first; i < std::min(end, elements.size()); ++i) compositor.draw(i, elements[i]);
}

namespace {

template <typename T>
bool same_bits(const T& a, const T& b) {
    return std::memcmp(&a, &b, sizeof(T)) == 0;
}

}  // namespace

// The fields Compositor::draw and what it calls read; a field it starts to
// read belongs here too, or a changed-only redraw misses the change.
bool draws_alike(const DrawState& a, const DrawState& b) {
    return a.kind == b.kind && a.visible == b.visible && a.bitmap_id == b.bitmap_id && a.x == b.x && a.y == b.y &&
           a.pivot_x == b.pivot_x && a.pivot_y == b.pivot_y && same_bits(a.needle_angle, b.needle_angle) &&
           same_bits(a.shift_x, b.shift_x) && same_bits(a.shift_y, b.shift_y) && a.icon_shown == b.icon_shown &&
           a.icon_bitmap == b.icon_bitmap && a.mask_bitmap_id == b.mask_bitmap_id &&
           same_bits(a.strip_fraction_x, b.strip_fraction_x) && same_bits(a.strip_fraction_y, b.strip_fraction_y) &&
           a.strip_offset_known == b.strip_offset_known && same_bits(a.strip_offset_x, b.strip_offset_x) &&
           same_bits(a.strip_offset_y, b.strip_offset_y) && same_bits(a.sprite_angle, b.sprite_angle) &&
           same_bits(a.texture_scale_x, b.texture_scale_x) && same_bits(a.texture_scale_y, b.texture_scale_y);
}

bool draws_alike(const std::vector<DrawState>& a, const std::vector<DrawState>& b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (!draws_alike(a[i], b[i])) return false;
    return true;
}

}  // namespace host
