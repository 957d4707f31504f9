/*
 * Turns a renderer Image into PNG bytes with libpng and, for write_png, stores them in a file.
 * Both public entry points go through encode. write_png checks the file name and output path
 * first, keeps alpha and turns premultiplied colours back into straight ones, and uses libpng's
 * default compression. encode_png drops alpha and always sets an explicit compression level. The
 * bytes are gathered in memory through a write callback, so a file is opened only after encoding
 * has succeeded.
 */
#include "host/render/png_file.h"

#include <cctype>

#include <png.h>
#include <zlib.h>

#include <csetjmp>
#include <fstream>
#include <algorithm>
#include <memory>
#include <vector>

#include "host/bounds/input_files.h"

namespace host {
namespace {

// Divides a premultiplied channel by alpha/255, rounding to nearest: colour 64 at alpha 128 gives
// (16320 + 64) / 128 = 128. The result is clamped to 255 for a channel above its alpha. Zero alpha
// leaves no colour to recover, so it gives 0.
uint8_t unpremultiply(uint8_t colour, uint8_t alpha) {
    if (alpha == 0) return 0;
    return uint8_t(std::min(255u, (unsigned(colour) * 255u + alpha / 2u) / alpha));
}


// The PNG bytes of `image`: straight RGBA when `keep_alpha`, else opaque RGB.
// `compression` -1 keeps libpng's defaults; 0..9 sets the level (1 with run
// lengths only, which packs panel pictures well and costs little).
std::string encode(const Image& image, bool keep_alpha, int compression) {
    // Rows are addressed from width below, so the pixel count must equal width times height
    // exactly.
    if (image.width <= 0 || image.height <= 0 ||
        image.pixels.size() != std::size_t(image.width) * std::size_t(image.height))
        throw RenderError("no picture to encode");
    const std::size_t channels = keep_alpha ? 4 : 3;
    // Rows are packed tightly with no padding, 3 or 4 bytes a pixel.
    std::vector<uint8_t> rows(image.pixels.size() * channels);
    for (std::size_t i = 0; i < image.pixels.size(); ++i) {
        const uint32_t pixel = image.pixels[i];
        uint8_t* out = &rows[channels * i];
        if (keep_alpha) {
            const uint8_t alpha = alpha_of(pixel);
            out[0] = unpremultiply(red_of(pixel), alpha);
            out[1] = unpremultiply(green_of(pixel), alpha);
            out[2] = unpremultiply(blue_of(pixel), alpha);
            out[3] = alpha;
        } else {
            out[0] = red_of(pixel);
            out[1] = green_of(pixel);
            out[2] = blue_of(pixel);
        }
    }
    // libpng takes one pointer per row; row y starts at y * width * channels bytes into `rows`.
    std::vector<png_bytep> row_pointers(std::size_t(image.height));
    for (int y = 0; y < image.height; ++y)
        row_pointers[std::size_t(y)] = &rows[std::size_t(y) * std::size_t(image.width) * channels];

    std::string bytes;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    // A failure of either creation call ends here.
    if (!info) {
        png_destroy_write_struct(&png, nullptr);
        throw RenderError("out of memory for the PNG writer");
    }
    // libpng reports errors by longjmp; nothing with a destructor is created
    // between here and the end of the writing.
    if (setjmp(png_jmpbuf(png))) {
        // The jump back lands here, so both structs are released before the error is thrown.
        png_destroy_write_struct(&png, &info);
        throw RenderError("encoding the PNG failed");
    }
    // Each chunk libpng emits is appended to `bytes`; nothing is buffered, so no flush callback is
    // given.
    png_set_write_fn(
        png, &bytes,
        [](png_structp writer, png_bytep data, png_size_t length) {
            static_cast<std::string*>(png_get_io_ptr(writer))->append(reinterpret_cast<const char*>(data), length);
        },
        nullptr);
    // Values above 9 are clamped to 9. Level 0 writes unfiltered rows, level 1 uses zlib's
    // run-length strategy with the Sub filter, and other levels let libpng try every filter.
    if (compression >= 0) {
        png_set_compression_level(png, std::min(compression, 9));
        if (compression == 1) png_set_compression_strategy(png, Z_RLE);
        png_set_filter(png, PNG_FILTER_TYPE_BASE,
                       compression == 0 ? PNG_FILTER_NONE : compression == 1 ? PNG_FILTER_SUB : PNG_ALL_FILTERS);
    }
    // 8 bits per channel, not interlaced.
    png_set_IHDR(png, info, png_uint_32(image.width), png_uint_32(image.height), 8,
                 keep_alpha ? PNG_COLOR_TYPE_RGB_ALPHA : PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    png_write_image(png, row_pointers.data());
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return bytes;
}

}  // namespace

std::string png_name_problem(const std::filesystem::path& file) {
    // A folder where the picture belongs is told as one, whatever its name.
    if (std::string problem = output_file_problem(file); !problem.empty()) return problem;
    std::string extension = file.extension().string();
    // Lowered byte by byte, so ".PNG" and ".Png" pass as well.
    for (char& c : extension) c = char(std::tolower(static_cast<unsigned char>(c)));
    if (extension == ".png") return {};
    return file.string() + ": panelhost writes PNG pictures only; name the file .png";
}

void write_png(const std::filesystem::path& file, const Image& image) {
    if (const std::string problem = png_name_problem(file); !problem.empty()) throw RenderError(problem);
    if (const std::string problem = output_file_problem(file); !problem.empty()) throw RenderError(problem);
    std::string bytes;
    // Encoding errors get the file name in front of them.
    try {
        bytes = encode(image, true, -1);
    } catch (const RenderError& error) {
        throw RenderError(file.string() + ": " + error.what());
    }
    // The file is opened only after encoding, so a failed encoding leaves an existing file
    // untouched; otherwise the file is truncated.
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    if (!out) throw RenderError(file.string() + ": cannot be opened for writing");
    out.write(bytes.data(), std::streamsize(bytes.size()));
    // Flushing before the state check makes a failed write surface as an error here.
    out.flush();
    if (!out) throw RenderError(file.string() + ": writing the PNG failed");
}

// A negative compression becomes 0, so this path never falls back to libpng's defaults.
std::string encode_png(const Image& image, int compression) { return encode(image, false, std::max(compression, 0)); }

}  // namespace host
