/*
 * Runs 32-bit x86 code under the Unicorn emulator in a flat ring-3 setting laid out like a Windows
 * thread. The constructor maps fixed regions (descriptor table, thread and process blocks, stack,
 * host code, host data, heap), builds the descriptor table, drops to ring 3 through an IRET, and
 * saves that processor state so every faulted call can be rolled back to it. Host functions are
 * 4-byte stubs at the start of the host code area: a code hook on that range runs the C++ handler
 * and sets EAX, then the stub's own RET or RET n returns to the module. call() builds a fresh
 * stack whose return address is an emulator exit, runs under an instruction budget, and turns a
 * fault recorded by any hook, an emulator error, a missed exit or an unbalanced stack into
 * CallOutcome::fault. Each region keeps one protection byte per page, mirrored into Unicorn, which
 * the host-side pointer checks and the best-fit heap rely on.
 */
#include "host/loading/i686/machine.h"

#include <sys/mman.h>
#include <unicorn/unicorn.h>

#include <algorithm>
#include <cstdio>
#include <utility>

namespace host::i686 {
namespace {

// Mapping, protection and the per-page protection bytes all work in units of this size.
constexpr uint32_t kPage = 0x1000;

// A segment descriptor of the descriptor table.
uint64_t descriptor(uint32_t base, uint32_t limit, bool code, uint32_t privilege) {
    // The descriptor's limit field has 20 bits, so a larger limit is stored in pages with the
    // granularity flag set: 0xFFFFFFFF >> 12 = 0xFFFFF covers all 4 GB, while the thread block's
    // 0xFFF stays a byte count.
    const bool pages = limit > 0xFFFFF;
    if (pages) limit >>= 12;
    // Present bit, privilege in bits 5-6, code-or-data type bit, then execute/read code (0xA) or
    // read/write data (0x2); ring-3 code gives 0xFA.
    const uint64_t access = 0x80 | (uint64_t(privilege) << 5) | 0x10 | (code ? 0xA : 0x2);
    const uint64_t flags = (pages ? 0x8 : 0) | 0x4;  // 4 KB granularity, 32-bit
    // Scatters limit and base into the split fields of the 8-byte descriptor: limit bits 0-15,
    // base bits 0-23 at bit 16, access byte at 40, limit bits 16-19 at 48, flags at 52, base bits
    // 24-31 at 56.
    return (uint64_t(limit) & 0xFFFF) | (uint64_t(base) & 0xFFFFFF) << 16 | access << 40 |
           (uint64_t(limit) >> 16 & 0xF) << 48 | flags << 52 | (uint64_t(base) >> 24 & 0xFF) << 56;
}

// Descriptor table slots and their selectors (index << 3 | privilege).
constexpr uint32_t kCodeSlot = 14, kDataSlot = 15, kThreadSlot = 16, kStackSlot = 17, kUserStackSlot = 18;

// No page is writable and executable at once.
uint32_t without_writable_code(uint32_t protection) {
    // Execute wins over write: read, write and execute together become read and execute, so a
    // write to any code page faults.
    return protection & kExecute ? protection & ~uint32_t(kWrite) : protection;
}

// Turns Unicorn's kind of invalid access into the words of the fault message; an unlisted kind
// gets the generic phrase.
const char* access_name(int type) {
    switch (type) {
        case UC_MEM_READ_UNMAPPED: return "read of unmapped memory";
        case UC_MEM_WRITE_UNMAPPED: return "write to unmapped memory";
        case UC_MEM_FETCH_UNMAPPED: return "jump to unmapped memory";
        case UC_MEM_WRITE_PROT: return "write to read-only memory";
        case UC_MEM_READ_PROT: return "read of unreadable memory";
        case UC_MEM_FETCH_PROT: return "jump into memory that is not code";
        default: return "bad memory access";
    }
}

}  // namespace

// Eight uppercase hex digits after 0x, such as 0x00401000: ten characters and the terminator fit
// in the buffer.
std::string guest_address(uint32_t address) {
    char text[16];
    std::snprintf(text, sizeof text, "0x%08X", address);
    return text;
}

// At a stub's first instruction ESP points at the return address the module's CALL pushed, so
// argument i lies at esp + 4 + 4i; index 2 reads esp + 12.
uint32_t StubCall::argument(std::size_t index) const {
    return machine_.read<uint32_t>(esp_ + 4 + uint32_t(index) * 4);
}

Machine::Machine() {
    if (uc_open(UC_ARCH_X86, UC_MODE_32, &engine_) != UC_ERR_OK)
        throw MachineError("the x86-32 emulator cannot be started");
    // Once the engine is open, any failure must unmap the regions and close the engine here, since
    // a throwing constructor never reaches the destructor.
    try {
        map(kGdtAddress, kPage, kRead | kWrite, "descriptor table");
        map(kThreadBlock, 2 * kPage, kRead | kWrite, "thread and process blocks");
        map(kStackBottom, kStackTop - kStackBottom, kRead | kWrite, "stack");
        map(kHostCode, kHostCodeSize, kRead | kExecute, "host code");
        map(kHostData, kHostDataSize, kRead | kWrite, "host data");
        map(kHeapBase, kHeapSize, kRead | kWrite, "heap");
        // The whole heap region starts as one free range for allocate().
        free_range_add(kHeapBase, kHeapSize);
        // Writes into the descriptor table and the thread block, so it must follow their mappings.
        set_up_segments();

        // Host code: every byte a HLT until written, so a jump into the
        // middle of the area stops instead of running on.
        uint8_t* code = host_pointer(kHostCode, kHostCodeSize);
        std::memset(code, 0xF4, kHostCodeSize);
        // The ends of calls sit alone on a page of their own: the emulator
        // translates again, at every call, the code on the page where a call
        // ends, and that must not be any code worth translating.
        return_integer_ = kHostCode + kStubArea;
        floating_end_ = return_integer_ + 8;
        // Routines begin a page past return_integer_, so no routine ever shares the page where
        // calls end.
        routine_end_ = kHostCode + kStubArea + kPage;
        // sub esp, 8; fstp qword [esp]; jmp floating_end_: the result in ST0
        // lands on the stack, then the call ends.
        const uint32_t jump_from = routine_end_ + 11;
        // The distance is negative; as an unsigned value its four bytes are the two's-complement
        // encoding the jump needs.
        const uint32_t distance = floating_end_ - jump_from;
        const uint8_t floating_return[] = {0x83, 0xEC, 0x08, 0xDD, 0x1C, 0x24, 0xE9, uint8_t(distance),
                                           uint8_t(distance >> 8), uint8_t(distance >> 16), uint8_t(distance >> 24)};
        return_floating_ = add_routine(floating_return);
        // With exits enabled the emulator stops whenever execution reaches either listed address,
        // so both kinds of return end a run.
        uc_ctl_exits_enable(engine_);
        uint64_t exits[] = {return_integer_, floating_end_};
        uc_ctl_set_exits(engine_, exits, 2);

        uc_hook hook = 0;
        // Covers only the stub area, whose bounds are inclusive, so on_stub fires before a stub's
        // RET runs and not for routines further on.
        uc_hook_add(engine_, &hook, UC_HOOK_CODE, reinterpret_cast<void*>(&Machine::on_stub), this, kHostCode,
                    kHostCode + kStubArea - 1);
        hooks_.push_back(hook);
        // In Unicorn, a begin above the end hooks the whole address space; the hooks below use the
        // same bounds.
        uc_hook_add(engine_, &hook, UC_HOOK_MEM_INVALID, reinterpret_cast<void*>(&Machine::on_bad_memory), this, 1, 0);
        hooks_.push_back(hook);
        uc_hook_add(engine_, &hook, UC_HOOK_INTR, reinterpret_cast<void*>(&Machine::on_interrupt), this, 1, 0);
        hooks_.push_back(hook);
        uc_hook_add(engine_, &hook, UC_HOOK_INSN_INVALID, reinterpret_cast<void*>(&Machine::on_invalid_instruction),
                    this, 1, 0);
        hooks_.push_back(hook);
        // The emulator runs port I/O without the user-mode check of the
        // processor: IN and OUT end the call here instead.
        uc_hook_add(engine_, &hook, UC_HOOK_INSN, reinterpret_cast<void*>(&Machine::on_port_in), this, 1, 0,
                    UC_X86_INS_IN);
        hooks_.push_back(hook);
        uc_hook_add(engine_, &hook, UC_HOOK_INSN, reinterpret_cast<void*>(&Machine::on_port_out), this, 1, 0,
                    UC_X86_INS_OUT);
        hooks_.push_back(hook);
        // Resetting before and after the descent leaves the Windows start state of the x87 and
        // flags in the context saved next, whatever the IRET routine changed.
        reset_processor();
        enter_user_mode();
        reset_processor();
        // The processor as every call finds it after a fault: registers,
        // segments, and the exception state an interrupted exception leaves.
        uc_context_alloc(engine_, &clean_);
        // call() restores this saved context after a fault; memory is not part of it.
        uc_context_save(engine_, clean_);
    } catch (...) {
        release_all();
        throw;
    }
}

Machine::~Machine() { release_all(); }

// The saved context and the engine go before the memory they map by pointer is unmapped; the
// pointers are nulled, so a second call touches only the emptied region list.
void Machine::release_all() {
    if (clean_) uc_context_free(clean_);
    clean_ = nullptr;
    if (engine_) uc_close(engine_);
    engine_ = nullptr;
    for (auto& [begin, region] : regions_) munmap(region.memory, region.size);
    regions_.clear();
}

void Machine::set_up_segments() {
    // Flat code, data and stack for module code in ring 3, a thread block for
    // FS (Windows code reads its thread block through fs:[0x18]), and a
    // ring-0 stack, which the emulator wants for SS until enter_user_mode()
    // has left ring 0 for good.
    uint64_t table[32] = {};
    // Slots below 14 stay zero, slot 0 included, which the processor reads as the null descriptor.
    table[kCodeSlot] = descriptor(0, 0xFFFFFFFF, true, 3);
    table[kDataSlot] = descriptor(0, 0xFFFFFFFF, false, 3);
    // A one-page segment based at the thread block, so fs:[0] is the thread block's first word.
    table[kThreadSlot] = descriptor(kThreadBlock, kPage - 1, false, 3);
    table[kStackSlot] = descriptor(0, 0xFFFFFFFF, false, 0);
    table[kUserStackSlot] = descriptor(0, 0xFFFFFFFF, false, 3);
    write_bytes(kGdtAddress, std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(table), sizeof table));
    uc_x86_mmr gdtr = {};
    gdtr.base = kGdtAddress;
    // The limit is the table size minus one: 32 × 8 − 1 = 255.
    gdtr.limit = sizeof table - 1;
    uc_reg_write(engine_, UC_X86_REG_GDTR, &gdtr);
    // A selector is index << 3 | requested privilege: code 0x73, data 0x7B, FS 0x83, and the
    // ring-0 stack 0x88.
    const uint32_t ss = kStackSlot << 3, cs = kCodeSlot << 3 | 3, ds = kDataSlot << 3 | 3,
                   fs = kThreadSlot << 3 | 3;
    uc_reg_write(engine_, UC_X86_REG_SS, &ss);
    uc_reg_write(engine_, UC_X86_REG_CS, &cs);
    uc_reg_write(engine_, UC_X86_REG_DS, &ds);
    // ES shares the flat ring-3 data selector with DS.
    uc_reg_write(engine_, UC_X86_REG_ES, &ds);
    uc_reg_write(engine_, UC_X86_REG_FS, &fs);

