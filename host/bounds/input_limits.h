// Bounds: how much work and memory a command, a script or a panel file may
// ask of the host, beyond pixels (host/bounds/pixel_budget.h). Each limit is
// far above what a real use needs; past it the host answers with a message
// instead of looping or allocating on.
#pragma once

#include <cstddef>
#include <cstdint>

namespace host {

// Frames one command runs: `frame N`, --frames N, --hold N. At the host's 18
// frames a second, 10 000 frames are over nine minutes of flight.
constexpr int kMaxFramesPerCommand = 10000;

// Gauge instances alive in one session (installed by a script or a panel
// file); a real panel has a few hundred at most.
constexpr std::size_t kMaxGaugeInstances = 4096;

// Longest script line; a longer line is an error line and the script goes on.
constexpr std::size_t kMaxScriptLineBytes = 64 * 1024;

// Largest panel.cfg read (real ones are a few tens of KiB).
constexpr std::uintmax_t kMaxPanelFileBytes = 4 * 1024 * 1024;

// Largest module file read (the aircraft's module is about 3.5 MiB). A
// module is read whole into a private copy, which is what is checked and
// what runs.
constexpr std::uintmax_t kMaxModuleFileBytes = 64 * 1024 * 1024;

// Largest resource section copied out of a native module file (the aircraft's
// module carries about 3 MiB).
constexpr std::uintmax_t kMaxResourceSectionBytes = 32 * 1024 * 1024;

}  // namespace host
