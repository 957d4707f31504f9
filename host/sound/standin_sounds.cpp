// Native build: the sound activity from the stand-in's records.
#include "host/sound/observed_sounds.h"

#include "sound/standin/standin_control.h"
#if defined(PANELHOST_EMULATION)
#include "host/loading/i686/emulated_module.h"
#endif

namespace host {

// Sums plays over every buffer record, released ones included, and adds the live counts; in this
// build it always returns a value.
std::optional<SoundActivity> observe_sounds() {
    SoundActivity activity;
    for (const standin::BufferRecord& buffer : standin::buffers()) activity.plays += buffer.plays;
    const standin::LiveObjects live = standin::live_objects();
    activity.live_devices = live.devices;
    activity.live_buffers = live.buffers;
#if defined(PANELHOST_EMULATION)
    // The emulated modules' own, which their workers report.
    const i686::GuestSounds guests = i686::guest_sounds();
    // The guest counts are added on top of the host-side records.
    activity.plays += guests.plays;
    activity.live_devices += guests.live_devices;
    activity.live_buffers += guests.live_buffers;
#endif
    return activity;
}

}  // namespace host

namespace host {
namespace {

// Little-endian: `put16(out, 0x1234)` appends 0x34 then 0x12, and `put32` writes its low half
// first.
void put16(std::string& out, uint32_t value) {
    out.push_back(char(value & 0xFF));
    out.push_back(char(value >> 8 & 0xFF));
}
void put32(std::string& out, uint32_t value) {
    put16(out, value & 0xFFFF);
    put16(out, value >> 16);
}

}  // namespace

std::vector<int> buffer_plays() {
    std::vector<int> plays;
    for (const standin::BufferRecord& buffer : standin::buffers()) plays.push_back(buffer.plays);
    return plays;
}

std::string buffer_wave(std::size_t index) {
    // Takes a copy of the records on each call, so the buffer read below cannot change under it.
    const std::vector<standin::BufferRecord> records = standin::buffers();
    if (index >= records.size()) return {};
    const standin::BufferRecord& buffer = records[index];
    const WAVEFORMATEX format = buffer.format;  // a packed record: copied before use
    constexpr uint16_t kPcm = 1;
    // What a browser can decode: PCM of 1 or 2 channels, 8 or 16 bits.
    if (format.wFormatTag != kPcm || buffer.contents.empty() || buffer.contents.size() > (64u << 20) ||
        (format.nChannels != 1 && format.nChannels != 2) ||
        (format.wBitsPerSample != 8 && format.wBitsPerSample != 16) || format.nSamplesPerSec == 0 ||
        format.nSamplesPerSec > 192000)
        return {};
    // Bytes per sample frame: 2 channels of 16 bits give 4.
    const uint32_t block = format.nChannels * format.wBitsPerSample / 8;
    // Rounded down to whole frames: 10 bytes with a block of 4 gives 8, and the trailing 2 bytes
    // are dropped.
    const uint32_t samples = uint32_t(buffer.contents.size() / block * block);
    std::string out = "RIFF";
    // The 36 covers "WAVE", the fmt chunk's 8-byte header, its 16 bytes of format and the data
    // chunk's 8-byte header.
    put32(out, 36 + samples);
    out += "WAVEfmt ";
    put32(out, 16);
    put16(out, kPcm);
    put16(out, format.nChannels);
    put32(out, format.nSamplesPerSec);
    // Bytes per second: at 22050 Hz with a block of 4 this is 88200.
    put32(out, format.nSamplesPerSec * block);
    put16(out, block);
    put16(out, format.wBitsPerSample);
    out += "data";
    put32(out, samples);
    out.append(reinterpret_cast<const char*>(buffer.contents.data()), samples);
    return out;
}

}  // namespace host
