/*
 * Reads 32-bit Windows module files through bounds-checked little-endian accessors that throw
 * PeError rather than read past their span. is_pe32_i386 and export_names work on raw file bytes,
 * export_names mapping RVAs to file offsets through the section table. A PeImage lays the file out
 * as it would sit in memory, with zero-filled headers and sections at their RVAs in image_. After
 * that, imports, exports, tls, relocate and the resource functions all read image_ by RVA;
 * relocate patches image_ in place and moves base_. The resource walk descends the type, name and
 * language levels of the resource directory.
 */
#include "host/loading/pe_image.h"

#include <algorithm>
#include <cstring>
#include <fstream>
#include <iterator>

namespace host::pe {
namespace {

// COFF machine value for Intel 386.
constexpr uint16_t kMachineI386 = 0x14C;
// Optional-header magic of a PE32 (32-bit) image.
constexpr uint16_t kMagicPe32 = 0x10B;
// DLL flag in the COFF Characteristics field.
constexpr uint16_t kCharacteristicDll = 0x2000;
constexpr std::size_t kCoffHeaderSize = 20;
constexpr std::size_t kSectionHeaderSize = 40;

// Data directory slots.
constexpr std::size_t kDirectoryExport = 0;
constexpr std::size_t kDirectoryImport = 1;
constexpr std::size_t kDirectoryResource = 2;
constexpr std::size_t kDirectoryRelocation = 5;
constexpr std::size_t kDirectoryTls = 9;

// Largest module file read into memory.
constexpr std::uintmax_t kMaxFileSize = 256u << 20;

// The test is written as a subtraction so that a huge offset cannot wrap offset + 2; for example,
// bytes 0x4C, 0x01 give 0x014C.
uint16_t u16(std::span<const uint8_t> bytes, std::size_t offset) {
    if (offset > bytes.size() || bytes.size() - offset < 2) throw PeError("a header runs past the end of the file");
    return uint16_t(bytes[offset] | bytes[offset + 1] << 8);
}

uint32_t u32(std::span<const uint8_t> bytes, std::size_t offset) {
    if (offset > bytes.size() || bytes.size() - offset < 4) throw PeError("a header runs past the end of the file");
    return uint32_t(bytes[offset]) | uint32_t(bytes[offset + 1]) << 8 | uint32_t(bytes[offset + 2]) << 16 |
           uint32_t(bytes[offset + 3]) << 24;
}

// Reads inside the image; `what` names the record for the message.
uint32_t image_u32(std::span<const uint8_t> image, uint64_t rva, const char* what) {
    // rva is 64-bit so that sums such as names + 4 * i made by callers cannot wrap before this
    // range check.
    if (rva > image.size() || image.size() - rva < 4) throw PeError(std::string(what) + " lies outside the image");
    return u32(image, std::size_t(rva));
}

uint16_t image_u16(std::span<const uint8_t> image, uint64_t rva, const char* what) {
    if (rva > image.size() || image.size() - rva < 2) throw PeError(std::string(what) + " lies outside the image");
    return u16(image, std::size_t(rva));
}

// A zero-terminated string at `rva`, at most kMaxNameLength bytes.
std::string image_string(std::span<const uint8_t> image, uint32_t rva, const char* what) {
    if (rva >= image.size()) throw PeError(std::string(what) + " lies outside the image");
    // The extra byte leaves room for the terminator, so a name exactly kMaxNameLength bytes long
    // is still accepted; memchr never looks past the image's end.
    const std::size_t limit = std::min<std::size_t>(image.size() - rva, kMaxNameLength + 1);
    const auto* begin = image.data() + rva;
    const auto* end = static_cast<const uint8_t*>(std::memchr(begin, 0, limit));
    if (!end) throw PeError(std::string(what) + " is not a terminated string of at most " +
                            std::to_string(kMaxNameLength) + " bytes");
    return std::string(reinterpret_cast<const char*>(begin), std::size_t(end - begin));
}

bool equal_ignoring_case(const std::string& a, const std::string& b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               // Casting to unsigned char first keeps tolower defined for bytes above 0x7F.
               return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
           });
}

}  // namespace

