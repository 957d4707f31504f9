/*
 * Checks and decodes device-independent bitmaps and locates them inside a gauge module.
 * read_layout is the single header parser behind read_dib_info, read_dib_header, dib_bytes_needed
 * and decode_dib, so all four refuse the same headers. ModuleBitmaps finds a bitmap's raw bytes by
 * id in different ways. Outside Windows it looks in an emulated PE image when one is set, and
 * otherwise in a resource bundle copied from the module file's ELF section. On Windows it uses the
 * loaded module's resource API. info, load, contains and size_of all go through find, and size_of
 * caches each answer per id in sizes_.
 */
#include "host/resources/module_bitmaps.h"

#include <algorithm>
#include <cstring>

#include "framework/resource_bundle.h"
#include "host/bounds/input_limits.h"
#include "host/loading/module_file.h"
#include "host/loading/pe_image.h"
#if defined(PANELHOST_EMULATION)
#include "host/loading/i686/emulated_module.h"
#endif

#if defined(_WIN32)
#include <windows.h>
#else
#include <fcntl.h>
#include <gelf.h>
#include <libelf.h>
#include <unistd.h>
#endif

namespace host {
namespace {

constexpr uint32_t kInfoHeaderSize = 40;  // BITMAPINFOHEADER
constexpr uint32_t kUncompressed = 0;     // BI_RGB

// Little-endian reads, independent of the host's byte order.
uint32_t u32_at(const uint8_t* p) {
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}
uint16_t u16_at(const uint8_t* p) { return uint16_t(p[0] | p[1] << 8); }

// What decoding needs beyond BitmapInfo: where palette and rows are.
struct DibLayout {
    BitmapInfo info;
    bool top_down = false;
    uint32_t palette_entries = 0;
    // The palette follows the header directly, whatever the header's version and size.
    std::size_t palette_offset = 0;
    // Each stored row is padded to a multiple of 4 bytes.
    std::size_t row_bytes = 0;
    std::size_t pixels_offset = 0;
    std::size_t bytes = 0;  // header, palette and rows
};

// The layout from the header; `whole` checks that palette and rows lie in
// `size` too (otherwise only the 40 header bytes need be there).
DibLayout read_layout(const uint8_t* data, std::size_t size, bool whole = true) {
    // At least the 40-byte BITMAPINFOHEADER must be present in every mode.
    if (!data || size < kInfoHeaderSize) throw BitmapError("truncated bitmap header");
    const uint32_t header_size = u32_at(data);
    // Larger headers are accepted and skipped, but are capped at 1 MiB. In whole mode the header
    // must also fit in `size`.
    if (header_size < kInfoHeaderSize || (whole && header_size > size) || header_size > (1u << 20))
        throw BitmapError("bitmap header size " + std::to_string(header_size) + " is not supported");
    // Both values are read as signed; a negative height marks rows stored top-down.
    const auto width = int32_t(u32_at(data + 4));
    const auto raw_height = int32_t(u32_at(data + 8));
    const uint16_t planes = u16_at(data + 12);
    const uint16_t bits = u16_at(data + 14);
    const uint32_t compression = u32_at(data + 16);
    const uint32_t colours_used = u32_at(data + 32);

    DibLayout layout;
    if (planes != 1) throw BitmapError("bitmap has " + std::to_string(planes) + " planes");
    if (bits != 1 && bits != 4 && bits != 8 && bits != 16 && bits != 24 && bits != 32)
        throw BitmapError("bitmap has " + std::to_string(bits) + " bits per pixel, expected 1, 4, 8, 16, 24 or 32");
    if (compression != kUncompressed) throw BitmapError("bitmap is compressed");
    // INT32_MIN has no positive counterpart; it is caught by the side check.
    const int64_t height = raw_height < 0 ? -int64_t(raw_height) : int64_t(raw_height);
    if (width <= 0 || height <= 0)
        throw BitmapError("bitmap size " + std::to_string(width) + " x " + std::to_string(raw_height) +
                          " is out of range");
    // The budget is checked before any size arithmetic or allocation, and the refusal carries the
    // claimed width and height.
    if (const std::string why = image_over_budget("a bitmap", width, height, kMaxBitmapSide, kMaxBitmapPixels);
        !why.empty())
        throw BitmapTooLarge(why, width, height);
    // Palette bitmaps have up to 2^bits entries; a true-colour one may
    // still carry a (meaningless) table of up to 256, which is skipped.
    const uint32_t max_entries = bits <= 8 ? 1u << bits : 256;
    if (colours_used > max_entries)
        throw BitmapError("bitmap palette has " + std::to_string(colours_used) + " entries, more than " +
                          std::to_string(max_entries));

    layout.info = {width, int(height), bits};
    layout.top_down = raw_height < 0;
    // A zero count means the full table for palette depths: 8 bits gives 256 entries (1024 bytes).
    // For true colour a zero count means no table.
    layout.palette_entries = colours_used ? colours_used : (bits <= 8 ? max_entries : 0);
    layout.palette_offset = header_size;
    layout.pixels_offset = layout.palette_offset + std::size_t(layout.palette_entries) * 4;
    // Bits are rounded up to whole 32-bit words: 5 pixels at 4 bits is 20 bits, so (20 + 31) / 32
    // * 4 = 4 bytes. 3 pixels at 24 bits is 72 bits, so 12 bytes, 9 of colour and 3 of padding.
    layout.row_bytes = (std::size_t(width) * bits + 31) / 32 * 4;
    const std::size_t needed = layout.pixels_offset + layout.row_bytes * std::size_t(height);
    // With `whole` false only the header is checked, so dib_bytes_needed can tell a caller how
    // much more to read.
    if (whole && needed > size)
        throw BitmapError("bitmap data is truncated: " + std::to_string(size) + " bytes, " +
                          std::to_string(needed) + " needed");
    layout.bytes = needed;
    return layout;
}

}  // namespace

BitmapInfo read_dib_info(const uint8_t* data, std::size_t size) { return read_layout(data, size).info; }

// Reads the header alone (whole = false) and returns the total byte count.
std::size_t dib_bytes_needed(const uint8_t* header, std::size_t size) { return read_layout(header, size, false).bytes; }

BitmapInfo read_dib_header(const uint8_t* header, std::size_t size) { return read_layout(header, size, false).info; }

Bitmap decode_dib(const uint8_t* data, std::size_t size) {
    // The layout is checked whole, so every palette and row read below stays inside `size`.
    const DibLayout layout = read_layout(data, size);
    std::vector<Rgb> palette(layout.palette_entries);
    for (uint32_t i = 0; i < layout.palette_entries; ++i) {
        const uint8_t* entry = data + layout.palette_offset + std::size_t(i) * 4;  // blue, green, red, 0
        // Entries are stored blue, green, red; they are reordered into Rgb.
        palette[i] = {entry[2], entry[1], entry[0]};
    }

    Bitmap bitmap;
    bitmap.info = layout.info;
    const int width = layout.info.width;
    const int height = layout.info.height;
    bitmap.pixels.resize(std::size_t(width) * std::size_t(height));
    for (int y = 0; y < height; ++y) {
        // Bottom-up bitmaps store their last row first, so output row 0 comes from stored row
        // height - 1.
        const int stored_row = layout.top_down ? y : height - 1 - y;
        const uint8_t* row = data + layout.pixels_offset + std::size_t(stored_row) * layout.row_bytes;
        Rgb* out = bitmap.pixels.data() + std::size_t(y) * std::size_t(width);
        // True colour: blue, green, red (16 bits: 5 each, low bits blue).
        switch (layout.info.bits_per_pixel) {
            case 24:
                for (int x = 0; x < width; ++x) out[x] = {row[3 * x + 2], row[3 * x + 1], row[3 * x]};
                continue;
            case 32:
                // The fourth byte of each 32-bit pixel is ignored.
                for (int x = 0; x < width; ++x) out[x] = {row[4 * x + 2], row[4 * x + 1], row[4 * x]};
                continue;
            case 16:
                for (int x = 0; x < width; ++x) {
                    // A 16-bit pixel is read little-endian; its top bit is unused.
                    const unsigned value = unsigned(row[2 * x]) | unsigned(row[2 * x + 1]) << 8;
                    // Widens 5 bits to 8 by repeating the high bits: 31 becomes 248 | 7 = 255, and
                    // 16 becomes 128 | 4 = 132.
                    auto level = [](unsigned five) { return uint8_t(five << 3 | five >> 2); };
                    out[x] = {level(value >> 10 & 31), level(value >> 5 & 31), level(value & 31)};
                }
                continue;
            // Palette depths (1, 4 and 8 bits) fall through to the index loop below.
            default: break;
        }
        for (int x = 0; x < width; ++x) {
            const int bits = layout.info.bits_per_pixel;
            // At 4 bits the high nibble comes first; at 1 bit the most significant bit comes
            // first. For example, x = 10 reads byte 1 shifted right by 5.
            const uint32_t index = bits == 8   ? row[x]
                                   : bits == 4 ? (x % 2 == 0 ? row[x / 2] >> 4 : row[x / 2] & 0x0F)
                                               : (row[x / 8] >> (7 - x % 8)) & 1;
            // The palette may hold fewer than 2^bits entries when the header names a smaller
            // count.
            if (index >= palette.size())
                throw BitmapError("pixel (" + std::to_string(x) + "," + std::to_string(y) +
                                  ") uses palette entry " + std::to_string(index) + " of " +
                                  std::to_string(palette.size()));
            out[x] = palette[index];
        }
    }
    return bitmap;
}

#if !defined(_WIN32)

// The section read from `fd`, the copy of `file` the module was loaded
// from (kept open by the module).
std::vector<uint8_t> read_elf_section(int fd, const std::filesystem::path& file, const char* section_name) {
    // libelf requires its version to be set before any other call.
    if (elf_version(EV_CURRENT) == EV_NONE) throw BitmapError("libelf cannot be initialised");
    if (fd < 0) throw BitmapError(file.string() + ": its loaded copy is not open");
    // Mapped rather than read: the resource section is most of a module's
    // file, and it is copied once, below, instead of read and then copied.
    Elf* elf = elf_begin(fd, ELF_C_READ_MMAP, nullptr);
    // Every exit, including each fail, ends the libelf handle; the descriptor itself stays open.
    auto release = [&] {
        if (elf) elf_end(elf);
    };
    auto fail = [&](const std::string& what) {
        release();
        throw BitmapError(file.string() + ": " + what);
    };
    if (!elf || elf_kind(elf) != ELF_K_ELF) fail("not an ELF file");
    std::size_t names_index = 0;
    // Section names are looked up in the string table whose index this returns.
    if (elf_getshdrstrndx(elf, &names_index) != 0) fail(std::string("unreadable section table (") + elf_errmsg(-1) + ")");

    std::vector<uint8_t> bytes;
    // The first section with the wanted name decides the result; a NOBITS section has no bytes in
    // the file, so it gives an empty result.
    for (Elf_Scn* section = elf_nextscn(elf, nullptr); section; section = elf_nextscn(elf, section)) {
        GElf_Shdr header;
        if (!gelf_getshdr(section, &header)) fail(std::string("unreadable section header (") + elf_errmsg(-1) + ")");
        const char* name = elf_strptr(elf, names_index, header.sh_name);
        if (!name || std::strcmp(name, section_name) != 0) continue;
        if (header.sh_type == SHT_NOBITS) break;
        // The size is capped before anything is copied.
        if (header.sh_size > kMaxResourceSectionBytes)
            fail(std::string("section ") + section_name + " is " + std::to_string(header.sh_size) +
                 " bytes, more than the " + std::to_string(kMaxResourceSectionBytes) + " bytes the host reads");
        // elf_rawdata checks the section against the file's size.
        Elf_Data* data = elf_rawdata(section, nullptr);
        // The data libelf returns must match the header's size exactly.
        if (!data || (header.sh_size && !data->d_buf) || data->d_size != header.sh_size)
            fail(std::string("section ") + section_name + " lies outside the file");
        const auto* begin = static_cast<const uint8_t*>(data->d_buf);
        // The bytes are copied because the mapping goes away at elf_end.
        bytes.assign(begin, begin + data->d_size);
        break;
    }
    release();
    return bytes;
}

std::vector<uint8_t> read_elf_section(const std::filesystem::path& file, const char* section_name) {
    // The file is opened with the module file limit, and the section is read through that
    // descriptor.
    OpenedInput opened = open_input_file(file, kMaxModuleFileBytes);
    if (!opened.file) throw BitmapError(file.string() + ": " + opened.problem);
    return read_elf_section(opened.file->descriptor(), file, section_name);
}

ModuleBitmaps::ModuleBitmaps(const GaugeModule& module) : module_name_(module.name()) {
#if defined(PANELHOST_EMULATION)
    // A 32-bit Windows module on the emulated CPU: its own resource section,
    // as it lies in the module's memory.
    if (const i686::EmulatedModule* emulated = module.emulation()) {
        // A non-empty image_ is what later selects the PE path in ids and find; bundle_ stays
        // empty.
        image_ = emulated->image();
        image_resources_ = emulated->resource_directory();
        return;
    }
#endif
    // Read from the descriptor of the loaded copy, so these are the bytes actually loaded.
    bundle_ = read_elf_section(module.library_copy(), module.path(), kResourceSection);
}

ModuleBitmaps::ModuleBitmaps(std::string name, std::vector<uint8_t> bundle)
    : module_name_(std::move(name)), bundle_(std::move(bundle)) {}

ModuleBitmaps::~ModuleBitmaps() = default;

std::vector<uint32_t> ModuleBitmaps::ids() const {
    // A malformed resource directory yields no ids rather than an error.
    if (!image_.empty()) {
        try {
            return pe::resource_ids(image_, image_resources_, pe::ResourceName{pe::kResourceBitmap, {}});
        } catch (const pe::PeError&) {
            return {};
        }
    }
    std::vector<uint32_t> ids;
    const uint32_t count = bundled_resource_count(bundle_.data(), bundle_.size());
    for (uint32_t i = 0; i < count; ++i) {
        BundledResource entry;
        // Only entries of the bitmap type with a numeric type, not a named one, count.
        if (bundled_resource_at(bundle_.data(), bundle_.size(), i, &entry) && !entry.type_name &&
            entry.type_id == kResourceTypeBitmap)
            ids.push_back(entry.id);
    }
    // Sorting and removing duplicates gives the ascending, unique list that callers receive.
    std::sort(ids.begin(), ids.end());
    ids.erase(std::unique(ids.begin(), ids.end()), ids.end());
    return ids;
}

ModuleBitmaps::Raw ModuleBitmaps::find(uint32_t id) const {
    if (!image_.empty()) {
        std::optional<pe::ResourceData> found;
        try {
            found = pe::find_resource(image_, image_resources_, pe::ResourceName{pe::kResourceBitmap, {}},
                                      pe::ResourceName{id, {}});
        } catch (const pe::PeError& error) {
            // PE errors become BitmapError naming the module and the id.
            fail(id, error.what());
        }
        if (!found) return {};
        // data_rva is taken as an offset into the image as it lies in emulated memory.
        return {image_.data() + found->data_rva, found->size};
    }
    BundledResource entry;
    if (!find_bundled_resource(bundle_.data(), bundle_.size(), kResourceTypeBitmap, nullptr, id, &entry))
        return {};
    return {entry.data, entry.size};
}

#else  // Windows: the module's own resources

ModuleBitmaps::ModuleBitmaps(const GaugeModule& module)
    : module_name_(module.name()), handle_(module.native_handle()) {}

ModuleBitmaps::~ModuleBitmaps() = default;

namespace {
// Only integer ids are kept and named bitmaps are skipped; returning TRUE keeps the enumeration
// going.
BOOL CALLBACK collect_bitmap_id(HMODULE, LPCWSTR, LPWSTR name, LONG_PTR list) {
    if (IS_INTRESOURCE(name))
        reinterpret_cast<std::vector<uint32_t>*>(list)->push_back(uint32_t(reinterpret_cast<ULONG_PTR>(name)));
    return TRUE;
}
}  // namespace

std::vector<uint32_t> ModuleBitmaps::ids() const {
    std::vector<uint32_t> ids;
    // Type 2 is RT_BITMAP.
    EnumResourceNamesW(static_cast<HMODULE>(handle_), MAKEINTRESOURCEW(2), collect_bitmap_id,
                       reinterpret_cast<LONG_PTR>(&ids));
    std::sort(ids.begin(), ids.end());
    ids.erase(std::unique(ids.begin(), ids.end()), ids.end());
    return ids;
}

ModuleBitmaps::Raw ModuleBitmaps::find(uint32_t id) const {
    if (id > 0xFFFF) return {};  // resource ids are 16-bit
    const auto module = static_cast<HMODULE>(handle_);
    HRSRC resource = FindResourceW(module, MAKEINTRESOURCEW(id), MAKEINTRESOURCEW(2));
    if (!resource) return {};
    HGLOBAL loaded = LoadResource(module, resource);
    // The pointer refers into the loaded module, so it stays usable only while the module is
    // loaded.
    const void* data = loaded ? LockResource(loaded) : nullptr;
    if (!data) return {};
    return {static_cast<const uint8_t*>(data), SizeofResource(module, resource)};
}

#endif

// Only locates the bitmap; its header is not checked.
bool ModuleBitmaps::contains(uint32_t id) const { return find(id).data != nullptr; }

// The first call for an id reads its header; an absent or malformed bitmap is cached as empty, so
// later calls answer false without reading again.
bool ModuleBitmaps::size_of(uint32_t id, BitmapSize* size) const {
    auto found = sizes_.find(id);
    if (found == sizes_.end()) {
        std::optional<BitmapSize> read;
        try {
            if (contains(id)) {
                const BitmapInfo info = this->info(id);
                read = BitmapSize{info.width, info.height};
            }
        } catch (const BitmapError&) {
            // A malformed bitmap has no size the host can use.
        }
        found = sizes_.emplace(id, read).first;
    }
    if (!found->second) return false;
    *size = *found->second;
    return true;
}

// Always throws; the message is prefixed with the module name and the bitmap id.
void ModuleBitmaps::fail(uint32_t id, const std::string& what) const {
    throw BitmapError(module_name_ + ": bitmap " + std::to_string(id) + ": " + what);
}

BitmapInfo ModuleBitmaps::info(uint32_t id) const {
    const Raw raw = find(id);
    if (!raw.data) fail(id, "not in the module");
    try {
        // Checks the whole bitmap, palette and rows included, not the header alone. fail throws a
        // plain BitmapError, so a BitmapTooLarge reaches callers as BitmapError carrying its
        // message.
        return read_dib_info(raw.data, raw.size);
    } catch (const BitmapError& error) {
        fail(id, error.what());
    }
}

Bitmap ModuleBitmaps::load(uint32_t id) const {
    const Raw raw = find(id);
    if (!raw.data) fail(id, "not in the module");
    try {
        // Decode errors, such as a palette index out of range, are rethrown with the module name
        // and id in front.
        return decode_dib(raw.data, raw.size);
    } catch (const BitmapError& error) {
        fail(id, error.what());
    }
}

}  // namespace host
