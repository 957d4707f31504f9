// The switch click: the stored wave itself, and (natively, on the stand-in of
// the Windows API) the facility that loads and plays it, through every way
// the platform can fail it.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

std::vector<uint8_t> read_file(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

std::vector<uint8_t> stored_click() { return read_file(std::string(SOURCE_DIR) + "/resources/click"); }

// Assembles a 32-bit value least significant byte first, the byte order of RIFF fields; there is
// no bounds check, so the caller must have at least four bytes from offset, e.g. bytes 10 0 0 0
// give 16.
uint32_t u32_at(const std::vector<uint8_t>& bytes, std::size_t offset) {
    return uint32_t(bytes[offset]) | uint32_t(bytes[offset + 1]) << 8 | uint32_t(bytes[offset + 2]) << 16 |
           uint32_t(bytes[offset + 3]) << 24;
}
// The same for 16 bits; the bytes are promoted to int before the shift, so the high byte is not
// lost, and two bytes must exist from offset.
uint16_t u16_at(const std::vector<uint8_t>& bytes, std::size_t offset) {
    return uint16_t(bytes[offset] | bytes[offset + 1] << 8);
}
// Takes four raw bytes as a chunk id and compares them whole, so "fmt " must keep its trailing
// space.
std::string tag_at(const std::vector<uint8_t>& bytes, std::size_t offset) {
    return std::string(reinterpret_cast<const char*>(bytes.data() + offset), 4);
}

// The data chunk of the stored click: offset 44, 3828 bytes.
constexpr std::size_t kClickDataOffset = 44;
// 3828 bytes hold 1914 16-bit samples, and the 44-byte header plus 3828 gives the file size of
// 3872 asserted in the layout test.
constexpr uint32_t kClickDataBytes = 3828;

// Decodes little-endian pairs from the data offset to the end of the file; the i + 1 < size guard
// drops an odd trailing byte, and the int16_t cast makes 0xFFFF read as -1; for the stored file
// this yields 1914 samples.
std::vector<int16_t> click_samples() {
    const std::vector<uint8_t> wave = stored_click();
    std::vector<int16_t> samples;
    for (std::size_t i = kClickDataOffset; i + 1 < wave.size(); i += 2) samples.push_back(int16_t(u16_at(wave, i)));
    return samples;
}

// ---------------------------------------------------------------- the stored wave

TEST(ClickWave, HasTheRiffLayoutTheLoaderReads) {
    // An unreadable file comes back empty from read_file, and this size assertion stops the test
    // before any field is read out of range.
    const std::vector<uint8_t> wave = stored_click();
    ASSERT_EQ(wave.size(), 3872u);
    EXPECT_EQ(tag_at(wave, 0), "RIFF");
    // The RIFF size counts everything after its own 8-byte header: 3872 - 8 = 3864.
    EXPECT_EQ(u32_at(wave, 4), 3864u);
    EXPECT_EQ(tag_at(wave, 8), "WAVE");
    EXPECT_EQ(tag_at(wave, 12), "fmt ");
    EXPECT_EQ(u32_at(wave, 16), 16u);
    EXPECT_EQ(u16_at(wave, 20), 1u) << "PCM";
    EXPECT_EQ(u16_at(wave, 22), 1u) << "mono";
    EXPECT_EQ(u32_at(wave, 24), 22050u);
    // The byte rate is the sample rate times the 2-byte block of one mono 16-bit frame: 22050 × 2
    // = 44100.
    EXPECT_EQ(u32_at(wave, 28), 44100u);
    EXPECT_EQ(u16_at(wave, 32), 2u);
    EXPECT_EQ(u16_at(wave, 34), 16u);
    EXPECT_EQ(tag_at(wave, 36), "data");
    EXPECT_EQ(u32_at(wave, 40), kClickDataBytes);
}

// Turns milliseconds into sample indices at 22.05 samples per millisecond; for example 5 ms gives
// index 110 (110.25 cut down), and 86.8 ms gives 1913, just under the 1914 samples; the window
// must be non-empty, with from_ms below to_ms.
double rms(const std::vector<int16_t>& samples, double from_ms, double to_ms) {
    const std::size_t first = std::size_t(from_ms * 22.05);
    const std::size_t last = std::min(samples.size(), std::size_t(to_ms * 22.05));
    double sum = 0;
    for (std::size_t i = first; i < last; ++i) sum += double(samples[i]) * samples[i];
    return std::sqrt(sum / double(last - first));
}

// A toggle click: a loud, short transient at the start, a body that rings on
// for a few milliseconds and dies away, no DC offset, no clipping, silent at
// both ends of the buffer (so the buffer's start and end do not tick).
TEST(ClickWave, SoundsLikeAToggleClick) {
    const std::vector<int16_t> samples = click_samples();
    ASSERT_EQ(samples.size(), 1914u);

    // sum gives the mean used as the DC offset, and peak_at keeps the first index of the largest
    // magnitude, since the strict > ignores later equal peaks.
    double sum = 0;
    int peak = 0;
    std::size_t peak_at = 0;
    for (std::size_t i = 0; i < samples.size(); ++i) {
        sum += samples[i];
        if (std::abs(samples[i]) > peak) {
            peak = std::abs(samples[i]);
            peak_at = i;
        }
    }
    EXPECT_LT(std::abs(sum / double(samples.size())), 1.0) << "DC offset";
    // 32767 is the largest int16 value, so a peak that reaches it counts as clipped.
    EXPECT_LT(peak, 32767) << "clipped";
    EXPECT_GT(peak, 16384) << "too quiet to hear";
    // 22.05 × 3 = 66.15, so the peak must fall within the first 66 samples, about 3 ms.
    EXPECT_LT(peak_at, std::size_t(22.05 * 3)) << "the transient comes first";

    // At 22.05 samples per ms, the windows are samples 0–110 for the attack, 110–441 for the body
    // and 1323–1913 for the tail.
    const double attack = rms(samples, 0, 5);
    const double body = rms(samples, 5, 20);
    const double tail = rms(samples, 60, 86.8);
    EXPECT_GT(body, attack / 20) << "a body rings after the transient";
    EXPECT_LT(body, attack) << "the body is softer than the transient";
    EXPECT_LT(tail, attack / 100) << "the click has died away by the end";
    // The first sample may be within 64 of zero and the last must be exactly zero, so starting or
    // ending the buffer makes no step.
    EXPECT_LE(std::abs(samples.front()), 64);
    EXPECT_EQ(samples.back(), 0);
}

}  // namespace

