// Loading: the Windows functions a 32-bit module imports, implemented by the
// host for a module running on the emulated CPU.
//
// Every import of the module is bound, by DLL and name, to a host function
// (a stub of the machine) or, for data, to host data. What is implemented:
//   KERNEL32  critical sections, semaphores, events and mutexes (one thread:
//             nothing ever waits), TLS slots, the last error, module
//             handles, names and exports of the module itself, memory
//             queries and protection inside its own image, the module's own
//             resources (FindResourceA and family), movable global memory,
//             Sleep, thread and process ids, tick count, text conversions of
//             the Western code page; RaiseException, TerminateProcess and
//             ExitProcess end the call;
//   msvcrt    _initterm (module-side code, so the constructors it calls run
//             on the emulated CPU), _lock/_unlock, the heap (malloc, calloc,
//             realloc, free), memory and string functions, _splitpath,
//             atoi, errno, the "C" locale, fwrite/vfprintf/fprintf/printf/
//             puts/fputs/fputc into the module's output log, _iob, and
//             abort/_amsg_exit/exit, which end the call;
//   USER32    FindWindowA;
//   WINMM     mmioOpenA (memory files only), mmioDescend, mmioRead,
//             mmioAscend, mmioClose;
//   dsound    DirectSoundCreate, with the device's CreateSoundBuffer,
//             SetCooperativeLevel and Release and the buffer's Lock, Unlock,
//             SetCurrentPosition, Play and Release reached through their
//             32-bit interface tables.
// The sound, window, multimedia-file, global-memory and executable-name
// functions forward to the platform the host's native modules use (on Linux
// the stand-in of sound/standin), so a 32-bit module's devices, buffers and
// plays are observed, logged and made to fail there exactly as a native
// module's are. The resource functions serve the module's own resource
// directory and honour the same failure steps and test resources.
//
// What is refused: loading other DLLs (LoadLibraryA answers "not found"),
// opening files (mmioOpenA with a name), memory queries or protection
// changes outside the module's image, making a code page writable or any
// other page executable (VirtualProtect ends the call). Any other import is
// bound to a stub that ends the call with "DLL!name is not implemented by
// the host"; the loader lists such imports when the module loads.
//
// Bounds: every function is a host function of the machine, so each call
// and the bulk work it does (bytes copied, filled, compared, scanned,
// formatted) count against the call's budget (Machine::charge). What a
// module may hold is capped per module: global memory, memory files, sound
// objects and their buffers, loaded resources, its printed output; strings,
// format fields and sizes per call. The limits stand at the top of each
// library's file (windows/*.cpp) and in docs/panelhost.md. Past one, the
// call ends with "DLL!name: ... passes the limit of N". Addresses a module
// hands in are held to the pages module code itself may read or write.
//
// Interface objects are typed: the host keeps, for every object it made, its
// interface and the platform's object; a method called on anything else (an
// object of the other interface, a forged or released one) ends the call.
#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "host/loading/i686/machine.h"
#include "host/loading/pe_image.h"

namespace host::i686 {

// What the functions need to know of the module they serve.
struct ModuleImage {
    std::filesystem::path path;
    uint32_t base = 0;
    uint32_t size = 0;
    std::pair<uint32_t, uint32_t> resources{0, 0};  // the resource directory (RVA, size)
    std::vector<pe::Export> exports;
};

// The handle a 32-bit module gets for the host's executable, as
// GetModuleHandleA(NULL) answers it (no memory there).
constexpr uint32_t kExecutableHandle = 0x00400000;

class WindowsApi {
public:
    WindowsApi(Machine& machine, ModuleImage image);
    ~WindowsApi();
    WindowsApi(const WindowsApi&) = delete;
    WindowsApi& operator=(const WindowsApi&) = delete;

    // Binds each import into its slot; returns "DLL!name" of the imports the
    // host does not implement (bound to stubs that end the call).
    std::vector<std::string> bind(const std::vector<pe::Import>& imports);

    // What the module wrote through the C runtime's output functions.
    const std::string& output() const { return output_; }

    // What the module holds now, for reports and tests.
    struct Footprint {
        uint32_t global_blocks = 0, global_bytes = 0;
        uint32_t memory_files = 0, memory_file_bytes = 0;
        uint32_t sound_objects = 0, sound_buffer_bytes = 0;
        uint32_t loaded_resources = 0;
    };
    Footprint footprint() const;

private:
    struct Function;
    enum class Interface { Device, Buffer };
    struct ComObject {
        Interface interface;
        void* native;
        uint32_t buffer_bytes;  // a buffer's size, for the module's total
    };
    struct GlobalBlock;
    struct MemoryFile;
    struct LockedRegion {
        uint32_t copy;  // the guest's copy
        uint32_t size;
        void* native;   // the platform's region
    };

    void add_kernel32();
    void add_msvcrt();
    void add_user32();
    void add_winmm();
    void add_dsound();
    void add(const char* dll, const char* name, Convention convention, uint32_t bytes, Machine::StubHandler handler);
    uint32_t address_of(const std::string& dll, const std::string& name, bool* implemented);
    uint32_t new_com_object(Interface interface, void* native, uint32_t buffer_bytes);
    void* com_native(uint32_t object, Interface interface) const;
    void forget_com_object(uint32_t object);
    std::string format(uint32_t format_address, uint32_t arguments);
    void print(const std::string& text);
    uint32_t find_resource(uint32_t module, uint32_t name, uint32_t type);

    Machine& machine_;
    ModuleImage image_;
    std::map<std::string, uint32_t> functions_;  // "dll!name" (lower-case dll, no extension) -> address
    uint32_t iob_ = 0;                           // msvcrt's stdin, stdout, stderr
    uint32_t mb_cur_max_ = 0, errno_ = 0, error_text_ = 0, locale_name_ = 0, locale_conventions_ = 0;
    uint32_t initterm_ = 0;                      // module-side _initterm
    uint32_t device_table_ = 0, buffer_table_ = 0;  // 32-bit interface tables
    std::map<uint32_t, ComObject> com_objects_;     // devices and buffers, by guest address
    uint32_t sound_buffer_bytes_ = 0;               // of the live buffers
    std::map<uint32_t, void*> windows_;             // guest window handle -> native
    std::map<uint32_t, std::unique_ptr<GlobalBlock>> global_blocks_;
    std::map<uint32_t, std::unique_ptr<MemoryFile>> memory_files_;
    std::map<uint32_t, std::vector<LockedRegion>> locked_regions_;  // buffer object -> its locked regions
    std::map<uint32_t, uint32_t> loaded_resources_;             // resource data -> its size
    uint32_t global_bytes_ = 0, memory_file_bytes_ = 0;
    uint32_t next_handle_ = 0x00010010;
    std::string output_;
    bool output_cut_ = false;
};

}  // namespace host::i686