    // The thread block: end of the exception handler list, the stack's
    // bounds, its own address, the process block.
    write<uint32_t>(kThreadBlock + 0x00, 0xFFFFFFFF);
    // Stack top at +4 and bottom at +8, as in Windows' thread information block.
    write<uint32_t>(kThreadBlock + 0x04, kStackTop);
    write<uint32_t>(kThreadBlock + 0x08, kStackBottom);
    write<uint32_t>(kThreadBlock + 0x18, kThreadBlock);
    write<uint32_t>(kThreadBlock + 0x20, 1);  // process id
    write<uint32_t>(kThreadBlock + 0x24, 1);  // thread id
    write<uint32_t>(kThreadBlock + 0x30, kProcessBlock);
}

void Machine::enter_user_mode() {
    // The emulator starts in ring 0 and loads SS only at the privilege it
    // runs at, so the way down is the processor's own: an IRET to ring 3
    // (push ss, esp, eflags, cs, eip; iretd), landing on the end of calls.
    // Every call after it starts from the state saved after it, in ring 3.
    const uint32_t esp = (kStackTop - 0x100) & ~15u;
    const uint32_t ss = kUserStackSlot << 3 | 3, cs = kCodeSlot << 3 | 3;
    std::vector<uint8_t> code;
    // Each value becomes a push imm32 (0x68) followed by its four bytes, lowest first.
    auto push = [&](uint32_t value) {
        code.push_back(0x68);
        for (int i = 0; i < 4; ++i) code.push_back(uint8_t(value >> (8 * i)));
    };
    // IRET to an outer privilege pops EIP, CS, EFLAGS, ESP and SS in that order, so they are
    // pushed in reverse.
    push(ss);
    push(esp);
    push(0x202);  // interrupts on, IOPL 0: IN, OUT, CLI and STI fault in ring 3
    push(cs);
    // The landing EIP is the integer exit, so the run ends right after iretd.
    push(return_integer_);
    code.push_back(0xCF);  // iretd
    const uint32_t routine = add_routine(code);
    uc_reg_write(engine_, UC_X86_REG_ESP, &esp);
    // Five pushes and the iretd are six instructions; the count of 16 caps the run if the
    // transition goes astray.
    const uc_err error = uc_emu_start(engine_, routine, return_integer_, 0, 16);
    uint32_t now_ss = 0;
    uc_reg_read(engine_, UC_X86_REG_SS, &now_ss);
    // SS's requested privilege is the proof: a run still in ring 0 keeps SS at privilege 0 even
    // with no emulator error.
    if (error != UC_ERR_OK || !fault_.empty() || (now_ss & 3) != 3)
        throw MachineError("the emulated processor does not enter user mode" +
                           (fault_.empty() ? std::string() : ": " + fault_));
}