bool is_pe32_i386(std::span<const uint8_t> head) {
    try {
        // 64 bytes is the whole DOS header, whose field at 0x3C gives the offset of the NT
        // headers.
        if (head.size() < 64 || head[0] != 'M' || head[1] != 'Z') return false;
        const uint32_t nt = u32(head, 0x3C);
        // Requires room for the signature, the COFF header and the two-byte magic, so the reads
        // below cannot throw; any PeError is still turned into false.
        if (nt > head.size() || head.size() - nt < 4 + kCoffHeaderSize + 2) return false;
        if (std::memcmp(head.data() + nt, "PE\0\0", 4) != 0) return false;
        return u16(head, nt + 4) == kMachineI386 && u16(head, nt + 4 + kCoffHeaderSize) == kMagicPe32;
    } catch (const PeError&) {
        return false;
    }
}

bool is_pe32_i386_file(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    if (!in) return false;
    // Only the first 1024 bytes are tested, so a file whose NT headers start beyond them is
    // reported as not PE32.
    uint8_t head[1024] = {};
    in.read(reinterpret_cast<char*>(head), sizeof head);
    return is_pe32_i386(std::span<const uint8_t>(head, std::size_t(in.gcount())));
}

std::vector<std::string> export_names(std::span<const uint8_t> file) {
    if (file.size() < 64 || file[0] != 'M' || file[1] != 'Z') throw PeError("not a Windows module file");
    const uint32_t nt = u32(file, 0x3C);
    if (nt > file.size() || file.size() - nt < 4 || std::memcmp(file.data() + nt, "PE\0\0", 4) != 0)
        throw PeError("not a Windows module file");
    const std::size_t coff = std::size_t(nt) + 4;
    const uint16_t section_count = u16(file, coff + 2);
    const uint16_t optional_size = u16(file, coff + 16);
    const std::size_t optional = coff + kCoffHeaderSize;
    const uint16_t magic = u16(file, optional);
    // The data directories follow the fields of the optional header, which
    // are longer in a 64-bit file.
    const std::size_t directories = optional + (magic == 0x20B ? 112 : 96);
    if (magic != kMagicPe32 && magic != 0x20B) throw PeError("the optional header is of an unknown kind");
    if (section_count > kMaxSections) throw PeError("the file has too many sections");
    // The field just before the directories is their count; a header too short to hold the
    // directories, or a count of zero, means no exports. For example, a PE32 header of 224 bytes
    // covers the 96 bytes of fields.
    if (directories - optional > optional_size || u32(file, directories - 4) == 0) return {};
    const uint32_t export_rva = u32(file, directories + 8 * kDirectoryExport);
    if (export_rva == 0) return {};
    // RVA to file offset through the section table.
    const std::size_t table = optional + optional_size;
    // Finds the section whose range [start, start + max(virtual size, raw size)) holds all of
    // [rva, rva + size) and returns raw + (rva - start); for example, a section at 0x2000 with raw
    // data at 0x800 maps rva 0x2100 to offset 0x900.
    auto offset_of = [&](uint32_t rva, uint32_t size) -> std::size_t {
        for (uint16_t i = 0; i < section_count; ++i) {
            const std::size_t at = table + i * kSectionHeaderSize;
            const uint32_t start = u32(file, at + 12);
            const uint32_t length = std::max(u32(file, at + 8), u32(file, at + 16));
            const uint32_t raw = u32(file, at + 20);
            if (rva >= start && uint64_t(rva) + size <= uint64_t(start) + length) {
                const uint64_t offset = uint64_t(raw) + (rva - start);
                if (offset + size > file.size()) throw PeError("the export directory runs past the end of the file");
                return std::size_t(offset);
            }
        }
        throw PeError("the export directory lies outside the file's sections");
    };
    // 40 bytes is the size of the export directory; only its name count and name table are read.
    const std::size_t directory = offset_of(export_rva, 40);
    const uint32_t name_count = u32(file, directory + 24);
    const uint32_t names = u32(file, directory + 32);
    if (name_count > kMaxExports) throw PeError("the file exports more than " + std::to_string(kMaxExports) + " names");
    std::vector<std::string> result;
    for (uint32_t i = 0; i < name_count; ++i) {
        // Two lookups: the i-th 4-byte entry of the name pointer table, then the RVA it holds,
        // mapped with size 1 so that name_at is below the file size.
        const std::size_t name_at = offset_of(u32(file, offset_of(names + 4 * i, 4)), 1);
        // name_at < file.size() holds by the check inside offset_of, so this subtraction cannot
        // wrap.
        const std::size_t limit = std::min<std::size_t>(file.size() - name_at, kMaxNameLength + 1);
        const auto* begin = file.data() + name_at;
        const auto* end = static_cast<const uint8_t*>(std::memchr(begin, 0, limit));
        if (!end) throw PeError("an exported name is not a terminated string");
        result.emplace_back(reinterpret_cast<const char*>(begin), std::size_t(end - begin));
    }
    return result;
}

