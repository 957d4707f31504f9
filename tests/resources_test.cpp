// Bitmaps as the host reads them: the DIB decoder and the native resource
// bundle against malformed input, and the bitmaps of the built Velan_Instr
// module (natively from its resource section, on Windows from its resources).
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "framework/resource_bundle.h"
#include "host/loading/module_file.h"
#include "host/resources/module_bitmaps.h"

namespace {

using host::Bitmap;
using host::BitmapError;
using host::Rgb;

void put_u32(std::vector<uint8_t>& out, uint32_t v) {
    for (int i = 0; i < 4; ++i) out.push_back(uint8_t(v >> (8 * i)));
}
void set_u32(std::vector<uint8_t>& out, std::size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) out[at + std::size_t(i)] = uint8_t(v >> (8 * i));
}

// A DIB as a module stores it: BITMAPINFOHEADER, palette, rows.
std::vector<uint8_t> make_dib(int width, int height, int bits, const std::vector<Rgb>& palette,
                              const std::vector<uint8_t>& rows) {
    std::vector<uint8_t> dib;
    put_u32(dib, 40);
    put_u32(dib, uint32_t(width));
    put_u32(dib, uint32_t(height));
    dib.push_back(1), dib.push_back(0);
    dib.push_back(uint8_t(bits)), dib.push_back(0);
    for (uint32_t v : {0u, uint32_t(rows.size()), 2835u, 2835u, uint32_t(palette.size()), 0u}) put_u32(dib, v);
    for (const Rgb& c : palette) dib.insert(dib.end(), {c.b, c.g, c.r, 0});
    dib.insert(dib.end(), rows.begin(), rows.end());
    return dib;
}

const Rgb kBlack{0, 0, 0}, kMaskShow{1, 1, 1}, kNearBlack{8, 8, 8}, kWhite{255, 255, 255};

// 3 x 2 pixels at 8 bits, rows padded to 4 bytes, stored bottom-up:
// top row black, mask, near-black; bottom row white, black, mask.
std::vector<uint8_t> small_dib_8bit() {
    return make_dib(3, 2, 8, {kBlack, kMaskShow, kNearBlack, kWhite}, {3, 0, 1, 0, 0, 1, 2, 0});
}

TEST(DibDecoder, KeepsPaletteColoursExactInEitherRowOrder) {
    const Bitmap bottom_up = host::decode_dib(small_dib_8bit().data(), small_dib_8bit().size());
    const std::vector<Rgb> expected{kBlack, kMaskShow, kNearBlack, kWhite, kBlack, kMaskShow};
    EXPECT_EQ(bottom_up.info.width, 3);
    EXPECT_EQ(bottom_up.info.height, 2);
    EXPECT_EQ(bottom_up.info.bits_per_pixel, 8);
    EXPECT_EQ(bottom_up.pixels, expected);

    std::vector<uint8_t> top_down = make_dib(3, -2, 8, {kBlack, kMaskShow, kNearBlack, kWhite},
                                             {0, 1, 2, 0, 3, 0, 1, 0});
    EXPECT_EQ(host::decode_dib(top_down.data(), top_down.size()).pixels, expected);
}

TEST(DibDecoder, ReadsFourBitPixelsHighNibbleFirst) {
    // 3 x 1: indices 1, 2, 0 packed as 0x12 0x00, padded to 4 bytes.
    const std::vector<uint8_t> dib = make_dib(3, 1, 4, {kBlack, kWhite, kMaskShow}, {0x12, 0x00, 0, 0});
    const Bitmap bitmap = host::decode_dib(dib.data(), dib.size());
    EXPECT_EQ(bitmap.info.bits_per_pixel, 4);
    EXPECT_EQ(bitmap.pixels, (std::vector<Rgb>{kWhite, kMaskShow, kBlack}));
}