void Machine::reset_processor() {
    // Windows' start state of a thread: x87 at double precision with every
    // exception masked, an empty register stack, direction flag clear.
    const uint32_t control = 0x027F, status = 0, tags = 0xFFFF, flags = 0x202;
    // 0x027F masks all six exceptions (0x3F), sets double precision (0x200) and the always-set bit
    // 6; tag 0xFFFF marks all eight registers empty; EFLAGS 0x202 is IF plus reserved bit 1, DF
    // clear.
    uc_reg_write(engine_, UC_X86_REG_FPCW, &control);
    uc_reg_write(engine_, UC_X86_REG_FPSW, &status);
    uc_reg_write(engine_, UC_X86_REG_FPTAG, &tags);
    uc_reg_write(engine_, UC_X86_REG_EFLAGS, &flags);
}

void Machine::map(uint32_t address, uint32_t size, uint32_t protection, const std::string& name) {
    // Address and size must be whole pages and end by 4 GB: 0xFFFFF000 with 0x2000 bytes is
    // refused.
    if (address % kPage || size % kPage || size == 0 || uint64_t(address) + size > 0x100000000ull)
        throw MachineError(name + ": cannot be mapped at " + guest_address(address) + " (" + std::to_string(size) + " bytes)");
    protection = without_writable_code(protection);
    // Host memory stays readable and writable on the host side; the guest's protection is enforced
    // by Unicorn and by the per-page bytes.
    auto* memory =
        static_cast<uint8_t*>(mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0));
    if (memory == MAP_FAILED) throw MachineError(name + ": no host memory for " + std::to_string(size) + " bytes");
    // Unmaps the host memory before throwing, so a taken range leaves nothing behind.
    if (uc_mem_map_ptr(engine_, address, size, protection, memory) != UC_ERR_OK) {
        munmap(memory, size);
        throw MachineError(name + ": the range at " + guest_address(address) + " is taken");
    }
    Region region;
    region.begin = address;
    region.size = size;
    region.name = name;
    region.memory = memory;
    // One protection byte per page, kept in step with Unicorn so host-side checks see what the
    // guest sees.
    region.protections.assign(size / kPage, uint8_t(protection));
    regions_.emplace(address, std::move(region));
}

