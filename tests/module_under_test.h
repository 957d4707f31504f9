// Tests: which build of a gauge module a test drives.
//
// By default the module of this build (Velan_Instr.so natively, .gau on
// Windows). With GAUGE_TEST_MODULES=i686 in the environment, the shipped
// 32-bit Windows file of the win32 build, which the Linux host runs on its
// emulated CPU: the script-driven suites and the catalogue test run a second
// time that way (tests/CMakeLists.txt), with the same expectations.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <string>

#include "host/loading/module_file.h"

namespace test_support {

inline bool testing_shipped_modules() {
    const char* which = std::getenv("GAUGE_TEST_MODULES");
    return which && std::string(which) == "i686";
}

// A built module by name ("Velan_Instr", "Winsel").
inline std::string module_path(const char* name) {
#if defined(SHIPPED_MODULE_DIR)
    if (testing_shipped_modules()) {
        const std::filesystem::path shipped = std::filesystem::path(SHIPPED_MODULE_DIR) / (std::string(name) + ".gau");
        if (!std::filesystem::exists(shipped))
            throw std::runtime_error(shipped.string() + " is missing: build the win32 preset first (tools/build win32)");
        return shipped.string();
    }
#endif
    return (std::filesystem::path(MODULE_DIR) / host::module_file_name(name)).string();
}

}  // namespace test_support
