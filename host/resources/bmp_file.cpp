#include "host/resources/bmp_file.h"

#include <fstream>
#include <vector>

namespace host {
namespace {

// The file header and the bitmap's own header.
constexpr std::size_t kHeaders = kBmpFileHeader + 40;

struct OpenBmp {
    std::ifstream in;
    std::vector<uint8_t> bytes;  // the headers read so far
    std::uintmax_t file_size = 0;
    std::size_t dib_bytes = 0;   // the bitmap's header, palette and rows
};

OpenBmp open_bmp(const std::filesystem::path& file) {
    OpenBmp bmp;
    std::error_code error;
    bmp.file_size = std::filesystem::file_size(file, error);
    if (error) throw BitmapError(file.string() + ": cannot be read (" + error.message() + ")");
    bmp.in.open(file, std::ios::binary);
    if (!bmp.in) throw BitmapError(file.string() + ": cannot be opened");
    bmp.bytes.resize(kHeaders);
    bmp.in.read(reinterpret_cast<char*>(bmp.bytes.data()), std::streamsize(bmp.bytes.size()));
    const auto got = std::size_t(bmp.in.gcount());
    if (got < 2 || bmp.bytes[0] != 'B' || bmp.bytes[1] != 'M') throw BitmapError(file.string() + ": not a BMP file");
    try {
        if (got < kHeaders) throw BitmapError("truncated bitmap header");
        bmp.dib_bytes = dib_bytes_needed(bmp.bytes.data() + kBmpFileHeader, kHeaders - kBmpFileHeader);
        if (bmp.file_size < kBmpFileHeader + bmp.dib_bytes)
            throw BitmapError("bitmap data is truncated: " + std::to_string(bmp.file_size) + " bytes, " +
                              std::to_string(kBmpFileHeader + bmp.dib_bytes) + " needed");
    } catch (const BitmapTooLarge& fault) {
        throw BitmapTooLarge(file.string() + ": " + fault.what(), fault.width, fault.height);
    } catch (const BitmapError& fault) {
        throw BitmapError(file.string() + ": " + fault.what());
    }
    return bmp;
}

}  // namespace

BitmapInfo read_bmp_file_info(const std::filesystem::path& file) {
    OpenBmp bmp = open_bmp(file);
    // The header alone gives the size; the rows are known to be there.
    bmp.bytes.resize(kBmpFileHeader + bmp.dib_bytes);
    BitmapInfo info;
    try {
        info = read_dib_header(bmp.bytes.data() + kBmpFileHeader, kHeaders - kBmpFileHeader);
    } catch (const BitmapError& fault) {
        throw BitmapError(file.string() + ": " + fault.what());
    }
    return info;
}

Bitmap read_bmp_file(const std::filesystem::path& file, const std::function<void(const BitmapInfo&)>& accept) {
    OpenBmp bmp = open_bmp(file);
    try {
        if (accept) accept(read_dib_header(bmp.bytes.data() + kBmpFileHeader, kHeaders - kBmpFileHeader));
        bmp.bytes.resize(kBmpFileHeader + bmp.dib_bytes);
        bmp.in.read(reinterpret_cast<char*>(bmp.bytes.data()) + kHeaders,
                    std::streamsize(bmp.bytes.size() - kHeaders));
        if (std::size_t(bmp.in.gcount()) != bmp.bytes.size() - kHeaders) throw BitmapError("cannot be read whole");
        return decode_dib(bmp.bytes.data() + kBmpFileHeader, bmp.bytes.size() - kBmpFileHeader);
    } catch (const BitmapError& fault) {
        throw BitmapError(file.string() + ": " + fault.what());
    }
}

}  // namespace host
