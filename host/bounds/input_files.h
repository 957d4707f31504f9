// Bounds: files named by the user or by a panel file, checked before they
// are opened. A folder where a file is expected opens without complaint on
// Linux and then reads as empty, so it is caught here with a clear message
// rather than taken for an empty script or panel.
#pragma once

#include <cstdint>
#include <filesystem>
#include <limits>
#include <string>

namespace host {

// Why `file` cannot be read as an input file ("<file>: no such file", "...
// is a folder, not a file", a regular file of more than `max_bytes`), or
// empty. Pipes and devices pass: they are read as streams.
std::string input_file_problem(const std::filesystem::path& file,
                               std::uintmax_t max_bytes = std::numeric_limits<std::uintmax_t>::max());

// Why `file` cannot be written as an output file (a folder stands there), or
// empty. Whether the folder it goes in exists is left to the opening.
std::string output_file_problem(const std::filesystem::path& file);

}  // namespace host
