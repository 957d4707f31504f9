/*
 * Loads a gauge module file as a native library or, in emulation builds, hands a 32-bit Windows
 * module to the emulated CPU. The constructor reads the file once into memory, checks its exported
 * names from those bytes and, on Linux, writes them into a sealed memory file that the dynamic
 * loader then opens by its /proc/self/fd name. load_native opens the library, records its mapped
 * address ranges in image_, checks the two exported records through NativeMemory, writes the
 * service table and calls the start routine. The destructor undoes these steps in reverse order,
 * and release_library_file keeps the descriptor open while the loader still holds the library.
 */
#include "host/loading/module_file.h"

#include <cstddef>
#include <cstring>
#include <algorithm>
#include <cerrno>
#include <utility>

#include "host/bounds/input_limits.h"
#include "host/loading/elf_exports.h"
#include "host/loading/pe_image.h"
#if defined(PANELHOST_EMULATION)
#include "host/loading/i686/emulated_module.h"
#else
// Builds without the emulator load native modules only.
namespace host::i686 {
class EmulatedModule : public ValueBatcher {
public:
    void call_values(std::span<const ValueCall>, std::span<ValueCallResult>) override {}
};
}  // namespace host::i686
#endif

#if defined(_WIN32)
#include <windows.h>
#else
#include <dlfcn.h>
#include <fcntl.h>
#include <link.h>
#include <sys/mman.h>
#include <unistd.h>
#endif

namespace host {
namespace {

#if defined(_WIN32)
void* open_library(const std::filesystem::path& file, std::string& error) {
    // No error dialog: a file that will not load is reported, not shown.
    DWORD previous_mode = 0;
    // The previous mode is saved here and restored right after the load, so only this one call
    // runs without error dialogs.
    SetThreadErrorMode(SEM_FAILCRITICALERRORS | SEM_NOOPENFILEERRORBOX, &previous_mode);
    HMODULE module = LoadLibraryW(file.wstring().c_str());
    // The error code is taken before SetThreadErrorMode runs again, because that call could
    // overwrite the thread's last error.
    const DWORD code = module ? 0 : GetLastError();
    SetThreadErrorMode(previous_mode, nullptr);
    if (!module) {
        char text[256] = {};
        FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, code, 0, text,
                       sizeof text, nullptr);
        std::string reason = text;
        // System messages end in a period and a line break; trimming them lets the text sit inside
        // the parentheses of the message below.
        while (!reason.empty() && (reason.back() == '\n' || reason.back() == '\r' || reason.back() == ' ' ||
                                   reason.back() == '.'))
            reason.pop_back();
        error = "cannot be loaded as a library (Windows error " + std::to_string(code) +
                (reason.empty() ? "" : ": " + reason) + ")";
    }
    return reinterpret_cast<void*>(module);
}
void* find_symbol(void* handle, const char* name) {
    return reinterpret_cast<void*>(GetProcAddress(static_cast<HMODULE>(handle), name));
}
void close_library(void* handle) { FreeLibrary(static_cast<HMODULE>(handle)); }

// The whole loaded image, from its PE headers.
std::vector<std::pair<std::uintptr_t, std::uintptr_t>> image_ranges(void* handle) {
    // An HMODULE is the address the image is mapped at, so the DOS header's e_lfanew leads to the
    // NT headers, and SizeOfImage gives one contiguous range.
    const auto base = reinterpret_cast<std::uintptr_t>(handle);
    const auto* dos = reinterpret_cast<const IMAGE_DOS_HEADER*>(base);
    const auto* nt = reinterpret_cast<const IMAGE_NT_HEADERS*>(base + dos->e_lfanew);
    return {{base, base + nt->OptionalHeader.SizeOfImage}};
}
#else
void* open_library(const std::filesystem::path& file, std::string& error) {
    // RTLD_LOCAL: each module keeps its own statics and exports to itself, as
    // two DLLs would.
    void* handle = dlopen(file.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle) error = std::string("cannot be loaded (") + dlerror() + ")";
    return handle;
}
void* find_symbol(void* handle, const char* name) { return dlsym(handle, name); }
void close_library(void* handle) { dlclose(handle); }

// The loaded segments of the library, found by its load address.
std::vector<std::pair<std::uintptr_t, std::uintptr_t>> image_ranges(void* handle) {
    // The lambda below has no captures so that it can convert to the C callback type; its state
    // reaches it through this struct, passed as the void* argument.
    struct Search {
        ElfW(Addr) base = 0;
        std::vector<std::pair<std::uintptr_t, std::uintptr_t>> ranges;
    } search;
    link_map* map = nullptr;
    // l_addr is the library's load bias, and dl_iterate_phdr reports the same value as dlpi_addr,
    // which is how the callback recognises this library.
    if (dlinfo(handle, RTLD_DI_LINKMAP, &map) != 0 || !map) return {};
    search.base = map->l_addr;
    dl_iterate_phdr(
        [](dl_phdr_info* info, std::size_t, void* data) -> int {
            auto* search = static_cast<Search*>(data);
            // Returning 0 moves on to the next object; a non-empty list means the library has
            // already been recorded.
            if (info->dlpi_addr != search->base || !search->ranges.empty()) return 0;
            for (ElfW(Half) i = 0; i < info->dlpi_phnum; ++i) {
                const ElfW(Phdr)& segment = info->dlpi_phdr[i];
                if (segment.p_type != PT_LOAD) continue;
                // p_vaddr is relative to the load bias, and p_memsz includes the zero-filled tail
                // beyond the file data, so the range covers every byte the segment maps.
                const std::uintptr_t begin = info->dlpi_addr + segment.p_vaddr;
                search->ranges.emplace_back(begin, begin + segment.p_memsz);
            }
            // A nonzero return stops dl_iterate_phdr once the library has been found.
            return 1;
        },
        &search);
    // Empty when no loaded object matched the bias; load_native treats that as a failure.
    return search.ranges;
}
#endif

}  // namespace

