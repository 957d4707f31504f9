// Bitmaps as the host reads them: the DIB decoder and the native resource
// bundle against malformed input, and the bitmaps of the built Velan_Instr
// module (natively from its resource section, on Windows from its resources).
#include <gtest/gtest.h>

#include <algorithm>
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

// Appends v as four little-endian bytes, low byte first, so 40 becomes 28 00 00 00; every size and
// offset field in the fixtures below is written this way.
void put_u32(std::vector<uint8_t>& out, uint32_t v) {
    for (int i = 0; i < 4; ++i) out.push_back(uint8_t(v >> (8 * i)));
}
// Overwrites four bytes in place at offset at, little-endian like put_u32, with no bounds check,
// so at + 4 must not exceed out.size(); the rejection and hostile-bundle tests use it to spoil one
// field of an otherwise valid fixture.
void set_u32(std::vector<uint8_t>& out, std::size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) out[at + std::size_t(i)] = uint8_t(v >> (8 * i));
}

// A DIB as a module stores it: BITMAPINFOHEADER, palette, rows.
std::vector<uint8_t> make_dib(int width, int height, int bits, const std::vector<Rgb>& palette,
                              const std::vector<uint8_t>& rows) {
    // Header fields land at fixed offsets: header size 0, width 4, height 8, planes 12, bit count
    // 14, compression 16, image size 20, colours used 32, and the palette starts at 40; the
    // spoiling cases below rely on these offsets.
    std::vector<uint8_t> dib;
    put_u32(dib, 40);
    // Width and height pass through uint32_t, so a negative height such as -2 is stored in two's
    // complement, which marks the rows as top-down.
    put_u32(dib, uint32_t(width));
    put_u32(dib, uint32_t(height));
    // The plane count is a 16-bit field and is always 1 here; the "two planes" case later changes
    // its low byte.
    dib.push_back(1), dib.push_back(0);
    dib.push_back(uint8_t(bits)), dib.push_back(0);
    // Compression is 0, the image size field is the exact byte count of rows, the two resolution
    // fields take a fixed value, and the colours-used field equals the palette length, which stays
    // 0 for the true-colour cases.
    for (uint32_t v : {0u, uint32_t(rows.size()), 2835u, 2835u, uint32_t(palette.size()), 0u}) put_u32(dib, v);
    // Each palette entry is four bytes in blue, green, red, zero order, so decoding must swap the
    // colour bytes back into Rgb.
    for (const Rgb& c : palette) dib.insert(dib.end(), {c.b, c.g, c.r, 0});
    dib.insert(dib.end(), rows.begin(), rows.end());
    return dib;
}

// kBlack is the colour the transparency tests treat as see-through and kMaskShow the colour a mask
// shows through; kNearBlack is close to black but not equal, so a decoder that rounds or remaps
// colours would lose the difference.
const Rgb kBlack{0, 0, 0}, kMaskShow{1, 1, 1}, kNearBlack{8, 8, 8}, kWhite{255, 255, 255};

// 3 x 2 pixels at 8 bits, rows padded to 4 bytes, stored bottom-up:
// top row black, mask, near-black; bottom row white, black, mask.
std::vector<uint8_t> small_dib_8bit() {
    // Each 3-byte row is padded to 4 bytes and the bottom row is stored first: 3, 0, 1 are white,
    // black and mask, then 0, 1, 2 give black, mask and near-black for the top row, eight bytes in
    // all.
    return make_dib(3, 2, 8, {kBlack, kMaskShow, kNearBlack, kWhite}, {3, 0, 1, 0, 0, 1, 2, 0});
}

// The decoder hands back pixels top row first whichever way the file stores them, so the expected
// list reads top row left to right, then the bottom row.
TEST(DibDecoder, KeepsPaletteColoursExactInEitherRowOrder) {
    // Each small_dib_8bit() call builds its own vector; both temporaries live to the end of the
    // full expression, so the pointer stays valid while decode_dib reads it and the size matches
    // its contents.
    const Bitmap bottom_up = host::decode_dib(small_dib_8bit().data(), small_dib_8bit().size());
    const std::vector<Rgb> expected{kBlack, kMaskShow, kNearBlack, kWhite, kBlack, kMaskShow};
    EXPECT_EQ(bottom_up.info.width, 3);
    EXPECT_EQ(bottom_up.info.height, 2);
    EXPECT_EQ(bottom_up.info.bits_per_pixel, 8);
    EXPECT_EQ(bottom_up.pixels, expected);

    // Height -2 marks top-down storage, so the same pixels are listed with the top row first and
    // must decode to the same expected list.
    std::vector<uint8_t> top_down = make_dib(3, -2, 8, {kBlack, kMaskShow, kNearBlack, kWhite},
                                             {0, 1, 2, 0, 3, 0, 1, 0});
    EXPECT_EQ(host::decode_dib(top_down.data(), top_down.size()).pixels, expected);
}

