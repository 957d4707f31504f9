// Sound: what the host can tell of the sounds its modules play.
//
// Modules play sounds through the platform's sound API, not through the
// host. The native build's platform is our stand-in of that API
// (sound/standin), which records every device and buffer, so the host reads
// plays and live objects from its records. The Windows build plays through
// the real system, out of the host's sight: there sounds are not observed.
#pragma once

#include <optional>

namespace host {

struct SoundActivity {
    int plays = 0;         // successful plays of any buffer since the platform started
    int live_devices = 0;  // sound devices created and not yet released
    int live_buffers = 0;  // sound buffers created and not yet released
};

// The activity so far, or nothing where the build cannot observe sounds.
std::optional<SoundActivity> observe_sounds();

}  // namespace host
