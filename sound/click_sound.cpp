// The switch click (see click_sound.h). Written against the Windows API: the
// real one in Windows builds, our stand-in of it in native builds.
#include "sound/click_sound.h"

#include <algorithm>
#include <cstring>

static_assert(sizeof(WAVEFORMATEX) == 18, "the format record is read as 18 bytes");

int32_t SoundAvailable = 1;

namespace {

constexpr FOURCC kWaveForm = mmioFOURCC('W', 'A', 'V', 'E');
constexpr FOURCC kFormatChunk = mmioFOURCC('f', 'm', 't', ' ');
constexpr FOURCC kDataChunk = mmioFOURCC('d', 'a', 't', 'a');

// Buffer flags: frequency, pan and volume control, and global focus, which
// keeps the click audible while another window has the focus.
constexpr DWORD kClickBufferFlags =
    DSBCAPS_CTRLFREQUENCY | DSBCAPS_CTRLPAN | DSBCAPS_CTRLVOLUME | DSBCAPS_GLOBALFOCUS;

int32_t sound_failed() {
    SoundAvailable = 0;
    return 0;
}

// A wave read out of its RIFF file: the format record and the samples in a
// locked, movable global block (the staging block).
struct StagedWave {
    WAVEFORMATEX format;
    DWORD bytes;
    HGLOBAL block;
    char* samples;
};

void free_staging(StagedWave& wave) {
    if (wave.samples) GlobalUnlock(wave.block);
    if (wave.block) GlobalFree(wave.block);
    wave.samples = nullptr;
    wave.block = nullptr;
}

// Walks RIFF "WAVE" -> "fmt " (18 bytes read, whatever the chunk's size) ->
// "data" and stages the samples. A short read is accepted; what it leaves
// unread is silence rather than whatever the block held. A data chunk that
// claims more bytes than the whole resource holds (`resource_bytes`) is
// refused: it is corrupt, and taking its size would stage and buffer up to
// 2 GB of silence.
bool read_wave_chunks(HMMIO file, DWORD resource_bytes, StagedWave& wave) {
    MMCKINFO riff = {};
    riff.fccType = kWaveForm;
    if (mmioDescend(file, &riff, nullptr, MMIO_FINDRIFF) != MMSYSERR_NOERROR) return false;
    MMCKINFO chunk = {};
    chunk.ckid = kFormatChunk;
    if (mmioDescend(file, &chunk, &riff, MMIO_FINDCHUNK) != MMSYSERR_NOERROR) return false;
    if (mmioRead(file, reinterpret_cast<HPSTR>(&wave.format), sizeof(WAVEFORMATEX)) == -1) return false;
    if (mmioAscend(file, &chunk, 0) != MMSYSERR_NOERROR) return false;
    chunk.ckid = kDataChunk;
    if (mmioDescend(file, &chunk, &riff, MMIO_FINDCHUNK) != MMSYSERR_NOERROR) return false;
    // The result is a 32-bit count of bytes: larger data cannot be loaded.
    if (chunk.cksize > 0x7FFFFFFF || chunk.cksize > resource_bytes) return false;
    wave.bytes = chunk.cksize;

    wave.block = GlobalAlloc(GMEM_MOVEABLE, wave.bytes);
    if (!wave.block) return false;
    wave.samples = static_cast<char*>(GlobalLock(wave.block));
    if (!wave.samples) return false;
    const LONG read = mmioRead(file, wave.samples, LONG(wave.bytes));
    if (read == -1) return false;
    if (DWORD(read) < wave.bytes) std::memset(wave.samples + read, 0, wave.bytes - DWORD(read));
    return true;
}

// Opens the resource bytes as a memory file and stages the wave in it.
bool read_wave(const void* bytes, DWORD size, StagedWave& wave) {
    MMIOINFO info = {};
    info.fccIOProc = FOURCC_MEM;
    info.pchBuffer = static_cast<HPSTR>(const_cast<void*>(bytes));
    info.cchBuffer = LONG(size);
    HMMIO file = mmioOpenA(nullptr, &info, MMIO_READWRITE | MMIO_ALLOCBUF);
    if (!file) return false;
    const bool read = read_wave_chunks(file, size, wave);
    mmioClose(file, 0);
    return read;
}

// Creates the secondary buffer, copies the staged samples into it and
// rewinds it. On failure the buffer, if created, is released and the slot
// emptied.
bool fill_buffer(IDirectSound* device, IDirectSoundBuffer** buffer_slot, const StagedWave& wave) {
    if (!device) return false;
    WAVEFORMATEX format = wave.format;
    DSBUFFERDESC description = {};
    description.dwSize = sizeof(DSBUFFERDESC);
    description.dwFlags = kClickBufferFlags;
    description.dwBufferBytes = wave.bytes;
    description.lpwfxFormat = &format;
    if (FAILED(device->CreateSoundBuffer(&description, buffer_slot, nullptr)) || !*buffer_slot) {
        *buffer_slot = nullptr;
        return false;
    }
    IDirectSoundBuffer* buffer = *buffer_slot;

    void* region1 = nullptr;
    void* region2 = nullptr;
    DWORD bytes1 = 0;
    DWORD bytes2 = 0;
    bool filled = SUCCEEDED(buffer->Lock(0, wave.bytes, &region1, &bytes1, &region2, &bytes2, 0));
    if (filled) {
        // A whole-buffer lock from offset 0 comes as one region; should the
        // platform split it anyway, the rest goes into the second region
        // instead of past the end of the first.
        const DWORD first = std::min(bytes1, wave.bytes);
        std::memcpy(region1, wave.samples, first);
        if (first < wave.bytes && region2)
            std::memcpy(region2, wave.samples + first, std::min(bytes2, wave.bytes - first));
        filled = SUCCEEDED(buffer->Unlock(region1, bytes1, region2, bytes2));
    }
    if (filled) filled = SUCCEEDED(buffer->SetCurrentPosition(0));
    if (!filled) {
        buffer->Release();
        *buffer_slot = nullptr;
    }
    return filled;
}

}  // namespace