void Machine::protect(uint32_t address, uint32_t size, uint32_t protection) {
    protection = without_writable_code(protection);
    // Rounds outward to whole pages: 0x401800 with 0x1000 bytes changes 0x401000 up to 0x403000,
    // two pages.
    const uint32_t first = address & ~(kPage - 1);
    const uint64_t last = (uint64_t(address) + size + kPage - 1) & ~uint64_t(kPage - 1);
    const Region* region = find_region(first);
    // The whole rounded range must lie in the region that holds its first page.
    if (!region || last > uint64_t(region->begin) + region->size)
        throw MachineError("protection change of memory outside one mapped region at " + guest_address(first));
    // find_region hands back a const pointer, but the region belongs to regions_, which this
    // object owns and may change.
    auto& pages = const_cast<Region*>(region)->protections;
    std::fill(pages.begin() + (first - region->begin) / kPage, pages.begin() + (last - region->begin) / kPage,
              uint8_t(protection));
    uc_mem_protect(engine_, first, last - first, protection);
}

const Machine::Region* Machine::find_region(uint32_t address) const {
    // upper_bound gives the first region beginning after the address, so only its predecessor can
    // hold it.
    auto it = regions_.upper_bound(address);
    if (it == regions_.begin()) return nullptr;
    const Region& region = std::prev(it)->second;
    // Unsigned subtraction checks both ends at once: with a region at 0x1000 of 0x2000 bytes,
    // 0x2800 gives 0x1800 (inside) and 0x3000 gives 0x2000 (outside).
    return address - region.begin < region.size ? &region : nullptr;
}

const uint8_t* Machine::host_pointer(uint32_t address, uint32_t size) const {
    const Region* region = find_region(address);
    // Size is compared with what remains of the region, so no sum can overflow; a range crossing
    // into an adjacent region is refused even if the guest addresses run on.
    if (!region || size > region->size - (address - region->begin)) return nullptr;
    return region->memory + (address - region->begin);
}

