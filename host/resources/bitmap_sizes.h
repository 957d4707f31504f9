// Resources: the sizes of a module's bitmaps, which a frame needs to place a
// strip behind its mask. A module's ModuleBitmaps answers it (the one owner
// of the module's bitmaps, which the renderer reads from too); tests may
// give sizes of their own.
#pragma once

#include <cstdint>

namespace host {

struct BitmapSize {
    int width = 0;
    int height = 0;
};

// Looks up a bitmap's size by id; false when the size is not known.
class BitmapSizes {
public:
    virtual ~BitmapSizes() = default;
    virtual bool size_of(uint32_t bitmap_id, BitmapSize* size) const = 0;
};

}  // namespace host
