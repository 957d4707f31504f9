/*
 * Checks and opens the files the host reads. input_file_problem and output_file_problem are
 * path-based pre-checks that return a message, or empty when there is nothing to report.
 * open_input_file and both versions of open_in_folder get a descriptor and hand it to
 * InputFileOpener::check. That function takes the descriptor over, runs fstat on it, and refuses
 * folders, files that are not regular and files over the size limit before wrapping the descriptor
 * in an InputFile. refused and open_failed turn errors into an OpenedInput with a problem text and
 * the missing flag.
 */
#include "host/bounds/input_files.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <utility>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/types.h>
#if defined(_WIN32)
#include <io.h>
#else
#include <linux/openat2.h>
#include <sys/syscall.h>
#include <unistd.h>
#endif

namespace host {

std::string input_file_problem(const std::filesystem::path& file, std::uintmax_t max_bytes) {
    std::error_code error;
    // The error_code overloads keep these calls from throwing. If status fails, the status it
    // returns does not count as existing, so the failure is reported as "no such file".
    const std::filesystem::file_status status = std::filesystem::status(file, error);
    if (!std::filesystem::exists(status)) return file.string() + ": no such file";
    if (std::filesystem::is_directory(status)) return file.string() + ": is a folder, not a file";
    // Pipes and devices (a script from process substitution) are read as
    // streams; only a regular file has a size to check.
    if (!std::filesystem::is_regular_file(status)) return {};
    const std::uintmax_t size = std::filesystem::file_size(file, error);
    // If the size cannot be read, no problem is reported here and the opening decides.
    if (!error && size > max_bytes)
        return file.string() + ": is " + std::to_string(size) + " bytes, more than the " + std::to_string(max_bytes) +
               " bytes the host reads";
    return {};
}

std::string output_file_problem(const std::filesystem::path& file) {
    std::error_code error;
    // A path that does not exist, or cannot be examined, is not a folder, so it passes with an
    // empty result.
    if (std::filesystem::is_directory(file, error)) return file.string() + ": is a folder, not a file";
    return {};
}

namespace {

void close_descriptor(int descriptor) {
#if defined(_WIN32)
    // On Windows the descriptors come from _wopen, so they are closed through the C runtime.
    _close(descriptor);
#else
    ::close(descriptor);
#endif
}

// A descriptor closed with the object.
struct Descriptor {
    // -1 means nothing is held; the destructor closes only a non-negative descriptor, and copying
    // is deleted so each descriptor is closed once.
    int fd = -1;
    explicit Descriptor(int descriptor) : fd(descriptor) {}
    ~Descriptor() {
        if (fd >= 0) close_descriptor(fd);
    }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    // Hands the descriptor to the caller and leaves -1, so the destructor no longer closes it.
    int release() { return std::exchange(fd, -1); }
};

OpenedInput refused(std::string problem, bool missing = false) {
    OpenedInput opened;
    opened.problem = std::move(problem);
    // Only the cases where the file is not there set missing; every other refusal keeps the
    // default false.
    opened.missing = missing;
    return opened;
}

OpenedInput open_failed(int error) {
    if (error == ENOENT) return refused("no such file", true);
    // ENOTDIR also counts as missing: for example "a/b" where "a" is a regular file. Any other
    // errno becomes a refusal carrying the strerror text.
    if (error == ENOTDIR) return refused("a part of its path is not a folder", true);
    return refused(std::string("cannot be opened (") + std::strerror(error) + ")");
}

}  // namespace

// Builds InputFile from a descriptor once it has passed the checks.
struct InputFileOpener {
    // Checks the open descriptor `fd` (taken over) and wraps it.
    static OpenedInput check(const std::filesystem::path& path, int fd, std::uintmax_t max_bytes) {
        // Taking ownership first means every early return below closes fd; only the release at the
        // end keeps it open.
        Descriptor owned(fd);
#if defined(_WIN32)
        struct _stat64 status = {};
        if (_fstat64(fd, &status) != 0) return open_failed(errno);
        const bool regular = (status.st_mode & _S_IFMT) == _S_IFREG;
        const bool folder = (status.st_mode & _S_IFMT) == _S_IFDIR;
        // The Windows branch tells only folders and regular files apart, so every other kind gets
        // this one description.
        const char* kind = "a device or a pipe";
#else
        struct stat status = {};
        if (::fstat(fd, &status) != 0) return open_failed(errno);
        const bool regular = S_ISREG(status.st_mode), folder = S_ISDIR(status.st_mode);
        // kind is used only in the message for a file that is not regular.
        const char* kind = S_ISFIFO(status.st_mode)  ? "a FIFO"
                           : S_ISCHR(status.st_mode) ? "a character device"
                           : S_ISBLK(status.st_mode) ? "a block device"
                           : S_ISSOCK(status.st_mode) ? "a socket"
                                                      : "not a file";
#endif
        // The folder test comes first so that a directory gets the folder message rather than the
        // not-regular one.
        if (folder) return refused("is a folder, not a file");
        if (!regular) return refused(std::string("is not a regular file (") + kind + ")");
        // This fstat size, taken at open time, is the size read_all later allocates and expects.
        const auto size = std::uintmax_t(status.st_size);
        // Example: with max_bytes 4194304, a 5000000-byte file is refused with "is 5000000 bytes,
        // more than the 4194304 bytes the host reads".
        if (size > max_bytes)
            return refused("is " + std::to_string(size) + " bytes, more than the " + std::to_string(max_bytes) +
                           " bytes the host reads");
        OpenedInput opened;
        opened.file.emplace(InputFile(path, owned.release(), size));
        return opened;
    }
    // The same open file, named as `path` in messages.
    static InputFile named(InputFile file, std::filesystem::path path) {
        // Keeps the descriptor and replaces only the name used in messages; on Windows this
        // restores the folder-relative name after opening by the canonical one.
        file.path_ = std::move(path);
        return file;
    }
};

InputFile::InputFile(std::filesystem::path path, int descriptor, std::uintmax_t size)
    : path_(std::move(path)), descriptor_(descriptor), size_(size) {}

InputFile::InputFile(InputFile&& other) noexcept
    : path_(std::move(other.path_)), descriptor_(std::exchange(other.descriptor_, -1)), size_(other.size_) {}

InputFile& InputFile::operator=(InputFile&& other) noexcept {
    // The self-move test keeps the object from closing its own descriptor; otherwise the
    // descriptor it holds is closed before it takes the other's.
    if (this != &other) {
        if (descriptor_ >= 0) close_descriptor(descriptor_);
        path_ = std::move(other.path_);
        descriptor_ = std::exchange(other.descriptor_, -1);
        size_ = other.size_;
    }
    return *this;
}

InputFile::~InputFile() {
    if (descriptor_ >= 0) close_descriptor(descriptor_);
}

std::size_t InputFile::read_at(std::uintmax_t offset, void* into, std::size_t count) const {
    auto* out = static_cast<char*>(into);
    std::size_t done = 0;
    // Loops until count bytes have arrived or a read comes back short. On POSIX, pread leaves the
    // shared file offset alone and EINTR is retried; on Windows each pass seeks and then reads.
    while (done < count) {
#if defined(_WIN32)
        if (_lseeki64(descriptor_, static_cast<long long>(offset + done), SEEK_SET) < 0) break;
        // _read takes an unsigned count and returns an int, so each pass asks for at most 1 GiB.
        const unsigned chunk = unsigned(std::min<std::size_t>(count - done, 1u << 30));
        const int got = _read(descriptor_, out + done, chunk);
#else
        const ssize_t got = ::pread(descriptor_, out + done, count - done, off_t(offset + done));
        if (got < 0 && errno == EINTR) continue;
#endif
        // 0 means end of file and a negative value means an error; both stop the loop, and the
        // count read so far is returned.
        if (got <= 0) break;
        done += std::size_t(got);
    }
    return done;
}

std::vector<uint8_t> InputFile::read_all() const {
    // size_ was checked against the reader's bound in check, so this allocation is bounded. A file
    // that grew since opening yields only its first size_ bytes.
    std::vector<uint8_t> bytes(static_cast<std::size_t>(size_));
    if (read_at(0, bytes.data(), bytes.size()) != bytes.size())
        throw std::runtime_error(path_.string() + ": became shorter while it was read");
    return bytes;
}

OpenedInput open_input_file(const std::filesystem::path& file, std::uintmax_t max_bytes) {
#if defined(_WIN32)
    // _O_BINARY keeps the C runtime from translating line ends.
    const int fd = _wopen(file.wstring().c_str(), _O_RDONLY | _O_BINARY);
#else
    // Non-blocking: opening a FIFO for reading would wait for a writer.
    const int fd = ::open(file.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
#endif
    if (fd < 0) return open_failed(errno);
    return InputFileOpener::check(file, fd, max_bytes);
}

#if defined(_WIN32)

// Windows: the name is resolved in full and must stay in the folder; the
// file is then opened once by its resolved name.
OpenedInput open_in_folder(const std::filesystem::path& folder, const std::filesystem::path& relative,
                           std::uintmax_t max_bytes, FolderWalk) {
    // The lexical checks come first: an absolute or drive-qualified name, or any ".." component,
    // is refused before the file system is touched.
    if (relative.is_absolute() || relative.has_root_name()) return refused("is an absolute path");
    for (const auto& part : relative)
        if (part == "..") return refused("leads out of " + folder.string() + " (\"..\")");
    std::error_code error;
    const std::filesystem::path named = folder / relative;
    if (!std::filesystem::exists(named, error)) return refused("no such file", true);
    const std::filesystem::path real = std::filesystem::canonical(named, error);
    const std::filesystem::path real_folder = std::filesystem::canonical(folder, error);
    bool inside = !error;
    // This is a component-wise prefix test. For example, folder C:\p and real C:\p\g\a.bmp match
    // on every folder component, while C:\q\a.bmp fails at the second component.
    auto r = real.begin();
    for (auto f = real_folder.begin(); inside && f != real_folder.end(); ++f, ++r)
        inside = r != real.end() && *r == *f;
    if (!inside) return refused("is a link to a place outside " + folder.string());
    // The file is opened by its canonical name, so the file that was checked is the one that gets
    // opened.
    OpenedInput opened = open_input_file(real, max_bytes);
    if (opened.file) opened.file.emplace(InputFileOpener::named(std::move(*opened.file), named));
    return opened;
}

#else

namespace {

OpenedInput refused_link(const std::filesystem::path& folder) {
    return refused("is a link to a place outside " + folder.string() +
                   " (links are followed only while they stay in the folder)");
}

// openat2 beneath `folder_fd`; -1 with errno set when it fails (ENOSYS when
// the kernel has no openat2).
int open_beneath(int folder_fd, const std::filesystem::path& relative) {
#if defined(SYS_openat2)
    open_how how = {};
    // These are the same open flags as open_input_file. RESOLVE_BENEATH makes any resolution that
    // would leave folder_fd fail with EXDEV, and RESOLVE_NO_MAGICLINKS refuses /proc-style magic
    // links.
    how.flags = O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC;
    how.resolve = RESOLVE_BENEATH | RESOLVE_NO_MAGICLINKS;
    // There are at most 16 tries on EAGAIN or EINTR; after that the call gives -1 with the last
    // errno.
    for (int attempt = 0; attempt < 16; ++attempt) {
        const long fd = ::syscall(SYS_openat2, folder_fd, relative.c_str(), &how, sizeof how);
        if (fd >= 0) return int(fd);
        // EAGAIN: a rename elsewhere raced the walk; the kernel asks for a retry.
        if (errno != EAGAIN && errno != EINTR) return -1;
    }
    return -1;
#else
    (void)folder_fd, (void)relative;
    // ENOSYS tells open_in_folder to fall back to the walk without links.
    errno = ENOSYS;
    return -1;
#endif
}

// One component at a time, following no link.
OpenedInput open_without_links(int folder_fd, const std::filesystem::path& folder, const std::filesystem::path& relative,
                               const std::filesystem::path& named, std::uintmax_t max_bytes) {
    std::vector<std::string> parts;
    // Empty and "." components are skipped, so "gauges//./a.bmp" walks just "gauges" then "a.bmp";
    // any ".." is refused outright.
    for (const auto& part : relative) {
        if (part.empty() || part == ".") continue;
        if (part == "..") return refused("leads out of " + folder.string() + " (\"..\")");
        parts.push_back(part.string());
    }
    // For example, "." or "./" leaves no components to open.
    if (parts.empty()) return refused("is a folder, not a file");
    // The folder descriptor is duplicated so that `at` can be closed as the walk moves down
    // without closing the caller's folder_fd.
    Descriptor at(::fcntl(folder_fd, F_DUPFD_CLOEXEC, 0));
    if (at.fd < 0) return open_failed(errno);
    for (std::size_t i = 0; i < parts.size(); ++i) {
        const bool last = i + 1 == parts.size();
        // Every folder step needs O_DIRECTORY, and every step carries O_NOFOLLOW; only the last
        // step adds O_NONBLOCK so that a FIFO does not wait for a writer.
        const int flags = last ? O_RDONLY | O_NONBLOCK | O_NOCTTY | O_NOFOLLOW | O_CLOEXEC
                               : O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;
        const int fd = ::openat(at.fd, parts[i].c_str(), flags);
        if (fd < 0) {
            const int error = errno;
            struct stat link = {};
            // O_NOFOLLOW on a link gives ELOOP, or ENOTDIR alongside O_DIRECTORY. fstatat confirms
            // the entry really is a link before the link is blamed; otherwise the plain errno
            // message is used.
            if ((error == ELOOP || error == ENOTDIR) && ::fstatat(at.fd, parts[i].c_str(), &link, AT_SYMLINK_NOFOLLOW) == 0 &&
                S_ISLNK(link.st_mode))
                return refused("is a link, and links are not followed on this system (no openat2)");
            return open_failed(error);
        }
        // check takes over fd; `at` is closed by its destructor.
        if (last) return InputFileOpener::check(named, fd, max_bytes);
        // Steps one folder down, closing the descriptor of the folder just left.
        close_descriptor(at.fd);
        at.fd = fd;
    }
    return refused("no such file", true);
}

}  // namespace

OpenedInput open_in_folder(const std::filesystem::path& folder, const std::filesystem::path& relative,
                           std::uintmax_t max_bytes, FolderWalk walk) {
    // Kernel mode does not check ".." here: the kernel resolves a ".." that stays inside the
    // folder and refuses one that leaves it.
    if (relative.is_absolute()) return refused("is an absolute path");
    if (relative.empty()) return refused("is a folder, not a file");
    const std::filesystem::path named = folder / relative;
    // The folder is the user's: it may be reached through links.
    Descriptor folder_fd(::open(folder.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
    if (folder_fd.fd < 0) {
        const int error = errno;
        OpenedInput opened = open_failed(error);
        // This keeps the missing flag that open_failed set for ENOENT or ENOTDIR, but names the
        // folder in the problem rather than the file.
        opened.problem = "its folder " + folder.string() + " " +
                         (error == ENOENT ? std::string("does not exist") : "cannot be opened (" + std::string(std::strerror(error)) + ")");
        return opened;
    }
    if (walk == FolderWalk::Kernel) {
        const int fd = open_beneath(folder_fd.fd, relative);
        if (fd >= 0) return InputFileOpener::check(named, fd, max_bytes);
        const int error = errno;
        // EXDEV is what RESOLVE_BENEATH reports when an absolute link or a climbing one would lead
        // out of the folder.
        if (error == EXDEV) return refused_link(folder);
        if (error == ELOOP) return refused("leads through too many links, or a link the host does not follow");
        // Without openat2 (old kernel, or refused by a filter): the walk below.
        if (error != ENOSYS && error != EPERM) return open_failed(error);
    }
    // This is reached for FolderWalk::NoLinks, or when openat2 is missing or refused.
    return open_without_links(folder_fd.fd, folder, relative, named, max_bytes);
}

#endif

}  // namespace host
