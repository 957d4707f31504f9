// A 32-bit module that turns every host function it can reach against the
// host, for the emulated Windows' bounds: each gauge's value callback does
// one hostile thing once its variable 9000 is not 0, beside a healthy gauge
// that must keep working (it also checks that its thread block answers
// through fs:[0x18] in user mode). Built for the win32 preset only.
#include <windows.h>
#include <dsound.h>
#include <mmsystem.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <utility>

#include "framework/gauge_records.h"

// The C runtime's own printf, which the host implements, taken from its
// import slot (the toolchain's printf formats in module code).
extern "C" int(__cdecl* runtime_printf)(const char*, ...) __asm__("__imp__printf");

namespace {

bool asked(const NeedleElement* needle) { return needle->var.value != 0; }

// Sizes the compiler cannot see, so that each call reaches the host.
volatile uint32_t big_size = 24u << 20;
volatile int huge_field = 100000000;

double GAUGE_CALL healthy(NeedleElement* needle) {
    const NT_TIB* block = reinterpret_cast<const NT_TIB*>(NtCurrentTeb());
    if (block->Self != block) return -1;
    return needle->var.value * 2;
}

// ---- sizes and footprint

double GAUGE_CALL printf_width(NeedleElement* needle) {
    if (asked(needle)) runtime_printf("%*d\n", huge_field, 1);
    return 0;
}

double GAUGE_CALL printf_precision(NeedleElement* needle) {
    if (asked(needle)) runtime_printf("%.100000000f\n", 1.0);
    return 0;
}

double GAUGE_CALL global_block_too_big(NeedleElement* needle) {
    if (asked(needle)) GlobalAlloc(GMEM_MOVEABLE, 256u << 20);
    return 0;
}

double GAUGE_CALL global_memory_kept(NeedleElement* needle) {
    while (asked(needle) && GlobalAlloc(GMEM_MOVEABLE, 1u << 20)) {
    }
    return 0;
}

double GAUGE_CALL memory_files_kept(NeedleElement* needle) {
    static char wave[64] = "RIFF";
    while (asked(needle)) {
        MMIOINFO info = {};
        info.fccIOProc = FOURCC_MEM;
        info.pchBuffer = wave;
        info.cchBuffer = sizeof wave;
        if (!mmioOpenA(nullptr, &info, MMIO_READ)) break;
    }
    return 0;
}

// A device and a small buffer, made at start-up.
IDirectSound* sound_device = nullptr;
IDirectSoundBuffer* sound_buffer = nullptr;
WAVEFORMATEX wave_format = {WAVE_FORMAT_PCM, 1, 22050, 44100, 2, 16, 0};

IDirectSound* device() { return sound_device; }

void make_sound_objects() {
    DSBUFFERDESC description = {sizeof description, 0, 4096, 0, &wave_format};
    if (SUCCEEDED(DirectSoundCreate(nullptr, &sound_device, nullptr)))
        sound_device->CreateSoundBuffer(&description, &sound_buffer, nullptr);
}

double GAUGE_CALL sound_buffers_kept(NeedleElement* needle) {
    DSBUFFERDESC description = {sizeof description, 0, 1u << 20, 0, &wave_format};
    IDirectSoundBuffer* buffer = nullptr;
    while (asked(needle) && device() && SUCCEEDED(device()->CreateSoundBuffer(&description, &buffer, nullptr))) {
    }
    return 0;
}

// ---- host work

char* block() {
    static char* made = nullptr;
    if (!made) made = static_cast<char*>(std::malloc(big_size));
    return made;
}

double GAUGE_CALL memset_everything(NeedleElement* needle) {
    if (asked(needle) && block()) std::memset(block(), 'a', big_size);
    return 0;
}

// Fills the block 4 MB a call (within a call's budget), then compares it
// with itself one byte on: equal and unterminated all the way.
double GAUGE_CALL strncmp_everything(NeedleElement* needle) {
    static uint32_t filled = 0;
    if (!asked(needle) || !block()) return 0;
    if (filled < big_size) {
        std::memset(block() + filled, 'a', 4u << 20);
        filled += 4u << 20;
        return 0;
    }
    return std::strncmp(block(), block() + 1, big_size - 1);
}

double GAUGE_CALL host_calls_forever(NeedleElement* needle) {
    volatile DWORD ticks = 0;
    while (asked(needle)) ticks = ticks + GetTickCount();
    return ticks;
}

// ---- interface objects

// The buffer's own Play, from its table, called on the device.
double GAUGE_CALL buffer_method_on_device(NeedleElement* needle) {
    if (!asked(needle)) return 0;
    if (!sound_buffer) return -1;
    using Play = HRESULT(__stdcall*)(void*, DWORD, DWORD, DWORD);
    const Play play = reinterpret_cast<Play>((*reinterpret_cast<void***>(sound_buffer))[12]);
    play(device(), 0, 0, 0);
    return 0;
}

double GAUGE_CALL forged_object(NeedleElement* needle) {
    if (!asked(needle) || !device()) return 0;
    // The device's own table under an id of its choosing.
    static void* forged[2];
    forged[0] = *reinterpret_cast<void**>(device());
    forged[1] = reinterpret_cast<void*>(uintptr_t(0));
    IDirectSoundBuffer* buffer = nullptr;
    reinterpret_cast<IDirectSound*>(forged)->CreateSoundBuffer(nullptr, &buffer, nullptr);
    return 0;
}

double GAUGE_CALL released_object(NeedleElement* needle) {
    if (!asked(needle)) return 0;
    IDirectSound* own = nullptr;
    if (FAILED(DirectSoundCreate(nullptr, &own, nullptr))) return 0;
    own->Release();
    own->SetCooperativeLevel(nullptr, DSSCL_NORMAL);
    return 0;
}

// ---- code

double GAUGE_CALL makes_code_writable(NeedleElement* needle) {
    DWORD old = 0;
    if (asked(needle)) VirtualProtect(reinterpret_cast<void*>(&healthy), 1, PAGE_EXECUTE_READWRITE, &old);
    return 0;
}

uint8_t new_code[4096] __attribute__((aligned(4096)));

double GAUGE_CALL runs_data_made_code(NeedleElement* needle) {
    if (!asked(needle)) return 0;
    DWORD old = 0;
    VirtualProtect(new_code, sizeof new_code, PAGE_EXECUTE_READWRITE, &old);
    new_code[0] = 0xC3;  // ret
    reinterpret_cast<void (*)()>(reinterpret_cast<uintptr_t>(new_code))();
    return 0;
}

#define PRIVILEGED(name, instruction)                         \
    double GAUGE_CALL name(NeedleElement* needle) {           \
        if (asked(needle)) asm volatile(instruction ::: "memory"); \
        return 0;                                             \
    }
PRIVILEGED(runs_hlt, "hlt")
PRIVILEGED(runs_cli, "cli")
PRIVILEGED(runs_in, "inb $0x60, %%al")
PRIVILEGED(runs_out, "outb %%al, $0x80")
PRIVILEGED(writes_cr0, "xorl %%eax, %%eax\n\tmovl %%eax, %%cr0")
PRIVILEGED(loads_gdt, "lgdt (%%esp)")

struct HostileGauge {
    GaugeHeader header;
    NeedleElement needle;
    ElementHeader* elements[2];
};

ScalePoint scale[] = {{.x = 10, .y = 0, .value = 0}, {.x = 20, .y = 10, .value = 100}};
MouseRect no_mouse[] = {{.kind = kMouseEnd, .cursor = kCursorNone}};

#define GAUGE(title, function) {.header = {.version = 800, .name = title}, .needle = {.callback = function}}
HostileGauge gauges[] = {
    GAUGE("Healthy", healthy),
    GAUGE("Printf_Width", printf_width),
    GAUGE("Printf_Precision", printf_precision),
    GAUGE("Global_Block_Too_Big", global_block_too_big),
    GAUGE("Global_Memory_Kept", global_memory_kept),
    GAUGE("Memory_Files_Kept", memory_files_kept),
    GAUGE("Sound_Buffers_Kept", sound_buffers_kept),
    GAUGE("Memset_Everything", memset_everything),
    GAUGE("Strncmp_Everything", strncmp_everything),
    GAUGE("Host_Calls_Forever", host_calls_forever),
    GAUGE("Buffer_Method_On_Device", buffer_method_on_device),
    GAUGE("Forged_Object", forged_object),
    GAUGE("Released_Object", released_object),
    GAUGE("Makes_Code_Writable", makes_code_writable),
    GAUGE("Runs_Data_Made_Code", runs_data_made_code),
    GAUGE("Runs_Hlt", runs_hlt),
    GAUGE("Runs_Cli", runs_cli),
    GAUGE("Runs_In", runs_in),
    GAUGE("Runs_Out", runs_out),
    GAUGE("Writes_Cr0", writes_cr0),
    GAUGE("Loads_Gdt", loads_gdt),
};
constexpr int kGauges = sizeof gauges / sizeof gauges[0];

struct Wiring {
    Wiring() {
        for (HostileGauge& gauge : gauges) {
            gauge.needle.head = {.kind = kNeedle, .bitmap_id = 10, .x = 10, .y = 10, .gauge = &gauge.header};
            gauge.needle.var = {.token = 9000};
            gauge.needle.scale = scale;
            gauge.needle.scale_length = 2;
            gauge.elements[0] = &gauge.needle.head;
            gauge.elements[1] = nullptr;
            gauge.header.elements = gauge.elements;
            gauge.header.size_mm = 20;
            gauge.header.mouse_rects = no_mouse;
        }
        make_sound_objects();
    }
} wiring;

void GAUGE_CALL do_nothing() {}

template <int... I>
constexpr ModuleLinkageOf<kGauges> linkage_of(std::integer_sequence<int, I...>) {
    return {.module_id = kModuleId, .start = do_nothing, .stop = do_nothing, .gauges = {&gauges[I].header..., nullptr}};
}

}  // namespace

#pragma pack(push, 4)
extern "C" {
GAUGE_EXPORT ImportEntry ImportTable[2] = {{.id = kPanelServiceTableId}, {.id = 0}};
GAUGE_EXPORT ModuleLinkageOf<kGauges> Linkage = linkage_of(std::make_integer_sequence<int, kGauges>());
}  // extern "C"
#pragma pack(pop)
