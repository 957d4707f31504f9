// velan_artwork: draws every gauge bitmap and writes the palette BMPs.
//
//   velan_artwork --out DIR        write every bitmap into DIR
//   velan_artwork --check DIR      compare with the files in DIR, byte for byte
//   velan_artwork --panel-out DIR  write the panel backgrounds into DIR (they
//                                  are not module resources: --out and --check
//                                  pass them over)
//   velan_artwork --panel-check DIR  compare the panel backgrounds with DIR
//   velan_artwork --preview DIR    also write each bitmap as PNG (transparent
//                                  pixels in teal, so they stand out) and each
//                                  gauge's bitmaps stacked (gauge_NAME.png)
//   any other argument             only the bitmaps whose file name contains it
#include <cairo.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "registry.h"

namespace artwork {

// A function-local static is built on its first call, so the list exists however early a caller
// reaches it, even during another file's static initialisation.
std::vector<BitmapEntry>& registry() {
    static std::vector<BitmapEntry> entries;
    return entries;
}

std::vector<PreviewEntry>& previews() {
    static std::vector<PreviewEntry> entries;
    return entries;
}

namespace {

// Copies a Picture into a new opaque ARGB32 surface that the caller must destroy. With
// keep_transparent, kTransparent pixels become fully clear; otherwise they are painted teal
// (0,96,110) so they stand out in the PNG.
cairo_surface_t* to_surface(const Picture& picture, bool keep_transparent) {
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, picture.width, picture.height);
    // The pixel data is written directly, so cairo must finish pending drawing first and be told
    // of the change afterwards by mark_dirty.
    cairo_surface_flush(surface);
    unsigned char* data = cairo_image_surface_get_data(surface);
    const int stride = cairo_image_surface_get_stride(surface);
    for (int y = 0; y < picture.height; ++y) {
        // Rows are addressed by the surface's stride, which may be wider than width times four
        // bytes.
        auto* row = reinterpret_cast<uint32_t*>(data + std::ptrdiff_t(y) * stride);
        for (int x = 0; x < picture.width; ++x) {
            Rgb8 c = picture.pixels[std::size_t(y) * std::size_t(picture.width) + std::size_t(x)];
            const bool clear = c == kTransparent;
            if (clear && !keep_transparent) c = {0, 96, 110};
            // ARGB32 is premultiplied, but opaque pixels need no scaling and a clear pixel is
            // simply zero, so both can be stored as they are.
            row[x] = clear && keep_transparent ? 0u : 0xFF000000u | uint32_t(c.r) << 16 | uint32_t(c.g) << 8 | c.b;
        }
    }
    cairo_surface_mark_dirty(surface);
    return surface;
}

// A moving image as the host shows it: the strip where the mask is (1,1,1),
// the mask's own colours elsewhere, with the mask's size.
Picture through_mask(const Picture& strip, const Picture& mask, Point strip_offset) {
    constexpr Rgb8 kShow{1, 1, 1};
    // The output starts as the mask's own pixels and keeps every one that is not exactly (1,1,1).
    Picture out{mask.width, mask.height, mask.pixels, false};
    for (int y = 0; y < mask.height; ++y)
        for (int x = 0; x < mask.width; ++x) {
            Rgb8& pixel = out.pixels[std::size_t(y) * std::size_t(mask.width) + std::size_t(x)];
            if (pixel != kShow) continue;
            // The offset is rounded to whole pixels. With an offset of (15,17), mask pixel (20,20)
            // takes strip pixel (5,3); a show pixel beyond the strip's edge becomes transparent.
            const int sx = x - int(std::lround(strip_offset.x)), sy = y - int(std::lround(strip_offset.y));
            const bool inside = sx >= 0 && sy >= 0 && sx < strip.width && sy < strip.height;
            pixel = inside ? strip.pixels[std::size_t(sy) * std::size_t(strip.width) + std::size_t(sx)] : kTransparent;
        }
    return out;
}

// Writes the gauge previews whose layers were all drawn in this run.
void write_gauge_previews(const std::map<std::string, Picture>& drawn, const std::filesystem::path& dir) {
    for (const PreviewEntry& entry : previews()) {
        // A gauge is skipped if any of its layers, or any layer's mask, was not drawn in this run,
        // for example when name filters select only some bitmaps.
        if (std::any_of(entry.layers.begin(), entry.layers.end(), [&](const PreviewLayer& layer) {
                return !drawn.count(layer.file) || (!layer.mask.empty() && !drawn.count(layer.mask));
            }))
            continue;
        // An RGB24 target on panel grey means transparent layer pixels show the grey.
        cairo_surface_t* target = cairo_image_surface_create(CAIRO_FORMAT_RGB24, entry.width, entry.height);
        cairo_t* cr = cairo_create(target);
        cairo_set_source_rgb(cr, 0.32, 0.34, 0.36);  // panel grey
        cairo_paint(cr);
        for (const PreviewLayer& layer : entry.layers) {
            cairo_surface_t* source = to_surface(
                layer.mask.empty() ? drawn.at(layer.file)
                                   : through_mask(drawn.at(layer.file), drawn.at(layer.mask), layer.strip_offset),
                true);
            cairo_save(cr);
            cairo_translate(cr, layer.position.x, layer.position.y);
            // For turning layers, an angle of 90 leaves the bitmap as drawn and 0 turns it a
            // quarter anticlockwise. The pivot is then moved onto the layer's position, so the
            // bitmap turns about that point.
            if (layer.turn) {
                cairo_rotate(cr, (layer.degrees - 90.0) * 3.14159265358979323846 / 180.0);
                cairo_translate(cr, -layer.pivot.x, -layer.pivot.y);
            }
            cairo_set_source_surface(cr, source, 0, 0);
            cairo_paint(cr);
            cairo_restore(cr);
            cairo_surface_destroy(source);
        }
        cairo_destroy(cr);
        cairo_surface_write_to_png(target, (dir / ("gauge_" + entry.name + ".png")).c_str());
        cairo_surface_destroy(target);
    }
}

// A missing or unreadable file yields an empty vector, which then counts as a difference rather
// than stopping the run.
std::vector<uint8_t> read_file(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

bool write_png(const Picture& picture, const std::filesystem::path& path) {
    cairo_surface_t* surface = to_surface(picture, false);
    const bool ok = cairo_surface_write_to_png(surface, path.c_str()) == CAIRO_STATUS_SUCCESS;
    cairo_surface_destroy(surface);
    return ok;
}

}  // namespace
}  // namespace artwork

