// Feeds arbitrary bytes to the export check of native modules, which reads a
// library's dynamic table as the loader does. Whatever the bytes, it returns
// names within its bounds or refuses the file with ModuleError; nothing else
// escapes and nothing is read outside the bytes.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "host/loading/elf_exports.h"
#include "host/loading/linkage_check.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    const std::vector<uint8_t> file(data, data + size);
    try {
        const std::vector<std::string> names = host::elf_dynamic_exports(file);
        if (names.size() > host::kMaxDynamicSymbols) {
            __builtin_printf("elf_exports_fuzzer: %zu names\n", names.size());
            std::abort();
        }
        for (const std::string& name : names)
            if (name.size() > 4096) {
                __builtin_printf("elf_exports_fuzzer: a name of %zu bytes\n", name.size());
                std::abort();
            }
    } catch (const host::ModuleError&) {
    }
    return 0;
}
