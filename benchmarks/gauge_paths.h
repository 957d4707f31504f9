// Where the benchmarks find the built modules and the aircraft's panel.
#pragma once

#include <filesystem>

namespace bench {

inline std::filesystem::path module_dir() { return GAUGES_MODULE_DIR; }
inline std::filesystem::path panel_dir() { return GAUGES_PANEL_DIR; }

}  // namespace bench