uint8_t* Machine::host_pointer(uint32_t address, uint32_t size) {
    return const_cast<uint8_t*>(std::as_const(*this).host_pointer(address, size));
}

// Throws rather than returning null, so a stub handler's error becomes that call's fault through
// on_stub; a size of zero returns null without a check.
uint8_t* Machine::guest_pointer(uint32_t address, uint32_t size, bool write) {
    if (size == 0) return nullptr;
    const Region* region = find_region(address);
    uint8_t* at = host_pointer(address, size);
    const uint8_t wanted = write ? kWrite : kRead;
    if (at) {
        // Every page the range touches is checked: 4 bytes at region offset 0x1FFE touch pages 1
        // and 2.
        const std::size_t first = (address - region->begin) / kPage, last = (address - region->begin + size - 1) / kPage;
        for (std::size_t page = first; page <= last; ++page)
            if (!(region->protections[page] & wanted)) {
                at = nullptr;
                break;
            }
    }
    if (!at)
        throw MachineError(std::string("the module handed the host ") + std::to_string(size) + " bytes at " +
                           guest_address(address) + (write ? " to write, which it may not write" : " to read, which it may not read"));
    return at;
}

bool Machine::writable(uint32_t address, uint32_t size) const {
    const Region* region = find_region(address);
    // Unlike guest_pointer, answers false for an empty range instead of throwing.
    if (!region || size == 0 || size > region->size - (address - region->begin)) return false;
    const std::size_t first = (address - region->begin) / kPage, last = (address - region->begin + size - 1) / kPage;
    for (std::size_t page = first; page <= last; ++page)
        if (!(region->protections[page] & kWrite)) return false;
    return true;
}

bool Machine::executable(uint32_t address) const {
    const Region* region = find_region(address);
    // Looks only at the page holding this one address.
    return region && (region->protections[(address - region->begin) / kPage] & kExecute);
}

void Machine::charge(uint64_t work) {
    // Host work is counted only during a call into the module; outside one nothing is charged.
    if (!running_) return;
    host_work_ += work;
    // The same budget_ caps emulated instructions in call(), so host work and instructions share
    // one unit.
    if (host_work_ > budget_)
        throw MachineError("its host work passed the call's budget of " + std::to_string(budget_) +
                           " instruction-equivalents");
}

uint8_t* Machine::checked(uint32_t address, std::size_t size) const {
    // Sizes beyond 32 bits are refused before narrowing; page protection is not checked, so host
    // writes reach pages the module may only read.
    const uint8_t* at = size <= 0xFFFFFFFFu ? host_pointer(address, uint32_t(size)) : nullptr;
    if (!at)
        throw MachineError("the module handed the host an address it cannot use: " + std::to_string(size) +
                           " bytes at " + guest_address(address));
    return const_cast<uint8_t*>(at);
}

bool Machine::region_of(uint32_t address, uint32_t* begin, uint32_t* size, uint32_t* protection) const {
    const Region* region = find_region(address);
    if (!region) return false;
    // The run of pages around `address` with the same protection.
    const std::size_t page = (address - region->begin) / kPage;
    const uint8_t wanted = region->protections[page];
    // Scans outward from the page while neighbours share its protection byte, never leaving the
    // region: pages R, RW, RW, R with the address in page 1 give pages 1 to 2.
    std::size_t first = page, last = page + 1;
    while (first > 0 && region->protections[first - 1] == wanted) --first;
    while (last < region->protections.size() && region->protections[last] == wanted) ++last;
    *begin = region->begin + uint32_t(first) * kPage;
    *size = uint32_t(last - first) * kPage;
    *protection = wanted;
    return true;
}

void Machine::write_bytes(uint32_t address, std::span<const uint8_t> bytes) {
    if (bytes.empty()) return;
    std::memcpy(checked(address, bytes.size()), bytes.data(), bytes.size());
}

std::string Machine::read_string(uint32_t address, std::size_t limit) const {
    const Region* region = find_region(address);
    if (!region) throw MachineError("a string at " + guest_address(address) + " lies in unmapped memory");
    // Searches at most limit + 1 bytes, so a string of exactly limit characters still finds its
    // terminator, and never past the region's end.
    const std::size_t available = std::min<std::size_t>(region->size - (address - region->begin), limit + 1);
    const uint8_t* begin = region->memory + (address - region->begin);
    const auto* end = static_cast<const uint8_t*>(std::memchr(begin, 0, available));
    if (!end)
        throw MachineError("a string at " + guest_address(address) + " has no end within " + std::to_string(limit) + " bytes");
    return std::string(reinterpret_cast<const char*>(begin), std::size_t(end - begin));
}