PeImage PeImage::read(const std::filesystem::path& file) {
    std::error_code error;
    if (std::filesystem::is_directory(file, error)) throw PeError("is a directory, not a module file");
    // The size is checked before the buffer is allocated, so an oversized file is never read.
    const std::uintmax_t size = std::filesystem::file_size(file, error);
    if (error) throw PeError("cannot be read (" + error.message() + ")");
    if (size > kMaxFileSize) throw PeError("is larger than a module file may be (" + std::to_string(size) + " bytes)");
    std::ifstream in(file, std::ios::binary);
    if (!in) throw PeError("cannot be opened");
    std::vector<uint8_t> bytes(std::size_t(size), 0);
    in.read(reinterpret_cast<char*>(bytes.data()), std::streamsize(bytes.size()));
    // A file that shrank after file_size was taken gives a short read, which is rejected here.
    if (std::size_t(in.gcount()) != bytes.size()) throw PeError("cannot be read whole");
    return PeImage(bytes);
}

PeImage::PeImage(std::span<const uint8_t> file) {
    if (!is_pe32_i386(file)) throw PeError("not a 32-bit Windows (PE32, i386) file");
    const uint32_t nt = u32(file, 0x3C);
    const std::size_t coff = nt + 4;
    const uint16_t section_count = u16(file, coff + 2);
    const uint16_t optional_size = u16(file, coff + 16);
    is_dll_ = (u16(file, coff + 18) & kCharacteristicDll) != 0;
    const std::size_t optional = coff + kCoffHeaderSize;
    // 96 bytes hold the PE32 fields read below, up to the directory count at offset 92.
    if (optional_size < 96) throw PeError("the optional header is too short");
    entry_rva_ = u32(file, optional + 16);
    preferred_base_ = base_ = u32(file, optional + 28);
    const uint32_t image_size = u32(file, optional + 56);
    const uint32_t headers_size = u32(file, optional + 60);
    const uint32_t directory_count = std::min<uint32_t>(u32(file, optional + 92), 16);
    // For example, 16 directories need 96 + 16 * 8 = 224 bytes of optional header.
    if (96 + directory_count * 8 > optional_size) throw PeError("the data directories run past the optional header");
    if (image_size == 0 || image_size > kMaxImageSize)
        throw PeError("the image size " + std::to_string(image_size) + " is not between 1 byte and " +
                      std::to_string(kMaxImageSize >> 20) + " MB");
    if (preferred_base_ % 0x10000 != 0) throw PeError("the preferred base is not on a 64 KB boundary");
    // Added in 64 bits so that a base near the top cannot wrap and appear to fit.
    if (uint64_t(preferred_base_) + image_size > 0x100000000ull) throw PeError("the image does not fit below 4 GB");
    if (section_count > kMaxSections) throw PeError("the file has more than " + std::to_string(kMaxSections) + " sections");

    // Zero-filling gives gaps between sections and uninitialised data their zero bytes.
    image_.assign(image_size, 0);
    // The header copy is limited by the declared header size, the file and the image, whichever is
    // smallest.
    const std::size_t header_bytes = std::min<std::size_t>({headers_size, file.size(), image_size});
    std::copy_n(file.begin(), header_bytes, image_.begin());

    for (uint32_t i = 0; i < directory_count; ++i)
        directories_.emplace_back(u32(file, optional + 96 + i * 8), u32(file, optional + 100 + i * 8));

    const std::size_t table = optional + optional_size;
    for (uint16_t i = 0; i < section_count; ++i) {
        const std::size_t at = table + i * kSectionHeaderSize;
        if (at + kSectionHeaderSize > file.size()) throw PeError("the section table runs past the end of the file");
        Section section;
        const char* name = reinterpret_cast<const char*>(file.data() + at);
        section.name.assign(name, strnlen(name, 8));
        const uint32_t virtual_size = u32(file, at + 8);
        section.rva = u32(file, at + 12);
        const uint32_t raw_size = u32(file, at + 16);
        const uint32_t raw_offset = u32(file, at + 20);
        section.characteristics = u32(file, at + 36);
        section.size = std::max(virtual_size, raw_size);
        // A section must start at or after the headers and end within the image; the subtraction
        // form keeps rva + size from wrapping.
        if (section.rva < headers_size || section.rva >= image_size || section.size > image_size - section.rva)
            throw PeError("section \"" + section.name + "\" lies outside the image");
        // Sections marked uninitialised, or with no raw data, keep the zeros already in image_.
        if (raw_size > 0 && !(section.characteristics & kSectionUninitialised)) {
            if (raw_offset > file.size() || raw_size > file.size() - raw_offset)
                throw PeError("section \"" + section.name + "\" runs past the end of the file");
            // With raw size 0x400 and virtual size 0x300, 0x300 bytes are copied; the copy never
            // exceeds section.size, which was checked to fit in the image.
            const uint32_t copied = virtual_size ? std::min(raw_size, virtual_size) : raw_size;
            std::copy_n(file.begin() + raw_offset, copied, image_.begin() + section.rva);
        }
        sections_.push_back(std::move(section));
    }
    if (entry_rva_ >= image_size) throw PeError("the entry point lies outside the image");
    // Cached after the image is built, since directory() validates against image_.size().
    resources_ = directory(kDirectoryResource);
}

