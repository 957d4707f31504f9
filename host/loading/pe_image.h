// Loading: a 32-bit Windows DLL (PE32, i386) read from its file and laid out
// as the Windows loader maps it, without running any of its code.
//
// PeImage checks the headers, copies the headers and every section to their
// places in an image of SizeOfImage bytes, and answers what a loader needs:
// the preferred base, the entry point, the sections and their protections,
// the imports (DLL and function names with the slot each is bound through),
// the exports, the TLS directory, the base relocations and the resources.
//
// A module file is untrusted input: every offset, size, count and RVA is
// checked against the file or the image before use, every list is bounded,
// and anything malformed raises PeError naming the fault. The resource
// lookups work on any image laid out this way, also one the module is
// running in (an emulated module's live memory).
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <vector>

namespace host::pe {

class PeError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Bounds on what a file may make the reader allocate or walk.
constexpr uint32_t kMaxImageSize = 256u << 20;  // 256 MB of address space
constexpr std::size_t kMaxSections = 96;
constexpr std::size_t kMaxImports = 4096;
constexpr std::size_t kMaxExports = 4096;
constexpr std::size_t kMaxNameLength = 512;
constexpr std::size_t kMaxTlsCallbacks = 64;
constexpr std::size_t kMaxResourceEntries = 65536;

// Section characteristics the loader maps to page protections.
constexpr uint32_t kSectionExecute = 0x20000000;
constexpr uint32_t kSectionRead = 0x40000000;
constexpr uint32_t kSectionWrite = 0x80000000;
constexpr uint32_t kSectionUninitialised = 0x00000080;

// Standard resource types.
constexpr uint32_t kResourceBitmap = 2;

struct Section {
    std::string name;
    uint32_t rva = 0;
    uint32_t size = 0;  // in the image (virtual size, or the raw size where that is larger)
    uint32_t characteristics = 0;
};

struct Import {
    std::string dll;        // as the file spells it ("KERNEL32.dll")
    std::string name;       // function or data name; empty when imported by ordinal
    uint16_t ordinal = 0;   // when imported by ordinal
    uint32_t slot_rva = 0;  // the import address table slot the loader fills
};

struct Export {
    std::string name;
    uint32_t rva = 0;
};

struct TlsDirectory {
    uint32_t data_start = 0, data_end = 0;  // template of the TLS block (addresses at the preferred base)
    uint32_t index_address = 0;             // where the loader writes the TLS index
    uint32_t callbacks_address = 0;         // null-terminated list of callbacks, or 0
    uint32_t zero_fill = 0;
};

// A resource name or type: an integer id or a string (compared case-blind).
struct ResourceName {
    uint32_t id = 0;
    std::string text;  // used when not empty
};

struct ResourceData {
    uint32_t entry_rva = 0;  // the data entry (Windows' HRSRC points here)
    uint32_t data_rva = 0;
    uint32_t size = 0;
};

// The names a Windows DLL exports (PE32 or PE32+, any processor), read from
// the file's bytes without laying out or running anything; PeError when the
// headers or the export directory are malformed.
std::vector<std::string> export_names(std::span<const uint8_t> file);

// True when `head` (the first bytes of a file, 1 KB is plenty) starts a PE32
// file for i386: the MZ header, the PE signature, machine 0x14C, magic 0x10B.
bool is_pe32_i386(std::span<const uint8_t> head);
bool is_pe32_i386_file(const std::filesystem::path& file);

class PeImage {
public:
    // Parses and lays out the file's bytes; throws PeError.
    explicit PeImage(std::span<const uint8_t> file);
    static PeImage read(const std::filesystem::path& file);  // throws PeError

    uint32_t preferred_base() const { return preferred_base_; }
    uint32_t size_of_image() const { return uint32_t(image_.size()); }
    uint32_t entry_rva() const { return entry_rva_; }
    bool is_dll() const { return is_dll_; }
    const std::vector<Section>& sections() const { return sections_; }

    // The image as the loader maps it at the preferred base (or at the base
    // given to relocate()).
    std::span<const uint8_t> image() const { return image_; }
    std::span<uint8_t> image() { return image_; }

    std::vector<Import> imports() const;
    std::vector<Export> exports() const;
    std::optional<TlsDirectory> tls() const;
    bool has_relocations() const;
    // Moves the image to `base`: applies every base relocation. Throws when
    // the file has none (it can only sit at its preferred base) or holds a
    // relocation kind a 32-bit image does not use.
    void relocate(uint32_t base);
    uint32_t base() const { return base_; }

    // The resource directory (RVA and size), or {0, 0}.
    std::pair<uint32_t, uint32_t> resource_directory() const { return resources_; }

private:
    std::pair<uint32_t, uint32_t> directory(std::size_t index) const;

    std::vector<uint8_t> image_;
    std::vector<Section> sections_;
    std::vector<std::pair<uint32_t, uint32_t>> directories_;
    std::pair<uint32_t, uint32_t> resources_{0, 0};
    uint32_t preferred_base_ = 0;
    uint32_t base_ = 0;
    uint32_t entry_rva_ = 0;
    bool is_dll_ = false;
};

// Resources of an image laid out as PeImage lays it out (RVAs are offsets
// into `image`). The first language found is taken. Null when absent;
// PeError when the directory is malformed.
std::optional<ResourceData> find_resource(std::span<const uint8_t> image, std::pair<uint32_t, uint32_t> directory,
                                          const ResourceName& type, const ResourceName& name);
// The integer ids of every resource of `type`, ascending.
std::vector<uint32_t> resource_ids(std::span<const uint8_t> image, std::pair<uint32_t, uint32_t> directory,
                                   const ResourceName& type);

}  // namespace host::pe