std::string module_file_name(const std::string& module_name) {
#if defined(_WIN32)
    return module_name + ".gau";
#else
    return module_name + ".so";
#endif
}

namespace {

// The native view of a loaded library for the record checks: addresses are
// pointers of this process, ranges checked against the library's image.
struct NativeMemory {
    using Address = std::uintptr_t;
    // A reference: a NativeMemory must not outlive the module, and load_native creates one only
    // for the duration of the linkage check.
    const GaugeModule& module;

    // For a native library this goes to GaugeModule::in_image and the ranges in image_, so image_
    // must be filled before any check runs.
    bool in_image(Address address, std::size_t size) const {
        return module.in_image(reinterpret_cast<const void*>(address), size);
    }
    template <typename T>
    T read(Address address) const {
        // memcpy lets a record field sit at any alignment without an unaligned or type-punned
        // read.
        T value;
        std::memcpy(&value, reinterpret_cast<const void*>(address), sizeof value);
        return value;
    }
    template <typename T>
    Address address(T* pointer) const {
        return reinterpret_cast<Address>(pointer);
    }
};

#if !defined(_WIN32)
// A private copy of a library's bytes that nobody can change: a sealed
// memory file. The loader maps it through /proc/self/fd/N, so the bytes it
// runs are the bytes checked, and a rewrite or truncation of the module's
// file meanwhile changes nothing (and cannot fault a mapped page).
int sealed_copy(const std::vector<uint8_t>& bytes, std::string name) {
    name.resize(std::min<std::size_t>(name.size(), 200));  // the kernel takes at most 249 bytes
    unsigned flags = MFD_CLOEXEC | MFD_ALLOW_SEALING;
#if defined(MFD_EXEC)
    // MFD_EXEC is used only when the headers define it; a kernel that does not know the flag
    // rejects it with EINVAL, and the call below retries without it.
    flags |= MFD_EXEC;  // the loader maps it executable
#endif
    int fd = ::memfd_create(name.c_str(), flags);
#if defined(MFD_EXEC)
    if (fd < 0 && errno == EINVAL) fd = ::memfd_create(name.c_str(), MFD_CLOEXEC | MFD_ALLOW_SEALING);
#endif
    if (fd < 0) throw ModuleError(std::string("cannot be copied for loading (") + std::strerror(errno) + ")");
    std::size_t done = 0;
    // Loops over short writes and retries when a signal interrupts; a zero return is treated as a
    // failure so the loop cannot spin forever.
    while (done < bytes.size()) {
        const ssize_t wrote = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (wrote < 0 && errno == EINTR) continue;
        if (wrote <= 0) {
            // errno is saved before close, which may overwrite it.
            const int error = errno;
            ::close(fd);
            throw ModuleError(std::string("cannot be copied for loading (") + std::strerror(error) + ")");
        }
        done += std::size_t(wrote);
    }
    // The seals go on only after the last write, and F_SEAL_SEAL stops anyone, this process
    // included, from removing them.
    if (::fcntl(fd, F_ADD_SEALS, F_SEAL_SHRINK | F_SEAL_GROW | F_SEAL_WRITE | F_SEAL_SEAL) != 0) {
        const int error = errno;
        ::close(fd);
        throw ModuleError(std::string("cannot be sealed for loading (") + std::strerror(error) + ")");
    }
    return fd;
}
#endif

}  // namespace