// Absent slots, zero entries and ranges beyond the image all come back as {0, 0}, so callers test
// only .first.
std::pair<uint32_t, uint32_t> PeImage::directory(std::size_t index) const {
    if (index >= directories_.size()) return {0, 0};
    const auto [rva, size] = directories_[index];
    if (rva == 0 || size == 0) return {0, 0};
    if (rva >= image_.size() || size > image_.size() - rva) return {0, 0};
    return {rva, size};
}

std::vector<Import> PeImage::imports() const {
    std::vector<Import> imports;
    const auto [start, size] = directory(kDirectoryImport);
    if (start == 0) return imports;
    // Import descriptors are 20 bytes: the lookup table RVA at +0, the DLL name at +12, the
    // address slots at +16. The list ends at a descriptor with neither name nor slots.
    for (uint32_t descriptor = start;; descriptor += 20) {
        const uint32_t lookup = image_u32(image_, descriptor, "an import descriptor");
        const uint32_t name_rva = image_u32(image_, descriptor + 12, "an import descriptor");
        const uint32_t slots = image_u32(image_, descriptor + 16, "an import descriptor");
        if (name_rva == 0 && slots == 0) break;
        const std::string dll = image_string(image_, name_rva, "the name of an imported DLL");
        // The lookup table names the functions; without one the slots do.
        const uint32_t names = lookup ? lookup : slots;
        for (uint32_t i = 0;; ++i) {
            // The cap is tested before each entry, so a table with no zero terminator stops with
            // an error instead of running to the image's end.
            if (imports.size() == kMaxImports)
                throw PeError("the file imports more than " + std::to_string(kMaxImports) + " functions");
            const uint32_t entry = image_u32(image_, uint64_t(names) + 4ull * i, "an import lookup table");
            if (entry == 0) break;
            Import import;
            import.dll = dll;
            import.slot_rva = slots + 4 * i;
            // Read only to confirm that the slot lies inside the image; the value is discarded.
            image_u32(image_, import.slot_rva, "an import address slot");
            // With the high bit set the low 16 bits are an ordinal; otherwise the entry is the RVA
            // of a 2-byte hint followed by the name.
            if (entry & 0x80000000u)
                import.ordinal = uint16_t(entry & 0xFFFF);
            else
                import.name = image_string(image_, entry + 2, "the name of an imported function");
            imports.push_back(std::move(import));
        }
    }
    return imports;
}