int main(int argc, char** argv) {
    using namespace artwork;
    std::filesystem::path out_dir, check_dir, preview_dir, panel_out_dir, panel_check_dir;
    std::vector<std::string> only;
    // Each option consumes the next argument as its directory and exits with status 2 if there is
    // none; any other argument is added as a name filter.
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        auto value = [&](std::filesystem::path& target) {
            if (i + 1 >= argc) {
                std::fprintf(stderr, "velan_artwork: %s needs a directory\n", arg.c_str());
                std::exit(2);
            }
            target = argv[++i];
        };
        if (arg == "--out") value(out_dir);
        else if (arg == "--check") value(check_dir);
        else if (arg == "--preview") value(preview_dir);
        else if (arg == "--panel-out") value(panel_out_dir);
        else if (arg == "--panel-check") value(panel_check_dir);
        else only.push_back(arg);
    }
    // Without any directory, nothing would be written or compared.
    if (out_dir.empty() && check_dir.empty() && preview_dir.empty() && panel_out_dir.empty() &&
        panel_check_dir.empty()) {
        std::fprintf(stderr, "usage: velan_artwork [--out DIR] [--check DIR] [--preview DIR] [--panel-out DIR] "
                             "[--panel-check DIR] [NAME...]\n");
        return 2;
    }
    if (!preview_dir.empty()) std::filesystem::create_directories(preview_dir);

    int differences = 0, done = 0;
    std::map<std::string, Picture> drawn;
    for (const BitmapEntry& entry : registry()) {
        if (!only.empty() && std::none_of(only.begin(), only.end(), [&](const std::string& name) {
                return entry.file.find(name) != std::string::npos;
            }))
            continue;
        // Panel backgrounds use only the panel directories, and the other bitmaps only --out and
        // --check. An entry with none of its directories set and no preview is not even drawn.
        const std::filesystem::path& write_dir = entry.panel ? panel_out_dir : out_dir;
        const std::filesystem::path& compare_dir = entry.panel ? panel_check_dir : check_dir;
        if (write_dir.empty() && compare_dir.empty() && preview_dir.empty()) continue;
        // The bitmap is reduced to its palette once, and the same bytes are both written and
        // compared, so --check tests exactly what --out writes.
        const IndexedPicture indexed = to_indexed(entry.draw(), entry.bits_per_pixel);
        const std::vector<uint8_t> bytes = encode_bmp(indexed);
        const std::string name = entry.file + ".bmp";
        if (!write_dir.empty()) {
            std::ofstream out(write_dir / name, std::ios::binary | std::ios::trunc);
            out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
            if (!out) {
                std::fprintf(stderr, "velan_artwork: cannot write %s\n", (write_dir / name).c_str());
                return 1;
            }
        }
        // A mismatch is reported and counted, but the run goes on so that every difference is
        // listed.
        if (!compare_dir.empty() && read_file(compare_dir / name) != bytes) {
            std::fprintf(stderr, "velan_artwork: %s differs from what the toolkit draws\n",
                         (compare_dir / name).c_str());
            ++differences;
        }
        if (!preview_dir.empty() && !write_png(to_picture(indexed), preview_dir / (entry.file + ".png"))) {
            std::fprintf(stderr, "velan_artwork: cannot write the preview of %s\n", name.c_str());
            return 1;
        }
        // Previews are built from the palette-reduced picture, so they show the colours the BMP
        // really holds.
        if (!preview_dir.empty()) drawn.emplace(entry.file, to_picture(indexed));
        ++done;
    }
    if (!preview_dir.empty()) write_gauge_previews(drawn, preview_dir);
    // The trailing remark appears only when a check directory was given; any difference makes the
    // exit status 1.
    std::printf("velan_artwork: %d bitmaps drawn%s\n", done,
                check_dir.empty() && panel_check_dir.empty() ? "" : differences ? ", some differ" : ", all identical to the files");
    return differences ? 1 : 0;
}
