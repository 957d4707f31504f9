// Resource bundle: how a native (Linux) build of a module carries the same
// resources that windres compiles into a Windows .gau.
//
// A build step turns the module's resource script into one byte blob, defined
// in the module as `gauge_resource_bundle` (hidden, read by the module's own
// stand-in of the Windows resource functions) and placed in the ELF section
// kResourceSection (read by the host straight from the module file). Blob
// layout, little-endian u32s:
//
//   header   magic 'GRSB', format version 1, entry count
//   entries  type id (0 when the type is named), offset of the type name
//            (zero-terminated ASCII, 0 when the type is numeric), resource
//            id, language, data offset, data size, two reserved words
//   then the names and data the offsets point at.
//
// Bitmap data is stored as in a Windows module: the BMP file without its
// 14-byte file header. Every offset is checked against the blob's size, so a
// truncated or hostile blob yields "not found", never a read out of bounds.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

constexpr uint32_t kResourceBundleMagic = 0x42535247;  // "GRSB"
constexpr uint32_t kResourceBundleVersion = 1;
constexpr const char* kResourceSection = "gauge_resources";
constexpr uint32_t kResourceTypeBitmap = 2;  // the Windows numeric type of bitmaps

// Defined in every native module by the generated bundle source.
extern const uint8_t gauge_resource_bundle[];
extern const uint32_t gauge_resource_bundle_size;

struct BundledResource {
    uint32_t type_id;
    const char* type_name;  // null for numeric types
    uint32_t id;
    uint32_t language;
    const uint8_t* data;
    uint32_t size;
};

namespace resource_bundle_detail {
inline uint32_t read_u32(const uint8_t* p) {
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}
}  // namespace resource_bundle_detail

// Number of entries, or 0 for a blob that is not a bundle.
inline uint32_t bundled_resource_count(const uint8_t* blob, std::size_t blob_size) {
    using resource_bundle_detail::read_u32;
    if (!blob || blob_size < 12 || read_u32(blob) != kResourceBundleMagic ||
        read_u32(blob + 4) != kResourceBundleVersion)
        return 0;
    const uint32_t count = read_u32(blob + 8);
    return count <= (blob_size - 12) / 32 ? count : 0;
}

// Entry `index` of the bundle; false when it lies outside the blob.
inline bool bundled_resource_at(const uint8_t* blob, std::size_t blob_size, uint32_t index,
                                BundledResource* out) {
    using resource_bundle_detail::read_u32;
    if (index >= bundled_resource_count(blob, blob_size)) return false;
    const uint8_t* entry = blob + 12 + std::size_t(index) * 32;
    const uint32_t name_offset = read_u32(entry + 4);
    const uint32_t data_offset = read_u32(entry + 16);
    const uint32_t data_size = read_u32(entry + 20);
    if (data_offset > blob_size || data_size > blob_size - data_offset) return false;
    const char* name = nullptr;
    if (name_offset != 0) {
        if (name_offset >= blob_size) return false;
        const void* end = std::memchr(blob + name_offset, 0, blob_size - name_offset);
        if (!end) return false;
        name = reinterpret_cast<const char*>(blob + name_offset);
    }
    *out = {read_u32(entry), name, read_u32(entry + 8), read_u32(entry + 12), blob + data_offset,
            data_size};
    return true;
}

// Finds a resource by type (numeric `type_id`, or `type_name` when non-null,
// compared exactly) and integer id, in any language; false when absent.
inline bool find_bundled_resource(const uint8_t* blob, std::size_t blob_size, uint32_t type_id,
                                  const char* type_name, uint32_t id, BundledResource* out) {
    const uint32_t count = bundled_resource_count(blob, blob_size);
    for (uint32_t i = 0; i < count; ++i) {
        BundledResource entry;
        if (!bundled_resource_at(blob, blob_size, i, &entry) || entry.id != id) continue;
        const bool type_matches = type_name ? entry.type_name && std::strcmp(entry.type_name, type_name) == 0
                                            : !entry.type_name && entry.type_id == type_id;
        if (type_matches) {
            *out = entry;
            return true;
        }
    }
    return false;
}
