/*
 * Lays out several images as a grid of equal cells on one opaque sheet and writes a small
 * bitmap-font label under each. sheet_layout derives the grid, font size and sheet size from the
 * cell count and the largest cell; contact_sheet_size and contact_sheet both use it, so a size
 * checked beforehand matches the sheet later drawn. Each cell's box and label strip is filled
 * first, its image is composited centred with pixman, then write_label draws the text over the
 * strip.
 */
#include "host/render/contact_sheet.h"

#include <pixman.h>

#include <algorithm>
#include <cmath>
#include <memory>

namespace host {
namespace {

constexpr uint32_t kSheetColour = 0xFF26282Cu;
constexpr uint32_t kCellColour = 0xFF3A3D43u;
constexpr uint32_t kLabelColour = 0xFFE8E8E4u;
// The sheet's border, the gap between cells, part of the label strip's height, and (halved) the
// gap between a picture and its label.
constexpr int kMargin = 10;

// A 5 x 7 pixel font for value labels: each row's five bits, left pixel in
// bit 4.
struct Glyph {
    char character;
    uint8_t rows[7];
};
// Characters without an entry are skipped when drawing but still take their advance, so they show
// as blanks.
constexpr Glyph kGlyphs[] = {
    {'0', {0x0E, 0x11, 0x13, 0x15, 0x19, 0x11, 0x0E}}, {'1', {0x04, 0x0C, 0x04, 0x04, 0x04, 0x04, 0x0E}},
    {'2', {0x0E, 0x11, 0x01, 0x02, 0x04, 0x08, 0x1F}}, {'3', {0x1F, 0x02, 0x04, 0x02, 0x01, 0x11, 0x0E}},
    {'4', {0x02, 0x06, 0x0A, 0x12, 0x1F, 0x02, 0x02}}, {'5', {0x1F, 0x10, 0x1E, 0x01, 0x01, 0x11, 0x0E}},
    {'6', {0x06, 0x08, 0x10, 0x1E, 0x11, 0x11, 0x0E}}, {'7', {0x1F, 0x01, 0x02, 0x04, 0x08, 0x08, 0x08}},
    {'8', {0x0E, 0x11, 0x11, 0x0E, 0x11, 0x11, 0x0E}}, {'9', {0x0E, 0x11, 0x11, 0x0F, 0x01, 0x02, 0x0C}},
    {'.', {0x00, 0x00, 0x00, 0x00, 0x00, 0x0C, 0x0C}}, {'-', {0x00, 0x00, 0x00, 0x1F, 0x00, 0x00, 0x00}},
    {'+', {0x00, 0x04, 0x04, 0x1F, 0x04, 0x04, 0x00}}, {'=', {0x00, 0x00, 0x1F, 0x00, 0x1F, 0x00, 0x00}},
    {':', {0x00, 0x0C, 0x0C, 0x00, 0x0C, 0x0C, 0x00}}, {'e', {0x00, 0x00, 0x0E, 0x11, 0x1F, 0x10, 0x0E}},
    {'n', {0x00, 0x00, 0x16, 0x19, 0x11, 0x11, 0x11}}, {'a', {0x00, 0x00, 0x0E, 0x01, 0x0F, 0x11, 0x0F}},
    {'i', {0x04, 0x00, 0x0C, 0x04, 0x04, 0x04, 0x0E}}, {'f', {0x06, 0x09, 0x08, 0x1C, 0x08, 0x08, 0x08}},
};

const Glyph* glyph_of(char c) {
    for (const Glyph& glyph : kGlyphs)
        if (glyph.character == c) return &glyph;
    // Null tells write_label to leave a blank.
    return nullptr;
}

// Writes `text` centred on `centre_x` with its top at `top`, each font pixel
// `size` sheet pixels square.
void write_label(Image& sheet, const std::string& text, int centre_x, int top, int size) {
    const int advance = 6 * size;
    // Each character takes five font pixels plus a one-pixel gap; the last gap is dropped from the
    // width. For "12" at size 2 the advance is 12, the width is 2 * 12 - 2 = 22, and drawing
    // starts 11 pixels left of the centre.
    int x = centre_x - (int(text.size()) * advance - size) / 2;
    for (char c : text) {
        if (const Glyph* glyph = glyph_of(c)) {
            for (int row = 0; row < 7 * size; ++row) {
                for (int column = 0; column < 5 * size; ++column) {
                    // Dividing by `size` makes each font pixel a size x size block; 0x10 >> column
                    // picks bit 4 for the leftmost column.
                    if (!(glyph->rows[row / size] & (0x10 >> (column / size)))) continue;
                    const int px = x + column, py = top + row;
                    // Labels wider than the sheet are clipped pixel by pixel rather than rejected.
                    if (px >= 0 && py >= 0 && px < sheet.width && py < sheet.height)
                        sheet.pixels[std::size_t(py) * std::size_t(sheet.width) + std::size_t(px)] = kLabelColour;
                }
            }
        }
        x += advance;
    }
}

// No clipping: callers must keep the rectangle inside the sheet.
void fill(Image& sheet, int x, int y, int width, int height, uint32_t colour) {
    for (int row = y; row < y + height; ++row)
        std::fill_n(sheet.pixels.begin() + std::ptrdiff_t(std::size_t(row) * std::size_t(sheet.width) + std::size_t(x)),
                    width, colour);
}

struct PixmanUnref {
    void operator()(pixman_image_t* image) const {
        if (image) pixman_image_unref(image);
    }
};

// The grid of `count` cells of cell_width x cell_height.
struct SheetLayout {
    int columns = 1, rows = 1, font = 1, label_height = 0, pitch_x = 0, pitch_y = 0;
    int64_t width = 0, height = 0;
};

SheetLayout sheet_layout(int count, int cell_width, int cell_height, int columns) {
    SheetLayout layout;
    // With 0 or fewer columns a near-square grid: 10 cells give ceil(sqrt(10)) = 4 columns and 3
    // rows.
    if (columns <= 0) columns = int(std::ceil(std::sqrt(double(count))));
    layout.columns = std::max(1, std::min(columns, count));
    layout.rows = (count + layout.columns - 1) / layout.columns;
    // The font grows by one step for each 120 pixels of cell width.
    layout.font = std::max(1, cell_width / 120);
    layout.label_height = 7 * layout.font + kMargin;
    layout.pitch_x = cell_width + kMargin;
    layout.pitch_y = cell_height + layout.label_height + kMargin;
    // Kept in 64 bits so a huge grid can be refused by the budget check instead of wrapping.
    layout.width = int64_t(layout.columns) * layout.pitch_x + kMargin;
    layout.height = int64_t(layout.rows) * layout.pitch_y + kMargin;
    return layout;
}

}  // namespace

std::pair<int64_t, int64_t> contact_sheet_size(int count, int cell_width, int cell_height, int columns) {
    // Count and sizes are raised to at least 1, as contact_sheet starts its cell size at 1, so
    // both compute the same layout.
    const SheetLayout layout = sheet_layout(std::max(count, 1), std::max(cell_width, 1), std::max(cell_height, 1), columns);
    return {layout.width, layout.height};
}

Image contact_sheet(const std::vector<SheetCell>& cells, int columns) {
    if (cells.empty()) throw RenderError("a contact sheet needs at least one cell");
    // Width and height are maximised separately, so the cell box may be larger than any one image.
    int cell_width = 1, cell_height = 1;
    for (const SheetCell& cell : cells) {
        cell_width = std::max(cell_width, cell.image.width);
        cell_height = std::max(cell_height, cell.image.height);
    }
    const int count = int(cells.size());
    const SheetLayout layout = sheet_layout(count, cell_width, cell_height, columns);
    // Checked before the sheet is allocated and before its size is narrowed to int.
    if (const std::string why = image_over_budget("the contact sheet", layout.width, layout.height); !why.empty())
        throw RenderError(why);
    columns = layout.columns;
    const int font = layout.font, label_height = layout.label_height;
    const int pitch_x = layout.pitch_x, pitch_y = layout.pitch_y;

    Image sheet;
    sheet.width = int(layout.width);
    sheet.height = int(layout.height);
    sheet.pixels.assign(std::size_t(sheet.width) * std::size_t(sheet.height), kSheetColour);
    // Pixman draws straight into sheet.pixels; the stride is four bytes per pixel.
    std::unique_ptr<pixman_image_t, PixmanUnref> target(
        pixman_image_create_bits(PIXMAN_a8r8g8b8, sheet.width, sheet.height, sheet.pixels.data(), sheet.width * 4));
    if (!target) throw RenderError("out of memory for the contact sheet");

    for (int i = 0; i < count; ++i) {
        const SheetCell& cell = cells[std::size_t(i)];
        // Cells fill each row left to right before the next row starts.
        const int x = kMargin + (i % columns) * pitch_x, y = kMargin + (i / columns) * pitch_y;
        fill(sheet, x, y, cell_width, cell_height + label_height, kCellColour);
        // An image whose pixel count does not match its size is not drawn; its cell keeps only the
        // fill and the label.
        if (cell.image.width > 0 && cell.image.height > 0 &&
            cell.image.pixels.size() == std::size_t(cell.image.width) * std::size_t(cell.image.height)) {
            // Pixman's constructor takes non-const bits; the source is only read.
            std::unique_ptr<pixman_image_t, PixmanUnref> source(pixman_image_create_bits(
                PIXMAN_a8r8g8b8, cell.image.width, cell.image.height,
                const_cast<uint32_t*>(cell.image.pixels.data()), cell.image.width * 4));
            // Centred in the cell box and blended OVER by the image's alpha; if the pixman image
            // cannot be made, the cell stays empty.
            if (source)
                pixman_image_composite32(PIXMAN_OP_OVER, source.get(), nullptr, target.get(), 0, 0, 0, 0,
                                         x + (cell_width - cell.image.width) / 2,
                                         y + (cell_height - cell.image.height) / 2, cell.image.width,
                                         cell.image.height);
        }
        // The label's top sits half a margin below the cell box, inside the filled strip.
        write_label(sheet, cell.label, x + cell_width / 2, y + cell_height + kMargin / 2, font);
    }
    return sheet;
}

}  // namespace host
