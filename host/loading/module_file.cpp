#include "host/loading/module_file.h"

#include <algorithm>

#include <cstddef>
#include <cstring>
#include <fstream>
#include <utility>

#include "host/loading/pe_image.h"
#if defined(PANELHOST_EMULATION)
#include "host/loading/i686/emulated_module.h"
#else
// Builds without the emulator load native modules only.
namespace host::i686 {
class EmulatedModule {};
}  // namespace host::i686
#endif

#if defined(_WIN32)
#include <windows.h>
#else
#include <dlfcn.h>
#include <fcntl.h>
#include <gelf.h>
#include <libelf.h>
#include <link.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace host {
namespace {

#if defined(_WIN32)
void* open_library(const std::filesystem::path& file, std::string& error) {
    // No error dialog: a file that will not load is reported, not shown.
    DWORD previous_mode = 0;
    SetThreadErrorMode(SEM_FAILCRITICALERRORS | SEM_NOOPENFILEERRORBOX, &previous_mode);
    HMODULE module = LoadLibraryW(file.wstring().c_str());
    const DWORD code = module ? 0 : GetLastError();
    SetThreadErrorMode(previous_mode, nullptr);
    if (!module) {
        char text[256] = {};
        FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, code, 0, text,
                       sizeof text, nullptr);
        std::string reason = text;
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
    struct Search {
        ElfW(Addr) base = 0;
        std::vector<std::pair<std::uintptr_t, std::uintptr_t>> ranges;
    } search;
    link_map* map = nullptr;
    if (dlinfo(handle, RTLD_DI_LINKMAP, &map) != 0 || !map) return {};
    search.base = map->l_addr;
    dl_iterate_phdr(
        [](dl_phdr_info* info, std::size_t, void* data) -> int {
            auto* search = static_cast<Search*>(data);
            if (info->dlpi_addr != search->base || !search->ranges.empty()) return 0;
            for (ElfW(Half) i = 0; i < info->dlpi_phnum; ++i) {
                const ElfW(Phdr)& segment = info->dlpi_phdr[i];
                if (segment.p_type != PT_LOAD) continue;
                const std::uintptr_t begin = info->dlpi_addr + segment.p_vaddr;
                search->ranges.emplace_back(begin, begin + segment.p_memsz);
            }
            return 1;
        },
        &search);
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
    const GaugeModule& module;

    bool in_image(Address address, std::size_t size) const {
        return module.in_image(reinterpret_cast<const void*>(address), size);
    }
    template <typename T>
    T read(Address address) const {
        T value;
        std::memcpy(&value, reinterpret_cast<const void*>(address), sizeof value);
        return value;
    }
    template <typename T>
    Address address(T* pointer) const {
        return reinterpret_cast<Address>(pointer);
    }
};

// Largest module file the host reads whole.
constexpr std::uintmax_t kMaxModuleFile = 256u << 20;

#if !defined(_WIN32)
// A file opened once: checked through this descriptor and loaded through it
// (/proc/self/fd/N), so that what is checked is what runs.
class OpenFile {
public:
    explicit OpenFile(const std::filesystem::path& file) : fd_(::open(file.c_str(), O_RDONLY | O_CLOEXEC)) {}
    ~OpenFile() {
        if (fd_ >= 0) ::close(fd_);
    }
    OpenFile(const OpenFile&) = delete;
    OpenFile& operator=(const OpenFile&) = delete;
    int fd() const { return fd_; }
    std::string proc_path() const { return "/proc/self/fd/" + std::to_string(fd_); }
    // Hands the descriptor over to the caller, who closes it.
    int release() { return std::exchange(fd_, -1); }

