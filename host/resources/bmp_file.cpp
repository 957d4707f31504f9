#include "host/resources/bmp_file.h"

#include <limits>
#include <vector>

namespace host {
namespace {

// The file header and the bitmap's own header.
constexpr std::size_t kHeaders = kBmpFileHeader + 40;

struct OpenBmp {
    const InputFile& file;
    std::vector<uint8_t> bytes;  // the headers read so far
    std::size_t dib_bytes = 0;   // the bitmap's header, palette and rows
};

// The headers of the open file, checked: the file holds the whole bitmap.
OpenBmp open_bmp(const InputFile& file) {
    OpenBmp bmp{file, {}, 0};
    const std::string name = file.path().string();
    bmp.bytes.resize(kHeaders);
    const std::size_t got = file.read_at(0, bmp.bytes.data(), bmp.bytes.size());
    if (got < 2 || bmp.bytes[0] != 'B' || bmp.bytes[1] != 'M') throw BitmapError(name + ": not a BMP file");
    try {
        if (got < kHeaders) throw BitmapError("truncated bitmap header");
        bmp.dib_bytes = dib_bytes_needed(bmp.bytes.data() + kBmpFileHeader, kHeaders - kBmpFileHeader);
        if (file.size() < kBmpFileHeader + bmp.dib_bytes)
            throw BitmapError("bitmap data is truncated: " + std::to_string(file.size()) + " bytes, " +
                              std::to_string(kBmpFileHeader + bmp.dib_bytes) + " needed");
    } catch (const BitmapTooLarge& fault) {
        throw BitmapTooLarge(name + ": " + fault.what(), fault.width, fault.height);
    } catch (const BitmapError& fault) {
        throw BitmapError(name + ": " + fault.what());
    }
    return bmp;
}

// A named file, opened once. Only as much of it is read as its headers
// say the bitmap takes, within the pixel budget: its size needs no bound.
InputFile open_named_bmp(const std::filesystem::path& file) {
    OpenedInput opened = open_input_file(file, std::numeric_limits<std::uintmax_t>::max());
    if (!opened.file) throw BitmapError(file.string() + ": " + opened.problem);
    return std::move(*opened.file);
}

}  // namespace

BitmapInfo read_bmp_file_info(const std::filesystem::path& file) { return read_bmp_file_info(open_named_bmp(file)); }

Bitmap read_bmp_file(const std::filesystem::path& file, const std::function<void(const BitmapInfo&)>& accept) {
    return read_bmp_file(open_named_bmp(file), accept);
}

BitmapInfo read_bmp_file_info(const InputFile& file) {
    OpenBmp bmp = open_bmp(file);
    // The header alone gives the size; the rows are known to be there.
    bmp.bytes.resize(kBmpFileHeader + bmp.dib_bytes);
    BitmapInfo info;
    try {
        info = read_dib_header(bmp.bytes.data() + kBmpFileHeader, kHeaders - kBmpFileHeader);
    } catch (const BitmapError& fault) {
        throw BitmapError(file.path().string() + ": " + fault.what());
    }
    return info;
}

Bitmap read_bmp_file(const InputFile& file, const std::function<void(const BitmapInfo&)>& accept) {
    OpenBmp bmp = open_bmp(file);
    try {
        if (accept) accept(read_dib_header(bmp.bytes.data() + kBmpFileHeader, kHeaders - kBmpFileHeader));
        bmp.bytes.resize(kBmpFileHeader + bmp.dib_bytes);
        const std::size_t rest = bmp.bytes.size() - kHeaders;
        if (file.read_at(kHeaders, bmp.bytes.data() + kHeaders, rest) != rest) throw BitmapError("cannot be read whole");
        return decode_dib(bmp.bytes.data() + kBmpFileHeader, bmp.bytes.size() - kBmpFileHeader);
    } catch (const BitmapError& fault) {
        throw BitmapError(file.path().string() + ": " + fault.what());
    }
}

}  // namespace host
