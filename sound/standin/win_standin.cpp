// The native stand-in of the Windows API slice that the click sound uses:
// DirectSound devices and buffers, memory files that walk RIFF chunks,
// global memory, top-level windows, the executable's name and path
// splitting. Every call is logged; any step can be made to fail; released
// objects are kept as husks so that a late call on one is caught as misuse
// instead of touching freed memory (a released buffer's samples are freed:
// only its record stays).
//
// Limits: the call log keeps the last kMaxLogged calls and the misuse list
// the first kMaxMisuse faults, so that neither grows with the time a panel
// runs; the objects a module may make are bounded by the module's host (the
// emulated Windows counts them per module).
#include <algorithm>
#include <cstring>
#include <deque>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "sound/standin/standin_control.h"

namespace standin {
namespace {

// Emulates the slice of the Windows API that the click sound uses: DirectSound devices and
// buffers, memory files that walk RIFF chunks, movable global memory, top-level windows, the
// executable's path and path splitting, all resting on one process-wide System record. Each entry
// point first logs its name; steps that can be failed then ask step_fails through enter, so a
// forced failure still shows in the call log. Devices and buffers stay in System after their last
// Release, with a reference count of zero, so that later calls on them are noted as misuse instead
// of touching freed memory. Memory files and global blocks are erased as soon as they are closed
// or freed, and reset() replaces the whole System, freeing everything at once.
class Device;
class Buffer;

// An open memory file reads the caller's bytes in place: only the pointer is kept, so those bytes
// must outlive the handle until mmioClose.
struct MemoryFile {
    const uint8_t* data;
    uint32_t size;
    uint32_t position;
};

struct GlobalBlock {
    std::vector<uint8_t> bytes;
    // Count of GlobalLock calls not yet matched by GlobalUnlock.
    int locks = 0;
};

constexpr std::size_t kMaxLogged = 10000;
// Released devices and buffers kept as husks, of each kind; the oldest go
// first. (A module's host forgets an object when it is released.)
constexpr std::size_t kMaxHusks = 256;
// The misuse list keeps its first kMaxMisuse entries and drops later ones, unlike the call log,
// which keeps the newest.
constexpr std::size_t kMaxMisuse = 1000;

struct System {
    std::string executable_path = "/opt/sim/panelhost";
    std::vector<std::pair<std::string, HWND>> windows;
    // Window handles are handed out from here in steps of 0x10, so none is ever null and no two
    // are equal.
    uintptr_t next_window = 0x10010;
    // Per step, the pending failures, each counting down the calls still to come before it fires.
    std::map<Step, std::vector<int>> countdowns;
    std::set<Step> always_failing;
    uint32_t first_lock_region_limit = 0;
    std::deque<std::string> log;
    std::vector<std::string> misuse;
    std::vector<std::unique_ptr<Device>> devices;
    std::vector<std::unique_ptr<Buffer>> buffers;
    MadeObjects made{0, 0};
    std::vector<std::unique_ptr<MemoryFile>> files;
    std::vector<std::unique_ptr<GlobalBlock>> blocks;
    std::map<std::pair<std::string, uint32_t>, std::vector<uint8_t>> resources;
    // Loaded-resource counts by data address; an entry is erased when its count returns to zero.
    std::map<const void*, int> loaded_resources;
};

System& system() {
    // A function-local static, built on first use, so every caller sees the same System without
    // depending on the order in which globals are initialised.
    static System instance;
    return instance;
}

void note_misuse(std::string what) {
    if (system().misuse.size() < kMaxMisuse) system().misuse.push_back(std::move(what));
}

// Every pending countdown for the step is decremented on each call, and any that reaches zero
// makes this call fail. For example, fail(Play, 2) stores 2: the next Play leaves 1 and succeeds,
// the one after reaches 0, fails, and the entry is removed. An always-failing step fails as well,
// and its countdowns still tick.
bool step_fails(Step step) {
    System& s = system();
    bool fails = s.always_failing.count(step) != 0;
    auto found = s.countdowns.find(step);
    if (found != s.countdowns.end()) {
        for (int& remaining : found->second)
            if (--remaining == 0) fails = true;
        std::erase_if(found->second, [](int remaining) { return remaining <= 0; });
    }
    return fails;
}

// Drops the oldest released objects past kMaxHusks.
template <typename Object>
void trim_husks(std::vector<std::unique_ptr<Object>>& objects) {
    // Counts the husks first, then erases the oldest ones from the front until at most kMaxHusks
    // remain; live objects are never removed.
    std::size_t released = 0;
    for (const auto& object : objects) released += object->record.references <= 0;
    for (auto it = objects.begin(); released > kMaxHusks && it != objects.end();) {
        if ((*it)->record.references <= 0) {
            it = objects.erase(it);
            --released;
        } else {
            ++it;
        }
    }
}

// Only handles returned by add_window and still present since the last reset() count as known.
bool known_window(HWND window) {
    for (const auto& [name, handle] : system().windows)
        if (handle == window) return true;
    return false;
}

class Device final : public IDirectSound {
public:
    HRESULT CreateSoundBuffer(LPCDSBUFFERDESC description, LPDIRECTSOUNDBUFFER* buffer,
                              IUnknown* outer) override;

