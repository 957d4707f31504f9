// Loading: an emulated x86-32 CPU with its own address space, on which the
// host runs a 32-bit module file (Unicorn, QEMU's translator).
//
// The machine owns the memory map (the module's image, a stack, a heap, the
// host's code and data pages, the descriptor table and the thread block that
// FS points at), the stubs through which module code calls host functions,
// and the calls the host makes into module code.
//
// Address space (everything else is unmapped, so a stray pointer faults):
//   0x00001000  descriptor table (FS and SS need one in 32-bit mode)
//   0x00002000  thread block (FS base: self pointer, TLS slots) and process block
//   0x00100000  stack, 1 MB, growing down from 0x00200000
//   0x00300000  host code: one stub per host function (a hook runs the host
//               side, then the stub's own RET returns, popping __stdcall
//               arguments); a page holding only the return points of host
//               calls; helper routines
//   0x00310000  host data: the service table, interface tables, C runtime data
//   0x01000000  heap, 64 MB (the C runtime's allocations and the host's)
//   elsewhere   the module's image, at its preferred base when free
//
// A call into module code (call()) pushes the arguments and a return address
// of the host's, runs until the code returns there, and then checks that the
// stack pointer is back where the caller expects it for a __stdcall function.
// A call ends early with a fault (never a crash of the host) on a bad memory
// access, an invalid instruction, a processor exception, a host function the
// module may not call, or when it runs past its instruction budget; the fault
// text says what happened where. After a fault the next call starts from a
// clean stack and floating-point state; the module's memory keeps whatever
// the faulting call wrote.
//
// Confinement: module code runs in user mode (ring 3: privileged
// instructions such as HLT, CLI, IN/OUT or a load of a control or descriptor
// register are a general protection fault), and no page is ever writable and
// executable at once, so code cannot rewrite itself and the emulator's
// translations of it stay as many as the code pages it has. Host functions
// that write where the module tells them to go through guest_pointer(),
// which holds them to the pages the module itself may write.
//
// Budget: a call runs at most its instruction budget of module instructions,
// and the host functions it calls together at most the same number of
// instruction-equivalents of host work (charge(): every host function call
// costs kStubCallCost, bulk work one per 4 bytes it touches). Past either, the
// call ends with a fault naming the host function or the instruction count.
//
// Heap: best fit from free ranges kept by size and by address, so that an
// allocation and a release cost O(log n) however fragmented the heap is.
//
// The machine runs one call at a time: a host function that would need to
// call back into the module is written as module-side code (a helper
// routine), not as a nested call. Not thread-safe: the panel session
// serialises calls into its modules.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <span>
#include <stdexcept>
#include <string>
#include <vector>

struct uc_struct;
struct uc_context;