TEST(DibDecoder, RejectsMalformedBitmaps) {
    struct Case {
        const char* name;
        void (*spoil)(std::vector<uint8_t>&);
        const char* message;
    };
    const Case cases[] = {
        {"empty", [](std::vector<uint8_t>& d) { d.clear(); }, "truncated bitmap header"},
        {"header cut", [](std::vector<uint8_t>& d) { d.resize(39); }, "truncated bitmap header"},
        {"header size past the end", [](std::vector<uint8_t>& d) { set_u32(d, 0, 0xFFFFFFF0u); }, "header size"},
        {"last row cut", [](std::vector<uint8_t>& d) { d.pop_back(); }, "truncated"},
        {"24 bits", [](std::vector<uint8_t>& d) { d[14] = 24; }, "24 bits per pixel"},
        {"compressed", [](std::vector<uint8_t>& d) { set_u32(d, 16, 1); }, "compressed"},
        {"two planes", [](std::vector<uint8_t>& d) { d[12] = 2; }, "planes"},
        {"zero width", [](std::vector<uint8_t>& d) { set_u32(d, 4, 0); }, "out of range"},
        {"most negative height", [](std::vector<uint8_t>& d) { set_u32(d, 8, 0x80000000u); }, "out of range"},
        {"huge width", [](std::vector<uint8_t>& d) { set_u32(d, 4, 0x7FFFFFFF); }, "out of range"},
        {"palette larger than 8 bits allow", [](std::vector<uint8_t>& d) { set_u32(d, 32, 257); }, "palette"},
        {"index past the palette", [](std::vector<uint8_t>& d) { d.back() = 0; d[d.size() - 2] = 4; },
         "palette entry 4 of 4"},
    };
    for (const Case& c : cases) {
        std::vector<uint8_t> dib = small_dib_8bit();
        c.spoil(dib);
        try {
            host::decode_dib(dib.data(), dib.size());
            ADD_FAILURE() << c.name << ": decoded";
        } catch (const BitmapError& error) {
            EXPECT_NE(std::string(error.what()).find(c.message), std::string::npos)
                << c.name << ": " << error.what();
        }
    }
}

#if !defined(_WIN32)

// A bundle in the layout the build writes: one bitmap entry and one named
// custom-type entry, data after the names.
std::vector<uint8_t> make_bundle(const std::vector<uint8_t>& dib) {
    std::vector<uint8_t> blob;
    put_u32(blob, kResourceBundleMagic);
    put_u32(blob, kResourceBundleVersion);
    put_u32(blob, 2);
    const uint32_t names = 12 + 2 * 32, data = names + 8;
    for (uint32_t v : {kResourceTypeBitmap, 0u, 10u, 1036u, data, uint32_t(dib.size()), 0u, 0u}) put_u32(blob, v);
    for (uint32_t v : {0u, names, 390u, 1036u, data, 4u, 0u, 0u}) put_u32(blob, v);
    blob.insert(blob.end(), {'W', 'A', 'V', 'E', 0, 0, 0, 0});
    blob.insert(blob.end(), dib.begin(), dib.end());
    return blob;
}

TEST(ResourceBundle, ListsAndLoadsItsBitmapsOnly) {
    const host::ModuleBitmaps bitmaps("fixture", make_bundle(small_dib_8bit()));
    EXPECT_EQ(bitmaps.ids(), std::vector<uint32_t>{10});
    EXPECT_FALSE(bitmaps.contains(390));  // the custom-type entry is no bitmap
    EXPECT_EQ(bitmaps.load(10).pixels[1], kMaskShow);
    EXPECT_THROW(bitmaps.load(11), BitmapError);
}

TEST(ResourceBundle, TruncatedBundleHoldsNoBitmap) {
    // The bitmap's data runs to the end, so every shorter prefix loses it.
    const std::vector<uint8_t> whole = make_bundle(small_dib_8bit());
    for (std::size_t size = 0; size < whole.size(); ++size) {
        const host::ModuleBitmaps bitmaps("fixture", {whole.begin(), whole.begin() + long(size)});
        EXPECT_TRUE(bitmaps.ids().empty()) << size << " bytes";
        EXPECT_THROW(bitmaps.load(10), BitmapError) << size << " bytes";
    }
}

TEST(ResourceBundle, HostileEntriesAreNotFound) {
    struct Case {
        const char* name;
        std::size_t at;
        uint32_t value;
    };
    // Offsets into make_bundle's layout: header 12 bytes, entries of 32.
    const Case cases[] = {
        {"entry count past the blob", 8, 0x7FFFFFFF},
        {"wrong magic", 0, 0x12345678},
        {"wrong version", 4, 2},
        {"data offset past the end", 12 + 16, 0xFFFFFFF0u},
        {"data size wrapping around", 12 + 20, 0xFFFFFFFFu},
    };
    for (const Case& c : cases) {
        std::vector<uint8_t> blob = make_bundle(small_dib_8bit());
        set_u32(blob, c.at, c.value);
        const host::ModuleBitmaps bitmaps("fixture", blob);
        EXPECT_TRUE(bitmaps.ids().empty()) << c.name;
        EXPECT_THROW(bitmaps.load(10), BitmapError) << c.name;
    }

    // A type name without its terminating zero.
    std::vector<uint8_t> blob = make_bundle(small_dib_8bit());
    blob.resize(12 + 2 * 32 + 4);
    set_u32(blob, 12 + 16, 0);
    set_u32(blob, 12 + 20, 0);
    BundledResource entry;
    EXPECT_FALSE(find_bundled_resource(blob.data(), blob.size(), 0, "WAVE", 390, &entry));
}