    // The window is recorded before it is checked, so a call rejected for its window or level
    // still leaves that window in the record while the level keeps its old value. Levels 1 to 4
    // are accepted.
    HRESULT SetCooperativeLevel(HWND window, DWORD level) override {
        if (!enter(Step::SetCooperativeLevel, "SetCooperativeLevel") || !usable("SetCooperativeLevel"))
            return DSERR_GENERIC;
        record.window = window;
        if (window && !known_window(window)) return DSERR_INVALIDPARAM;
        if (level < 1 || level > 4) return DSERR_INVALIDPARAM;
        record.level = level;
        return DS_OK;
    }

    // Release only lowers the count; the object stays in System as a husk, and a Release on a husk
    // is noted as misuse and returns 0.
    ULONG Release() override {
        log("Release device");
        if (!usable("Release")) return 0;
        return ULONG(--record.references);
    }

    bool usable(const char* what) {
        if (record.references > 0) return true;
        note_misuse(std::string(what) + " on a released device");
        return false;
    }

    DeviceRecord record{.object = this};
};

class Buffer final : public IDirectSoundBuffer {
public:
    HRESULT Lock(DWORD offset, DWORD bytes, LPVOID* region1, DWORD* bytes1, LPVOID* region2,
                 DWORD* bytes2, DWORD flags) override {
        // Region 1 runs from offset to the buffer's end or to the requested length, whichever
        // comes first; the rest wraps to the buffer's start. With 100 bytes, offset 90 and length
        // 20, region 1 is 10 bytes at 90 and region 2 is 10 bytes at 0. With a first-region limit
        // of 4, offset 0 and length 100, region 1 is 4 bytes and region 2 is the 96 bytes that
        // follow it.
        if (!enter(Step::Lock, "Lock") || !usable("Lock")) return DSERR_GENERIC;
        const DWORD size = DWORD(record.contents.size());
        if (!region1 || !bytes1 || offset >= size || bytes == 0 || bytes > size || flags != 0 ||
            record.locked)
            return DSERR_INVALIDPARAM;
        DWORD first = std::min(bytes, size - offset);
        const bool wraps = first < bytes;
        const DWORD limit = system().first_lock_region_limit;
        if (limit != 0 && first > limit) first = limit;
        uint8_t* second_start = wraps ? record.contents.data() : record.contents.data() + offset + first;
        *region1 = record.contents.data() + offset;
        *bytes1 = first;
        // The outputs are written before the check below, so when region 2 is needed but its
        // pointers are null the caller gets partial outputs, an error, and an unlocked buffer.
        if (region2) *region2 = bytes > first ? second_start : nullptr;
        if (bytes2) *bytes2 = bytes - first;
        if (bytes > first && (!region2 || !bytes2)) return DSERR_INVALIDPARAM;
        record.locked = true;
        // Remembered so that Unlock can check that the caller hands back the regions this Lock
        // gave out.
        lock_regions = {*region1, *bytes1, bytes > first ? second_start : nullptr, bytes - first};
        return DS_OK;
    }

