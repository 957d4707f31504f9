// Render: pixman images owned the C++ way, for the renderers' own use.
#pragma once

#include <pixman.h>

#include <algorithm>
#include <memory>

namespace host {

// Unrefs only a non-null image, so an empty PixmanImage can be destroyed without calling into
// pixman.
struct PixmanUnref {
    void operator()(pixman_image_t* image) const {
        if (image) pixman_image_unref(image);
    }
};
using PixmanImage = std::unique_ptr<pixman_image_t, PixmanUnref>;

// A pixman region of whole pixels (a set of non-overlapping boxes), owned.
class PixelRegion {
public:
    // The region starts empty and its boxes are freed by fini; copying is deleted so two objects
    // never free the same box storage.
    PixelRegion() { pixman_region32_init(&region_); }
    ~PixelRegion() { pixman_region32_fini(&region_); }
    PixelRegion(const PixelRegion&) = delete;
    PixelRegion& operator=(const PixelRegion&) = delete;

    pixman_region32_t* get() { return &region_; }
    const pixman_region32_t* get() const { return &region_; }
    // pixman's region queries take a non-const pointer, so the const methods cast the const away
    // to call them.
    bool empty() const { return !pixman_region32_not_empty(const_cast<pixman_region32_t*>(&region_)); }
    void clear() { pixman_region32_clear(&region_); }
    void add(int x, int y, int width, int height) {
        // A zero or negative size is skipped, so the unsigned cast never turns it into a huge
        // rectangle: add(0, 0, -5, 10) leaves the region unchanged.
        if (width > 0 && height > 0) pixman_region32_union_rect(&region_, &region_, x, y, unsigned(width), unsigned(height));
    }
    void clip_to(int width, int height) {
        // A negative size clamps to zero, which empties the region.
        pixman_region32_intersect_rect(&region_, &region_, 0, 0, unsigned(std::max(width, 0)), unsigned(std::max(height, 0)));
    }
    // Whether the rectangle shares a pixel with the region.
    bool touches(int x, int y, int width, int height) const {
        if (width <= 0 || height <= 0) return false;
        pixman_box32_t box{x, y, x + width, y + height};
        // Both partial overlap (PART) and full containment (IN) count as touching.
        return pixman_region32_contains_rectangle(const_cast<pixman_region32_t*>(&region_), &box) != PIXMAN_REGION_OUT;
    }
    template <typename Visit>
    void for_each_box(Visit&& visit) const {
        int count = 0;
        const pixman_box32_t* boxes = pixman_region32_rectangles(const_cast<pixman_region32_t*>(&region_), &count);
        // pixman boxes hold corners (x1, y1, x2, y2); each is passed on as x, y, width, height.
        for (int i = 0; i < count; ++i) visit(boxes[i].x1, boxes[i].y1, boxes[i].x2 - boxes[i].x1, boxes[i].y2 - boxes[i].y1);
    }

private:
    pixman_region32_t region_;
};

}  // namespace host