// ---------------------------------------------------------------- heap

void Machine::free_range_add(uint32_t address, uint32_t size) {
    // Two indexes of the same free ranges, one by address for joining neighbours and one by size
    // and address for best fit, must always change together.
    heap_free_[address] = size;
    heap_free_by_size_.emplace(size, address);
}

void Machine::free_range_remove(std::map<uint32_t, uint32_t>::iterator range) {
    // The size-ordered key is rebuilt from the address entry before that entry goes.
    heap_free_by_size_.erase({range->second, range->first});
    heap_free_.erase(range);
}

uint32_t Machine::allocate(uint32_t size, bool zeroed) {
    // Rounds up to 16 bytes with zero counted as one: 0 and 1 give 16, 20 gives 32.
    const uint64_t wanted = (uint64_t(std::max<uint32_t>(size, 1)) + 15) & ~uint64_t(15);
    // Also keeps the later narrowing of wanted to 32 bits exact.
    if (wanted > kHeapSize) return 0;
    // The smallest free range that fits, the lowest of equal ones.
    const auto fit = heap_free_by_size_.lower_bound({uint32_t(wanted), 0});
    if (fit == heap_free_by_size_.end()) return 0;
    const uint32_t address = fit->second;
    const uint32_t left = fit->first - uint32_t(wanted);
    free_range_remove(heap_free_.find(address));
    // The unused tail of the range stays free just after the block.
    if (left) free_range_add(address + uint32_t(wanted), left);
    heap_blocks_[address] = uint32_t(wanted);
    heap_used_ += uint32_t(wanted);
    // Blocks that are not zeroed keep whatever their memory last held.
    if (zeroed) {
        charge_bytes(wanted);
        std::memset(host_pointer(address, uint32_t(wanted)), 0, wanted);
    }
    return address;
}

void Machine::release(uint32_t address) {
    auto block = heap_blocks_.find(address);
    // An address that does not start a live block, zero included, is ignored.
    if (block == heap_blocks_.end()) return;
    uint32_t begin = block->first, size = block->second;
    heap_used_ -= size;
    heap_blocks_.erase(block);
    // Joins the free neighbours on both sides.
    auto next = heap_free_.lower_bound(begin);
    if (next != heap_free_.end() && next->first == begin + size) {
        size += next->second;
        // The successor is taken before the erase, which invalidates next.
        auto after = std::next(next);
        free_range_remove(next);
        next = after;
    }
    if (next != heap_free_.begin()) {
        auto previous = std::prev(next);
        // Free 0x100-0x110, block 0x110-0x130 and free 0x130-0x200 end as one free range at 0x100
        // of 0x100 bytes.
        if (previous->first + previous->second == begin) {
            begin = previous->first;
            size += previous->second;
            free_range_remove(previous);
        }
    }
    free_range_add(begin, size);
}

uint32_t Machine::reallocate(uint32_t address, uint32_t size) {
    if (address == 0) return allocate(size, false);
    // The rounded size, so a 20-byte block can grow to 32 bytes in place.
    const uint32_t old_size = block_size(address);
    if (old_size == 0) return 0;
    if (size == 0) {
        release(address);
        return 0;
    }
    // Shrinking keeps the block and its full size.
    if (size <= old_size) return address;
    const uint32_t moved = allocate(size, false);
    // When growing fails the old block stays allocated and unchanged.
    if (moved == 0) return 0;
    charge_bytes(old_size);
    std::memcpy(host_pointer(moved, old_size), host_pointer(address, old_size), old_size);
    release(address);
    return moved;
}

uint32_t Machine::block_size(uint32_t address) const {
    auto block = heap_blocks_.find(address);
    return block == heap_blocks_.end() ? 0 : block->second;
}

// ---------------------------------------------------------------- host functions

uint32_t Machine::add_stub(const std::string& name, Convention convention, uint32_t bytes, StubHandler handler) {
    // Each stub takes 4 bytes, so the area holds kStubArea / 4 of them.
    if ((stubs_.size() + 1) * 4 > kStubArea) throw MachineError("too many host functions for one module");
    // A stub's address is its index times 4, which on_stub divides back.
    const uint32_t address = kHostCode + uint32_t(stubs_.size()) * 4;
    // The stub's own instruction: RET, or RET n for __stdcall with arguments.
    uint8_t* code = host_pointer(address, 4);
    // __stdcall pops its arguments with RET imm16 (0xC2); other conventions leave them to the
    // caller and use plain RET.
    if (convention == Convention::Stdcall && bytes > 0) {
        code[0] = 0xC2;
        code[1] = uint8_t(bytes);
        code[2] = uint8_t(bytes >> 8);
    } else {
        code[0] = 0xC3;
    }
    stubs_.push_back({name, convention, bytes, std::move(handler)});
    return address;
}

