// Steering and inspecting the native stand-in of the Windows API
// (windows_api.h). Tests use it to give the process an executable name, put
// windows on the desktop, make any step of the sound path fail, place test
// resources, and read back what was called and what is still alive.
//
// The state is process-wide and lives in the win_standin shared library, so
// a test and every module it loads see the same devices, windows and
// failures, as they would see one Windows.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "sound/standin/windows_api.h"

namespace standin {

// The steps that can be made to fail.
enum class Step {
    DirectSoundCreate,
    SetCooperativeLevel,
    CreateSoundBuffer,
    Lock,
    Unlock,
    SetCurrentPosition,
    Play,
    FindResource,
    LoadResource,
    LockResource,
    MmioOpen,
    MmioDescend,
    MmioRead,
    MmioAscend,
    GlobalAlloc,
    GlobalLock,
};

// Back to a fresh system: no windows, no failures, no test resources, an
// empty call log, the executable named "/opt/sim/panelhost", and every
// device, buffer, memory file and global block freed. Pointers handed out
// before are invalid afterwards.
void reset();

// The `occurrence`-th call of `step` from now on fails (1 = the next one);
// the calls before and after it succeed.
void fail(Step step, int occurrence = 1);
// Every call of `step` from now on fails.
void fail_always(Step step);

// What GetModuleFileNameA reports for the process (null module handle).
void set_executable_path(const std::string& path);
// Creates a top-level window of the given class and returns its handle.
HWND add_window(const std::string& class_name);

// Lock on a buffer hands out at most this many bytes in its first region and
// the rest in the second, as a lock that wraps around the buffer's end does.
// 0 (the default) gives a whole-buffer lock a single region.
void limit_first_lock_region(uint32_t bytes);

// Resources that FindResourceA finds in any module before the module's own:
// type by name, integer id. Kept until reset().
void set_resource(const std::string& type, uint32_t id, std::vector<uint8_t> bytes);

// The calls made into the stand-in, in order (the last 10,000 of them): "DirectSoundCreate",
// "SetCooperativeLevel", "CreateSoundBuffer", "Lock", "Unlock",
// "SetCurrentPosition", "Play", "Release device", "Release buffer",
// "FindResourceA", "LoadResource", "LockResource", "SizeofResource",
// "FreeResource", "mmioOpenA", "mmioDescend", "mmioRead", "mmioAscend",
// "mmioClose", "GlobalAlloc", "GlobalLock", "GlobalUnlock", "GlobalFree",
// "GetModuleFileNameA", "FindWindowA", "_splitpath".
std::vector<std::string> calls();
int count_calls(const std::string& name);
void clear_calls();

struct DeviceRecord {
    IDirectSound* object;
    HWND window;          // as given to SetCooperativeLevel
    DWORD level;          // 0 until SetCooperativeLevel succeeds
    int references;       // 0 once released
};

struct BufferRecord {
    IDirectSoundBuffer* object;
    IDirectSound* device;  // the device that created it
    DSBUFFERDESC description;
    WAVEFORMATEX format;   // copied from the description at creation
    std::vector<uint8_t> contents;  // emptied when the buffer is released
    bool locked;
    DWORD position;
    int plays;
    DWORD last_play_flags;
    int references;        // 0 once released
};

// The devices and buffers created since reset(): every live one, and of the
// released ones the last 256 of each kind.
std::vector<DeviceRecord> devices();
std::vector<BufferRecord> buffers();

// How many devices and buffers were created since reset(), all of them.
struct MadeObjects {
    std::size_t devices;
    std::size_t buffers;
};
MadeObjects made_objects();

// What is still held: objects not released, memory files not closed, global
// blocks not freed (and of those, how many are still locked), resources
// loaded and not freed.
struct LiveObjects {
    int devices;
    int buffers;
    int memory_files;
    int global_blocks;
    int locked_global_blocks;
    int loaded_resources;
    bool operator==(const LiveObjects&) const = default;
};
LiveObjects live_objects();

// Calls made on a device or buffer after its last Release, or with a handle
// the stand-in never gave out; each is a fault of the caller (the first
// 1,000 of them).
std::vector<std::string> misuse();

// Used by module_resources.cpp, compiled into each module: enter() logs a
// call under `name` and says whether it may go ahead (false: this call of
// `step` is to fail); find_placed_resource() gives the test resource of that
// type and id, if one was placed; resource_loaded() and resource_freed()
// keep the count of loaded resources.
bool enter(Step step, const char* name);
void log(const char* name);
bool find_placed_resource(const char* type, uint32_t id, const uint8_t** data, uint32_t* size);
void resource_loaded(const void* data);
void resource_freed(const void* data);

}  // namespace standin