std::vector<Export> PeImage::exports() const {
    std::vector<Export> exports;
    const auto [start, size] = directory(kDirectoryExport);
    if (start == 0) return exports;
    // Export directory fields: address count at +20, name count at +24, then the address, name and
    // ordinal tables at +28, +32 and +36.
    const uint32_t function_count = image_u32(image_, start + 20, "the export directory");
    const uint32_t name_count = image_u32(image_, start + 24, "the export directory");
    const uint32_t functions = image_u32(image_, start + 28, "the export directory");
    const uint32_t names = image_u32(image_, start + 32, "the export directory");
    const uint32_t ordinals = image_u32(image_, start + 36, "the export directory");
    if (name_count > kMaxExports) throw PeError("the file exports more than " + std::to_string(kMaxExports) + " names");
    for (uint32_t i = 0; i < name_count; ++i) {
        Export entry;
        entry.name = image_string(image_, image_u32(image_, uint64_t(names) + 4ull * i, "the export name table"),
                                  "an exported name");
        const uint16_t ordinal = image_u16(image_, uint64_t(ordinals) + 2ull * i, "the export ordinal table");
        // The ordinal is used as a zero-based index into the address table, so it must be below
        // function_count.
        if (ordinal >= function_count) throw PeError("export \"" + entry.name + "\" has no address");
        entry.rva = image_u32(image_, uint64_t(functions) + 4ull * ordinal, "the export address table");
        exports.push_back(std::move(entry));
    }
    return exports;
}

std::optional<TlsDirectory> PeImage::tls() const {
    const auto [start, size] = directory(kDirectoryTls);
    if (start == 0) return std::nullopt;
    TlsDirectory tls;
    // Five consecutive 32-bit fields, read as they currently stand in image_.
    tls.data_start = image_u32(image_, start, "the TLS directory");
    tls.data_end = image_u32(image_, start + 4, "the TLS directory");
    tls.index_address = image_u32(image_, start + 8, "the TLS directory");
    tls.callbacks_address = image_u32(image_, start + 12, "the TLS directory");
    tls.zero_fill = image_u32(image_, start + 16, "the TLS directory");
    return tls;
}

bool PeImage::has_relocations() const { return directory(kDirectoryRelocation).first != 0; }

void PeImage::relocate(uint32_t base) {
    // Placing at the current base needs no relocations, so a file without them still succeeds
    // here.
    if (base == base_) return;
    if (base % 0x10000 != 0) throw PeError("a module is placed on 64 KB boundaries");
    if (uint64_t(base) + image_.size() > 0x100000000ull) throw PeError("the image does not fit there");
    const auto [start, size] = directory(kDirectoryRelocation);
    if (start == 0) throw PeError("the file has no base relocations, so it can only be placed at its preferred base");
    // Unsigned wraparound makes one delta serve both directions: moving from 0x20000000 to
    // 0x10000000 adds 0xF0000000, which gives the same result modulo 2^32.
    const uint32_t delta = base - base_;
    for (uint32_t block = start; block + 8 <= start + size;) {
        const uint32_t page = image_u32(image_, block, "a relocation block");
        const uint32_t block_size = image_u32(image_, block + 4, "a relocation block");
        // A size of at least 8 guarantees the loop advances, and the upper bound keeps every block
        // inside the relocation directory.
        if (block_size < 8 || block_size > start + size - block) throw PeError("a relocation block has a bad size");
        for (uint32_t entry = block + 8; entry + 2 <= block + block_size; entry += 2) {
            const uint16_t item = image_u16(image_, entry, "a relocation");
            // The top 4 bits of each entry give the kind, the low 12 bits the offset within the
            // block's page.
            const uint32_t type = item >> 12;
            const uint64_t at = uint64_t(page) + (item & 0xFFF);
            if (type == 0) continue;  // padding
            // Only kind 3, a full 32-bit address, is applied.
            if (type != 3) throw PeError("relocation kind " + std::to_string(type) + " is not one a 32-bit image uses");
            // image_u32 checks that all four bytes lie inside the image before memcpy writes to
            // the same place.
            const uint32_t value = image_u32(image_, at, "a relocated address") + delta;
            std::memcpy(image_.data() + at, &value, 4);
        }
        block += block_size;
    }
    base_ = base;
}

namespace {

// Walks one resource directory level: the entry matching `wanted`, or, with
// `first`, the first entry whatever its name (a language).
struct ResourceWalk {
    std::span<const uint8_t> image;
    // root is the RVA of the resource directory; every offset in the walk is relative to it and
    // bounded by size.
    uint32_t root = 0, size = 0;

    uint32_t at(uint32_t offset, const char* what) const {
        if (offset > size || size - offset < 4) throw PeError(std::string(what) + " runs past the resource directory");
        return image_u32(image, uint64_t(root) + offset, what);
    }

