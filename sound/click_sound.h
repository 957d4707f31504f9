// The switch click: a DirectSound device on the host's main window, the
// module's embedded click wave loaded into a secondary buffer, played once
// per click.
//
// Sound is optional. The first failure anywhere clears SoundAvailable for
// good (until the module is unloaded): from then on nothing is loaded, played
// or released, while the switches go on working in silence. Nothing is
// reported to the host or the user.
//
// The caller owns the slots: each switch gauge keeps one device slot and one
// buffer slot, and passes their addresses. "Empty" means null.
#pragma once

#include <cstdint>

#include "framework/resource_ids.h"
#include "sound/sound_platform.h"

// 1 from module load; 0 after the first failure of CreateSoundDevice,
// LoadWaveResource or PlayBuffer, for the rest of the module's life.
extern int32_t SoundAvailable;

// Resource id of the click wave (type "WAVE").
constexpr uint32_t kClickWaveId = WAVE_SWITCH_CLICK;

// The host's main window: class "MSCFSMAIN" when the host executable's base
// name has the digit 2 as its fourth character or starts with a capital C,
// "FS98MAIN" otherwise. Null when there is no such window.
HWND FindHostWindow();

// Opens the default sound device into *device_slot at normal cooperative
// level on `window` (null is passed on as it is). 1 on success; 0 with the
// slot empty on failure. Runs whatever SoundAvailable says.
int32_t CreateSoundDevice(HWND window, IDirectSound** device_slot);

// Loads the "WAVE" resource `id` (low 16 bits) of `module` into a new buffer
// of the device in *device_slot, rewound to its start. Returns the number of
// sample bytes loaded, or 0 with the buffer slot empty on failure. While
// SoundAvailable is 0 it returns 0 at once and leaves the buffer slot as it is.
int32_t LoadWaveResource(IDirectSound** device_slot, IDirectSoundBuffer** buffer_slot, uint32_t id,
                         HMODULE module);

// Starts the buffer in *buffer_slot playing with `flags` (0: once, from its
// current position). 1 on success; 0 when sound is off, the slot is empty or
// Play fails (the slot is then emptied).
int32_t PlayBuffer(IDirectSoundBuffer** buffer_slot, uint32_t flags);

// Release the object in the slot and empty it; nothing while SoundAvailable
// is 0 or the slot is empty.
void ReleaseSoundBuffer(IDirectSoundBuffer** buffer_slot);
void ReleaseSoundDevice(IDirectSound** device_slot);
