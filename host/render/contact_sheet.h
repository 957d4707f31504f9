// Render: a contact sheet, several renders of a gauge side by side with a
// label under each, so that a whole scale can be checked at a glance.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "host/render/gauge_renderer.h"

namespace host {

struct SheetCell {
    Image image;
    std::string label;  // digits, "+-.=:e" and the letters of "nan" and "inf"; others are left blank
};

// Lays the cells out in rows (`columns` per row, or a near-square grid when
// 0) on an opaque dark sheet, every cell in a box of the largest cell's size.
// Throws RenderError when there are no cells or the sheet would be larger
// than the pixel budget allows.
Image contact_sheet(const std::vector<SheetCell>& cells, int columns = 0);

// The sheet's width and height for `count` cells of cell_width x
// cell_height, to be checked against the budget before the cells are drawn.
std::pair<int64_t, int64_t> contact_sheet_size(int count, int cell_width, int cell_height, int columns = 0);

}  // namespace host