#if !defined(_WIN32)

#include "sound/click_sound.h"
#include "sound/standin/standin_control.h"

// The facility is compiled into this test; the resource functions serve the
// resources placed through the stand-in, so the test has no bundle of its own.
extern const uint8_t gauge_resource_bundle[] = {0};
// A zero-length array is not valid C++, so the bundle holds one byte while its size reports zero.
extern const uint32_t gauge_resource_bundle_size = 0;

namespace {

using standin::Step;

// A non-null module handle for LoadWaveResource; ANullModuleHasNoClick passes nullptr instead.
const HMODULE kModule = reinterpret_cast<HMODULE>(uintptr_t(0x7f000000));

// A RIFF file built chunk by chunk, for waves the stored click is not.
struct RiffBuilder {
    // The chunks added so far, without the outer RIFF header, which riff adds.
    std::vector<uint8_t> bytes;

    // Copies exactly four characters from the pointer, so every id must be four characters long.
    RiffBuilder& tag(const char* four) {
        bytes.insert(bytes.end(), four, four + 4);
        return *this;
    }
    // Writes the least significant byte first, e.g. 100 becomes 64 00 00 00.
    RiffBuilder& u32(uint32_t value) {
        for (int i = 0; i < 4; ++i) bytes.push_back(uint8_t(value >> (8 * i)));
        return *this;
    }
    // Writes the id, the unpadded size and the data, then one pad byte when the size is odd so the
    // next chunk starts on an even offset; ramp(9) takes 10 bytes after its 8-byte header.
    RiffBuilder& chunk(const char* id, const std::vector<uint8_t>& data) {
        tag(id).u32(uint32_t(data.size()));
        bytes.insert(bytes.end(), data.begin(), data.end());
        if (data.size() % 2) bytes.push_back(0);
        return *this;
    }
    // RIFF header of `form` around everything added so far.
    std::vector<uint8_t> riff(const char* form) const {
        // The RIFF size covers the 4-byte form type plus the body, so a 20-byte body gives 24.
        RiffBuilder whole;
        whole.tag("RIFF").u32(uint32_t(bytes.size() + 4)).tag(form);
        whole.bytes.insert(whole.bytes.end(), bytes.begin(), bytes.end());
        return whole.bytes;
    }
};

// Past the 16 standard bytes, each extra byte is 0xA0 plus its offset, so any extra byte that is
// read can be recognised: with length 40, bytes 16 and 17 are 0xB0 and 0xB1, read little-endian as
// cbSize 0xB1B0.
std::vector<uint8_t> pcm_format(std::size_t length = 16) {
    std::vector<uint8_t> format = {1, 0, 1, 0, 0x22, 0x56, 0, 0, 0x44, 0xAC, 0, 0, 2, 0, 16, 0};
    for (std::size_t i = format.size(); i < length; ++i) format.push_back(uint8_t(0xA0 + i));
    return format;
}

// i * 7 + 3 wraps modulo 256 and never repeats a value from one byte to the next (3, 10, 17, ...),
// so a shifted, dropped or zeroed byte shows up in a comparison.
std::vector<uint8_t> ramp(std::size_t bytes) {
    std::vector<uint8_t> data(bytes);
    for (std::size_t i = 0; i < bytes; ++i) data[i] = uint8_t(i * 7 + 3);
    return data;
}

// Everything after the 44-byte header, i.e. the 3828 sample bytes a loaded buffer must hold.
std::vector<uint8_t> click_data() {
    const std::vector<uint8_t> wave = stored_click();
    return {wave.begin() + kClickDataOffset, wave.end()};
}

class ClickSound : public ::testing::Test {
protected:
    void SetUp() override {
        // The reset comes first, so windows, resources, armed failures and recorded calls from an
        // earlier test are gone before this test's own are added.
        standin::reset();
        SoundAvailable = 1;
        window = standin::add_window("FS98MAIN");
        standin::set_resource("WAVE", kClickWaveId, stored_click());
    }