    // The whole file, at most kMaxModuleFile bytes.
    std::vector<uint8_t> read_all(std::size_t size) const {
        std::vector<uint8_t> bytes(size, 0);
        std::size_t done = 0;
        while (done < size) {
            const ssize_t got = ::pread(fd_, bytes.data() + done, size - done, off_t(done));
            if (got <= 0) break;
            done += std::size_t(got);
        }
        bytes.resize(done);
        return bytes;
    }

private:
    int fd_;
};

// The names an ELF shared library exports: the defined, visible symbols of
// its dynamic symbol table, read with libelf from the open file.
std::vector<std::string> elf_exports(int fd) {
    elf_version(EV_CURRENT);
    Elf* elf = elf_begin(fd, ELF_C_READ, nullptr);
    if (!elf) throw ModuleError(std::string("cannot be loaded: not a readable ELF file (") + elf_errmsg(-1) + ")");
    struct Closer {
        Elf* elf;
        ~Closer() { elf_end(elf); }
    } closer{elf};
    if (elf_kind(elf) != ELF_K_ELF) throw ModuleError("cannot be loaded: not a shared library");
    std::vector<std::string> names;
    for (Elf_Scn* section = elf_nextscn(elf, nullptr); section; section = elf_nextscn(elf, section)) {
        GElf_Shdr header;
        if (!gelf_getshdr(section, &header) || header.sh_type != SHT_DYNSYM || header.sh_entsize == 0) continue;
        Elf_Data* data = elf_getdata(section, nullptr);
        if (!data) throw ModuleError("cannot be loaded: its dynamic symbol table cannot be read");
        const std::size_t count = std::min<std::size_t>(header.sh_size / header.sh_entsize, 1u << 20);
        for (std::size_t i = 0; i < count; ++i) {
            GElf_Sym symbol;
            if (!gelf_getsym(data, int(i), &symbol)) break;
            const int binding = GELF_ST_BIND(symbol.st_info), type = GELF_ST_TYPE(symbol.st_info);
            if (symbol.st_shndx == SHN_UNDEF || type == STT_SECTION || type == STT_FILE) continue;
            if (binding != STB_GLOBAL && binding != STB_WEAK && binding != STB_GNU_UNIQUE) continue;
            if (GELF_ST_VISIBILITY(symbol.st_other) != STV_DEFAULT && GELF_ST_VISIBILITY(symbol.st_other) != STV_PROTECTED)
                continue;
            const char* name = elf_strptr(elf, header.sh_link, symbol.st_name);
            if (name && *name) names.emplace_back(name);
        }
    }
    return names;
}
#endif

}  // namespace

std::vector<std::string> module_file_names(const std::string& module_name) {
#if defined(PANELHOST_EMULATION)
    return {module_name + ".so", module_name + ".gau"};
#else
    return {module_file_name(module_name)};
#endif
}

std::vector<std::string> module_names_in(const std::filesystem::path& folder) {
    std::vector<std::string> extensions;
    for (const std::string& file_name : module_file_names("")) extensions.push_back(file_name);
    std::vector<std::string> names;
    std::error_code error;
    std::filesystem::directory_iterator entry(folder, error), end;
    for (int looked = 0; !error && entry != end && looked < 1000; entry.increment(error), ++looked) {
        const std::string file_name = entry->path().filename().string();
        for (const std::string& extension : extensions)
            if (file_name.size() > extension.size() && file_name.ends_with(extension)) {
                const std::string name = file_name.substr(0, file_name.size() - extension.size());
                if (std::find(names.begin(), names.end(), name) == names.end()) names.push_back(name);
            }
    }
    std::sort(names.begin(), names.end());
    return names;
}

GaugeModule::GaugeModule(const std::filesystem::path& file, PanelServiceTable* services)
    : GaugeModule(file, services, Placement{}) {}

