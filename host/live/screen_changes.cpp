/*
 * Builds the binary changes messages the live panel sends. It finds which tile-aligned areas of a
 * picture differ from the one before, writes each area as a small PNG by hand with libdeflate, and
 * frames a message of fixed fields, JSON figures and the areas in order. changed_rects compares
 * two pictures. encode_rect_png, with the chunk and byte writers, makes one PNG. encode_rects and
 * encode_whole apply it to a list of areas. changes_message frames the result. Compressors are
 * kept per thread and level, so threads encoding at once never share one.
 */
#include "host/live/screen_changes.h"

#include <libdeflate.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <memory>
#include <stdexcept>

namespace host {
namespace {

// Rejects empty pictures, sides over 65535 (the message carries sizes in 16 bits) and a pixel
// count that disagrees with the size, before any row is indexed.
void check_picture(const Image& image) {
    if (image.width <= 0 || image.height <= 0 || image.width > 65535 || image.height > 65535 ||
        image.pixels.size() != std::size_t(image.width) * std::size_t(image.height))
        throw std::invalid_argument("no picture to send");
}

// PNG stores its lengths, sizes and CRCs most significant byte first.
void put_big32(std::string& out, uint32_t value) {
    const char bytes[4] = {char(value >> 24), char(value >> 16), char(value >> 8), char(value)};
    out.append(bytes, 4);
}

// Least significant byte first, as every field of the changes message is written.
template <typename Integer>
void put_little(std::string& out, Integer value) {
    for (std::size_t i = 0; i < sizeof(Integer); ++i) out.push_back(char(uint64_t(value) >> (8 * i)));
}

// One compressor per thread and level, kept: allocating one costs more than
// compressing a small rectangle.
libdeflate_compressor* compressor(int level) {
    struct Free {
        void operator()(libdeflate_compressor* c) const { libdeflate_free_compressor(c); }
    };
    thread_local std::unique_ptr<libdeflate_compressor, Free> kept;
    thread_local int kept_level = 0;
    // A different level frees the kept compressor and makes a new one, so alternating levels on
    // one thread allocates every time. A failed allocation throws bad_alloc.
    if (!kept || kept_level != level) {
        kept.reset(libdeflate_alloc_compressor(level));
        if (!kept) throw std::bad_alloc();
        kept_level = level;
    }
    return kept.get();
}

// A PNG chunk is the data's length, then the type, the data and a CRC-32 over type and data only.
// IEND passes no data and a length of 0.
void put_chunk(std::string& out, const char type[4], const uint8_t* data, std::size_t length) {
    put_big32(out, uint32_t(length));
    const std::size_t start = out.size();
    out.append(type, 4);
    out.append(reinterpret_cast<const char*>(data), length);
    const uint32_t crc = libdeflate_crc32(0, out.data() + start, length + 4);
    put_big32(out, crc);
}

}  // namespace

std::vector<ScreenRect> changed_rects(const Image& before, const Image& after) {
    check_picture(after);
    if (before.width != after.width || before.height != after.height || before.pixels.size() != after.pixels.size())
        throw std::invalid_argument("pictures of different sizes cannot be compared");
    const int width = after.width, height = after.height;
    // Rounded up so a last, narrower column of tiles is still compared.
    const int tiles_x = (width + kTileSize - 1) / kTileSize;
    std::vector<ScreenRect> rects;
    std::vector<ScreenRect> open;  // the previous tile row's runs, still growing downwards
    std::vector<bool> changed(static_cast<std::size_t>(tiles_x));
    for (int top = 0; top < height; top += kTileSize) {
        // The last band can be shorter than kTileSize when the height is not a multiple of it.
        const int rows = std::min(kTileSize, height - top);
        std::fill(changed.begin(), changed.end(), false);
        for (int y = top; y < top + rows; ++y) {
            const uint32_t* old_row = &before.pixels[std::size_t(y) * std::size_t(width)];
            const uint32_t* new_row = &after.pixels[std::size_t(y) * std::size_t(width)];
            for (int tile = 0; tile < tiles_x; ++tile) {
                // Once a tile differs in one row of the band, its remaining rows are not compared.
                if (changed[std::size_t(tile)]) continue;
                const int left = tile * kTileSize, span = std::min(kTileSize, width - left);
                if (std::memcmp(old_row + left, new_row + left, std::size_t(span) * sizeof(uint32_t)) != 0)
                    changed[std::size_t(tile)] = true;
            }
        }
        // Runs of changed tiles along the row; a run with the same span as
        // one of the row above extends it.
        std::vector<ScreenRect> next;
        for (int tile = 0; tile < tiles_x;) {
            if (!changed[std::size_t(tile)]) {
                ++tile;
                continue;
            }
            int end = tile;
            while (end < tiles_x && changed[std::size_t(end)]) ++end;
            // The right edge is clamped to the width, so a run ending in the narrow last column
            // stays inside the picture.
            const int left = tile * kTileSize, right = std::min(end * kTileSize, width);
            // A run extends the rectangle above only when its left edge and width match exactly
            // and that rectangle ends at this band. A run that merely overlaps starts a new
            // rectangle.
            auto above = std::find_if(open.begin(), open.end(), [&](const ScreenRect& r) {
                return r.x == left && r.width == right - left && r.y + r.height == top;
            });
            if (above != open.end()) {
                above->height += rows;
                next.push_back(*above);
                // Removed from open so that whatever is left there afterwards is exactly the
                // rectangles that stopped growing.
                open.erase(above);
            } else {
                next.push_back({left, top, right - left, rows});
            }
            tile = end;
        }
        rects.insert(rects.end(), open.begin(), open.end());  // runs that stopped growing
        open = std::move(next);
    }
    rects.insert(rects.end(), open.begin(), open.end());
    // Too many rectangles collapse into one bounding box, as pack_view also does.
    if (rects.size() > kMaxChangedRects) {
        int left = width, top = height, right = 0, bottom = 0;
        for (const ScreenRect& r : rects) {
            left = std::min(left, r.x), top = std::min(top, r.y);
            right = std::max(right, r.x + r.width), bottom = std::max(bottom, r.y + r.height);
        }
        rects = {{left, top, right - left, bottom - top}};
    }
    return rects;
}

std::string encode_rect_png(const Image& image, const ScreenRect& rect, int level) {
    check_picture(image);
    if (rect.x < 0 || rect.y < 0 || rect.width <= 0 || rect.height <= 0 || rect.x + rect.width > image.width ||
        rect.y + rect.height > image.height)
        throw std::invalid_argument("the rectangle lies outside the picture");
    // Rows of a filter byte (1: Sub, each byte less its left neighbour's)
    // and RGB.
    const std::size_t row_bytes = 1 + 3 * std::size_t(rect.width);
    std::vector<uint8_t> raw(row_bytes * std::size_t(rect.height));
    for (int y = 0; y < rect.height; ++y) {
        uint8_t* out = &raw[std::size_t(y) * row_bytes];
        const uint32_t* in = &image.pixels[std::size_t(rect.y + y) * std::size_t(image.width) + std::size_t(rect.x)];
        *out++ = 1;
        uint8_t r0 = 0, g0 = 0, b0 = 0;
        for (int x = 0; x < rect.width; ++x) {
            const uint8_t r = red_of(in[x]), g = green_of(in[x]), b = blue_of(in[x]);
            // Subtraction wraps modulo 256, and each row starts against zero. Example: reds 200
            // then 190 store 200 and 246.
            out[0] = uint8_t(r - r0), out[1] = uint8_t(g - g0), out[2] = uint8_t(b - b0);
            r0 = r, g0 = g, b0 = b;
            out += 3;
        }
    }
    libdeflate_compressor* packer = compressor(level);
    // The buffer is sized to libdeflate's bound. A result of 0 means the data did not fit, and it
    // is treated as a failure.
    std::vector<uint8_t> packed(libdeflate_zlib_compress_bound(packer, raw.size()));
    const std::size_t packed_size = libdeflate_zlib_compress(packer, raw.data(), raw.size(), packed.data(), packed.size());
    if (packed_size == 0) throw std::runtime_error("compressing a picture failed");

    std::string png("\x89PNG\r\n\x1a\n", 8);
    // 8 for the signature, 25 for IHDR (13 bytes of data plus 12 of length, type and CRC), and 12
    // each for the framing of IDAT and IEND.
    png.reserve(8 + 25 + 12 + packed_size + 12);
    // Width and height go big-endian into the first eight bytes. The last three bytes stay zero:
    // the standard compression and filter methods, and no interlacing.
    uint8_t header[13] = {};
    for (int i = 0; i < 4; ++i) {
        header[i] = uint8_t(uint32_t(rect.width) >> (24 - 8 * i));
        header[4 + i] = uint8_t(uint32_t(rect.height) >> (24 - 8 * i));
    }
    header[8] = 8;  // bits per channel
    header[9] = 2;  // RGB
    put_chunk(png, "IHDR", header, sizeof header);
    put_chunk(png, "IDAT", packed.data(), packed_size);
    put_chunk(png, "IEND", nullptr, 0);
    return png;
}

std::vector<EncodedRect> encode_rects(const Image& image, const std::vector<ScreenRect>& rects) {
    std::vector<EncodedRect> out;
    out.reserve(rects.size());
    // One PNG per area. A throw from any area leaves no result at all.
    for (const ScreenRect& rect : rects) out.push_back({rect, encode_rect_png(image, rect)});
    return out;
}

std::vector<EncodedRect> encode_whole(const Image& image) {
    return encode_rects(image, {{0, 0, image.width, image.height}});
}

double published_at_ms() {
    // Wall-clock milliseconds since the system clock's epoch, with a fraction, unlike the steady
    // clock that times the frames.
    return std::chrono::duration<double, std::milli>(std::chrono::system_clock::now().time_since_epoch()).count();
}

// Little-endian layout: "PNLF", the frame and the base as 64 bits, then width, height, area count
// and a zero as 16 bits each, then the figures' length as 32 bits and the figures. Each area
// follows with x, y, width and height as 16 bits and the PNG's length as 32 bits before the PNG.
// The fixed fields come to 32 bytes, and each area's to 12.
std::string changes_message(uint64_t frame, uint64_t base, int width, int height, const std::vector<EncodedRect>& rects,
                            std::string_view figures) {
    if (width <= 0 || height <= 0 || width > 65535 || height > 65535)
        throw std::invalid_argument("no screen to send");
    // The area count must fit its 16-bit field.
    if (rects.size() > 65535) throw std::invalid_argument("too many rectangles for one message");
    std::size_t total = kChangesHeaderBytes + figures.size();
    for (const EncodedRect& rect : rects) total += kRectHeaderBytes + rect.png.size();
    std::string out;
    out.reserve(total);
    out.append("PNLF", 4);
    put_little<uint64_t>(out, frame);
    put_little<uint64_t>(out, base);
    put_little<uint16_t>(out, uint16_t(width));
    put_little<uint16_t>(out, uint16_t(height));
    put_little<uint16_t>(out, uint16_t(rects.size()));
    put_little<uint16_t>(out, 0);
    put_little<uint32_t>(out, uint32_t(figures.size()));
    out.append(figures);
    for (const EncodedRect& encoded : rects) {
        const ScreenRect& r = encoded.rect;
        // Areas are checked against the screen while the message is written, and a bad one throws
        // away everything written so far.
        if (r.x < 0 || r.y < 0 || r.width <= 0 || r.height <= 0 || r.x + r.width > width || r.y + r.height > height)
            throw std::invalid_argument("a rectangle lies outside the screen");
        put_little<uint16_t>(out, uint16_t(r.x));
        put_little<uint16_t>(out, uint16_t(r.y));
        put_little<uint16_t>(out, uint16_t(r.width));
        put_little<uint16_t>(out, uint16_t(r.height));
        put_little<uint32_t>(out, uint32_t(encoded.png.size()));
        out.append(encoded.png);
    }
    return out;
}

}  // namespace host