TEST(DibDecoder, ReadsFourBitPixelsHighNibbleFirst) {
    // 3 x 1: indices 1, 2, 0 packed as 0x12 0x00, padded to 4 bytes.
    const std::vector<uint8_t> dib = make_dib(3, 1, 4, {kBlack, kWhite, kMaskShow}, {0x12, 0x00, 0, 0});
    // Three 4-bit indices take two bytes: 0x12 yields index 1 then 2, and the high nibble of 0x00
    // yields 0, giving white, mask, black.
    const Bitmap bitmap = host::decode_dib(dib.data(), dib.size());
    EXPECT_EQ(bitmap.info.bits_per_pixel, 4);
    EXPECT_EQ(bitmap.pixels, (std::vector<Rgb>{kWhite, kMaskShow, kBlack}));
}

// Panel backgrounds come in every depth a paint program writes: true colour
// (blue, green, red), 16-bit 5-5-5 and 1-bit pictures decode to the colours
// they hold.
TEST(DibDecoder, ReadsTrueColourAndOneBitPixels) {
    struct Case {
        int bits;
        std::vector<Rgb> palette;
        std::vector<uint8_t> rows;  // one row of 2 pixels, padded to 4 bytes
        std::vector<Rgb> expected;
    };
    // 24-bit: bytes 10 20 30 are blue, green, red, so the pixel is (0x30, 0x20, 0x10), and six
    // bytes pad to eight; 32-bit: the fourth byte of each pixel is not a colour; 16-bit: the five
    // red bits 11111 must widen to 255, and two 2-byte pixels fill the row without padding; 1-bit:
    // the most significant bit is the leftmost pixel.
    const Case cases[] = {
        {24, {}, {0x10, 0x20, 0x30, 0xFF, 0xFE, 0xFD, 0, 0}, {{0x30, 0x20, 0x10}, {0xFD, 0xFE, 0xFF}}},
        {32, {}, {0x10, 0x20, 0x30, 0, 1, 1, 1, 0}, {{0x30, 0x20, 0x10}, {1, 1, 1}}},
        // 0x7C00 is full red; 0x001F full blue.
        {16, {}, {0x00, 0x7C, 0x1F, 0x00}, {{255, 0, 0}, {0, 0, 255}}},
        // 0b10000000: the first pixel takes entry 1, the second entry 0.
        {1, {kBlack, kWhite}, {0x80, 0, 0, 0}, {kWhite, kBlack}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.bits);
        // Every case is 2 pixels by 1 row; the true-colour cases pass an empty palette, so the
        // colours-used field is 0.
        const std::vector<uint8_t> dib = make_dib(2, 1, c.bits, c.palette, c.rows);
        const Bitmap bitmap = host::decode_dib(dib.data(), dib.size());
        EXPECT_EQ(bitmap.info.bits_per_pixel, c.bits);
        EXPECT_EQ(bitmap.pixels, c.expected);
    }
}

