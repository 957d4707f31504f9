// Render: canvases written as PNG files (libpng).
#pragma once

#include <filesystem>
#include <string>

#include "host/render/gauge_renderer.h"

namespace host {

// Why `file` may not be written as a PNG (empty: it may): it is a folder,
// or its name does not end in .png (any case), so that a picture never lands
// under another format's name.
std::string png_name_problem(const std::filesystem::path& file);

// Writes `image` as an 8-bit RGBA PNG, the premultiplied colours turned back
// into straight ones. Throws RenderError when the file cannot be written
// or is not named .png.
void write_png(const std::filesystem::path& file, const Image& image);

// The PNG bytes of an opaque picture (8-bit RGB, alpha dropped), for pictures
// sent rather than stored: `compression` 0..9 trades size for speed.
// Throws RenderError when there is no picture.
std::string encode_png(const Image& image, int compression = 1);

}  // namespace host