namespace host::i686 {

constexpr uint32_t kGdtAddress = 0x00001000;
constexpr uint32_t kThreadBlock = 0x00002000;
constexpr uint32_t kProcessBlock = 0x00003000;
constexpr uint32_t kStackBottom = 0x00100000;
constexpr uint32_t kStackTop = 0x00200000;
constexpr uint32_t kHostCode = 0x00300000;
constexpr uint32_t kHostCodeSize = 0x10000;
constexpr uint32_t kStubArea = 0x8000;  // the first 32 KB of host code: stubs, 4 bytes each
constexpr uint32_t kHostData = 0x00310000;
constexpr uint32_t kHostDataSize = 0x10000;
constexpr uint32_t kHeapBase = 0x01000000;
constexpr uint32_t kHeapSize = 64u << 20;
constexpr uint32_t kReservedEnd = kHeapBase + kHeapSize;  // images go above this when they can
constexpr uint32_t kRelocatedBase = 0x10000000;           // where an image goes whose base is taken

// Module instructions a single call may run before it is taken as a runaway
// loop. The shipped modules' calls, their start-up code included, each run
// under a thousand; a Winsel click on a 14 KB parameter text stays far below
// this too. A loop that never ends is stopped after 0.05-0.1 s of emulation,
// a few frames of the live panel. (Unicorn counts instructions at a cost
// hardly measurable per call; its time limit starts a thread per call.)
constexpr uint64_t kInstructionBudget = 2'000'000;

// Host work, in instruction-equivalents: one call of a host function, and
// one per this many bytes a host function copies, fills, compares or scans.
constexpr uint64_t kStubCallCost = 16;
constexpr uint64_t kBytesPerInstruction = 4;

// An address of the emulated machine as messages and reports write it: 0x0040A1F0.
std::string guest_address(uint32_t address);

// Page protections of the emulated memory.
enum Protection : uint32_t { kRead = 1, kWrite = 2, kExecute = 4 };

class MachineError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class Machine;

// A call in progress of a host function from module code: its arguments as
// 32-bit words from the stack, and its result.
class StubCall {
public:
    uint32_t argument(std::size_t index) const;
    // Where argument `index` sits on the stack (the variable arguments of a
    // __cdecl function start there).
    uint32_t argument_address(std::size_t index) const { return esp_ + 4 + uint32_t(index) * 4; }
    void result(uint32_t value) { eax_ = value; }

private:
    friend class Machine;
    StubCall(Machine& machine, uint32_t esp) : machine_(machine), esp_(esp) {}
    Machine& machine_;
    uint32_t esp_;
    uint32_t eax_ = 0;
};

// How a host function leaves the stack: __stdcall pops its arguments
// (Windows API, panel services, interface methods), __cdecl leaves them for
// the caller (the C runtime).
enum class Convention { Stdcall, Cdecl };

// What a call into module code returns.
enum class Returns { Integer, Floating };

struct CallOutcome {
    uint32_t eax = 0;
    double floating = 0;  // the x87 result, for Returns::Floating
    std::string fault;    // empty when the call returned normally
    bool ok() const { return fault.empty(); }
};

class Machine {
public:
    Machine();
    ~Machine();
    Machine(const Machine&) = delete;
    Machine& operator=(const Machine&) = delete;

    // ---- memory
    // Maps [address, address + size) (page multiples), backed by host memory
    // and filled with zeros. `name` is for messages.
    void map(uint32_t address, uint32_t size, uint32_t protection, const std::string& name);
    void protect(uint32_t address, uint32_t size, uint32_t protection);
    // The host's view of [address, address + size), or null when any of it is
    // unmapped. Valid until the machine is destroyed.
    uint8_t* host_pointer(uint32_t address, uint32_t size);
    const uint8_t* host_pointer(uint32_t address, uint32_t size) const;
    // The host's view of [address, address + size) for a host function
    // acting for the module: every page must be readable (`write` false) or
    // writable (`write` true) by module code. MachineError otherwise, naming
    // the range. A size of 0 gives null without a check.
    uint8_t* guest_pointer(uint32_t address, uint32_t size, bool write);
    // Whether module code may write all of [address, address + size).
    bool writable(uint32_t address, uint32_t size) const;
    // Whether the page holding `address` is executable (code).
    bool executable(uint32_t address) const;
    bool mapped(uint32_t address, uint32_t size) const { return host_pointer(address, size) != nullptr; }
    // The name and range of the region holding `address`, for messages and
    // for the memory queries of the C runtime; false when unmapped.
    bool region_of(uint32_t address, uint32_t* begin, uint32_t* size, uint32_t* protection) const;

    // Typed reads and writes; MachineError when the range is unmapped.
    template <typename T>
    T read(uint32_t address) const {
        T value;
        std::memcpy(&value, checked(address, sizeof(T)), sizeof(T));
        return value;
    }
    template <typename T>
    void write(uint32_t address, const T& value) {
        std::memcpy(checked(address, sizeof(T)), &value, sizeof(T));
    }
    void write_bytes(uint32_t address, std::span<const uint8_t> bytes);
    // A zero-terminated string of at most `limit` bytes; MachineError when it
    // is unmapped or has no terminator within the limit.
    std::string read_string(uint32_t address, std::size_t limit) const;

    // ---- heap (the module's C runtime and the host share it)
    // 16-byte aligned blocks; 0 when the heap is exhausted.
    uint32_t allocate(uint32_t size, bool zeroed = true);
    void release(uint32_t address);  // 0 and unknown addresses are ignored
    uint32_t reallocate(uint32_t address, uint32_t size);
    uint32_t block_size(uint32_t address) const;  // 0 when not a live block
    uint32_t heap_in_use() const { return heap_used_; }
    uint32_t heap_blocks() const { return uint32_t(heap_blocks_.size()); }