// Each case spoils a fresh copy of the 8-bit fixture and expects BitmapError whose message
// contains the given text. "last row cut" drops one padding byte, so a row must be present in
// full, padding included. "index past the palette" sets the top row's third pixel, stored last, to
// index 4 when only entries 0 to 3 exist. 0x80000000 as a height is the most negative 32-bit
// value, whose negation does not fit. 4096 x 4096 keeps each side within 4096 but is 16777216
// pixels, which the message's total (12582912) refuses.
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
        {"2 bits", [](std::vector<uint8_t>& d) { d[14] = 2; }, "2 bits per pixel"},
        {"compressed", [](std::vector<uint8_t>& d) { set_u32(d, 16, 1); }, "compressed"},
        {"two planes", [](std::vector<uint8_t>& d) { d[12] = 2; }, "planes"},
        {"zero width", [](std::vector<uint8_t>& d) { set_u32(d, 4, 0); }, "out of range"},
        {"most negative height", [](std::vector<uint8_t>& d) { set_u32(d, 8, 0x80000000u); },
         "larger than the host allocates"},
        {"huge width", [](std::vector<uint8_t>& d) { set_u32(d, 4, 0x7FFFFFFF); }, "larger than the host allocates"},
        // Refused from the header, before the rows it claims are looked for.
        {"100000 x 100000 claimed", [](std::vector<uint8_t>& d) { set_u32(d, 4, 100000), set_u32(d, 8, 100000); },
         "a bitmap of 100000 x 100000 pixels is larger than the host allocates (4096 pixels a side"},
        {"a side past 4096", [](std::vector<uint8_t>& d) { set_u32(d, 4, 4097), set_u32(d, 8, 1); },
         "larger than the host allocates"},
        {"sides within 4096, pixels past the budget", [](std::vector<uint8_t>& d) { set_u32(d, 4, 4096), set_u32(d, 8, 4096); },
         "12582912 pixels in all"},
        {"palette larger than 8 bits allow", [](std::vector<uint8_t>& d) { set_u32(d, 32, 257); }, "palette"},
        {"index past the palette", [](std::vector<uint8_t>& d) { d.back() = 0; d[d.size() - 2] = 4; },
         "palette entry 4 of 4"},
    };
    for (const Case& c : cases) {
        std::vector<uint8_t> dib = small_dib_8bit();
        c.spoil(dib);
        // ADD_FAILURE lets the loop go on to the remaining cases, unlike FAIL, which returns from
        // the test; an exception of any other type than BitmapError escapes and fails the test.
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
    // Layout: magic, version and entry count fill 12 bytes; two entries of eight 32-bit fields
    // follow; the name table sits at 76 and the data at 84. Both entries point at the same data
    // offset, so the custom entry's 4 bytes are the first 4 bytes of the DIB.
    std::vector<uint8_t> blob;
    put_u32(blob, kResourceBundleMagic);
    put_u32(blob, kResourceBundleVersion);
    put_u32(blob, 2);
    // 12 + 2 * 32 = 76 for the names, and 76 + 8 = 84 for the data, since "WAVE" is padded with
    // zeros to 8 bytes.
    const uint32_t names = 12 + 2 * 32, data = names + 8;
    // The bitmap entry: type kResourceTypeBitmap, id 10, data at 84, its size the whole DIB; the
    // data offset is field 4 (byte 16 of the entry) and the size field 5 (byte 20), the offsets
    // the hostile cases spoil.
    for (uint32_t v : {kResourceTypeBitmap, 0u, 10u, 1036u, data, uint32_t(dib.size()), 0u, 0u}) put_u32(blob, v);
    // The custom entry has type 0 and a name offset into the table instead, the form
    // find_bundled_resource is asked for below with 0 and "WAVE".
    for (uint32_t v : {0u, names, 390u, 1036u, data, 4u, 0u, 0u}) put_u32(blob, v);
    blob.insert(blob.end(), {'W', 'A', 'V', 'E', 0, 0, 0, 0});
    blob.insert(blob.end(), dib.begin(), dib.end());
    return blob;
}

TEST(ResourceBundle, ListsAndLoadsItsBitmapsOnly) {
    // ids() lists only the bitmap-type entry, and load() of an id it does not hold throws rather
    // than returning an empty bitmap. pixels[1] is the top row's second pixel, the mask colour.
    const host::ModuleBitmaps bitmaps("fixture", make_bundle(small_dib_8bit()));
    EXPECT_EQ(bitmaps.ids(), std::vector<uint32_t>{10});
    EXPECT_FALSE(bitmaps.contains(390));  // the custom-type entry is no bitmap
    EXPECT_EQ(bitmaps.load(10).pixels[1], kMaskShow);
    EXPECT_THROW(bitmaps.load(11), BitmapError);
}