// Under emulation the native name comes first, so a folder holding both "X.so" and "X.gau" lists
// the native file first.
std::vector<std::string> module_file_names(const std::string& module_name) {
#if defined(PANELHOST_EMULATION)
    return {module_name + ".so", module_name + ".gau"};
#else
    return {module_file_name(module_name)};
#endif
}

std::vector<std::string> module_names_in(const std::filesystem::path& folder) {
    std::vector<std::string> extensions;
    // Passing an empty name leaves just the extensions, for example ".so" and ".gau".
    for (const std::string& file_name : module_file_names("")) extensions.push_back(file_name);
    std::vector<std::string> names;
    std::error_code error;
    std::filesystem::directory_iterator entry(folder, error), end;
    // An iterator error ends the scan quietly, leaving whatever names were collected up to that
    // point.
    for (int looked = 0; !error && entry != end && looked < 1000; entry.increment(error), ++looked) {
        const std::string file_name = entry->path().filename().string();
        for (const std::string& extension : extensions)
            if (file_name.size() > extension.size() && file_name.ends_with(extension)) {
                const std::string name = file_name.substr(0, file_name.size() - extension.size());
                // A module found under two extensions, such as "A.so" and "A.gau", is listed once
                // as "A".
                if (std::find(names.begin(), names.end(), name) == names.end()) names.push_back(name);
            }
    }
    std::sort(names.begin(), names.end());
    return names;
}

namespace {

InputFile open_module_file(const std::filesystem::path& file) {
    // The size limit is passed to the open itself, and opened.problem carries the reason when the
    // open is refused.
    OpenedInput opened = open_input_file(file, kMaxModuleFileBytes);
    if (!opened.file) throw ModuleError(file.string() + ": " + opened.problem);
    return std::move(*opened.file);
}

}  // namespace

// The path constructors open the file first, so an open failure throws a ModuleError that names
// the path before any other work.
GaugeModule::GaugeModule(const std::filesystem::path& file, PanelServiceTable* services)
    : GaugeModule(open_module_file(file), services, Placement{}) {}

GaugeModule::GaugeModule(const std::filesystem::path& file, PanelServiceTable* services, Placement placement)
    : GaugeModule(open_module_file(file), services, placement) {}

GaugeModule::GaugeModule(InputFile file, PanelServiceTable* services)
    : GaugeModule(std::move(file), services, Placement{}) {}