    // ---- host functions callable from module code
    using StubHandler = std::function<void(StubCall&)>;
    // Adds a host function; returns the address module code calls. `bytes`
    // is what a __stdcall function pops (4 per argument). A handler that
    // throws ends the module's call with the exception's text as the fault.
    uint32_t add_stub(const std::string& name, Convention convention, uint32_t bytes, StubHandler handler);
    // Writes module-side code into the host code area (after the stubs);
    // returns its address.
    uint32_t add_routine(std::span<const uint8_t> code);
    // Host data: `size` bytes of zeros in the host data pages.
    uint32_t add_data(uint32_t size);

    // ---- calls into module code
    // Calls `function` as __stdcall with 32-bit arguments.
    CallOutcome call(uint32_t function, std::span<const uint32_t> arguments, Returns returns = Returns::Integer);
    bool running() const { return running_; }
    // Ends the running call with `fault` (from a stub handler).
    void stop_with(const std::string& fault);
    void set_instruction_budget(uint64_t budget) { budget_ = budget; }
    uint64_t instruction_budget() const { return budget_; }
    // Charges host work of the running call (instruction-equivalents); past
    // the call's budget, MachineError, which ends the call from a host
    // function with its name.
    void charge(uint64_t work);
    void charge_bytes(uint64_t bytes) { charge(bytes / kBytesPerInstruction); }
    uint64_t host_work() const { return host_work_; }
    uint64_t calls() const { return calls_; }

private:
    struct Region {
        uint32_t begin = 0, size = 0;
        std::string name;
        uint8_t* memory = nullptr;          // host memory (mmap)
        std::vector<uint8_t> protections;  // one per 4 KB page
    };
    struct Stub {
        std::string name;
        Convention convention;
        uint32_t bytes;
        StubHandler handler;
    };

    void release_all();
    uint8_t* checked(uint32_t address, std::size_t size) const;
    const Region* find_region(uint32_t address) const;
    void set_up_segments();
    void enter_user_mode();
    void free_range_add(uint32_t address, uint32_t size);
    void free_range_remove(std::map<uint32_t, uint32_t>::iterator range);
    void reset_processor();
    std::string describe_error(int error) const;
    static void on_stub(uc_struct* engine, uint64_t address, uint32_t size, void* self);
    static bool on_bad_memory(uc_struct* engine, int type, uint64_t address, int size, int64_t value, void* self);
    static void on_interrupt(uc_struct* engine, uint32_t number, void* self);
    static bool on_invalid_instruction(uc_struct* engine, void* self);
    static uint32_t on_port_in(uc_struct* engine, uint32_t port, int size, void* self);
    static void on_port_out(uc_struct* engine, uint32_t port, int size, uint32_t value, void* self);

    uc_struct* engine_ = nullptr;
    uc_context* clean_ = nullptr;  // the processor's state before any call
    std::map<uint32_t, Region> regions_;  // by begin address
    std::vector<Stub> stubs_;
    uint32_t routine_end_ = 0;
    uint32_t data_end_ = kHostData;
    uint32_t return_integer_ = 0;   // return point of integer calls
    uint32_t return_floating_ = 0;  // return point of floating calls: stores ST0, then ends
    uint32_t floating_end_ = 0;

    // Heap: live blocks and free ranges, by address.
    std::map<uint32_t, uint32_t> heap_blocks_;
    std::map<uint32_t, uint32_t> heap_free_;
    std::set<std::pair<uint32_t, uint32_t>> heap_free_by_size_;  // (size, address)
    uint32_t heap_used_ = 0;

    bool running_ = false;
    std::string fault_;          // set by hooks during a call
    uint32_t stub_esp_ = 0;
    uint64_t budget_ = kInstructionBudget;
    uint64_t host_work_ = 0;  // of the running call
    uint64_t calls_ = 0;
    std::vector<std::size_t> hooks_;
};

}  // namespace host::i686
