// Render: pixman images owned the C++ way, for the renderers' own use.
#pragma once

#include <pixman.h>

#include <memory>

namespace host {

struct PixmanUnref {
    void operator()(pixman_image_t* image) const {
        if (image) pixman_image_unref(image);
    }
};
using PixmanImage = std::unique_ptr<pixman_image_t, PixmanUnref>;

}  // namespace host
