// The emulated WINMM: memory files only (mmioOpenA with a buffer, no name),
// walked by mmioDescend, mmioRead, mmioAscend and mmioClose on the platform;
// the platform reads a copy of the module's bytes.
//
// Limits (per module):
//   kMaxMemoryFile        4 MB     one memory file
//   kMaxMemoryFiles       16       memory files open at once
//   kMaxMemoryFileBytes   8 MB     all its open memory files
// A read takes at most what the file holds.
#include <algorithm>
#include <cstring>

#include "host/loading/i686/windows/support.h"

namespace host::i686 {

using windows::over_limit;

namespace {

// Each limit is checked only when mmioOpenA gets a buffer, so a call without one never meets the
// per-file, count or total checks.
constexpr uint32_t kMaxMemoryFile = 4u << 20;
constexpr std::size_t kMaxMemoryFiles = 16;
constexpr uint32_t kMaxMemoryFileBytes = 8u << 20;

}  // namespace

namespace {

// MMIOINFO as a 32-bit module lays it out (72 bytes).
constexpr uint32_t kMmioInfoSize = 72;
// Byte offsets of dwFlags' neighbours in the 32-bit MMIOINFO, used to read fields one by one
// because the host's own MMIOINFO holds pointers whose size and placement can differ from the
// module's layout.
constexpr uint32_t kMmioIoProcedure = 4, kMmioIoFunction = 8, kMmioBufferSize = 20, kMmioBuffer = 24;

// Copies the five 32-bit MMCKINFO fields (20 bytes) field by field into the host's structure.
void read_chunk(const Machine& machine, uint32_t address, MMCKINFO& chunk) {
    chunk.ckid = machine.read<uint32_t>(address);
    chunk.cksize = machine.read<uint32_t>(address + 4);
    chunk.fccType = machine.read<uint32_t>(address + 8);
    chunk.dwDataOffset = machine.read<uint32_t>(address + 12);
    chunk.dwFlags = machine.read<uint32_t>(address + 16);
}

// Writes all five fields back as one 20-byte block, asking the machine for a writable guest range.
void write_chunk(Machine& machine, uint32_t address, const MMCKINFO& chunk) {
    const uint32_t fields[5] = {chunk.ckid, chunk.cksize, chunk.fccType, chunk.dwDataOffset, chunk.dwFlags};
    std::memcpy(machine.guest_pointer(address, sizeof fields, true), fields, sizeof fields);
}

// A procedure address the platform may hold but never call: the stand-in
// refuses files with their own I/O procedure.
LONG foreign_io_procedure(LPSTR, UINT, intptr_t, intptr_t) { return 0; }

}  // namespace

// The byte counts given to add are four per stdcall argument: 12 for three arguments, 16 for four,
// 8 for two.
void WindowsApi::add_winmm() {
    constexpr auto std_ = Convention::Stdcall;
    const char* w = "WINMM";
    add(w, "mmioOpenA", std_, 12, [this](StubCall& c) {
        const uint32_t name = c.argument(0), info_address = c.argument(1), flags = c.argument(2);
        std::string file_name;
        if (name) file_name = machine_.read_string(name, 260);
        auto file = std::make_unique<MemoryFile>();
        MMIOINFO info = {};
        if (info_address) {
            // Checks the whole 72-byte record up front, rather than only the fields read below.
            machine_.guest_pointer(info_address, kMmioInfoSize, false);
            info.dwFlags = machine_.read<uint32_t>(info_address);
            info.fccIOProc = machine_.read<uint32_t>(info_address + kMmioIoProcedure);
            // A nonzero guest procedure address is never passed on; the platform gets the host
            // function instead, so it sees that a procedure was given.
            if (machine_.read<uint32_t>(info_address + kMmioIoFunction)) info.pIOProc = foreign_io_procedure;
            info.cchBuffer = int32_t(machine_.read<uint32_t>(info_address + kMmioBufferSize));
            const uint32_t buffer = machine_.read<uint32_t>(info_address + kMmioBuffer);
            if (buffer && info.cchBuffer > 0) {
                const uint32_t size = uint32_t(info.cchBuffer);
                // The three checks run before any bytes are charged or copied. With two 4 MB files
                // open, any further buffer fails the total check; with 16 open, a 17th fails the
                // count check.
                if (size > kMaxMemoryFile) over_limit("a memory file of " + std::to_string(size) + " bytes", kMaxMemoryFile, "bytes");
                if (memory_files_.size() >= kMaxMemoryFiles) over_limit("the module's count of open memory files", kMaxMemoryFiles, "files");
                if (memory_file_bytes_ + size > kMaxMemoryFileBytes)
                    over_limit("the size of the module's open memory files", kMaxMemoryFileBytes, "bytes");
                machine_.charge_bytes(size);
                const uint8_t* bytes = machine_.guest_pointer(buffer, size, false);
                file->bytes.assign(bytes, bytes + size);
                // The platform works on the host copy, so later writes by the module to its own
                // buffer are not seen.
                info.cchBuffer = LONG(size);
                info.pchBuffer = reinterpret_cast<HPSTR>(file->bytes.data());
            }
        }
        file->native = mmioOpenA(name ? file_name.data() : nullptr, info_address ? &info : nullptr, flags);
        if (!file->native) return c.result(0);
        // Handles come from next_handle_ in steps of 4, a counter shared with FindWindowA.
        const uint32_t handle = next_handle_;
        next_handle_ += 4;
        // The totals grow only after a successful open; a failed open drops the copy and leaves
        // them unchanged.
        memory_file_bytes_ += uint32_t(file->bytes.size());
        memory_files_[handle] = std::move(file);
        c.result(handle);
    });
    // An unknown handle yields null, which is handed to the platform as it stands.
    auto native_file = [this](uint32_t handle) -> HMMIO {
        auto found = memory_files_.find(handle);
        return found == memory_files_.end() ? nullptr : found->second->native;
    };
    add(w, "mmioDescend", std_, 16, [this, native_file](StubCall& c) {
        MMCKINFO chunk = {}, parent = {};
        const uint32_t chunk_address = c.argument(1), parent_address = c.argument(2);
        if (chunk_address) read_chunk(machine_, chunk_address, chunk);
        if (parent_address) read_chunk(machine_, parent_address, parent);
        const MMRESULT result = mmioDescend(native_file(c.argument(0)), chunk_address ? &chunk : nullptr,
                                            parent_address ? &parent : nullptr, c.argument(3));
        // Only the chunk is written back; the parent is input only.
        if (chunk_address) write_chunk(machine_, chunk_address, chunk);
        c.result(result);
    });
    add(w, "mmioRead", std_, 12, [this, native_file](StubCall& c) {
        const uint32_t buffer = c.argument(1);
        const int32_t wanted = int32_t(c.argument(2));
        // No read takes more than the file holds.
        auto found = memory_files_.find(c.argument(0));
        const std::size_t most = found == memory_files_.end() ? 0 : found->second->bytes.size();
        // The host buffer holds min(max(wanted, 0), file size) bytes. For a 1000-byte file and a
        // request of 5000, it holds 1000 bytes and the platform is asked for 1000; an unknown
        // handle gives an empty buffer.
        std::vector<uint8_t> bytes(std::min<std::size_t>(std::size_t(std::max<int32_t>(wanted, 0)), most), 0);
        // A negative request is passed to the platform unchanged, with the empty buffer.
        const LONG read = mmioRead(native_file(c.argument(0)), reinterpret_cast<HPSTR>(bytes.data()),
                                   wanted < 0 ? wanted : LONG(bytes.size()));
        if (read > 0) {
            // At most the buffer's size is charged and copied into the module's memory.
            const std::size_t size = std::min<std::size_t>(read, bytes.size());
            machine_.charge_bytes(size);
            std::memcpy(machine_.guest_pointer(buffer, uint32_t(size), true), bytes.data(), size);
        }
        // A negative result from the platform reaches the module as its 32-bit two's-complement
        // value.
        c.result(uint32_t(read));
    });
    add(w, "mmioAscend", std_, 12, [this, native_file](StubCall& c) {
        MMCKINFO chunk = {};
        const uint32_t chunk_address = c.argument(1);
        if (chunk_address) read_chunk(machine_, chunk_address, chunk);
        const MMRESULT result = mmioAscend(native_file(c.argument(0)), chunk_address ? &chunk : nullptr, c.argument(2));
        if (chunk_address) write_chunk(machine_, chunk_address, chunk);
        c.result(result);
    });
    add(w, "mmioClose", std_, 8, [this, native_file](StubCall& c) {
        // The platform's file is closed first; the record and its bytes are dropped after, and an
        // unknown handle changes nothing here.
        const MMRESULT result = mmioClose(native_file(c.argument(0)), c.argument(1));
        auto found = memory_files_.find(c.argument(0));
        if (found != memory_files_.end()) {
            memory_file_bytes_ -= uint32_t(found->second->bytes.size());
            memory_files_.erase(found);
        }
        c.result(result);
    });
}

}  // namespace host::i686
