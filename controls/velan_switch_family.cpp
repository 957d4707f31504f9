// The switches' shared click handler and gauge callback (velan_switch_family.h).
#include "controls/velan_switch_family.h"

void switch_clicked(uint32_t key_event, SwitchSound& sound) {
    trigger_key_event(key_event, 0);
    PlayBuffer(&sound.buffer, 0);
}

void switch_service(SwitchSound& sound, int32_t service, uintptr_t extra) {
    switch (service) {
    case kServiceInstall:
        // The host hands over the handle of the module that holds the click.
        sound.module = reinterpret_cast<HMODULE>(extra);
        sound.window = FindHostWindow();
        CreateSoundDevice(sound.window, &sound.device);
        LoadWaveResource(&sound.device, &sound.buffer, kClickWaveId, sound.module);
        break;
    case kServiceKill:
        ReleaseSoundBuffer(&sound.buffer);
        ReleaseSoundDevice(&sound.device);
        break;
    default:
        break;
    }
}
