/*
 * Lists the names a shared library of this build's platform exports by walking its raw bytes as
 * the dynamic loader does, throwing ModuleError through refuse on anything it cannot follow
 * exactly. elf_dynamic_exports checks the ELF header against this build's class, byte order and
 * machine. It hands every PT_LOAD program header to a LoadedImage, which turns image addresses
 * into file offsets, and reads the PT_DYNAMIC table through that mapping by address. Each defined
 * non-local symbol's name is read the same way, up to the larger of the two hash tables' counts.
 * Compiled only where _WIN32 is not defined.
 */
#include "host/loading/elf_exports.h"

#if !defined(_WIN32)

#include <elf.h>
#include <link.h>

#include <algorithm>
#include <cstring>
#include <optional>

#include "host/loading/linkage_check.h"

namespace host {
namespace {

// The loader maps segments in pages of this size at most apart (the larger
// of the usual page sizes; only the rounding of a segment's end uses it).
constexpr uint64_t kPage = 4096;

#if defined(__x86_64__)
// Compared with e_machine only when it is not negative, so the fallback below skips the machine
// check.
constexpr int kMachine = EM_X86_64;
#elif defined(__aarch64__)
constexpr int kMachine = EM_AARCH64;
#elif defined(__i386__)
constexpr int kMachine = EM_386;
#else
constexpr int kMachine = -1;  // not checked
#endif

// Each refusal is a ModuleError reading "cannot be loaded: " and the reason; [[noreturn]] lets
// callers such as gnu_hash_count end on it without returning a value.
[[noreturn]] void refuse(const std::string& what) { throw ModuleError("cannot be loaded: " + what); }

// The file's bytes as the loader maps them: an address of the image leads
// to a file offset through the PT_LOAD segment that maps it, the last one
// mapped winning where page-rounded segments overlap.
class LoadedImage {
public:
    explicit LoadedImage(const std::vector<uint8_t>& file) : file_(file) {}

    void add_segment(const ElfW(Phdr) & segment) {
        if (segment.p_filesz > segment.p_memsz) refuse("a loaded segment is larger in the file than in memory");
        // Compared by subtraction from the file size, so no sum can wrap into a passing value.
        if (segment.p_offset > file_.size() || segment.p_filesz > file_.size() - segment.p_offset)
            refuse("a loaded segment lies past the end of the file");
        // Headroom so that rounding the segment's end up to a page below cannot wrap.
        if (segment.p_memsz > UINT64_MAX - 2 * kPage || segment.p_vaddr > UINT64_MAX - 2 * kPage - segment.p_memsz)
            refuse("a loaded segment lies at no address");
        Mapping mapping;
        mapping.begin = segment.p_vaddr & ~(kPage - 1);
        mapping.offset = segment.p_offset & ~(kPage - 1);
        // The loader maps whole pages, so an address and its file offset must sit at the same
        // place in their pages: vaddr 0x1234 with offset 0x234 passes (both 0x234 past the page
        // start), with offset 0x300 it is refused.
        if (segment.p_vaddr - mapping.begin != segment.p_offset - mapping.offset)
            refuse("a loaded segment's address and file offset disagree within a page");
        // The last page holds file bytes to its end unless the segment's
        // zeroed tail begins inside it.
        const uint64_t file_end = segment.p_vaddr + segment.p_filesz;
        // Example: vaddr 0x1234 with filesz and memsz 0x100 gives file_end 0x1334 rounded up to
        // 0x2000; with memsz 0x200 it stays 0x1334, since what follows is zero-filled, not file
        // bytes.
        mapping.file_end = segment.p_memsz > segment.p_filesz ? file_end : (file_end + kPage - 1) & ~(kPage - 1);
        mapping.end = (segment.p_vaddr + segment.p_memsz + kPage - 1) & ~(kPage - 1);
        mappings_.push_back(mapping);
    }