// path_ is set in the initialiser list so that fail can name the file even on the first check.
GaugeModule::GaugeModule(InputFile file, PanelServiceTable* services, Placement placement) : path_(file.path()) {
    auto fail = [&](const std::string& what) { throw ModuleError(path_.string() + ": " + what); };
    if (file.size() > kMaxModuleFileBytes)
        fail("is " + std::to_string(file.size()) + " bytes, more than the " + std::to_string(kMaxModuleFileBytes) +
             " bytes the host reads");
    // The one read of the file: every check below and the loading work on
    // this copy.
    std::vector<uint8_t> bytes;
    try {
        // A read fault becomes a ModuleError, so callers need to catch only one exception type.
        bytes = file.read_all();
    } catch (const std::runtime_error& fault) {
        throw ModuleError(fault.what());
    }
#if defined(_WIN32)
    (void)placement;
    // Windows keeps a loaded DLL's file from being replaced; the library is
    // loaded by its name.
    try {
        check_exports(pe::export_names(bytes));
    } catch (const pe::PeError& fault) {
        fail(std::string("cannot be loaded: ") + fault.what());
    } catch (const ModuleError& fault) {
        fail(fault.what());
    }
    // The copy is freed before loading, because Windows loads the library from its path rather
    // than from these bytes.
    bytes = {};
    load_native(path_, services);
#else
    // The MZ test only chooses the error message for a Windows file that does not go to the
    // emulator.
    const bool windows_file = bytes.size() >= 2 && bytes[0] == 'M' && bytes[1] == 'Z';
    const bool elf_file = bytes.size() >= 4 && std::memcmp(bytes.data(), "\x7F" "ELF", 4) == 0;
    try {
#if defined(PANELHOST_EMULATION)
        // A PE32 i386 file never reaches the native loader: its export check and records come from
        // the emulated module, and the return skips everything below.
        if (pe::is_pe32_i386(bytes)) {
            try {
                check_exports(pe::export_names(bytes));
            } catch (const pe::PeError& fault) {
                throw ModuleError(std::string("cannot be loaded: ") + fault.what());
            }
            emulated_ = std::make_unique<i686::EmulatedModule>(path_, bytes, services, placement.base);
            import_table_ = emulated_->import_table();
            linkage_ = emulated_->linkage();
            gauges_ = emulated_->gauges();
            started_ = true;
            return;
        }
#else
        (void)placement;
#endif
        if (windows_file)
            throw ModuleError("a Windows module for another processor: this host runs native modules and "
                              "32-bit Windows (i686) modules");
        if (!elf_file) throw ModuleError("cannot be loaded: neither a shared library nor a 32-bit Windows DLL");
        check_exports(elf_dynamic_exports(bytes));
        // The memfd is named after the file, so it can be told apart in the process's mappings.
        library_fd_ = sealed_copy(bytes, path_.filename().string());
    } catch (const ModuleError& fault) {
        fail(fault.what());
    }
    bytes = {};
    // The copy stays open while the library is loaded: the loader knows
    // libraries by name, and the name /proc/self/fd/N must not stand for two
    // files at once.
    load_native("/proc/self/fd/" + std::to_string(library_fd_), services);
#endif
}

