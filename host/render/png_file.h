// Render: canvases written as PNG files (libpng).
#pragma once

#include <filesystem>

#include "host/render/gauge_renderer.h"

namespace host {

// Writes `image` as an 8-bit RGBA PNG, the premultiplied colours turned back
// into straight ones. Throws RenderError when the file cannot be written.
void write_png(const std::filesystem::path& file, const Image& image);

}  // namespace host