    // The install sequence of a switch: device, then the click.
    int32_t load() {
        // The result is ignored; a failed creation shows through the empty device slot and
        // SoundAvailable.
        CreateSoundDevice(window, &device);
        return LoadWaveResource(&device, &buffer, kClickWaveId, kModule);
    }

    // Nothing obtained on the way may be left behind, and nothing may have
    // been used wrongly; only the objects still in the slots stay alive.
    void expect_only_slots_alive() {
        // Live devices and buffers must match the slots that are still filled, while memory files,
        // global blocks and loaded resources must all be zero and no misuse may have been
        // recorded.
        const standin::LiveObjects live = standin::live_objects();
        EXPECT_EQ(live.devices, device ? 1 : 0);
        EXPECT_EQ(live.buffers, buffer ? 1 : 0);
        EXPECT_EQ(live.memory_files, 0);
        EXPECT_EQ(live.global_blocks, 0);
        EXPECT_EQ(live.loaded_resources, 0);
        EXPECT_EQ(standin::misuse(), std::vector<std::string>{});
    }

    // The slots are passed by address, so the facility fills and empties these members itself.
    HWND window = nullptr;
    IDirectSound* device = nullptr;
    IDirectSoundBuffer* buffer = nullptr;
};

// ---------------------------------------------------------------- loading

TEST_F(ClickSound, LoadsTheStoredClickIntoARewoundBuffer) {
    EXPECT_EQ(CreateSoundDevice(window, &device), 1);
    ASSERT_NE(device, nullptr);
    // On success the loader returns the byte count of the data chunk, 3828 for the stored click.
    EXPECT_EQ(LoadWaveResource(&device, &buffer, kClickWaveId, kModule), int32_t(kClickDataBytes));
    ASSERT_NE(buffer, nullptr);
    EXPECT_EQ(SoundAvailable, 1);

    const standin::DeviceRecord made_device = standin::devices().at(0);
    EXPECT_EQ(made_device.object, device);
    EXPECT_EQ(made_device.window, window);
    EXPECT_EQ(made_device.level, 1u) << "normal cooperative level";

    const standin::BufferRecord made = standin::buffers().at(0);
    EXPECT_EQ(made.object, buffer);
    EXPECT_EQ(made.device, device);
    EXPECT_EQ(made.description.dwFlags, 0x80E0u);
    // The buffer is sized exactly to the data chunk, with no header bytes.
    EXPECT_EQ(made.description.dwBufferBytes, kClickDataBytes);
    EXPECT_EQ(made.format.wFormatTag, WAVE_FORMAT_PCM);
    EXPECT_EQ(made.format.nChannels, 1u);
    EXPECT_EQ(made.format.nSamplesPerSec, 22050u);
    EXPECT_EQ(made.format.nAvgBytesPerSec, 44100u);
    EXPECT_EQ(made.format.nBlockAlign, 2u);
    EXPECT_EQ(made.format.wBitsPerSample, 16u);
    EXPECT_EQ(made.contents, click_data());
    EXPECT_FALSE(made.locked);
    EXPECT_EQ(made.position, 0u);
    EXPECT_EQ(made.plays, 0) << "loading does not play";
    // Exactly one rewind during loading, which leaves the position at 0.
    EXPECT_EQ(standin::count_calls("SetCurrentPosition"), 1);

    // The memory file, the staging block and the resource are let go.
    expect_only_slots_alive();
}

TEST_F(ClickSound, UsesOnlyTheLowSixteenBitsOfTheId) {
    CreateSoundDevice(window, &device);
    // Setting high bits still finds the resource stored under the plain id, so only the low 16
    // bits are used for the lookup.
    EXPECT_EQ(LoadWaveResource(&device, &buffer, 0xABCD0000u | kClickWaveId, kModule), int32_t(kClickDataBytes));
    EXPECT_NE(buffer, nullptr);
}

TEST_F(ClickSound, ReadsOnlyTheFirstEighteenBytesOfALongFormatChunk) {
    const std::vector<uint8_t> samples = ramp(100);
    // A 40-byte format chunk; the loader reads only its first 18 bytes, then has to ascend past
    // the remaining 22 to find the data chunk.
    standin::set_resource("WAVE", 391, RiffBuilder().chunk("fmt ", pcm_format(40)).chunk("data", samples).riff("WAVE"));
    CreateSoundDevice(window, &device);
    EXPECT_EQ(LoadWaveResource(&device, &buffer, 391, kModule), 100);
    const standin::BufferRecord made = standin::buffers().at(0);
    EXPECT_EQ(made.format.nSamplesPerSec, 22050u);
    EXPECT_EQ(made.format.cbSize, 0xB1B0u) << "bytes 16 and 17 of the chunk (0xA0 + offset)";
    EXPECT_EQ(made.contents, samples) << "the data chunk is found past the rest of the format chunk";
    // Two reads in total: one for the format and one for the samples.
    EXPECT_EQ(standin::count_calls("mmioRead"), 2);
}

TEST_F(ClickSound, AcceptsAShortSampleReadAndLoadsSilenceForTheMissingPart) {
    // The data chunk claims 100 bytes; the file ends after 60 of them.
    std::vector<uint8_t> wave = RiffBuilder().chunk("fmt ", pcm_format()).chunk("data", ramp(100)).riff("WAVE");
    // Removing 40 bytes from the end leaves 60 of the 100 declared sample bytes; ramp(100) is
    // even, so no pad byte is cut instead.
    wave.resize(wave.size() - 40);
    standin::set_resource("WAVE", 391, wave);
    CreateSoundDevice(window, &device);
    // The loader still reports the declared 100 bytes, and the missing 40 end up as zeros in the
    // buffer.
    EXPECT_EQ(LoadWaveResource(&device, &buffer, 391, kModule), 100);
    std::vector<uint8_t> expected = ramp(60);
    expected.resize(100, 0);
    EXPECT_EQ(standin::buffers().at(0).contents, expected);
    EXPECT_EQ(SoundAvailable, 1);
}

TEST_F(ClickSound, FillsBothRegionsWhenTheLockComesInTwo) {
    standin::limit_first_lock_region(1000);
    load();
    ASSERT_NE(buffer, nullptr);
    EXPECT_EQ(standin::buffers().at(0).contents, click_data());
    expect_only_slots_alive();
}

// ---------------------------------------------------------------- failures

enum class Slot { Empty, Held };

// A table row: step and occurrence choose which platform call fails (occurrence 2 of MmioDescend
// is the second descend), and device_after says whether the device slot is still filled
// afterwards.
struct PlatformFailure {
    const char* what;
    Step step;
    int occurrence;
    Slot device_after;  // the buffer slot is empty after every one of them
};

class ClickSoundPlatformFailure : public ClickSound,
                                  public ::testing::WithParamInterface<PlatformFailure> {};

// Every failure clears SoundAvailable and leaves the slots as the table
// says; whatever the failing path had obtained is given back.
TEST_P(ClickSoundPlatformFailure, SilencesTheClickAndLeavesNothingBehind) {
    const PlatformFailure& failure = GetParam();
    // The failure is armed before device creation, so its occurrence counts calls from both
    // functions.
    standin::fail(failure.step, failure.occurrence);
    const int32_t created = CreateSoundDevice(window, &device);
    const int32_t loaded = LoadWaveResource(&device, &buffer, kClickWaveId, kModule);

    EXPECT_EQ(SoundAvailable, 0);
    EXPECT_EQ(loaded, 0);
    // CreateSoundDevice returns 1 only when the device was created and its cooperative level set.
    EXPECT_EQ(created, failure.device_after == Slot::Held ? 1 : 0);
    EXPECT_EQ(device != nullptr, failure.device_after == Slot::Held);
    EXPECT_EQ(buffer, nullptr);
    expect_only_slots_alive();
    // When device creation fails, SoundAvailable is already 0, so the loader must not even look
    // for the resource.
    if (failure.device_after == Slot::Empty)
        EXPECT_EQ(standin::count_calls("FindResourceA"), 0) << "nothing is loaded once sound is off";
}

// The rows follow the install order; the three MmioDescend occurrences are the RIFF, format and
// data descents, and the two MmioRead occurrences are the format and sample reads counted in the
// long-format test.
INSTANTIATE_TEST_SUITE_P(
    EveryStep, ClickSoundPlatformFailure,
    ::testing::Values(
        PlatformFailure{"DeviceCreation", Step::DirectSoundCreate, 1, Slot::Empty},
        PlatformFailure{"CooperativeLevel", Step::SetCooperativeLevel, 1, Slot::Empty},
        PlatformFailure{"FindResource", Step::FindResource, 1, Slot::Held},
        PlatformFailure{"LoadResource", Step::LoadResource, 1, Slot::Held},
        PlatformFailure{"LockResource", Step::LockResource, 1, Slot::Held},
        PlatformFailure{"MemoryFileOpen", Step::MmioOpen, 1, Slot::Held},
        PlatformFailure{"RiffDescend", Step::MmioDescend, 1, Slot::Held},
        PlatformFailure{"FormatDescend", Step::MmioDescend, 2, Slot::Held},
        PlatformFailure{"DataDescend", Step::MmioDescend, 3, Slot::Held},
        PlatformFailure{"FormatRead", Step::MmioRead, 1, Slot::Held},
        PlatformFailure{"FormatAscend", Step::MmioAscend, 1, Slot::Held},
        PlatformFailure{"SampleRead", Step::MmioRead, 2, Slot::Held},
        PlatformFailure{"StagingAlloc", Step::GlobalAlloc, 1, Slot::Held},
        PlatformFailure{"StagingLock", Step::GlobalLock, 1, Slot::Held},
        PlatformFailure{"BufferCreation", Step::CreateSoundBuffer, 1, Slot::Held},
        PlatformFailure{"BufferLock", Step::Lock, 1, Slot::Held},
        PlatformFailure{"BufferUnlock", Step::Unlock, 1, Slot::Held},
        PlatformFailure{"Rewind", Step::SetCurrentPosition, 1, Slot::Held}),
    [](const auto& info) { return std::string(info.param.what); });

TEST_F(ClickSound, AFailedBufferIsReleasedAfterItWasCreated) {
    // Unlock comes after the buffer exists, so this failure checks that a created buffer is
    // released again: its one record ends with no references and one release call.
    standin::fail(Step::Unlock);
    load();
    ASSERT_EQ(standin::buffers().size(), 1u);
    EXPECT_EQ(standin::buffers()[0].references, 0);
    EXPECT_EQ(standin::count_calls("Release buffer"), 1);
}

// An empty bytes vector means no resource is placed under the id, so the lookup itself fails.
struct BadWave {
    const char* what;
    uint32_t id;
    std::vector<uint8_t> bytes;
};

class ClickSoundBadWave : public ClickSound, public ::testing::WithParamInterface<BadWave> {};

// Only loading fails here, so the device slot stays filled, and every case must be rejected before
// a buffer is created.
TEST_P(ClickSoundBadWave, IsNotLoadedAndSilencesTheClick) {
    const BadWave& wave = GetParam();
    if (!wave.bytes.empty()) standin::set_resource("WAVE", wave.id, wave.bytes);
    CreateSoundDevice(window, &device);
    EXPECT_EQ(LoadWaveResource(&device, &buffer, wave.id, kModule), 0);
    EXPECT_EQ(SoundAvailable, 0);
    EXPECT_NE(device, nullptr) << "the device stays";
    EXPECT_EQ(buffer, nullptr);
    EXPECT_EQ(standin::count_calls("CreateSoundBuffer"), 0);
    expect_only_slots_alive();
}

// NotRiff is a 12-byte file whose first tag is JUNK; the two oversized rows are only a header
// whose size field claims 0x7FFFFFF0 or 1 << 20 = 1048576 bytes with no data after it, unlike the
// short read, where 60 of 100 bytes exist.
INSTANTIATE_TEST_SUITE_P(
    MissingParts, ClickSoundBadWave,
    ::testing::Values(
        BadWave{"NoSuchResource", 391, {}},
        BadWave{"NotAWaveForm", 392, RiffBuilder().chunk("fmt ", pcm_format()).chunk("data", ramp(8)).riff("AVI ")},
        BadWave{"NotRiff", 393, {'J', 'U', 'N', 'K', 4, 0, 0, 0, 'W', 'A', 'V', 'E'}},
        BadWave{"NoFormatChunk", 394, RiffBuilder().chunk("data", ramp(8)).riff("WAVE")},
        BadWave{"NoDataChunk", 395, RiffBuilder().chunk("fmt ", pcm_format()).chunk("LIST", ramp(9)).riff("WAVE")},
        BadWave{"DataBeforeFormat", 396, RiffBuilder().chunk("data", ramp(8)).chunk("fmt ", pcm_format()).riff("WAVE")},
        BadWave{"EmptyData", 397, RiffBuilder().chunk("fmt ", pcm_format()).chunk("data", {}).riff("WAVE")},
        BadWave{"DataLargerThanAnyBuffer", 398,
                RiffBuilder().chunk("fmt ", pcm_format()).tag("data").u32(0x7FFFFFF0).riff("WAVE")},
        // Far more samples claimed than the whole resource holds: corrupt,
        // not a short read to fill with silence.
        BadWave{"DataLargerThanTheResource", 399,
                RiffBuilder().chunk("fmt ", pcm_format()).tag("data").u32(1 << 20).riff("WAVE")}),
    [](const auto& info) { return std::string(info.param.what); });

TEST_F(ClickSound, ANullModuleHasNoClick) {
    CreateSoundDevice(window, &device);
    // Only the null module fails; the device slot stays filled, which expect_only_slots_alive
    // allows.
    EXPECT_EQ(LoadWaveResource(&device, &buffer, kClickWaveId, nullptr), 0);
    EXPECT_EQ(SoundAvailable, 0);
    expect_only_slots_alive();
}

TEST_F(ClickSound, ANullWindowGoesToTheCooperativeLevelUnchanged) {
    EXPECT_EQ(CreateSoundDevice(nullptr, &device), 1);
    EXPECT_EQ(standin::devices().at(0).window, nullptr);
    EXPECT_EQ(SoundAvailable, 1);
}

// ---------------------------------------------------------------- playing and releasing

TEST_F(ClickSound, PlaysTheLoadedBufferOnEveryClickWithoutRewinding) {
    // Each play starts the buffer once with flags 0, with no second rewind and no second lock.
    load();
    EXPECT_EQ(PlayBuffer(&buffer, 0), 1);
    EXPECT_EQ(PlayBuffer(&buffer, 0), 1);
    const standin::BufferRecord played = standin::buffers().at(0);
    EXPECT_EQ(played.plays, 2);
    EXPECT_EQ(played.last_play_flags, 0u) << "once, not looping";
    EXPECT_EQ(standin::count_calls("SetCurrentPosition"), 1) << "rewound only at load";
    EXPECT_EQ(standin::count_calls("Lock"), 1) << "a click only starts the loaded buffer";
}

TEST_F(ClickSound, PlayingAnEmptySlotDoesNothing) {
    // An empty slot returns 0 without calling Play and leaves SoundAvailable at 1.
    EXPECT_EQ(PlayBuffer(&buffer, 0), 0);
    EXPECT_EQ(SoundAvailable, 1);
    EXPECT_EQ(standin::count_calls("Play"), 0);
}

TEST_F(ClickSound, AFailedPlayEmptiesTheSlotAndSilencesTheClick) {
    load();
    standin::fail(Step::Play);
    // A failed Play releases the buffer and empties the slot, so expect_only_slots_alive then
    // expects no live buffer.
    EXPECT_EQ(PlayBuffer(&buffer, 0), 0);
    EXPECT_EQ(buffer, nullptr);
    EXPECT_EQ(SoundAvailable, 0);
    expect_only_slots_alive();
}

TEST_F(ClickSound, ReleasingGivesBackBothObjectsAndEmptiesTheSlots) {
    load();
    ReleaseSoundBuffer(&buffer);
    ReleaseSoundDevice(&device);
    EXPECT_EQ(buffer, nullptr);
    EXPECT_EQ(device, nullptr);
    expect_only_slots_alive();
    // The second pair of releases finds empty slots and makes no call, so the total stays at
    // exactly 2.
    ReleaseSoundBuffer(&buffer);  // empty slots: nothing more to release
    ReleaseSoundDevice(&device);
    EXPECT_EQ(standin::count_calls("Release buffer") + standin::count_calls("Release device"), 2);
}

// Once SoundAvailable is cleared, only device creation still runs.
TEST_F(ClickSound, StaysSilentForGoodAfterTheFirstFailure) {
    load();
    IDirectSound* const old_device = device;
    IDirectSoundBuffer* const old_buffer = buffer;
    // Another switch fails to load its click: sound is off from here on.
    IDirectSound* other_device = nullptr;
    IDirectSoundBuffer* other_buffer = nullptr;
    CreateSoundDevice(window, &other_device);
    standin::fail(Step::FindResource);
    // The second switch's load fails at FindResource, which turns sound off for every switch,
    // including the first, fully loaded one.
    LoadWaveResource(&other_device, &other_buffer, kClickWaveId, kModule);
    ASSERT_EQ(SoundAvailable, 0);
    // Cleared here, so the final call list covers only what follows.
    standin::clear_calls();

    // With sound off, play, release and load all return without touching the slots.
    EXPECT_EQ(PlayBuffer(&buffer, 0), 0) << "no click";
    ReleaseSoundBuffer(&buffer);
    ReleaseSoundDevice(&device);
    EXPECT_EQ(buffer, old_buffer) << "a kill leaves the slots as they are";
    EXPECT_EQ(device, old_device);

    EXPECT_EQ(LoadWaveResource(&device, &buffer, kClickWaveId, kModule), 0);
    EXPECT_EQ(buffer, old_buffer) << "loading skips without emptying the slot";

    // Device creation still reaches the platform and fills the slot with a new object.
    EXPECT_EQ(CreateSoundDevice(window, &device), 1) << "a new device is still created";
    EXPECT_NE(device, old_device);
    EXPECT_EQ(SoundAvailable, 0) << "and does not bring sound back";

    standin::fail(Step::DirectSoundCreate);
    // This creation fails at DirectSoundCreate and never reaches SetCooperativeLevel, hence three
    // calls in the list below.
    EXPECT_EQ(CreateSoundDevice(window, &device), 0);
    EXPECT_EQ(SoundAvailable, 0);

    EXPECT_EQ(standin::calls(), (std::vector<std::string>{"DirectSoundCreate", "SetCooperativeLevel",
                                                          "DirectSoundCreate"}))
        << "nothing but the two device creations reached the platform";
}

// ---------------------------------------------------------------- the host window

struct HostName {
    // An executable base name and the window class FindHostWindow is expected to choose for it.
    const char* base_name;
    const char* window_class;
};

class ClickSoundHostWindow : public ClickSound, public ::testing::WithParamInterface<HostName> {};

TEST_P(ClickSoundHostWindow, IsChosenByTheExecutablesBaseName) {
    // A second window, of class MSCFSMAIN, added after the fixture's FS98MAIN window, so the two
    // classes lead to different handles.
    const HWND later_window = standin::add_window("MSCFSMAIN");
    // The directory holds a dot and a digit, yet each row's expected window depends only on its
    // base name.
    standin::set_executable_path(std::string("C:\\Program Files\\Sim.2\\") + GetParam().base_name + ".exe");
    const HWND expected = std::string(GetParam().window_class) == "MSCFSMAIN" ? later_window : window;
    EXPECT_EQ(FindHostWindow(), expected);
}

INSTANTIATE_TEST_SUITE_P(Names, ClickSoundHostWindow,
                         ::testing::Values(HostName{"ABC2", "MSCFSMAIN"}, HostName{"AB22", "MSCFSMAIN"},
                                           HostName{"CXYZ", "MSCFSMAIN"}, HostName{"C", "MSCFSMAIN"},
                                           HostName{"AB2X", "FS98MAIN"}, HostName{"ABCD", "FS98MAIN"},
                                           HostName{"X", "FS98MAIN"}, HostName{"cXYZ", "FS98MAIN"},
                                           HostName{"", "FS98MAIN"}),
                         [](const auto& info) {
                             // An empty base name cannot be used as a test name, so that row is
                             // named "Empty".
                             return info.param.base_name[0] ? std::string(info.param.base_name) : "Empty";
                         });

TEST_F(ClickSound, FindsNoWindowWhenTheHostHasNone) {
    // The reset removes the fixture's window, leaving MSCFSMAIN as the only class.
    standin::reset();
    standin::add_window("MSCFSMAIN");
    // The base name fs98 does not select MSCFSMAIN, the only window present, so no window is
    // found.
    standin::set_executable_path("C:\\Sim\\fs98.exe");
    EXPECT_EQ(FindHostWindow(), nullptr);
}

// A path longer than the 260 characters asked for comes back cut and, on
// some systems, without its terminating zero.
TEST_F(ClickSound, ReadsAnOverlongExecutablePathSafely) {
    const HWND later_window = standin::add_window("MSCFSMAIN");
    // 3 + 249 + 1 = 253 characters; with "ABC2.exe" the path is 261 long, so cutting it to 260
    // leaves "ABC2.ex", whose base name still selects MSCFSMAIN as in the ABC2 row.
    const std::string directory = "C:\\" + std::string(249, 'd') + "\\";
    ASSERT_EQ(directory.size(), 253u);
    standin::set_executable_path(directory + "ABC2.exe");  // cut after "ABC2.ex"
    EXPECT_EQ(FindHostWindow(), later_window);
    // A base name longer than a file name may be on Windows.
    standin::set_executable_path("C:\\" + std::string(300, 'N'));
    EXPECT_EQ(FindHostWindow(), window);
}

}  // namespace

#endif
