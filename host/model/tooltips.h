// Model: the host's tooltip texts, by tooltip id (framework/tooltip_ids.h).
#pragma once

#include <cstdint>

namespace host {

// The text the host shows for a tooltip id, or null for an id it has no text
// for (0 is "no tooltip").
const char* tooltip_text(uint32_t tooltip_id);

}  // namespace host
