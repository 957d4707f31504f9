// Native build: the sound activity from the stand-in's records.
#include "host/sound/observed_sounds.h"

#include "sound/standin/standin_control.h"
#if defined(PANELHOST_EMULATION)
#include "host/loading/i686/emulated_module.h"
#endif

namespace host {

std::optional<SoundActivity> observe_sounds() {
    SoundActivity activity;
    for (const standin::BufferRecord& buffer : standin::buffers()) activity.plays += buffer.plays;
    const standin::LiveObjects live = standin::live_objects();
    activity.live_devices = live.devices;
    activity.live_buffers = live.buffers;
#if defined(PANELHOST_EMULATION)
    // The emulated modules' own, which their workers report.
    const i686::GuestSounds guests = i686::guest_sounds();
    activity.plays += guests.plays;
    activity.live_devices += guests.live_devices;
    activity.live_buffers += guests.live_buffers;
#endif
    return activity;
}

}  // namespace host
