// Sound: what the host can tell of the sounds its modules play.
//
// Modules play sounds through the platform's sound API, not through the
// host. The native build's platform is our stand-in of that API
// (sound/standin), which records every device and buffer, so the host reads
// plays and live objects from its records. The Windows build plays through
// the real system, out of the host's sight: there sounds are not observed.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace host {

struct SoundActivity {
    int plays = 0;         // successful plays of any buffer since the platform started
    int live_devices = 0;  // sound devices created and not yet released
    int live_buffers = 0;  // sound buffers created and not yet released
};

// The activity so far, or nothing where the build cannot observe sounds.
std::optional<SoundActivity> observe_sounds();

// The plays of each sound buffer created so far, in creation order (released
// ones included, so an index keeps naming one buffer); empty where the build
// cannot observe sounds.
std::vector<int> buffer_plays();

// What buffer `index` holds, as a RIFF WAVE file (PCM: the format and the
// samples the module loaded into it); empty when there is no such buffer,
// it holds no samples or its format is not PCM.
std::string buffer_wave(std::size_t index);

}  // namespace host