void GaugeModule::load_native(const std::filesystem::path& opened, PanelServiceTable* services) {
    // If the constructor throws, the destructor never runs, so every failure here closes the
    // handle and the sealed copy itself before throwing.
    auto fail = [&](const std::string& what) -> void {
        if (handle_) close_library(handle_);
        handle_ = nullptr;
        release_library_file();
        throw ModuleError(path_.string() + ": " + what);
    };
    std::string error;
    handle_ = open_library(opened, error);
    if (!handle_) fail(error);
    // Must come before the linkage check, which tests record pointers against these ranges.
    image_ = image_ranges(handle_);
    if (image_.empty()) fail("the loaded image of the library cannot be found");

    // Either symbol may be missing; both addresses go to check_linkage before anything here
    // dereferences them.
    import_table_ = static_cast<ImportEntry*>(find_symbol(handle_, "ImportTable"));
    linkage_ = static_cast<ModuleLinkage*>(find_symbol(handle_, "Linkage"));
    try {
        const NativeMemory memory{*this};
        for (const std::uintptr_t gauge : check_linkage<NativeLayout>(memory, reinterpret_cast<std::uintptr_t>(import_table_),
                                                                      reinterpret_cast<std::uintptr_t>(linkage_)))
            gauges_.push_back(reinterpret_cast<GaugeHeader*>(gauge));
    } catch (const ModuleError& fault) {
        fail(fault.what());
    }

    // The service table is written only after every check has passed, and before start, so the
    // start routine can already call the host's services.
    import_table_[0].table = services;
    if (linkage_->start) linkage_->start();
    // Set only after start returns, so the destructor calls stop only for a module that was
    // started.
    started_ = true;
}

GaugeModule::~GaugeModule() {
    // The emulated module does its own stopping and unloading, so none of the native teardown
    // below applies to it.
    if (emulated_) {
        emulated_.reset();  // stops and unloads the emulated module
        return;
    }
    if (started_ && linkage_->stop) linkage_->stop();
    // Clears the service pointer inside the module, in case its memory stays mapped after the
    // close below.
    if (import_table_) import_table_[0].table = nullptr;
    if (handle_) close_library(handle_);
    release_library_file();
}

void GaugeModule::release_library_file() {
#if !defined(_WIN32)
    // -1 means there is no copy to release: a Windows build, an emulated module, or one already
    // released.
    if (library_fd_ < 0) return;
    // A library the loader keeps resident after its last close keeps its
    // name, /proc/self/fd/N, so N is not given to another file.
    const std::string name = "/proc/self/fd/" + std::to_string(library_fd_);
    // RTLD_NOLOAD returns a handle only for a library that is still loaded and adds a reference,
    // which dlclose removes at once; the descriptor and library_fd_ then stay as they are.
    if (void* resident = dlopen(name.c_str(), RTLD_LAZY | RTLD_NOLOAD)) {
        dlclose(resident);
        return;
    }
    ::close(library_fd_);
    library_fd_ = -1;
#endif
}

// Null for a native module, and always null in builds without emulation.
ValueBatcher* GaugeModule::value_batcher() const { return emulated_.get(); }

std::string GaugeModule::stopped() const {
#if defined(PANELHOST_EMULATION)
    if (emulated_) return emulated_->lost();
#endif
    return "";
}

bool GaugeModule::restart() {
#if defined(PANELHOST_EMULATION)
    if (emulated_ && !emulated_->lost().empty()) {
        emulated_->restart();
        return true;
    }
#endif
    return false;
}

void* GaugeModule::native_handle() const {
#if defined(PANELHOST_EMULATION)
    // The emulated base is an address in the emulated CPU's space, not a pointer into this
    // process.
    if (emulated_) return reinterpret_cast<void*>(std::uintptr_t(emulated_->base()));
#endif
    return handle_;
}

bool GaugeModule::in_image(const void* address, std::size_t size) const {
#if defined(PANELHOST_EMULATION)
    if (emulated_) return emulated_->in_records(address, size);
#endif
    const auto begin = reinterpret_cast<std::uintptr_t>(address);
    // Rejects a span whose end would wrap past the largest address.
    if (begin + size < begin) return false;
    for (const auto& [first, end] : image_)
        if (begin >= first && begin + size <= end) return true;
    return false;
}

GaugeHeader* GaugeModule::find_gauge(const std::string& gauge_name) const {
    // Exact, case-sensitive comparison; the first gauge with that name wins.
    for (GaugeHeader* gauge : gauges_)
        if (gauge_name == gauge->name) return gauge;
    return nullptr;
}

}  // namespace host
