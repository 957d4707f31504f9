// Resources: the bitmaps a gauge module carries, read by the host itself.
//
// A gauge names its bitmaps by resource id; the host loads them from the
// module the gauge came from. On Windows they are the module's RT_BITMAP
// resources (FindResourceW on the loaded module); on Linux they are the
// entries of the resource bundle that the build placed in the module file's
// "gauge_resources" section, read from the file with libelf, or, for a
// 32-bit Windows module on the emulated CPU, the RT_BITMAP resources of its
// image. Either way a
// bitmap is a device-independent bitmap (header, palette, pixel rows), which
// decode_dib turns into RGB pixels with the palette's colours exactly as
// stored: the renderer keys pure black and the mask colours (1,1,1) and
// (0,0,0) by exact value.
//
// Module files and their resources are untrusted input: anything malformed
// raises BitmapError with a message naming the module, the id and the fault.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <span>
#include <utility>
#include <stdexcept>
#include <string>
#include <vector>

#include "host/resources/bitmap_sizes.h"

#include "host/bounds/pixel_budget.h"

namespace host {

class GaugeModule;

class BitmapError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// A bitmap whose header claims more pixels than the budget allows; it says
// how large it claims to be.
class BitmapTooLarge : public BitmapError {
public:
    BitmapTooLarge(const std::string& what, int64_t width, int64_t height)
        : BitmapError(what), width(width), height(height) {}
    int64_t width, height;
};

struct Rgb {
    uint8_t r = 0, g = 0, b = 0;
    friend bool operator==(const Rgb&, const Rgb&) = default;
};

struct BitmapInfo {
    int width = 0;
    int height = 0;
    int bits_per_pixel = 0;
};

// Decoded pixels, rows from the top, left to right.
struct Bitmap {
    BitmapInfo info;
    std::vector<Rgb> pixels;

    int width() const { return info.width; }
    int height() const { return info.height; }
    const Rgb& at(int x, int y) const { return pixels[std::size_t(y) * std::size_t(info.width) + std::size_t(x)]; }
};

// Reads the header of a DIB (BITMAPINFOHEADER or a later version,
// uncompressed: 1, 4 or 8 bits per pixel through a palette, 16 (5-5-5), 24
// or 32 bits of colour; bottom-up or top-down) and checks that palette and rows fit in
// `size`; throws BitmapError otherwise. A bitmap larger than the pixel budget
// allows (kMaxBitmapSide a side, kMaxBitmapPixels in all) is refused from its
// header, before anything is allocated: the largest gauge bitmap is a few
// hundred pixels, so anything far beyond is a corrupt or hostile header.
BitmapInfo read_dib_info(const uint8_t* data, std::size_t size);

// The size and depth a DIB's header gives (checked as read_dib_info checks
// it), from its first 40 bytes alone, whatever follows.
BitmapInfo read_dib_header(const uint8_t* header, std::size_t size);

// The bytes a DIB takes in all (header, palette, rows), read from its first
// 40 bytes alone, so that a file need not be read past its bitmap; throws
// BitmapError for a header read_dib_info refuses.
std::size_t dib_bytes_needed(const uint8_t* header, std::size_t size);

// Decodes such a DIB; a palette index past the palette's entries is an error.
Bitmap decode_dib(const uint8_t* data, std::size_t size);

#if !defined(_WIN32)
// The bytes of the ELF section `section_name` of `file`; empty when the file
// has no such section. Throws BitmapError when the file is not a readable ELF
// file or the section lies outside it.
std::vector<uint8_t> read_elf_section(const std::filesystem::path& file, const char* section_name);
// The same from the open descriptor `fd` (not closed), `file` naming it.
std::vector<uint8_t> read_elf_section(int fd, const std::filesystem::path& file, const char* section_name);
#endif

// The bitmaps of one loaded module. Keeps what it needs of the module (on
// Linux a copy of the resource section, on Windows the module handle); on
// Windows the GaugeModule must stay loaded while bitmaps are read.
class ModuleBitmaps : public BitmapSizes {
public:
    explicit ModuleBitmaps(const GaugeModule& module);
#if !defined(_WIN32)
    // The bitmaps of a resource bundle already read (`name` is for messages).
    ModuleBitmaps(std::string name, std::vector<uint8_t> bundle);
#endif
    ~ModuleBitmaps();
    ModuleBitmaps(const ModuleBitmaps&) = delete;
    ModuleBitmaps& operator=(const ModuleBitmaps&) = delete;

    // Every bitmap id of the module, ascending.
    std::vector<uint32_t> ids() const;
    bool contains(uint32_t id) const;
    // Size and bit depth of bitmap `id`; throws BitmapError when it is absent
    // or malformed.
    BitmapInfo info(uint32_t id) const;
    // Bitmap `id` decoded; throws BitmapError when it is absent or malformed.
    Bitmap load(uint32_t id) const;
    // The size of bitmap `id`, remembered once read; false when it is
    // absent or malformed.
    bool size_of(uint32_t id, BitmapSize* size) const override;

private:
    // The raw DIB of bitmap `id`; data is null when the module has none.
    struct Raw {
        const uint8_t* data = nullptr;
        std::size_t size = 0;
    };
    Raw find(uint32_t id) const;
    [[noreturn]] void fail(uint32_t id, const std::string& what) const;

    std::string module_name_;
    mutable std::map<uint32_t, std::optional<BitmapSize>> sizes_;
#if defined(_WIN32)
    void* handle_ = nullptr;
#else
    std::vector<uint8_t> bundle_;
    // A 32-bit Windows module's image in emulated memory and its resource
    // directory (the module must stay loaded while bitmaps are read).
    std::span<const uint8_t> image_;
    std::pair<uint32_t, uint32_t> image_resources_{0, 0};
#endif
};

}  // namespace host