TEST(ResourceBundle, TruncatedBundleHoldsNoBitmap) {
    // The bitmap's data runs to the end, so every shorter prefix loses it.
    const std::vector<uint8_t> whole = make_bundle(small_dib_8bit());
    // Sizes run from 0 to one byte short of whole; the DIB is the last thing in the blob, so every
    // prefix cuts into it, and the bundle must then list no bitmap at all rather than list one it
    // cannot load.
    for (std::size_t size = 0; size < whole.size(); ++size) {
        // Iterator arithmetic needs a signed distance, hence long(size).
        const host::ModuleBitmaps bitmaps("fixture", {whole.begin(), whole.begin() + long(size)});
        EXPECT_TRUE(bitmaps.ids().empty()) << size << " bytes";
        EXPECT_THROW(bitmaps.load(10), BitmapError) << size << " bytes";
    }
}

// Each case overwrites one field of a fresh bundle; the bundle must then list nothing and load
// must throw. A data size of 0xFFFFFFFF added to the offset 84 wraps to 83 in 32-bit arithmetic,
// so a check that adds before comparing would pass it.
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
    // 12 + 2 * 32 + 4 = 80 keeps the four letters of "WAVE" at 76 but cuts off the zeros that end
    // it.
    blob.resize(12 + 2 * 32 + 4);
    // The bitmap entry's data offset and size are both set to 0.
    set_u32(blob, 12 + 16, 0);
    set_u32(blob, 12 + 20, 0);
    BundledResource entry;
    EXPECT_FALSE(find_bundled_resource(blob.data(), blob.size(), 0, "WAVE", 390, &entry));
}

TEST(ResourceBundle, BitmapInBundleThatIsNoDibIsAnError) {
    // The bundle entry is only four bytes, so load() fails inside the decoder; the error text is
    // prefixed with the bundle's name and the bitmap id.
    const host::ModuleBitmaps bitmaps("fixture", make_bundle({1, 2, 3, 4}));
    try {
        bitmaps.load(10);
        FAIL() << "loaded";
    } catch (const BitmapError& error) {
        EXPECT_EQ(std::string(error.what()), "fixture: bitmap 10: truncated bitmap header");
    }
}

