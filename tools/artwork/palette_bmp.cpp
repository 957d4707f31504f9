/*
 * Converts a Picture into an IndexedPicture and on into BMP file bytes, and back to RGB for
 * previews. to_indexed builds a histogram of the opaque colours and puts the transparent entry
 * first when any pixel is transparent. If the colours fit, it keeps them as they are; otherwise
 * median_cut picks starting colours and three refinement passes move them. Every pixel then gets
 * the index of its nearest entry. encode_bmp only serialises what to_indexed produced, so it must
 * run second, and to_picture reverses the lookup.
 */
#include "palette_bmp.h"

#include <algorithm>
#include <array>
#include <map>
#include <stdexcept>

namespace artwork {
namespace {

// One distinct colour and how many pixels have it; median cut sorts and splits vectors of these in
// place.
struct Weighted {
    Rgb8 colour;
    uint64_t count;
};

// Reads channel k, where 0 is red, 1 green and 2 blue, so that loops can treat the three channels
// alike.
int channel(const Rgb8& c, int k) { return k == 0 ? c.r : k == 1 ? c.g : c.b; }

// Weighted squared distance. Differences are at most 255, so the sum is at most 9 * 65025 and fits
// an int.
int distance2(const Rgb8& a, const Rgb8& b) {
    const int dr = a.r - b.r, dg = a.g - b.g, db = a.b - b.b;
    // Green weighs most, blue least, roughly as the eye does.
    return 3 * dr * dr + 4 * dg * dg + 2 * db * db;
}

// Count-weighted mean of colours[begin, end), rounded to nearest by adding half the total. Every
// box median_cut makes holds at least one colour, so total is never zero here.
Rgb8 mean(const std::vector<Weighted>& colours, std::size_t begin, std::size_t end) {
    uint64_t sum[3] = {0, 0, 0}, total = 0;
    for (std::size_t i = begin; i < end; ++i) {
        for (int k = 0; k < 3; ++k) sum[k] += uint64_t(channel(colours[i].colour, k)) * colours[i].count;
        total += colours[i].count;
    }
    auto avg = [&](int k) { return uint8_t((sum[k] + total / 2) / total); };
    return {avg(0), avg(1), avg(2)};
}

// Median cut: splits the box with the widest weighted spread along its widest
// channel at the weighted median until there are `slots` boxes.
std::vector<Rgb8> median_cut(std::vector<Weighted> colours, std::size_t slots) {
    // A half-open range of colours; splitting reorders entries only inside a box's own range, so
    // boxes never overlap.
    struct Box {
        std::size_t begin, end;
    };
    std::vector<Box> boxes{{0, colours.size()}};
    // Scores a box by its widest channel range times about the square root of its pixel count. It
    // reports which channel that is through `widest`.
    auto spread = [&](const Box& box, int& widest) {
        int lo[3] = {255, 255, 255}, hi[3] = {0, 0, 0};
        uint64_t count = 0;
        for (std::size_t i = box.begin; i < box.end; ++i) {
            for (int k = 0; k < 3; ++k) {
                lo[k] = std::min(lo[k], channel(colours[i].colour, k));
                hi[k] = std::max(hi[k], channel(colours[i].colour, k));
            }
            count += colours[i].count;
        }
        widest = 0;
        for (int k = 1; k < 3; ++k)
            if (hi[k] - lo[k] > hi[widest] - lo[widest]) widest = k;
        const int range = hi[widest] - lo[widest];
        // Weight by the square root of the population so that large flat areas
        // do not take every slot from the antialiased edges.
        double root = 1.0;
        // Multiplies by sqrt 2 once per halving, giving sqrt 2 to the power floor(log2 count):
        // count 8 takes three steps and gives 2.83, against sqrt 8 of 2.83.
        for (uint64_t n = count; n > 1; n /= 2) root *= 1.4142135623730951;
        // A box with a single colour scores 0 and is never chosen for a split.
        return box.end - box.begin < 2 ? 0.0 : range * root;
    };
    while (boxes.size() < slots) {
        std::size_t best = 0;
        int best_channel = 0;
        double best_score = 0.0;
        for (std::size_t i = 0; i < boxes.size(); ++i) {
            int widest = 0;
            const double score = spread(boxes[i], widest);
            if (score > best_score) best = i, best_score = score, best_channel = widest;
        }
        // No box has two colours left to split, so the palette stays smaller than `slots`.
        if (best_score <= 0.0) break;
        Box box = boxes[best];
        // A stable sort keeps the map's colour order among equal keys, so the same pixels always
        // give the same palette.
        std::stable_sort(colours.begin() + long(box.begin), colours.begin() + long(box.end),
                         [&](const Weighted& a, const Weighted& b) {
                             return channel(a.colour, best_channel) < channel(b.colour, best_channel);
                         });
        uint64_t total = 0, running = 0;
        for (std::size_t i = box.begin; i < box.end; ++i) total += colours[i].count;
        // The split stops where the running count first reaches half, and it stays between begin+1
        // and end-1. With counts 1, 1, 10 it never reaches half and ends at 2, so each half keeps
        // at least one colour.
        std::size_t split = box.begin + 1;
        for (std::size_t i = box.begin; i < box.end - 1; ++i) {
            running += colours[i].count;
            split = i + 1;
            if (running * 2 >= total) break;
        }
        boxes[best] = {box.begin, split};
        boxes.push_back({split, box.end});
    }
    std::vector<Rgb8> palette;
    for (const Box& box : boxes) palette.push_back(mean(colours, box.begin, box.end));
    return palette;
}

// Searches only from `first`, so opaque colours can never land on the transparent entry 0. The
// loop stops early on an exact match, distance 0.
std::size_t nearest(const std::vector<Rgb8>& palette, std::size_t first, const Rgb8& colour) {
    std::size_t best = first;
    int best_distance = distance2(palette[first], colour);
    for (std::size_t i = first + 1; i < palette.size() && best_distance; ++i) {
        const int d = distance2(palette[i], colour);
        if (d < best_distance) best = i, best_distance = d;
    }
    return best;
}

// BMP fields are little-endian: low byte first.
void put_u16(std::vector<uint8_t>& out, uint32_t v) {
    out.push_back(uint8_t(v));
    out.push_back(uint8_t(v >> 8));
}
void put_u32(std::vector<uint8_t>& out, uint32_t v) {
    put_u16(out, v & 0xFFFF);
    put_u16(out, v >> 16);
}

}  // namespace

// capacity is 2^bits_per_pixel, 256 for 8 bits and 16 for 4. The indices are uint8_t.
IndexedPicture to_indexed(const Picture& picture, int bits_per_pixel) {
    const std::size_t capacity = std::size_t(1) << bits_per_pixel;
    std::map<Rgb8, uint64_t> histogram;
    bool has_transparent = false;
    std::vector<Rgb8> pixels = picture.pixels;
    for (Rgb8& pixel : pixels) {
        if (pixel == kTransparent) {
            has_transparent = true;
            continue;
        }
        // Any colour whose channels are all below 8 becomes kNearBlack, so that (3,2,0) cannot
        // round to the transparent black.
        if (!picture.exact && std::max({pixel.r, pixel.g, pixel.b}) < kNearBlack.r) pixel = kNearBlack;
        ++histogram[pixel];
    }

    // Entry 0 is the transparent black when the picture has any.
    IndexedPicture out{picture.width, picture.height, bits_per_pixel, {}, {}};
    if (has_transparent) out.palette.push_back(kTransparent);
    // The opaque entries start at `first`, which is 1 when entry 0 is transparent and 0 otherwise.
    const std::size_t first = out.palette.size();
    const std::size_t slots = capacity - first;
    std::vector<Weighted> colours;
    for (const auto& [colour, count] : histogram) colours.push_back({colour, count});

    // When all the colours fit, the palette holds them in the map's sorted order and each pixel
    // maps exactly.
    if (colours.size() <= slots) {
        for (const Weighted& w : colours) out.palette.push_back(w.colour);
    } else {
        if (picture.exact)
            throw std::runtime_error("an exact picture has " + std::to_string(colours.size()) +
                                     " colours, more than its palette holds");
        std::vector<Rgb8> chosen = median_cut(colours, slots);
        // Refinement: each entry moves to the mean of the colours nearest to it.
        for (int pass = 0; pass < 3; ++pass) {
            // Per entry, the count-weighted channel sums and the count. An entry that no colour is
            // nearest to keeps its old value.
            std::vector<std::array<uint64_t, 4>> sums(chosen.size(), {0, 0, 0, 0});
            for (const Weighted& w : colours) {
                const std::size_t i = nearest(chosen, 0, w.colour);
                sums[i][0] += uint64_t(w.colour.r) * w.count;
                sums[i][1] += uint64_t(w.colour.g) * w.count;
                sums[i][2] += uint64_t(w.colour.b) * w.count;
                sums[i][3] += w.count;
            }
            for (std::size_t i = 0; i < chosen.size(); ++i)
                if (const uint64_t n = sums[i][3])
                    chosen[i] = {uint8_t((sums[i][0] + n / 2) / n), uint8_t((sums[i][1] + n / 2) / n),
                                 uint8_t((sums[i][2] + n / 2) / n)};
        }
        // Sorting and dropping duplicates after refinement can leave fewer entries than `slots`.
        std::sort(chosen.begin(), chosen.end());
        chosen.erase(std::unique(chosen.begin(), chosen.end()), chosen.end());
        for (Rgb8& colour : chosen)
            if (colour == kTransparent) colour = kNearBlack;  // averages of opaque colours stay opaque
        out.palette.insert(out.palette.end(), chosen.begin(), chosen.end());
    }

    // Caches each distinct colour's index, so nearest runs once per colour, not once per pixel.
    std::map<Rgb8, uint8_t> index_of;
    out.indices.reserve(pixels.size());
    for (const Rgb8& pixel : pixels) {
        if (pixel == kTransparent) {
            out.indices.push_back(0);
            continue;
        }
        auto found = index_of.find(pixel);
        if (found == index_of.end())
            found = index_of.emplace(pixel, uint8_t(nearest(out.palette, first, pixel))).first;
        out.indices.push_back(found->second);
    }
    return out;
}

std::vector<uint8_t> encode_bmp(const IndexedPicture& picture) {
    const int bits = picture.bits_per_pixel;
    // Rows pad to a multiple of 4 bytes. A width of 130 at 8 bits gives 132 bytes, and a width of
    // 48 at 4 bits gives (192 + 31) / 32 * 4 = 24.
    const uint32_t row_bytes = (uint32_t(picture.width) * uint32_t(bits) + 31) / 32 * 4;
    const uint32_t palette_bytes = uint32_t(picture.palette.size()) * 4;
    // 14 bytes of file header, 40 of info header, then 4 bytes for each palette entry.
    const uint32_t pixel_offset = 14 + 40 + palette_bytes;
    const uint32_t image_bytes = row_bytes * uint32_t(picture.height);

    std::vector<uint8_t> out;
    out.reserve(pixel_offset + image_bytes);
    out.push_back('B');
    out.push_back('M');
    put_u32(out, pixel_offset + image_bytes);
    put_u32(out, 0);
    put_u32(out, pixel_offset);
    put_u32(out, 40);
    put_u32(out, uint32_t(picture.width));
    put_u32(out, uint32_t(picture.height));  // positive: rows stored bottom-up
    put_u16(out, 1);
    put_u16(out, uint32_t(bits));
    put_u32(out, 0);  // uncompressed
    put_u32(out, image_bytes);
    put_u32(out, 2835);  // 72 dots per inch
    put_u32(out, 2835);
    put_u32(out, uint32_t(picture.palette.size()));
    put_u32(out, 0);
    // Palette entries are stored blue, green, red, then a zero byte.
    for (const Rgb8& c : picture.palette) {
        out.push_back(c.b);
        out.push_back(c.g);
        out.push_back(c.r);
        out.push_back(0);
    }
    // Rows are written from the last to the first, which matches the positive height in the
    // header.
    for (int y = picture.height - 1; y >= 0; --y) {
        std::vector<uint8_t> row(row_bytes, 0);
        for (int x = 0; x < picture.width; ++x) {
            const uint8_t index = picture.indices[std::size_t(y) * std::size_t(picture.width) + std::size_t(x)];
            // Any depth other than 8 is packed two pixels a byte, the even x in the high nibble.
            if (bits == 8)
                row[std::size_t(x)] = index;
            else
                row[std::size_t(x) / 2] |= uint8_t(x % 2 == 0 ? index << 4 : index);
        }
        out.insert(out.end(), row.begin(), row.end());
    }
    return out;
}

// Each index is looked up in the palette, so a transparent index 0 comes back as pure black. The
// result is not marked exact.
Picture to_picture(const IndexedPicture& picture) {
    Picture out{picture.width, picture.height, {}, false};
    out.pixels.reserve(picture.indices.size());
    for (uint8_t index : picture.indices) out.pixels.push_back(picture.palette[index]);
    return out;
}

}  // namespace artwork
