// Feeds arbitrary bytes to the host's bitmap loading: a module's resource
// bundle read through ModuleBitmaps, every bitmap of it listed, measured and
// decoded. An input starting with the bundle's magic is taken as a whole
// bundle; any other input is a bitmap (a BMP file loses its 14-byte file
// header, as the resource compiler strips it) placed as bitmap 10 of a
// one-entry bundle. Malformed data must end in BitmapError, and what decodes
// must agree with what its header said.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "framework/resource_bundle.h"
#include "host/resources/module_bitmaps.h"

namespace {

[[noreturn]] void finding(const char* what) {
    __builtin_printf("bmp_fuzzer: %s\n", what);
    std::abort();
}

void put_u32(std::vector<uint8_t>& out, uint32_t value) {
    for (int i = 0; i < 4; ++i) out.push_back(uint8_t(value >> (8 * i)));
}

// A bundle holding `dib` as bitmap 10.
std::vector<uint8_t> bundle_of(const uint8_t* dib, std::size_t size) {
    std::vector<uint8_t> bundle;
    put_u32(bundle, kResourceBundleMagic);
    put_u32(bundle, kResourceBundleVersion);
    put_u32(bundle, 1);
    for (uint32_t word : {kResourceTypeBitmap, 0u, 10u, 0x409u, 12u + 32u, uint32_t(size), 0u, 0u})
        put_u32(bundle, word);
    bundle.insert(bundle.end(), dib, dib + size);
    return bundle;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    std::vector<uint8_t> bundle;
    if (size >= 4 && resource_bundle_detail::read_u32(data) == kResourceBundleMagic) {
        bundle.assign(data, data + size);
    } else {
        const bool bmp_file = size >= 14 && data[0] == 'B' && data[1] == 'M';
        bundle = bmp_file ? bundle_of(data + 14, size - 14) : bundle_of(data, size);
    }

    const host::ModuleBitmaps bitmaps("Fuzz", std::move(bundle));
    for (uint32_t id : bitmaps.ids()) {
        if (!bitmaps.contains(id)) finding("a listed bitmap that cannot be found");
        host::BitmapInfo info;
        try {
            info = bitmaps.info(id);
        } catch (const host::BitmapError&) {
            try {
                bitmaps.load(id);
            } catch (const host::BitmapError&) {
                continue;
            }
            finding("a bitmap that decodes although its header was refused");
        }
        try {
            const host::Bitmap bitmap = bitmaps.load(id);
            if (bitmap.info.width != info.width || bitmap.info.height != info.height ||
                bitmap.info.bits_per_pixel != info.bits_per_pixel)
                finding("decoded size differs from the header's");
            if (bitmap.pixels.size() != std::size_t(info.width) * std::size_t(info.height))
                finding("pixel count differs from width times height");
        } catch (const host::BitmapError&) {
            // A palette index past the palette: refused while decoding.
        }
    }
    try {
        bitmaps.load(0xFFFF);
    } catch (const host::BitmapError&) {
    }
    return 0;
}