TEST(ResourceBundle, BitmapInBundleThatIsNoDibIsAnError) {
    const host::ModuleBitmaps bitmaps("fixture", make_bundle({1, 2, 3, 4}));
    try {
        bitmaps.load(10);
        FAIL() << "loaded";
    } catch (const BitmapError& error) {
        EXPECT_EQ(std::string(error.what()), "fixture: bitmap 10: truncated bitmap header");
    }
}

TEST(ElfSection, FilesThatAreNoModuleAreErrors) {
    const std::filesystem::path dir = std::filesystem::temp_directory_path() / "resources_test";
    std::filesystem::create_directories(dir);
    const std::filesystem::path module = std::filesystem::path(MODULE_DIR) / "Velan_Instr.so";

    const std::filesystem::path text = dir / "text.so";
    std::ofstream(text) << "not an ELF file";
    EXPECT_THROW(host::read_elf_section(text, kResourceSection), BitmapError);
    EXPECT_THROW(host::read_elf_section(dir / "missing.so", kResourceSection), BitmapError);

    // The section table lies at the end of the file: a module cut in half
    // has none left that fits, so it has no bundle to offer.
    const std::filesystem::path cut = dir / "cut.so";
    std::filesystem::copy_file(module, cut, std::filesystem::copy_options::overwrite_existing);
    std::filesystem::resize_file(cut, std::filesystem::file_size(module) / 2);
    try {
        EXPECT_TRUE(host::read_elf_section(cut, kResourceSection).empty());
    } catch (const BitmapError&) {
    }
    std::filesystem::remove_all(dir);
}

#endif

// The bitmaps of the built module, read the way the host reads them.
class ModuleBitmapsTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        module_ = new host::GaugeModule(std::filesystem::path(MODULE_DIR) / host::module_file_name("Velan_Instr"),
                                        &services_);
        bitmaps_ = new host::ModuleBitmaps(*module_);
    }
    static void TearDownTestSuite() {
        delete bitmaps_;
        delete module_;
    }
    static inline PanelServiceTable services_{};
    static inline host::GaugeModule* module_ = nullptr;
    static inline host::ModuleBitmaps* bitmaps_ = nullptr;
};

TEST_F(ModuleBitmapsTest, BitmapsHaveTheirSizesAndDepths) {
    struct Expected {
        uint32_t id;
        int width, height, bits;
    };
    const Expected expected[] = {
        {10, 300, 300, 8}, {20, 140, 26, 8}, {30, 300, 300, 8}, {40, 300, 300, 8},
    };
    const std::vector<uint32_t> ids = bitmaps_->ids();
    for (const Expected& e : expected) {
        SCOPED_TRACE("bitmap " + std::to_string(e.id));
        ASSERT_TRUE(bitmaps_->contains(e.id));
        const host::BitmapInfo info = bitmaps_->info(e.id);
        EXPECT_EQ(info.width, e.width);
        EXPECT_EQ(info.height, e.height);
        EXPECT_EQ(info.bits_per_pixel, e.bits);
    }
    // Every bitmap the module lists decodes, at the depth its size calls for.
    const std::set<uint32_t> four_bit{250, 280, 310, 370};
    for (uint32_t id : ids) {
        SCOPED_TRACE("bitmap " + std::to_string(id));
        const Bitmap bitmap = bitmaps_->load(id);
        EXPECT_EQ(bitmap.info.bits_per_pixel, four_bit.count(id) ? 4 : 8);
    }
}

TEST_F(ModuleBitmapsTest, TransparencyIsPureBlackAndFacesAreOpaque) {
    struct Probe {
        uint32_t id;
        int x, y;
        bool transparent;
        const char* what;
    };
    const Probe probes[] = {
        {10, 0, 0, true, "km/h dial corner"},
        {10, 150, 150, false, "km/h dial centre"},
        {10, 150, 40, false, "km/h dial face near the top"},
        {40, 0, 299, true, "knots dial corner"},
        {40, 150, 150, false, "knots dial centre"},
        {30, 150, 150, true, "airspeed glass"},
        {30, 150, 60, true, "airspeed glass over the graduations"},
        {30, 150, 2, false, "airspeed bezel"},
        {20, 53, 13, false, "needle hub on the pivot"},
        {20, 136, 13, false, "needle near its tip"},
        {20, 0, 0, true, "needle bitmap corner"},
        {20, 120, 2, true, "beside the needle's pointer"},
    };
    for (const Probe& p : probes) {
        const Bitmap bitmap = bitmaps_->load(p.id);
        EXPECT_EQ(bitmap.at(p.x, p.y) == kBlack, p.transparent) << p.what;
    }
}

}  // namespace