    HRESULT Unlock(LPVOID region1, DWORD bytes1, LPVOID region2, DWORD bytes2) override {
        if (!enter(Step::Unlock, "Unlock") || !usable("Unlock")) return DSERR_GENERIC;
        if (!record.locked) {
            note_misuse("Unlock of a buffer that is not locked");
            return DSERR_INVALIDPARAM;
        }
        // Shorter byte counts than were handed out are accepted; region 2's address is compared
        // only when bytes are returned in it.
        if (region1 != lock_regions.region1 || bytes1 > lock_regions.bytes1 ||
            (bytes2 != 0 && region2 != lock_regions.region2) || bytes2 > lock_regions.bytes2) {
            note_misuse("Unlock with regions that Lock did not hand out");
            return DSERR_INVALIDPARAM;
        }
        record.locked = false;
        return DS_OK;
    }

    HRESULT SetCurrentPosition(DWORD position) override {
        if (!enter(Step::SetCurrentPosition, "SetCurrentPosition") || !usable("SetCurrentPosition"))
            return DSERR_GENERIC;
        // The position must lie inside the buffer, so 0 is the only valid position of the smallest
        // buffer's first byte and size-1 is the last.
        if (position >= record.contents.size()) return DSERR_INVALIDPARAM;
        record.position = position;
        return DS_OK;
    }

    // Nothing is played: only the number of plays and the flags of the latest one are recorded.
    HRESULT Play(DWORD reserved, DWORD priority, DWORD flags) override {
        if (!enter(Step::Play, "Play") || !usable("Play")) return DSERR_GENERIC;
        if (reserved != 0 || priority != 0) return DSERR_INVALIDPARAM;
        ++record.plays;
        record.last_play_flags = flags;
        return DS_OK;
    }

    ULONG Release() override {
        log("Release buffer");
        if (!usable("Release")) return 0;
        // The samples are freed on the last release, leaving just the record for misuse checks.
        if (--record.references == 0) {
            record.contents = {};
            record.locked = false;
        }
        return ULONG(record.references);
    }

    bool usable(const char* what) {
        if (record.references > 0) return true;
        note_misuse(std::string(what) + " on a released buffer");
        return false;
    }