HWND FindHostWindow() {
    // One byte more than the path may take: a path cut at MAX_PATH characters
    // comes back without its terminating zero on some Windows versions.
    char path[MAX_PATH + 1] = {};
    GetModuleFileNameA(nullptr, path, MAX_PATH);
    char name[MAX_PATH + 1] = {};  // the name can be as long as the path
    _splitpath(path, nullptr, nullptr, name, nullptr);
    const std::size_t length = std::strlen(name);
    const bool later_host = (length > 3 && name[3] == '2') || (length > 0 && name[0] == 'C');
    return FindWindowA(later_host ? "MSCFSMAIN" : "FS98MAIN", nullptr);
}

int32_t CreateSoundDevice(HWND window, IDirectSound** device_slot) {
    *device_slot = nullptr;
    if (FAILED(DirectSoundCreate(nullptr, device_slot, nullptr)) || !*device_slot) {
        *device_slot = nullptr;
        return sound_failed();
    }
    IDirectSound* device = *device_slot;
    if (FAILED(device->SetCooperativeLevel(window, DSSCL_NORMAL))) {
        device->Release();
        *device_slot = nullptr;
        return sound_failed();
    }
    return 1;
}

int32_t LoadWaveResource(IDirectSound** device_slot, IDirectSoundBuffer** buffer_slot, uint32_t id,
                         HMODULE module) {
    if (!SoundAvailable) return 0;
    *buffer_slot = nullptr;

    HRSRC resource = FindResourceA(module, MAKEINTRESOURCEA(WORD(id & 0xFFFF)), "WAVE");
    if (!resource) return sound_failed();
    HGLOBAL loaded = LoadResource(module, resource);
    if (!loaded) return sound_failed();
    const void* bytes = LockResource(loaded);
    if (!bytes) {
        FreeResource(loaded);
        return sound_failed();
    }
    StagedWave wave = {};
    const bool read = read_wave(bytes, SizeofResource(module, resource), wave);
    FreeResource(loaded);

    // The staging block is needed only for the copy into the buffer.
    const bool loaded_buffer = read && fill_buffer(*device_slot, buffer_slot, wave);
    free_staging(wave);
    return loaded_buffer ? int32_t(wave.bytes) : sound_failed();
}

int32_t PlayBuffer(IDirectSoundBuffer** buffer_slot, uint32_t flags) {
    if (!SoundAvailable || !*buffer_slot) return 0;
    IDirectSoundBuffer* buffer = *buffer_slot;
    if (FAILED(buffer->Play(0, 0, flags))) {
        buffer->Release();
        *buffer_slot = nullptr;
        return sound_failed();
    }
    return 1;
}

void ReleaseSoundBuffer(IDirectSoundBuffer** buffer_slot) {
    if (!SoundAvailable || !*buffer_slot) return;
    (*buffer_slot)->Release();
    *buffer_slot = nullptr;
}

void ReleaseSoundDevice(IDirectSound** device_slot) {
    if (!SoundAvailable || !*device_slot) return;
    (*device_slot)->Release();
    *device_slot = nullptr;
}