uint32_t Machine::add_routine(std::span<const uint8_t> code) {
    const uint32_t address = routine_end_;
    if (uint64_t(address) + code.size() > kHostCode + kHostCodeSize) throw MachineError("the host code area is full");
    std::memcpy(host_pointer(address, uint32_t(code.size())), code.data(), code.size());
    // The next routine starts at the following 16-byte boundary.
    routine_end_ = (address + uint32_t(code.size()) + 15) & ~15u;
    return address;
}

uint32_t Machine::add_data(uint32_t size) {
    // Only hands out addresses, bump-fashion; nothing is zeroed or given back.
    const uint32_t address = data_end_;
    if (uint64_t(address) + size > kHostData + kHostDataSize) throw MachineError("the host data area is full");
    data_end_ = (address + size + 15) & ~15u;
    return address;
}

void Machine::on_stub(uc_struct* engine, uint64_t address, uint32_t, void* self) {
    auto* machine = static_cast<Machine*>(self);
    const std::size_t index = (uint32_t(address) - kHostCode) / 4;
    // A jump to an unused stub slot or into a stub's middle stops the call rather than running the
    // stub.
    if (index >= machine->stubs_.size() || (uint32_t(address) - kHostCode) % 4 != 0) {
        machine->stop_with("a jump into the host's code area at " + guest_address(uint32_t(address)));
        return;
    }
    uint32_t esp = 0;
    uc_reg_read(engine, UC_X86_REG_ESP, &esp);
    // ESP here is the module's, with its return address on top.
    StubCall call(*machine, esp);
    Stub& stub = machine->stubs_[index];
    try {
        // An exception from the budget check or the handler becomes the call's fault, prefixed
        // with the stub's name, and EAX is left untouched.
        machine->charge(kStubCallCost);
        stub.handler(call);
    } catch (const std::exception& error) {
        machine->stop_with(stub.name + ": " + error.what());
        return;
    }
    uc_reg_write(engine, UC_X86_REG_EAX, &call.eax_);
}

void Machine::stop_with(const std::string& fault) {
    // Keeps the first fault of a run; later ones from the same run do not replace it.
    if (fault_.empty()) fault_ = fault;
    uc_emu_stop(engine_);
}

bool Machine::on_bad_memory(uc_struct* engine, int type, uint64_t address, int size, int64_t, void* self) {
    auto* machine = static_cast<Machine*>(self);
    uint32_t eip = 0;
    uc_reg_read(engine, UC_X86_REG_EIP, &eip);
    if (machine->fault_.empty())
        machine->fault_ = std::string(access_name(type)) + " at " + guest_address(uint32_t(address)) + " (" +
                          std::to_string(size) + " bytes, code at " + guest_address(eip) + ")";
    // Returning false makes the emulator stop with an error; call() prefers the message recorded
    // here.
    return false;
}

void Machine::on_interrupt(uc_struct* engine, uint32_t number, void* self) {
    auto* machine = static_cast<Machine*>(self);
    uint32_t eip = 0;
    uc_reg_read(engine, UC_X86_REG_EIP, &eip);
    std::string what;
    // Processor exception vectors: 0 divide error, 3 breakpoint, 4 overflow, 5 bound, 6 invalid
    // opcode, 13 general protection, 16 x87 error.
    switch (number) {
        case 0: what = "division by zero"; break;
        case 3: what = "breakpoint instruction"; break;
        case 4: what = "overflow trap"; break;
        case 5: what = "bound range exceeded"; break;
        case 6: what = "invalid instruction"; break;
        case 13: {
            // HLT raises a general protection fault in ring 3; the byte at EIP tells it apart,
            // which also catches jumps into the HLT-filled host code.
            const uint8_t* at = machine->host_pointer(eip, 1);
            what = at && *at == 0xF4 ? "HLT instruction (privileged in user mode)" : "general protection fault (a privileged instruction?)";
            break;
        }
        case 16: what = "x87 floating-point exception"; break;
        default: what = "interrupt " + std::to_string(number) + " (system calls are not available)"; break;
    }
    machine->stop_with(what + " at " + guest_address(eip));
}

