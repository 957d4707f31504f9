#include "host/bounds/input_files.h"

namespace host {

std::string input_file_problem(const std::filesystem::path& file, std::uintmax_t max_bytes) {
    std::error_code error;
    const std::filesystem::file_status status = std::filesystem::status(file, error);
    if (!std::filesystem::exists(status)) return file.string() + ": no such file";
    if (std::filesystem::is_directory(status)) return file.string() + ": is a folder, not a file";
    // Pipes and devices (a script from process substitution) are read as
    // streams; only a regular file has a size to check.
    if (!std::filesystem::is_regular_file(status)) return {};
    const std::uintmax_t size = std::filesystem::file_size(file, error);
    if (!error && size > max_bytes)
        return file.string() + ": is " + std::to_string(size) + " bytes, more than the " + std::to_string(max_bytes) +
               " bytes the host reads";
    return {};
}

std::string output_file_problem(const std::filesystem::path& file) {
    std::error_code error;
    if (std::filesystem::is_directory(file, error)) return file.string() + ": is a folder, not a file";
    return {};
}

}  // namespace host
