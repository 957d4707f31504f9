/*
 * Turns each sound buffer's play count into named play events. played() compares the counts with
 * those seen on the previous call and names each new play through name_of, which hashes the
 * buffer's wave into a name and keeps the wave under that name for wave() to serve. plays_,
 * started_ and names_ are used only by played and name_of; waves_ is also read by wave(), so it
 * alone is guarded by mutex_.
 */
#include "host/live/live_sounds.h"

#include <cstdint>
#include <cstdio>

#include "host/sound/observed_sounds.h"

namespace host {
namespace {

constexpr std::size_t kMostEventsAtOnce = 16;

// The name depends only on the wave's bytes, so two buffers holding the same wave share one name
// and one stored copy.
std::string hash_name(const std::string& bytes) {
    uint64_t hash = 1469598103934665603ull;  // FNV-1a
    for (const char c : bytes) hash = (hash ^ uint8_t(c)) * 1099511628211ull;
    char text[32];
    std::snprintf(text, sizeof text, "wave-%016llx", static_cast<unsigned long long>(hash));
    return text;
}

}  // namespace

// The name is cached per buffer only once it is made. An empty wave or a full waves_ table gives
// an empty name, which is not cached, so the next play tries again. A name already in waves_ is
// reused without counting against kMaxLiveWaves.
std::string LiveSounds::name_of(std::size_t buffer) {
    if (const auto found = names_.find(buffer); found != names_.end()) return found->second;
    std::string wave = buffer_wave(buffer);
    std::string name;
    if (!wave.empty()) {
        name = hash_name(wave);
        std::lock_guard lock(mutex_);
        if (!waves_.contains(name)) {
            if (waves_.size() < kMaxLiveWaves) waves_[name] = std::make_shared<const std::string>(std::move(wave));
            else name.clear();
        }
    }
    if (!name.empty()) names_[buffer] = name;  // a buffer not yet loaded is asked again
    return name;
}

std::vector<std::string> LiveSounds::played() {
    const std::vector<int> now = buffer_plays();
    std::vector<std::string> out;
    if (started_) {
        for (std::size_t buffer = 0; buffer < now.size(); ++buffer) {
            // A buffer new since the last call counts from zero. Example: plays_ {3} and now {5,
            // 1} give two events for buffer 0 and one for buffer 1.
            const int before = buffer < plays_.size() ? plays_[buffer] : 0;
            for (int play = before; play < now[buffer] && out.size() < kMostEventsAtOnce; ++play)
                if (std::string name = name_of(buffer); !name.empty()) out.push_back(std::move(name));
        }
    }
    started_ = true;
    // This is taken even when the cap of 16 cut the events short, so the plays past it are
    // dropped, not sent on the next call.
    plays_ = now;
    return out;
}

std::shared_ptr<const std::string> LiveSounds::wave(const std::string& name) const {
    std::lock_guard lock(mutex_);
    const auto found = waves_.find(name);
    return found == waves_.end() ? nullptr : found->second;
}

}  // namespace host