    // Copies `size` bytes at image address `address`, which must lie in file
    // bytes of one mapping.
    bool read(uint64_t address, void* out, std::size_t size) const {
        for (auto mapping = mappings_.rbegin(); mapping != mappings_.rend(); ++mapping) {
            if (address < mapping->begin || address >= mapping->end) continue;
            // The bytes must end by file_end. std::min makes the room zero rather than a wrapped
            // huge number when the address lies in the zero-filled tail, so such reads fail
            // instead of returning zeros. The second test catches address + size wrapping.
            if (size > mapping->file_end - std::min(mapping->file_end, address) || address + size < address) return false;
            const uint64_t offset = mapping->offset + (address - mapping->begin);
            // Checked again against the file itself, because a file_end rounded up to a page end
            // lies past the file's last byte when the file stops mid-page.
            if (offset > file_.size() || size > file_.size() - offset) return false;
            std::memcpy(out, file_.data() + offset, size);
            return true;
        }
        return false;
    }

    // Reads through memcpy, so the address need not be aligned for T; a failed read refuses,
    // naming `what`.
    template <typename T>
    T at(uint64_t address, const char* what) const {
        T value;
        if (!read(address, &value, sizeof value)) refuse(std::string(what) + " lies outside the loaded file");
        return value;
    }

private:
    // begin and end are the page-rounded address range, offset is the file offset that begin maps
    // to, and file_end is the address where file-backed bytes stop.
    struct Mapping {
        uint64_t begin = 0, end = 0, file_end = 0, offset = 0;
    };
    const std::vector<uint8_t>& file_;
    std::vector<Mapping> mappings_;
};

// The number of symbols a GNU hash table reaches.
std::size_t gnu_hash_count(const LoadedImage& image, uint64_t table) {
    const auto buckets = image.at<uint32_t>(table, "the GNU hash table");
    const auto symbol_offset = image.at<uint32_t>(table + 4, "the GNU hash table");
    const auto bloom_words = image.at<uint32_t>(table + 8, "the GNU hash table");
    if (buckets > kMaxDynamicSymbols || bloom_words > kMaxDynamicSymbols) refuse("the GNU hash table is too large");
    // After the bucket count, the first hashed index and the Bloom word count come a fourth header
    // word and the address-sized Bloom words: on a 64-bit build with 2 of them, the buckets start
    // at table + 32.
    const uint64_t bucket_array = table + 16 + uint64_t(bloom_words) * sizeof(ElfW(Addr));
    uint32_t last = 0;
    for (uint32_t i = 0; i < buckets; ++i) last = std::max(last, image.at<uint32_t>(bucket_array + 4 * i, "the GNU hash table"));
    // Every bucket is empty, so only the unhashed symbols below symbol_offset exist.
    if (last == 0) return symbol_offset;
    if (last < symbol_offset) refuse("the GNU hash table names symbols before its first");
    // The chain of the last bucket runs to the entry with its low bit set.
    const uint64_t chains = bucket_array + 4 * uint64_t(buckets);
    // Chain entries are numbered from symbol_offset. With symbol_offset 5 and last 9, if the entry
    // for 9 is even and the one for 10 is odd, the count is 11.
    for (uint64_t index = last; index < kMaxDynamicSymbols; ++index)
        if (image.at<uint32_t>(chains + 4 * (index - symbol_offset), "the GNU hash table") & 1) return index + 1;
    refuse("the GNU hash table has no end within " + std::to_string(kMaxDynamicSymbols) + " symbols");
}

}  // namespace

std::vector<std::string> elf_dynamic_exports(const std::vector<uint8_t>& file) {
    ElfW(Ehdr) header;
    if (file.size() < sizeof header) refuse("not a readable ELF file (too short)");
    std::memcpy(&header, file.data(), sizeof header);
    if (std::memcmp(header.e_ident, ELFMAG, SELFMAG) != 0) refuse("not an ELF file");
    // The class must match this build's pointer size and the data must be little-endian, so the
    // records below can be memcpy'd into this platform's own ELF structs.
    if (header.e_ident[EI_CLASS] != (sizeof(void*) == 8 ? ELFCLASS64 : ELFCLASS32) ||
        header.e_ident[EI_DATA] != ELFDATA2LSB || (kMachine >= 0 && header.e_machine != kMachine))
        refuse("a library for another processor");
    if (header.e_type != ET_DYN) refuse("not a shared library");
    if (header.e_phentsize != sizeof(ElfW(Phdr))) refuse("its program headers are not of this platform's size");
    if (header.e_phoff > file.size() || uint64_t(header.e_phnum) * sizeof(ElfW(Phdr)) > file.size() - header.e_phoff)
        refuse("its program headers lie past the end of the file");

    LoadedImage image(file);
    std::optional<ElfW(Phdr)> dynamic;
    // Every PT_LOAD segment is added before the dynamic table is read, so a PT_DYNAMIC listed
    // before the segment that maps it still resolves.
    for (std::size_t i = 0; i < header.e_phnum; ++i) {
        ElfW(Phdr) segment;
        std::memcpy(&segment, file.data() + header.e_phoff + i * sizeof segment, sizeof segment);
        if (segment.p_type == PT_LOAD) image.add_segment(segment);
        if (segment.p_type == PT_DYNAMIC) {
            if (dynamic) refuse("it has two dynamic tables");
            dynamic = segment;
        }
    }
    if (!dynamic) return {};  // nothing to find a symbol by: nothing exported

    // The dynamic table, as the loader reads it: up to DT_NULL, the last of
    // each tag kept.
    std::optional<uint64_t> symbols, strings, string_bytes, gnu_hash, hash;
    uint64_t entry_size = sizeof(ElfW(Sym));
    // Walked by address through the loaded image; the PT_DYNAMIC header's file offset and sizes
    // are not used, and the walk stops after kMaxDynamicSymbols entries.
    for (uint64_t address = dynamic->p_vaddr;; address += sizeof(ElfW(Dyn))) {
        if (address - dynamic->p_vaddr > uint64_t(kMaxDynamicSymbols) * sizeof(ElfW(Dyn)))
            refuse("its dynamic table has no end");
        const auto entry = image.at<ElfW(Dyn)>(address, "the dynamic table");
        if (entry.d_tag == DT_NULL) break;
        switch (entry.d_tag) {
            case DT_SYMTAB: symbols = entry.d_un.d_ptr; break;
            case DT_STRTAB: strings = entry.d_un.d_ptr; break;
            case DT_STRSZ: string_bytes = entry.d_un.d_val; break;
            case DT_SYMENT: entry_size = entry.d_un.d_val; break;
            case DT_GNU_HASH: gnu_hash = entry.d_un.d_ptr; break;
            case DT_HASH: hash = entry.d_un.d_ptr; break;
            default: break;
        }
    }
    // Without a symbol or string table nothing can be named, so the list is empty rather than
    // refused.
    if (!symbols || !strings) return {};
    if (entry_size != sizeof(ElfW(Sym))) refuse("its dynamic symbols are not of this platform's size");
    if (!gnu_hash && !hash) refuse("it has no symbol hash table");
    std::size_t count = 0;
    // In a SysV hash table the second word, nchain, equals the number of symbol table entries.
    if (hash) count = image.at<uint32_t>(*hash + 4, "the symbol hash table");
    if (gnu_hash) count = std::max(count, gnu_hash_count(image, *gnu_hash));
    if (count > kMaxDynamicSymbols) refuse("it has more than " + std::to_string(kMaxDynamicSymbols) + " dynamic symbols");

    std::vector<std::string> names;
    for (std::size_t i = 0; i < count; ++i) {
        const auto symbol = image.at<ElfW(Sym)>(*symbols + i * sizeof(ElfW(Sym)), "a dynamic symbol");
        const int binding = ELF64_ST_BIND(symbol.st_info), type = ELF64_ST_TYPE(symbol.st_info);
        // Weak and global symbols of any visibility stay; entry 0 is kept only if it is defined.
        if (symbol.st_shndx == SHN_UNDEF || binding == STB_LOCAL || type == STT_SECTION || type == STT_FILE) continue;
        if (string_bytes && symbol.st_name >= *string_bytes) refuse("a dynamic symbol's name lies outside its string table");
        std::string name;
        // Each byte is translated on its own, so a name is read through the mapping up to its
        // terminating zero.
        for (char c; (c = image.at<char>(*strings + symbol.st_name + name.size(), "a dynamic symbol's name")) != '\0';) {
            if (name.size() == 4096) refuse("a dynamic symbol's name is longer than 4096 bytes");
            name.push_back(c);
        }
        names.push_back(std::move(name));
    }
    return names;
}

}  // namespace host

#endif
