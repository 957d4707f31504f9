// Bounds: files named by the user or by a panel file.
//
// Named files (scripts) are checked before they are opened: a folder where a
// file is expected opens without complaint on Linux and then reads as empty,
// so it is caught with a clear message rather than taken for an empty script.
//
// Files the host reads whole (modules, panel files, backgrounds) are opened
// once and checked through the descriptor they are read from, never through
// their path again: InputFile. What is checked is what is read, whatever
// happens to the path meanwhile. Such a file must be a regular file (a FIFO,
// a device or a socket is refused at once: the opening never waits) no
// larger than the bound its reader gives, which is checked before a byte is
// read.
//
// A file named by a panel is opened inside its folder: the kernel resolves
// the name beneath the folder's descriptor (openat2 with RESOLVE_BENEATH and
// RESOLVE_NO_MAGICLINKS), so a link is followed only while it stays in the
// folder: a relative link to a file beside it is fine, a link that climbs
// out or is absolute is refused, whatever it points to. Where the kernel
// lacks openat2 (before 5.6, or a filter refuses it) the name is walked one
// folder at a time with O_NOFOLLOW and no link is followed at all.
#pragma once

#include <cstdint>
#include <filesystem>
#include <limits>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace host {

// Why `file` cannot be read as an input file ("<file>: no such file", "...
// is a folder, not a file", a regular file of more than `max_bytes`), or
// empty. Pipes and devices pass: they are read as streams.
std::string input_file_problem(const std::filesystem::path& file,
                               std::uintmax_t max_bytes = std::numeric_limits<std::uintmax_t>::max());

// Why `file` cannot be written as an output file (a folder stands there), or
// empty. Whether the folder it goes in exists is left to the opening.
std::string output_file_problem(const std::filesystem::path& file);

// A file read by the host: found in a folder or named, opened once, its size
// taken when it was opened. Moves, does not copy.
class InputFile {
public:
    InputFile(InputFile&& other) noexcept;
    InputFile& operator=(InputFile&& other) noexcept;
    ~InputFile();
    InputFile(const InputFile&) = delete;
    InputFile& operator=(const InputFile&) = delete;

    // The file as it was named (for messages; it is never opened again).
    const std::filesystem::path& path() const { return path_; }
    // Its size when it was opened; never more than its reader's bound.
    std::uintmax_t size() const { return size_; }
    // The open descriptor (POSIX file descriptor; a C runtime one on Windows).
    int descriptor() const { return descriptor_; }

    // Up to `count` bytes from `offset`; fewer only at the end of the file.
    std::size_t read_at(std::uintmax_t offset, void* into, std::size_t count) const;
    // The whole file, size() bytes. A file that shrank since it was opened
    // throws std::runtime_error naming it.
    std::vector<uint8_t> read_all() const;

private:
    InputFile(std::filesystem::path path, int descriptor, std::uintmax_t size);
    friend struct InputFileOpener;

    std::filesystem::path path_;
    int descriptor_ = -1;
    std::uintmax_t size_ = 0;
};

// An opened file, or why it is not one. `problem` does not repeat the
// file's name ("no such file", "is not a regular file (a FIFO)", "is 5000000
// bytes, more than the 4194304 bytes the host reads", "is a link to a place
// outside FOLDER"); `missing` tells a file that is not there from one that
// is refused.
struct OpenedInput {
    std::optional<InputFile> file;
    std::string problem;
    bool missing = false;
};

// Opens a file the user named: links are followed (the user chose the path).
OpenedInput open_input_file(const std::filesystem::path& file, std::uintmax_t max_bytes);

// How a name inside a folder is resolved (tests pick one; the host takes
// the kernel's when it has it).
enum class FolderWalk {
    Kernel,   // openat2 beneath the folder, falling back to NoLinks without it
    NoLinks,  // one component at a time, O_NOFOLLOW: no link is followed
};

// Opens `relative` (no "..", not absolute) inside `folder` under the rules
// above. `folder` itself is the user's and may be reached through links.
OpenedInput open_in_folder(const std::filesystem::path& folder, const std::filesystem::path& relative,
                           std::uintmax_t max_bytes, FolderWalk walk = FolderWalk::Kernel);

}  // namespace host