TEST(ElfSection, FilesThatAreNoModuleAreErrors) {
    // A scratch directory under the system temp directory holds the fake modules and is removed at
    // the end of the test.
    const std::filesystem::path dir = std::filesystem::temp_directory_path() / "resources_test";
    std::filesystem::create_directories(dir);
    // The built module is only read here; the test works on a copy.
    const std::filesystem::path module = std::filesystem::path(MODULE_DIR) / "Velan_Instr.so";

    const std::filesystem::path text = dir / "text.so";
    std::ofstream(text) << "not an ELF file";
    EXPECT_THROW(host::read_elf_section(text, kResourceSection), BitmapError);
    EXPECT_THROW(host::read_elf_section(dir / "missing.so", kResourceSection), BitmapError);

    // The section table lies at the end of the file: a module cut in half
    // has none left that fits, so it has no bundle to offer.
    const std::filesystem::path cut = dir / "cut.so";
    std::filesystem::copy_file(module, cut, std::filesystem::copy_options::overwrite_existing);
    // Half the module's size, rounded down by integer division.
    std::filesystem::resize_file(cut, std::filesystem::file_size(module) / 2);
    // Either an empty section or a BitmapError is accepted for the cut file; any other exception
    // type fails the test.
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
    // gtest runs this once before the suite's first test, so every test shares one loaded module
    // and one ModuleBitmaps rather than reloading the library per test.
    static void SetUpTestSuite() {
        module_ = new host::GaugeModule(std::filesystem::path(MODULE_DIR) / host::module_file_name("Velan_Instr"),
                                        &services_);
        bitmaps_ = new host::ModuleBitmaps(*module_);
    }
    static void TearDownTestSuite() {
        // Teardown deletes in reverse order of creation, the bitmaps before the module they were
        // built from.
        delete bitmaps_;
        delete module_;
    }
    // A zero-initialised service table whose address is handed to GaugeModule; as a static inline
    // member it lives as long as the module.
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
        // Flight instruments.
        {50, 300, 300, 8}, {60, 176, 20, 8}, {70, 300, 300, 8},                          // vertical speed
        {80, 300, 311, 8}, {90, 12, 242, 8}, {91, 12, 22, 8}, {100, 138, 20, 8},         // altimeter
        {110, 106, 20, 8}, {120, 171, 99, 8}, {130, 300, 311, 8}, {140, 62, 62, 8},
        {200, 260, 260, 8}, {210, 148, 30, 8}, {220, 142, 30, 8}, {230, 260, 260, 8},   // G meter
        {1000, 260, 260, 8}, {1010, 150, 260, 8}, {1020, 24, 30, 8}, {1030, 146, 41, 8}, // turn coordinator
        {1040, 22, 17, 8}, {1050, 260, 260, 8},
        {1060, 286, 295, 8}, {1070, 256, 256, 8}, {1071, 256, 256, 8},                  // directional gyro
        {1080, 48, 48, 8}, {1090, 286, 295, 8},
        {1100, 310, 306, 8}, {1110, 256, 256, 8}, {1111, 256, 256, 8},                  // attitude
        {1120, 256, 256, 8}, {1121, 256, 256, 8}, {1130, 188, 29, 8}, {1140, 310, 306, 8},
        {1190, 185, 80, 8}, {1200, 16, 16, 8}, {1210, 185, 80, 8},                      // inverted-flight ball
        {1220, 111, 111, 8}, {1230, 531, 82, 8}, {1231, 111, 111, 8},                   // magnetic compass
        // Engine and systems instruments.
        {240, 130, 130, 8}, {250, 48, 2, 4}, {260, 130, 130, 8},     // fuel quantity
        {270, 130, 130, 8}, {280, 48, 2, 4}, {290, 130, 130, 8},     // oil pressure
        {300, 130, 130, 8}, {310, 48, 2, 4}, {320, 130, 130, 8},     // oil temperature
        {330, 200, 200, 8}, {340, 95, 6, 8}, {350, 200, 200, 8},     // cylinder head temperature
        {360, 130, 130, 8}, {370, 48, 2, 4}, {380, 130, 130, 8},     // ammeter
        {420, 300, 300, 8}, {430, 135, 27, 8}, {440, 300, 300, 8},   // tachometer
        {450, 17, 264, 8}, {451, 17, 24, 8}, {460, 17, 264, 8},      // hour counter drums
        {461, 17, 24, 8}, {470, 17, 264, 8}, {471, 17, 24, 8},
        {480, 38, 38, 8}, {490, 38, 38, 8},                          // warning lamp
        {1150, 300, 300, 8}, {1160, 177, 19, 8}, {1170, 177, 19, 8}, // manifold pressure, fuel flow
        {1180, 300, 300, 8},
        // Switches, levers, starter, selector and chronograph.
        {400, 52, 52, 8}, {410, 52, 52, 8}, {411, 52, 52, 8},        // two-position switches
        {150, 109, 102, 8}, {160, 101, 116, 8},                      // throttle
        {170, 60, 60, 8}, {180, 55, 72, 8},                          // mixture
        {1240, 30, 60, 8}, {1250, 30, 60, 8}, {1251, 30, 60, 8},     // NAV/GPS selector
        {1260, 89, 79, 8}, {1261, 89, 79, 8}, {1262, 89, 79, 8},     // starter
        {1263, 89, 79, 8}, {1264, 89, 79, 8}, {1265, 89, 79, 8},
        {1270, 264, 323, 8}, {1280, 100, 16, 8}, {1290, 29, 12, 8},  // chronograph
        {1300, 100, 14, 8}, {1310, 80, 12, 8}, {1320, 264, 323, 8},
        {1330, 234, 234, 8}, {1331, 234, 234, 8},
    };
    // The module's full id list is read once; the second loop below walks all of it, including ids
    // the table does not name.
    const std::vector<uint32_t> ids = bitmaps_->ids();
    for (const Expected& e : expected) {
        SCOPED_TRACE("bitmap " + std::to_string(e.id));
        // ASSERT stops the test at the first missing id, since info() on an absent id would not
        // describe anything.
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

// Only a pixel exactly equal to (0,0,0) counts as transparent; any other colour, near-black
// included, counts as opaque. Coordinates are x from the left and y from the top, as decode_dib
// returns the rows.
TEST_F(ModuleBitmapsTest, TransparencyIsPureBlackAndFacesAreOpaque) {
    struct Probe {
        uint32_t id;
        int x, y;
        bool transparent;
        const char* what;
    };
    const Probe probes[] = {
        {400, 26, 26, true, "switch background: the panel shows through"},
        {410, 26, 45, false, "switch lever down: its ball end"},
        {410, 26, 7, true, "switch lever down: nothing above the nut"},
        {411, 26, 7, false, "switch lever up: its ball end"},
        {411, 26, 45, true, "switch lever up: nothing below the nut"},
        {1250, 15, 19, false, "selector lever up, towards NAV"},
        {1250, 15, 41, true, "selector lever up: nothing below the nut"},
        {1251, 15, 41, false, "selector lever down, towards GPS"},
        {1240, 15, 30, false, "selector plate"},
        {1260, 2, 40, false, "starter plate"},
        {1261, 44, 47, false, "starter key on the lock"},
        {1261, 5, 5, true, "starter key bitmap corner"},
        {160, 50, 112, false, "throttle knob covers the shaft below it"},
        {150, 58, 60, false, "throttle shaft"},
        {150, 5, 60, true, "beside the throttle shaft"},
        {180, 27, 40, false, "mixture knob"},
        {170, 30, 50, false, "mixture shaft"},
        {1270, 131, 130, false, "chronograph dial centre"},
        {1320, 131, 130, true, "chronograph cover: dial open"},
        {1320, 131, 20, true, "chronograph cover: bezel ring open"},
        {1320, 131, 5, false, "chronograph case rim"},
        {1320, 125, 287, false, "start/stop knob"},
        {1310, 6, 6, false, "hour hand on its pivot"},
        {1300, 7, 7, false, "minute hand on its pivot"},
        {1290, 6, 6, false, "totaliser hand on its pivot"},
        {1280, 8, 8, false, "seconds hand on its pivot"},
        {1280, 95, 8, false, "seconds hand near its tip"},
        {1280, 50, 1, true, "beside the seconds hand"},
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
        {50, 0, 0, true, "vertical speed dial corner"},
        {70, 152, 152, true, "vertical speed glass"},
        {60, 66, 10, false, "vertical speed needle hub on the pivot"},
        {80, 150, 222, true, "altimeter pressure window behind the drums"},
        {80, 151, 150, false, "altimeter dial centre"},
        {130, 151, 222, true, "altimeter glass over the drums"},
        {90, 0, 0, false, "drum strip: every cell opaque"},
        {90, 11, 241, false, "drum strip's last cell"},
        {120, 49, 49, false, "10,000 ft pointer disc on its pivot"},
        {120, 168, 49, false, "10,000 ft pointer's tip"},
        {1110, 0, 0, true, "horizon card around the bar"},
        {1110, 128, 128, false, "horizon bar through the card's centre"},
        {1120, 128, 128, true, "bank card centre"},
        {1120, 128, 15, false, "bank pointer above the centre"},
        {1130, 114, 7, false, "aircraft symbol's dot on the pivot"},
        {1140, 147, 146, true, "attitude glass"},
        {1070, 0, 0, false, "compass card: opaque to its corners"},
        {1090, 143, 60, true, "directional gyro glass"},
        {1000, 88, 164, false, "turn coordinator flag"},
        {1040, 11, 8, false, "flag cover"},
        {1030, 72, 20, true, "ball cover between its reference lines"},
        {1190, 94, 39, false, "inverted-ball tube"},
        {1210, 94, 39, true, "inverted-ball cover: tube cut out"},
        {1210, 5, 40, false, "inverted-ball cover: plate"},
        {1230, 0, 0, false, "compass strip: no pure black"},
        {1220, 55, 50, false, "compass lubber line"},
        {200, 131, 131, false, "G meter dial centre"},
        {230, 131, 131, true, "G meter glass"},
        {210, 42, 15, false, "G meter needle hub on the pivot"},
        {220, 43, 15, false, "memory needle hub on the pivot"},
        {420, 150, 240, false, "tachometer counter window"},
        {440, 150, 150, true, "tachometer glass"},
        {440, 120, 241, true, "tachometer glass over a drum's figure"},
        {430, 12, 11, false, "tachometer needle hub on the pivot"},
        {430, 128, 11, false, "tachometer needle near its tip"},
        {450, 8, 250, false, "white-figure strip background"},
        {460, 1, 130, false, "black-figure strip background"},
        {1150, 150, 150, false, "manifold pressure dial centre"},
        {1160, 58, 10, false, "manifold pressure needle on its pivot"},
        {1170, 170, 10, false, "fuel flow needle near its tip"},
        {1170, 0, 0, true, "fuel flow needle bitmap corner"},
        {1180, 150, 60, true, "manifold pressure glass"},
        {330, 100, 148, false, "cylinder head temperature dial at the pivot"},
        {340, 0, 3, false, "cylinder head temperature needle at its pivot"},
        {350, 100, 80, true, "cylinder head temperature glass"},
        {350, 100, 148, false, "hub cap over the needle's pivot"},
        {240, 65, 40, false, "fuel quantity dial at its scale"},
        {260, 65, 40, true, "fuel quantity glass"},
        {260, 65, 89, false, "fuel quantity hub cap"},
        {480, 0, 0, true, "unlit lamp corner"},
        {490, 0, 37, true, "lit lamp corner"},
        {480, 19, 19, false, "unlit lens"},
    };
    for (const Probe& p : probes) {
        const Bitmap bitmap = bitmaps_->load(p.id);
        // Each probe loads its bitmap afresh, so one bitmap probed several times is decoded
        // several times.
        EXPECT_EQ(bitmap.at(p.x, p.y) == kBlack, p.transparent) << p.what;
    }
}

TEST_F(ModuleBitmapsTest, EngineMasksNeedlesAndLamps) {
    // The counter's masks are solid: exactly one whole drum cell shows.
    for (uint32_t id : {451u, 461u, 471u}) {
        const Bitmap mask = bitmaps_->load(id);
        for (const Rgb& pixel : mask.pixels) ASSERT_EQ(pixel, kMaskShow) << "mask " << id;
    }
    // The small dials' needles are a plain opaque bar, drawn whole.
    for (uint32_t id : {250u, 280u, 310u, 370u}) {
        const Bitmap needle = bitmaps_->load(id);
        // A channel sum above 600 (of 765) means every pixel is bright; none is black, so no part
        // of the bar is transparent.
        for (const Rgb& pixel : needle.pixels) ASSERT_GT(int(pixel.r) + pixel.g + pixel.b, 600) << "needle " << id;
    }
    // The lit lens is far brighter than the unlit one, and red.
    const Rgb unlit = bitmaps_->load(480).at(21, 21), lit = bitmaps_->load(490).at(21, 21);
    EXPECT_GT(int(lit.r), int(unlit.r) + 80);
    EXPECT_GT(int(lit.r), int(lit.b) + 40);
}

// A mask shows its strip or texture through (1,1,1) exactly where the gauge
// reads it: the cards' discs, the compass window with its gap at the lubber
// line, the whole drum cell.
TEST_F(ModuleBitmapsTest, MasksShowWhereTheGaugesReadThem) {
    struct Case {
        uint32_t id;
        int left, top, right, bottom;  // extent of the (1,1,1) pixels
        bool other_colours;            // drawn as they are (the gyro's aircraft symbol)
    };
    const Case cases[] = {
        {91, 0, 0, 11, 21, false},       // altimeter drum cell
        {1331, 1, 3, 224, 226, false},   // chronograph bezel ring, centred on the turning point (113,115)
        {1111, 37, 38, 218, 219, false}, // horizon card disc, 182 across
        {1121, 8, 9, 247, 248, false},   // bank card disc, 240 across
        {1071, 0, 0, 255, 255, true},    // gyro card disc over the whole square
        {1231, 21, 28, 89, 76, false},   // compass window
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("mask " + std::to_string(c.id));
        const Bitmap mask = bitmaps_->load(c.id);
        // The box starts inverted (left at the width, right at -1), so a mask with no (1,1,1)
        // pixel keeps that inverted box and matches no case. Pixels that are neither mask nor
        // black are counted in others.
        int left = mask.info.width, top = mask.info.height, right = -1, bottom = -1, others = 0;
        for (int y = 0; y < mask.info.height; ++y)
            for (int x = 0; x < mask.info.width; ++x) {
                const Rgb p = mask.at(x, y);
                if (p == kMaskShow) {
                    left = std::min(left, x), right = std::max(right, x);
                    top = std::min(top, y), bottom = std::max(bottom, y);
                } else if (!(p == kBlack)) {
                    ++others;
                }
            }
        EXPECT_EQ(left, c.left);
        EXPECT_EQ(top, c.top);
        EXPECT_EQ(right, c.right);
        EXPECT_EQ(bottom, c.bottom);
        EXPECT_EQ(others > 0, c.other_colours);
    }
    // The compass window is cut at the lubber line (x 54 to 56) over its
    // whole height, so the housing's line stays visible.
    const Bitmap compass = bitmaps_->load(1231);
    // Rows 28 to 76 are the compass window's full height, as its box above says; columns 53 and 57
    // must show on either side of the black 54 to 56 gap.
    for (int y = 28; y <= 76; ++y) {
        EXPECT_EQ(compass.at(53, y), kMaskShow) << "y " << y;
        for (int x = 54; x <= 56; ++x) EXPECT_EQ(compass.at(x, y), kBlack) << "x " << x << " y " << y;
        EXPECT_EQ(compass.at(57, y), kMaskShow) << "y " << y;
    }
}

// Winsel's 31 button pictures, read the way the host reads them.
TEST(WinselBitmaps, ThirtyOneButtonPictures) {
    // Unlike the fixture, this test loads the module itself, with a zero-initialised service table
    // of its own.
    PanelServiceTable services{};
    const host::GaugeModule module(std::filesystem::path(MODULE_DIR) / host::module_file_name("Winsel"), &services);
    const host::ModuleBitmaps bitmaps(module);
    std::vector<uint32_t> expected_ids;
    // 10, 20, ..., 310 is 31 ids, and the module must list exactly these, in this order.
    for (uint32_t id = 10; id <= 310; id += 10) expected_ids.push_back(id);
    ASSERT_EQ(bitmaps.ids(), expected_ids);

    // "Light" means a channel sum above 450 of the 765 possible.
    auto light = [](const Rgb& p) { return int(p.r) + p.g + p.b > 450; };
    std::vector<Bitmap> pictures;
    for (uint32_t id : expected_ids) {
        SCOPED_TRACE("bitmap " + std::to_string(id));
        const Bitmap bitmap = bitmaps.load(id);
        ASSERT_EQ(bitmap.info.width, 19);
        ASSERT_EQ(bitmap.info.height, 19);
        EXPECT_EQ(bitmap.info.bits_per_pixel, 8);
        pictures.push_back(bitmap);
        // Ids 10 to 40 must be all black, which the transparency rule makes entirely invisible.
        if (id <= 40) {
            // The blank buttons draw nothing: an invisible click area.
            for (const Rgb& pixel : bitmap.pixels) ASSERT_EQ(pixel, kBlack);
            continue;
        }
        // A light frame round an opaque dark square holding a light symbol.
        EXPECT_TRUE(light(bitmap.at(0, 0)) && light(bitmap.at(9, 0)) && light(bitmap.at(0, 9)));
        const Rgb square = bitmap.at(1, 1);
        EXPECT_FALSE(square == kBlack);
        EXPECT_LT(int(square.r) + square.g + square.b, 150);
        // Every pixel in 2..16 on both axes that differs from the square's colour counts as part
        // of the symbol; more than 8 such pixels are required.
        int symbol = 0;
        for (int y = 2; y <= 16; ++y)
            for (int x = 2; x <= 16; ++x) symbol += bitmap.at(x, y) == square ? 0 : 1;
        EXPECT_GT(symbol, 8);
    }
    // 10 to 40 are one picture, 50/60, 70/80 and 90/100 are pairs; every
    // other picture differs from all the rest.
    auto same_picture = [](uint32_t a, uint32_t b) {
        // Maps each id to a group: up to 40 is group 0; 50 and 60 give (0 or 10) / 20 + 1 = 1, 70
        // and 80 give 2, 90 and 100 give 3; above 100 the id is its own group, larger than 3, so
        // it can match nothing else.
        auto group = [](uint32_t id) { return id <= 40 ? 0u : id <= 100 ? (id - 50) / 20 + 1 : id; };
        return group(a) == group(b);
    };
    // Every unordered pair is compared once: pixels must be identical exactly when the two ids
    // share a group.
    for (std::size_t i = 0; i < pictures.size(); ++i)
        for (std::size_t j = i + 1; j < pictures.size(); ++j)
            EXPECT_EQ(pictures[i].pixels == pictures[j].pixels, same_picture(expected_ids[i], expected_ids[j]))
                << expected_ids[i] << " and " << expected_ids[j];
}

}  // namespace