bool Machine::on_invalid_instruction(uc_struct* engine, void* self) {
    auto* machine = static_cast<Machine*>(self);
    uint32_t eip = 0;
    uc_reg_read(engine, UC_X86_REG_EIP, &eip);
    // Returning false ends the run, with this message taking precedence over the emulator's error.
    if (machine->fault_.empty()) machine->fault_ = "invalid instruction at " + guest_address(eip);
    return false;
}

uint32_t Machine::on_port_in(uc_struct* engine, uint32_t port, int, void* self) {
    uint32_t eip = 0;
    uc_reg_read(engine, UC_X86_REG_EIP, &eip);
    static_cast<Machine*>(self)->stop_with("IN instruction from port " + std::to_string(port) +
                                           " (privileged in user mode) at " + guest_address(eip));
    // The value returned is what the IN instruction reads; the run has already been told to stop.
    return 0;
}

void Machine::on_port_out(uc_struct* engine, uint32_t port, int, uint32_t, void* self) {
    uint32_t eip = 0;
    uc_reg_read(engine, UC_X86_REG_EIP, &eip);
    static_cast<Machine*>(self)->stop_with("OUT instruction to port " + std::to_string(port) +
                                           " (privileged in user mode) at " + guest_address(eip));
}

std::string Machine::describe_error(int error) const {
    return std::string("the emulator stopped: ") + uc_strerror(uc_err(error));
}

// ---------------------------------------------------------------- calls

CallOutcome Machine::call(uint32_t function, std::span<const uint32_t> arguments, Returns returns) {
    CallOutcome outcome;
    // A stub handler calling back into the module is refused, since the one emulator is mid-run.
    if (running_) {
        outcome.fault = "a call into the module was made while another was running";
        return outcome;
    }
    ++calls_;
    fault_.clear();
    host_work_ = 0;
    // A fresh stack for every call from the host, 16-byte aligned.
    const uint32_t base = (kStackTop - 0x100) & ~15u;
    uint32_t esp = base - uint32_t(arguments.size()) * 4;
    for (std::size_t i = 0; i < arguments.size(); ++i) write<uint32_t>(esp + uint32_t(i) * 4, arguments[i]);
    esp -= 4;
    const bool floating = returns == Returns::Floating;
    // An integer return lands straight on an exit; a floating return first runs the routine that
    // stores ST0 and jumps to floating_end_.
    write<uint32_t>(esp, floating ? return_floating_ : return_integer_);
    uc_reg_write(engine_, UC_X86_REG_ESP, &esp);
    const uint32_t until = floating ? floating_end_ : return_integer_;

    running_ = true;
    const uc_err error = uc_emu_start(engine_, function, until, 0, budget_);
    running_ = false;

    uint32_t eip = 0, end_esp = 0;
    uc_reg_read(engine_, UC_X86_REG_EIP, &eip);
    uc_reg_read(engine_, UC_X86_REG_ESP, &end_esp);
    // One fault per call, checked in order: a hook's message, an emulator error, stopping short of
    // the exit, a stack left unbalanced.
    if (!fault_.empty()) {
        outcome.fault = fault_;
    } else if (error != UC_ERR_OK) {
        outcome.fault = describe_error(error) + " at " + guest_address(eip);
    } else if (eip != until) {
        const uint8_t* previous = host_pointer(eip - 1, 1);
        if (previous && *previous == 0xF4)
            outcome.fault = "stopped at a HLT instruction at " + guest_address(eip - 1);
        else
            outcome.fault = "ran past its budget of " + std::to_string(budget_) +
                            " instructions (an endless loop?), stopped at " + guest_address(eip);
    } else {
        // A function that pops its own arguments leaves ESP at base; the floating routine lowers
        // it 8 more for the stored double. A caller-pops function with two arguments ends 8 bytes
        // below.
        const uint32_t expected = floating ? base - 8 : base;
        if (end_esp != expected) {
            const int64_t off = int64_t(end_esp) - int64_t(expected);
            outcome.fault = "the stack pointer is " + std::to_string(off < 0 ? -off : off) + " bytes " +
                            (off < 0 ? "below" : "above") +
                            " where it should be after the return (the function does not pop its " +
                            std::to_string(arguments.size() * 4) + " bytes of arguments as __stdcall does?)";
        }
    }
    if (!outcome.fault.empty()) {
        fault_.clear();
        // Restores registers to the saved ring-3 state so the next call does not inherit this
        // one's; memory stays as the fault left it.
        if (clean_) uc_context_restore(engine_, clean_);
        return outcome;
    }
    uc_reg_read(engine_, UC_X86_REG_EAX, &outcome.eax);
    // The double lies where the floating routine's store put it, at the final ESP.
    if (floating) outcome.floating = read<double>(end_esp);
    return outcome;
}

}  // namespace host::i686