GaugeModule::GaugeModule(const std::filesystem::path& file, PanelServiceTable* services, Placement placement)
    : path_(file) {
    auto fail = [&](const std::string& what) { throw ModuleError(path_.string() + ": " + what); };
    std::error_code error;
    if (!std::filesystem::exists(file, error)) fail("no such file");
    if (std::filesystem::is_directory(file, error)) fail("is a directory, not a module file");
#if defined(_WIN32)
    (void)placement;
    // The export check reads the file; Windows keeps a loaded DLL's file
    // from being replaced.
    std::ifstream in(file, std::ios::binary);
    std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    try {
        check_exports(pe::export_names(bytes));
    } catch (const pe::PeError& fault) {
        fail(std::string("cannot be loaded: ") + fault.what());
    } catch (const ModuleError& fault) {
        fail(fault.what());
    }
    load_native(file, services);
#else
    OpenFile open(file);
    if (open.fd() < 0) fail(std::string("cannot be opened (") + std::strerror(errno) + ")");
    struct stat status = {};
    if (::fstat(open.fd(), &status) != 0 || !S_ISREG(status.st_mode)) fail("is not a regular file");
    if (std::uintmax_t(status.st_size) > kMaxModuleFile)
        fail("is larger than a module file may be (" + std::to_string(status.st_size) + " bytes)");
    std::vector<uint8_t> head = open.read_all(std::min<std::size_t>(std::size_t(status.st_size), 1024));
    const bool windows_file = head.size() >= 2 && head[0] == 'M' && head[1] == 'Z';
    const bool elf_file = head.size() >= 4 && std::memcmp(head.data(), "\x7F" "ELF", 4) == 0;
    try {
#if defined(PANELHOST_EMULATION)
        if (pe::is_pe32_i386(head)) {
            const std::vector<uint8_t> bytes = open.read_all(std::size_t(status.st_size));
            try {
                check_exports(pe::export_names(bytes));
            } catch (const pe::PeError& fault) {
                throw ModuleError(std::string("cannot be loaded: ") + fault.what());
            }
            emulated_ = std::make_unique<i686::EmulatedModule>(file, bytes, services, placement.base);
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
        check_exports(elf_exports(open.fd()));
    } catch (const ModuleError& fault) {
        fail(fault.what());
    }
    // The library is loaded through its descriptor, which stays open while
    // it is loaded: the loader knows libraries by name, and the name
    // /proc/self/fd/N must not stand for two files at once.
    const std::string opened = open.proc_path();
    library_fd_ = open.release();
    load_native(opened, services);
#endif
}

void GaugeModule::load_native(const std::filesystem::path& opened, PanelServiceTable* services) {
    auto fail = [&](const std::string& what) -> void {
        if (handle_) close_library(handle_);
        handle_ = nullptr;
        release_library_file();
        throw ModuleError(path_.string() + ": " + what);
    };
    std::string error;
    handle_ = open_library(opened, error);
    if (!handle_) fail(error);
    image_ = image_ranges(handle_);
    if (image_.empty()) fail("the loaded image of the library cannot be found");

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

    import_table_[0].table = services;
    if (linkage_->start) linkage_->start();
    started_ = true;
}

GaugeModule::~GaugeModule() {
    if (emulated_) {
        emulated_.reset();  // stops and unloads the emulated module
        return;
    }
    if (started_ && linkage_->stop) linkage_->stop();
    if (import_table_) import_table_[0].table = nullptr;
    if (handle_) close_library(handle_);
    release_library_file();
}

void GaugeModule::release_library_file() {
#if !defined(_WIN32)
    if (library_fd_ < 0) return;
    // A library the loader keeps resident after its last close keeps its
    // name, /proc/self/fd/N, so N is not given to another file.
    const std::string name = "/proc/self/fd/" + std::to_string(library_fd_);
    if (void* resident = dlopen(name.c_str(), RTLD_LAZY | RTLD_NOLOAD)) {
        dlclose(resident);
        return;
    }
    ::close(library_fd_);
    library_fd_ = -1;
#endif
}

void* GaugeModule::native_handle() const {
#if defined(PANELHOST_EMULATION)
    if (emulated_) return reinterpret_cast<void*>(std::uintptr_t(emulated_->base()));
#endif
    return handle_;
}

bool GaugeModule::in_image(const void* address, std::size_t size) const {
#if defined(PANELHOST_EMULATION)
    if (emulated_) return emulated_->in_records(address, size);
#endif
    const auto begin = reinterpret_cast<std::uintptr_t>(address);
    if (begin + size < begin) return false;
    for (const auto& [first, end] : image_)
        if (begin >= first && begin + size <= end) return true;
    return false;
}

GaugeHeader* GaugeModule::find_gauge(const std::string& gauge_name) const {
    for (GaugeHeader* gauge : gauges_)
        if (gauge_name == gauge->name) return gauge;
    return nullptr;
}

}  // namespace host
