// Loading: how much of a module's records the host reads.
//
// A module's records are untrusted: each list and chain is read up to a
// bound far beyond any real gauge (the largest has a dozen elements and a
// few dozen mouse rectangles), and a record that runs past its bound is
// taken as malformed instead of being followed into other memory. The
// frame walk, the mouse list reader and the mirror of an emulated module's
// records all read to these bounds.
#pragma once

#include <cstddef>

namespace host {

// Elements one gauge's chain may have, and entries one children list may hold.
constexpr std::size_t kMaxElementsPerGauge = 512;
constexpr std::size_t kMaxChildrenPerList = 64;
// Records one failure list may hold before its end record.
constexpr std::size_t kMaxFailureRecords = 64;
// Entries one mouse rectangle list may hold, its end entry included.
constexpr std::size_t kMaxMouseEntries = 1024;

}  // namespace host
