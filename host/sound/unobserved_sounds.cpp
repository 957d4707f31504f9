// Windows build: modules play through the system's sound API, which tells
// the host nothing.
#include "host/sound/observed_sounds.h"

namespace host {

std::optional<SoundActivity> observe_sounds() { return std::nullopt; }

std::vector<int> buffer_plays() { return {}; }
std::string buffer_wave(std::size_t) { return {}; }

}  // namespace host
