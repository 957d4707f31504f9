// Render: marks the panel draws for what it could not draw: the box of a
// gauge whose module or gauge is missing, outlined and named, or a small
// named marker where its line gives no size. Text is set with Cairo in the
// DejaVu Sans font.
#pragma once

#include <string>
#include <vector>

#include "host/panel/panel_layout.h"
#include "host/render/gauge_renderer.h"

namespace host {

// Outlines `box` (screen pixels, already moved to the canvas) with a dashed
// line and writes `label` inside its top-left corner; a box of no size is
// drawn as a small marker with the label beside it. With `clip`, only the
// canvas pixels inside it are touched, each as the whole mark draws it.
void draw_missing_gauge(Image& canvas, const ScreenBox& box, const std::string& label,
                        const std::vector<PixelRect>* clip = nullptr);

}  // namespace host
