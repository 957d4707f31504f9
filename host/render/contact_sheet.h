// Render: a contact sheet, several renders of a gauge side by side with a
// label under each, so that a whole scale can be checked at a glance.
#pragma once

#include <string>
#include <vector>

#include "host/render/gauge_renderer.h"

namespace host {

struct SheetCell {
    Image image;
    std::string label;  // digits, "+-.=:e" and the letters of "nan" and "inf"; others are left blank
};

// Lays the cells out in rows (`columns` per row, or a near-square grid when
// 0) on an opaque dark sheet, every cell in a box of the largest cell's size.
// Throws RenderError when there are no cells or the sheet would be too large.
Image contact_sheet(const std::vector<SheetCell>& cells, int columns = 0);

}  // namespace host