    struct Regions {
        void* region1;
        DWORD bytes1;
        void* region2;
        DWORD bytes2;
    };
    Regions lock_regions{};
    BufferRecord record{.object = this};
};

// Accepts only self-consistent PCM. For example, 2 channels of 16 bits need a block align of 4,
// and at 22050 samples per second an average of 88200 bytes per second.
bool valid_pcm(const WAVEFORMATEX& format) {
    return format.wFormatTag == WAVE_FORMAT_PCM && (format.nChannels == 1 || format.nChannels == 2) &&
           (format.wBitsPerSample == 8 || format.wBitsPerSample == 16) &&
           format.nSamplesPerSec >= 100 && format.nSamplesPerSec <= 200000 &&
           format.nBlockAlign == format.nChannels * format.wBitsPerSample / 8 &&
           format.nAvgBytesPerSec == format.nSamplesPerSec * format.nBlockAlign;
}

HRESULT Device::CreateSoundBuffer(LPCDSBUFFERDESC description, LPDIRECTSOUNDBUFFER* buffer,
                                  IUnknown* outer) {
    if (!enter(Step::CreateSoundBuffer, "CreateSoundBuffer") || !usable("CreateSoundBuffer"))
        return DSERR_GENERIC;
    // Any rejection leaves *buffer untouched; a buffer must hold 4 to 0x0FFFFFFF bytes.
    if (!description || !buffer || outer || description->dwSize != sizeof(DSBUFFERDESC) ||
        !description->lpwfxFormat || !valid_pcm(*description->lpwfxFormat) ||
        description->dwBufferBytes < 4 || description->dwBufferBytes > 0x0FFFFFFF)
        return DSERR_INVALIDPARAM;
    auto created = std::make_unique<Buffer>();
    BufferRecord& r = created->record;
    r.device = this;
    r.description = *description;
    r.format = *description->lpwfxFormat;
    // New buffers start zero-filled.
    r.contents.assign(description->dwBufferBytes, 0);
    r.references = 1;
    *buffer = created.get();
    // Trimmed before the new buffer is added, so the new live buffer never counts among the husks.
    trim_husks(system().buffers);
    system().buffers.push_back(std::move(created));
    ++system().made.buffers;
    return DS_OK;
}

// An unknown handle, including one already closed, is noted as misuse and yields null.
MemoryFile* find_file(HMMIO handle, const char* what) {
    for (const auto& file : system().files)
        if (reinterpret_cast<HMMIO>(file.get()) == handle) return file.get();
    note_misuse(std::string(what) + " on a memory file that is not open");
    return nullptr;
}

GlobalBlock* find_block(HGLOBAL handle, const char* what) {
    for (const auto& block : system().blocks)
        if (reinterpret_cast<HGLOBAL>(block.get()) == handle) return block.get();
    note_misuse(std::string(what) + " on a global block that is not allocated");
    return nullptr;
}

// RIFF fields are little-endian, so bytes are assembled low byte first whatever the host's byte
// order.
uint32_t read_u32(const uint8_t* p) {
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

}  // namespace

// ---------------------------------------------------------------- control

void reset() {
    // Assigning a fresh System destroys every owned device, buffer, file and block, which is why
    // earlier pointers become invalid.
    System& s = system();
    s = System{};
}

void fail(Step step, int occurrence) { system().countdowns[step].push_back(std::max(occurrence, 1)); }
void fail_always(Step step) { system().always_failing.insert(step); }
void set_executable_path(const std::string& path) { system().executable_path = path; }

HWND add_window(const std::string& class_name) {
    System& s = system();
    HWND window = reinterpret_cast<HWND>(s.next_window);
    s.next_window += 0x10;
    s.windows.emplace_back(class_name, window);
    return window;
}

void limit_first_lock_region(uint32_t bytes) { system().first_lock_region_limit = bytes; }

void set_resource(const std::string& type, uint32_t id, std::vector<uint8_t> bytes) {
    // Placing the same type and id again replaces the earlier bytes.
    system().resources[{type, id}] = std::move(bytes);
}

std::vector<std::string> calls() { return {system().log.begin(), system().log.end()}; }
int count_calls(const std::string& name) { return int(std::count(system().log.begin(), system().log.end(), name)); }
void clear_calls() { system().log.clear(); }

std::vector<DeviceRecord> devices() {
    std::vector<DeviceRecord> records;
    for (const auto& device : system().devices) records.push_back(device->record);
    return records;
}

std::vector<BufferRecord> buffers() {
    std::vector<BufferRecord> records;
    for (const auto& buffer : system().buffers) records.push_back(buffer->record);
    return records;
}

MadeObjects made_objects() { return system().made; }

// Memory files and global blocks are erased when closed or freed, so their container sizes are the
// live counts.
LiveObjects live_objects() {
    const System& s = system();
    LiveObjects live{};
    for (const auto& device : s.devices) live.devices += device->record.references > 0;
    for (const auto& buffer : s.buffers) live.buffers += buffer->record.references > 0;
    live.memory_files = int(s.files.size());
    live.global_blocks = int(s.blocks.size());
    for (const auto& block : s.blocks) live.locked_global_blocks += block->locks > 0;
    for (const auto& [data, count] : s.loaded_resources) live.loaded_resources += count;
    return live;
}

std::vector<std::string> misuse() { return system().misuse; }

// The log is bounded: once it holds kMaxLogged calls, each new call pushes out the oldest.
void log(const char* name) {
    std::deque<std::string>& calls = system().log;
    if (calls.size() >= kMaxLogged) calls.pop_front();
    calls.emplace_back(name);
}

bool enter(Step step, const char* name) {
    log(name);
    return !step_fails(step);
}

bool find_placed_resource(const char* type, uint32_t id, const uint8_t** data, uint32_t* size) {
    auto found = system().resources.find({type, id});
    if (found == system().resources.end()) return false;
    *data = found->second.data();
    *size = uint32_t(found->second.size());
    return true;
}

void resource_loaded(const void* data) { ++system().loaded_resources[data]; }

// A free with no matching load, or one beyond the number of loads, is noted as misuse and changes
// nothing.
void resource_freed(const void* data) {
    auto found = system().loaded_resources.find(data);
    if (found == system().loaded_resources.end() || found->second == 0) {
        note_misuse("FreeResource of a resource that is not loaded");
        return;
    }
    if (--found->second == 0) system().loaded_resources.erase(found);
}

}  // namespace standin

// ---------------------------------------------------------------- the Windows API

using standin::enter;
using standin::Step;

extern "C" {

HRESULT DirectSoundCreate(LPCGUID device, LPDIRECTSOUND* sound, IUnknown* outer) {
    // A forced failure returns before the arguments are checked; only the default device (a null
    // GUID) with no aggregation is accepted.
    if (!enter(Step::DirectSoundCreate, "DirectSoundCreate")) return DSERR_NODRIVER;
    if (!sound || device || outer) return DSERR_INVALIDPARAM;
    auto created = std::make_unique<standin::Device>();
    created->record.references = 1;
    *sound = created.get();
    standin::trim_husks(standin::system().devices);
    standin::system().devices.push_back(std::move(created));
    ++standin::system().made.devices;
    return DS_OK;
}

// The position starts at 0, and the caller's buffer is read in place rather than copied.
HMMIO mmioOpenA(LPSTR file_name, LPMMIOINFO info, DWORD flags) {
    if (!enter(Step::MmioOpen, "mmioOpenA")) return nullptr;
    (void)flags;
    // Only memory files are served: no name, the MEM I/O code, a buffer.
    if (file_name || !info || info->fccIOProc != FOURCC_MEM || info->pIOProc || !info->pchBuffer ||
        info->cchBuffer <= 0)
        return nullptr;
    auto file = std::make_unique<standin::MemoryFile>(standin::MemoryFile{
        reinterpret_cast<const uint8_t*>(info->pchBuffer), uint32_t(info->cchBuffer), 0});
    HMMIO handle = reinterpret_cast<HMMIO>(file.get());
    standin::system().files.push_back(std::move(file));
    return handle;
}

// Scans chunk headers from the current position up to the end of the file, or of the parent's data
// when one is given. Chunks are padded to an even size: a chunk at 12 of size 17 has its data at
// 20, and the next header is at 20+17+1=38. On a match the position moves past the header, and for
// RIFF and LIST chunks past the form type too, so a following descend with this chunk as parent
// walks its subchunks. Chunks other than RIFF and LIST report a form type of 0.
MMRESULT mmioDescend(HMMIO handle, LPMMCKINFO chunk, const MMCKINFO* parent, UINT flags) {
    if (!enter(Step::MmioDescend, "mmioDescend")) return MMIOERR_CHUNKNOTFOUND;
    standin::MemoryFile* file = standin::find_file(handle, "mmioDescend");
    if (!file || !chunk) return MMIOERR_CHUNKNOTFOUND;
    uint64_t end = file->size;
    if (parent) end = std::min<uint64_t>(end, uint64_t(parent->dwDataOffset) + parent->cksize);
    uint64_t position = file->position;
    while (position + 8 <= end) {
        const uint8_t* header = file->data + position;
        const FOURCC id = standin::read_u32(header);
        const DWORD size = standin::read_u32(header + 4);
        const uint64_t data = position + 8;
        const bool has_type = id == FOURCC_RIFF || id == FOURCC_LIST;
        const FOURCC type = has_type && data + 4 <= end ? standin::read_u32(file->data + data) : 0;
        bool match;
        if (flags & MMIO_FINDRIFF)
            match = id == FOURCC_RIFF && type == chunk->fccType;
        else if (flags & MMIO_FINDCHUNK)
            match = id == chunk->ckid;
        else
            match = true;  // descend into whatever chunk starts here
        if (match) {
            *chunk = {.ckid = id, .cksize = size, .fccType = type, .dwDataOffset = DWORD(data), .dwFlags = 0};
            file->position = uint32_t(std::min<uint64_t>(data + (has_type ? 4 : 0), file->size));
            return MMSYSERR_NOERROR;
        }
        position = data + size + (size & 1);
    }
    return MMIOERR_CHUNKNOTFOUND;
}

LONG mmioRead(HMMIO handle, HPSTR buffer, LONG bytes) {
    if (!enter(Step::MmioRead, "mmioRead")) return -1;
    standin::MemoryFile* file = standin::find_file(handle, "mmioRead");
    if (!file || !buffer || bytes < 0) return -1;
    // Reads at most what remains, so a read at the end returns 0 and a negative length returns -1.
    const uint32_t count = std::min<uint32_t>(uint32_t(bytes), file->size - file->position);
    std::memcpy(buffer, file->data + file->position, count);
    file->position += count;
    return LONG(count);
}

MMRESULT mmioAscend(HMMIO handle, LPMMCKINFO chunk, UINT flags) {
    if (!enter(Step::MmioAscend, "mmioAscend")) return MMIOERR_CANNOTSEEK;
    standin::MemoryFile* file = standin::find_file(handle, "mmioAscend");
    if (!file || !chunk || flags != 0) return MMIOERR_CANNOTSEEK;
    // Moves to the end of the chunk's data plus its pad byte, clamped to the file's end; only
    // flags 0 are accepted.
    const uint64_t end = uint64_t(chunk->dwDataOffset) + chunk->cksize + (chunk->cksize & 1);
    file->position = uint32_t(std::min<uint64_t>(end, file->size));
    return MMSYSERR_NOERROR;
}

MMRESULT mmioClose(HMMIO handle, UINT flags) {
    standin::log("mmioClose");
    (void)flags;
    auto& files = standin::system().files;
    for (auto it = files.begin(); it != files.end(); ++it)
        if (reinterpret_cast<HMMIO>(it->get()) == handle) {
            // Erasing the record ends the handle; any later call with it is noted as misuse.
            files.erase(it);
            return MMSYSERR_NOERROR;
        }
    standin::note_misuse("mmioClose on a memory file that is not open");
    return MMIOERR_CANNOTSEEK;
}

HGLOBAL GlobalAlloc(UINT flags, SIZE_T bytes) {
    if (!enter(Step::GlobalAlloc, "GlobalAlloc")) return nullptr;
    if (flags != GMEM_MOVEABLE) return nullptr;  // the only kind the click needs
    if (bytes > (SIZE_T(1) << 28)) return nullptr;  // more than this machine's Windows would give
    auto block = std::make_unique<standin::GlobalBlock>();
    // Filled with 0xCD, not zeros, so a caller that reads before writing sees nonzero bytes.
    block->bytes.assign(bytes, 0xCD);  // not zeroed, as Windows does not zero it either
    HGLOBAL handle = reinterpret_cast<HGLOBAL>(block.get());
    standin::system().blocks.push_back(std::move(block));
    return handle;
}

LPVOID GlobalLock(HGLOBAL handle) {
    if (!enter(Step::GlobalLock, "GlobalLock")) return nullptr;
    standin::GlobalBlock* block = standin::find_block(handle, "GlobalLock");
    // A zero-byte movable block has no memory to lock, as on Windows.
    if (!block || block->bytes.empty()) return nullptr;
    ++block->locks;
    return block->bytes.data();
}

BOOL GlobalUnlock(HGLOBAL handle) {
    standin::log("GlobalUnlock");
    standin::GlobalBlock* block = standin::find_block(handle, "GlobalUnlock");
    if (!block || block->locks == 0) return FALSE;
    // Returns TRUE while the block stays locked and FALSE once the last lock is released.
    return --block->locks > 0;
}

HGLOBAL GlobalFree(HGLOBAL handle) {
    standin::log("GlobalFree");
    auto& blocks = standin::system().blocks;
    for (auto it = blocks.begin(); it != blocks.end(); ++it)
        if (reinterpret_cast<HGLOBAL>(it->get()) == handle) {
            // The block is freed even while still locked; on success null is returned, and on an
            // unknown handle the handle itself.
            blocks.erase(it);
            return nullptr;
        }
    standin::note_misuse("GlobalFree on a global block that is not allocated");
    return handle;
}

// Windows XP's contract, the least forgiving one: a path that does not fit
// is cut to `size` characters and left without its terminating zero.
DWORD GetModuleFileNameA(HMODULE module, LPSTR path, DWORD size) {
    standin::log("GetModuleFileNameA");
    if (module || !path || size == 0) return 0;  // only the executable is known here
    const std::string& executable = standin::system().executable_path;
    // With the default path of 18 characters: size 10 copies 10 characters and returns 10 with no
    // terminator; size 18 returns 18, again unterminated; only size 19 or more gets the zero.
    const DWORD length = DWORD(std::min<std::size_t>(executable.size(), size));
    std::memcpy(path, executable.data(), length);
    if (length < size) path[length] = '\0';
    return length;
}

HWND FindWindowA(LPCSTR class_name, LPCSTR window_name) {
    standin::log("FindWindowA");
    // The stand-in's windows have empty titles.
    if (window_name && *window_name) return nullptr;
    // Returns the first added window with that class; a null class never matches.
    for (const auto& [name, handle] : standin::system().windows)
        if (class_name && name == class_name) return handle;
    return nullptr;
}

// Splits "D:\dir\sub\name.ext" (either slash) into "D:", "\dir\sub\", "name"
// and ".ext"; each output is optional and receives a zero-terminated copy.
void _splitpath(const char* path, char* drive, char* dir, char* file_name, char* ext) {
    standin::log("_splitpath");
    // Each output receives the whole piece, so the caller's buffer must be large enough for it.
    auto copy = [](char* out, const char* begin, const char* end) {
        if (!out) return;
        std::memcpy(out, begin, std::size_t(end - begin));
        out[end - begin] = '\0';
    };
    const char* end = path + std::strlen(path);
    const char* rest = path;
    // A drive is split off only when the second character is a colon.
    if (path[0] != '\0' && path[1] == ':') rest = path + 2;
    copy(drive, path, rest);
    const char* name = rest;
    // The directory runs up to and including the last slash or backslash.
    for (const char* p = rest; p != end; ++p)
        if (*p == '\\' || *p == '/') name = p + 1;
    copy(dir, rest, name);
    const char* dot = end;
    // The extension starts at the last dot of the name: "a.b.c" gives "a.b" and ".c", ".profile"
    // gives an empty name, and a name without a dot gives an empty extension.
    for (const char* p = name; p != end; ++p)
        if (*p == '.') dot = p;
    copy(file_name, name, dot);
    copy(ext, dot, end);
}

}  // extern "C"