    std::string name_at(uint32_t offset) const {
        if (offset > size || size - offset < 2) throw PeError("a resource name runs past the resource directory");
        const uint16_t length = image_u16(image, uint64_t(root) + offset, "a resource name");
        // The name is a 16-bit length followed by that many UTF-16 units; a length of 3 needs 8
        // bytes. Units outside ASCII are stored as '?'.
        if (2ull + 2ull * length > size - offset) throw PeError("a resource name runs past the resource directory");
        std::string text;
        for (uint16_t i = 0; i < length; ++i) {
            const uint16_t unit = image_u16(image, uint64_t(root) + offset + 2 + 2 * i, "a resource name");
            text.push_back(unit < 0x80 ? char(unit) : '?');
        }
        return text;
    }

    // Offsets of the entries of the directory at `offset`: (name field, data field).
    std::vector<std::pair<uint32_t, uint32_t>> entries(uint32_t offset) const {
        const uint32_t counts = at(offset + 12, "a resource directory");
        // The 32-bit read at +12 holds the named-entry count in its low half and the
        // numbered-entry count in its high half; the entries follow from +16, 8 bytes each.
        const uint32_t count = (counts & 0xFFFF) + (counts >> 16);
        if (count > kMaxResourceEntries) throw PeError("a resource directory has too many entries");
        std::vector<std::pair<uint32_t, uint32_t>> list;
        for (uint32_t i = 0; i < count; ++i)
            list.emplace_back(at(offset + 16 + 8 * i, "a resource entry"), at(offset + 20 + 8 * i, "a resource entry"));
        return list;
    }

    bool matches(uint32_t name_field, const ResourceName& wanted) const {
        // With the high bit set, the name field is the offset of a string name; otherwise it is a
        // number. An empty wanted.text selects matching by number.
        if (name_field & 0x80000000u)
            return !wanted.text.empty() && equal_ignoring_case(name_at(name_field & 0x7FFFFFFF), wanted.text);
        return wanted.text.empty() && name_field == wanted.id;
    }

    // The subdirectory of the entry matching `wanted` in the directory at `offset`.
    std::optional<uint32_t> subdirectory(uint32_t offset, const ResourceName& wanted) const {
        for (const auto& [name, data] : entries(offset))
            if (matches(name, wanted)) {
                // A matched type or name entry must lead to a further directory, marked by the
                // high bit; its offset is in the low 31 bits.
                if (!(data & 0x80000000u)) throw PeError("a resource directory entry is not a directory");
                return data & 0x7FFFFFFF;
            }
        return std::nullopt;
    }
};

}  // namespace

std::optional<ResourceData> find_resource(std::span<const uint8_t> image, std::pair<uint32_t, uint32_t> directory,
                                          const ResourceName& type, const ResourceName& name) {
    if (directory.first == 0) return std::nullopt;
    const ResourceWalk walk{image, directory.first, directory.second};
    const auto types = walk.subdirectory(0, type);
    if (!types) return std::nullopt;
    const auto names = walk.subdirectory(*types, name);
    if (!names) return std::nullopt;
    // At the language level the first entry is taken, whatever language it is.
    const auto languages = walk.entries(*names);
    if (languages.empty()) return std::nullopt;
    const uint32_t data = languages.front().second;
    if (data & 0x80000000u) throw PeError("a resource language entry is a directory");
    ResourceData found;
    // The data entry holds the data RVA at +0 and the size at +4; entry_rva is that entry's own
    // RVA in the image.
    found.entry_rva = directory.first + data;
    found.data_rva = walk.at(data, "a resource data entry");
    found.size = walk.at(data + 4, "a resource data entry");
    // The data range is checked against the image in subtraction form, so a large size cannot wrap
    // the sum.
    if (found.data_rva > image.size() || found.size > image.size() - found.data_rva)
        throw PeError("a resource's data lies outside the image");
    return found;
}

std::vector<uint32_t> resource_ids(std::span<const uint8_t> image, std::pair<uint32_t, uint32_t> directory,
                                   const ResourceName& type) {
    std::vector<uint32_t> ids;
    if (directory.first == 0) return ids;
    const ResourceWalk walk{image, directory.first, directory.second};
    const auto types = walk.subdirectory(0, type);
    if (!types) return ids;
    for (const auto& [name, data] : walk.entries(*types))
        if (!(name & 0x80000000u)) ids.push_back(name);
    std::sort(ids.begin(), ids.end());
    ids.erase(std::unique(ids.begin(), ids.end()), ids.end());
    return ids;
}

}  // namespace host::pe
