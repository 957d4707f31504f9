// Loading: the names a shared library of this host's platform exports, read
// as the dynamic loader reads them.
//
// The loader never looks at section headers: it maps the PT_LOAD segments,
// finds the dynamic table through the PT_DYNAMIC program header (by its
// address in the mapped image, not its file offset), and finds symbols
// through DT_SYMTAB, DT_STRTAB and the hash tables (DT_GNU_HASH, DT_HASH).
// elf_dynamic_exports() follows the same road through the file's bytes, so a
// name hidden from the section headers is still seen. Where the loader takes
// the last of repeated tags, so does this; the symbol count is the larger of
// the two hash tables'; every defined symbol that is not local counts, of
// any visibility. Anything out of bounds, unaligned or ambiguous (two
// dynamic tables, a table in no loaded segment) is refused with ModuleError,
// not guessed at.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace host {

// Symbols read at most: far above what any module exports.
constexpr std::size_t kMaxDynamicSymbols = 1u << 20;

std::vector<std::string> elf_dynamic_exports(const std::vector<uint8_t>& file);

}  // namespace host
