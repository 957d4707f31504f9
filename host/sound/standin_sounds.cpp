// Native build: the sound activity from the stand-in's records.
#include "host/sound/observed_sounds.h"

#include "sound/standin/standin_control.h"

namespace host {

std::optional<SoundActivity> observe_sounds() {
    SoundActivity activity;
    for (const standin::BufferRecord& buffer : standin::buffers()) activity.plays += buffer.plays;
    const standin::LiveObjects live = standin::live_objects();
    activity.live_devices = live.devices;
    activity.live_buffers = live.buffers;
    return activity;
}

}  // namespace host
