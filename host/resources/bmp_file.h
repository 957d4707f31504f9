// Resources: BMP files, as a panel's window backgrounds are: a 14-byte file
// header, then a device-independent bitmap as modules carry theirs
// (module_bitmaps.h decodes it). A file is read only as far as its bitmap
// goes, and its size is known from its headers before any row is read. A
// file is opened once (bounds/input_files.h): a regular file, read through
// that one descriptor.
//
// Errors: BitmapError naming the file and the fault.
#pragma once

#include <cstddef>
#include <filesystem>
#include <functional>

#include "host/bounds/input_files.h"
#include "host/resources/module_bitmaps.h"

namespace host {

constexpr std::size_t kBmpFileHeader = 14;

// Size and depth of the bitmap of a BMP file, from its headers; the file
// must hold the whole bitmap.
BitmapInfo read_bmp_file_info(const std::filesystem::path& file);

// The bitmap of a BMP file, decoded. `accept` (when given) sees its size
// before any row is read and may throw BitmapError to refuse it (a pixel
// budget does).
Bitmap read_bmp_file(const std::filesystem::path& file, const std::function<void(const BitmapInfo&)>& accept = {});
// The same for a file already open (a background found in its folder).
BitmapInfo read_bmp_file_info(const InputFile& file);
Bitmap read_bmp_file(const InputFile& file, const std::function<void(const BitmapInfo&)>& accept = {});

}  // namespace host
