// Feeds arbitrary bytes to the click sound's wave loading on the native
// stand-in of the Windows API: the input is placed as the module's WAVE
// resource and loaded into a buffer of a fresh device. Whatever the bytes,
// a load that succeeds gives a buffer of exactly the size it reports, one
// that fails turns sound off; either way, once the slots are released, no
// device, buffer, memory file, global block or resource is left alive and
// nothing was called on a released object.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "sound/click_sound.h"
#include "sound/standin/standin_control.h"

// The module's own resources: none, only the placed one is found.
extern const uint8_t gauge_resource_bundle[] = {0};
extern const uint32_t gauge_resource_bundle_size = 0;

namespace {

const HMODULE kModule = reinterpret_cast<HMODULE>(uintptr_t(0x7f000000));

[[noreturn]] void finding(const char* what) {
    __builtin_printf("wave_fuzzer: %s\n", what);
    std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    standin::reset();
    standin::set_resource("WAVE", kClickWaveId, std::vector<uint8_t>(data, data + size));
    SoundAvailable = 1;

    IDirectSound* device = nullptr;
    IDirectSoundBuffer* buffer = nullptr;
    if (!CreateSoundDevice(nullptr, &device)) finding("the stand-in's device could not be opened");
    const int32_t loaded = LoadWaveResource(&device, &buffer, kClickWaveId, kModule);
    if (loaded > 0) {
        if (!buffer || !SoundAvailable) finding("a load reported as done without a buffer");
        const std::vector<standin::BufferRecord> records = standin::buffers();
        if (records.size() != 1 || records[0].contents.size() != std::size_t(loaded))
            finding("the buffer's size differs from the bytes reported");
        if (!PlayBuffer(&buffer, 0)) finding("a loaded buffer does not play");
    } else {
        if (loaded < 0) finding("a negative byte count");
        if (buffer) finding("a failed load left a buffer in the slot");
        if (SoundAvailable) finding("a failed load left sound on");
        SoundAvailable = 1;  // so that the device is released below
    }
    ReleaseSoundBuffer(&buffer);
    ReleaseSoundDevice(&device);

    const standin::LiveObjects none{};
    if (!(standin::live_objects() == none)) finding("objects left alive after release");
    if (!standin::misuse().empty()) finding("a call on a released or unknown object");
    return 0;
}
