// Live panel: the sounds the modules play, for the page to play them too.
//
// After each host frame and pointer action the live panel asks which sound
// buffers played since it last asked (host/sound/observed_sounds.h). Each
// is named by its wave: "wave-" and a hash of the RIFF file made of the
// buffer's format and samples, the module's own wave as it loaded it from
// its resources. The page fetches a wave once (GET /api/sound/NAME) and
// plays it on every event. Where the build cannot observe sounds, nothing
// is ever played.
//
// Bounded: at most kMaxLiveWaves distinct waves are kept (a buffer beyond
// them plays no event), each at most 64 MiB of samples (observed_sounds.h).
#pragma once

#include <cstddef>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace host {

constexpr std::size_t kMaxLiveWaves = 64;

class LiveSounds {
public:
    // The names of the waves played since the last call, one per play, at
    // most 16 (a burst beyond that is one sound to a listener). The first
    // call only takes stock. Call where module code cannot run meanwhile.
    std::vector<std::string> played();
    // The wave named `name` as a RIFF WAVE file; null when none is.
    std::shared_ptr<const std::string> wave(const std::string& name) const;

private:
    std::string name_of(std::size_t buffer);

    bool started_ = false;
    std::vector<int> plays_;                   // per buffer, as last seen
    std::map<std::size_t, std::string> names_;  // per buffer, once made
    mutable std::mutex mutex_;                  // waves_
    std::map<std::string, std::shared_ptr<const std::string>> waves_;
};

}  // namespace host
