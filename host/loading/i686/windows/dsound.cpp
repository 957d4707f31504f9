// The emulated dsound: DirectSoundCreate, with the device's
// CreateSoundBuffer, SetCooperativeLevel and Release and the buffer's Lock,
// Unlock, SetCurrentPosition, Play and Release reached through their 32-bit
// interface tables; the other methods end the call.
//
// Objects are typed: a guest object is 8 bytes (its table, an id) that the
// host made, and the host keeps by its address the interface and the
// platform's object. A method takes its object from that record only, after
// checking that the object is one the host made, of the method's interface,
// and not released; the id in guest memory is never trusted. Release to no
// references forgets the object (its buffer's bytes are freed).
//
// Limits (per module):
//   kMaxSoundObjects   64       devices and buffers held at once
//   kMaxSoundBuffer    1 MB     one buffer
//   kMaxSoundBytes     4 MB     all its buffers
#include <algorithm>
#include <cstring>

#include "host/loading/i686/windows/support.h"

namespace host::i686 {

using windows::end_call;
using windows::over_limit;

namespace {

constexpr std::size_t kMaxSoundObjects = 64;
constexpr uint32_t kMaxSoundBuffer = 1u << 20;
constexpr uint32_t kMaxSoundBytes = 4u << 20;

const char* interface_name(int interface) { return interface == 0 ? "IDirectSound" : "IDirectSoundBuffer"; }

}  // namespace

// A 32-bit interface object: its table and an id; the host's record of it
// is kept by its address.
uint32_t WindowsApi::new_com_object(Interface interface, void* native, uint32_t buffer_bytes) {
    const uint32_t object = machine_.allocate(8, false);
    if (!object) {
        // Nothing may be left behind on the platform that no record holds.
        if (interface == Interface::Device) static_cast<IDirectSound*>(native)->Release();
        else static_cast<IDirectSoundBuffer*>(native)->Release();
        end_call("the heap is full");
    }
    machine_.write<uint32_t>(object, interface == Interface::Device ? device_table_ : buffer_table_);
    machine_.write<uint32_t>(object + 4, uint32_t(com_objects_.size()));
    com_objects_[object] = {interface, native, buffer_bytes};
    sound_buffer_bytes_ += buffer_bytes;
    return object;
}

void* WindowsApi::com_native(uint32_t object, Interface interface) const {
    auto found = com_objects_.find(object);
    if (found == com_objects_.end())
        end_call("the object at " + guest_address(object) +
                 " is no interface object the host made (or it was released)");
    if (found->second.interface != interface)
        end_call("the object at " + guest_address(object) + " is an " + interface_name(int(found->second.interface)) +
                 ", not an " + interface_name(int(interface)));
    return found->second.native;
}

void WindowsApi::forget_com_object(uint32_t object) {
    auto found = com_objects_.find(object);
    if (found == com_objects_.end()) return;
    sound_buffer_bytes_ -= found->second.buffer_bytes;
    for (const LockedRegion& copy : locked_regions_[object]) machine_.release(copy.copy);
    locked_regions_.erase(object);
    com_objects_.erase(found);
    machine_.release(object);
}

void WindowsApi::add_dsound() {
    constexpr auto std_ = Convention::Stdcall;
    // A word written where the module said.
    auto out = [this](uint32_t address, uint32_t value) { std::memcpy(machine_.guest_pointer(address, 4, true), &value, 4); };
    // The interface tables, method by method as the interfaces define them,
    // with the bytes each __stdcall method pops ("this" included).
    struct Method {
        const char* name;
        uint32_t bytes;
        Machine::StubHandler handler;
    };
    auto table = [this](const char* interface, std::vector<Method> methods) {
        const uint32_t address = machine_.add_data(uint32_t(methods.size()) * 4);
        for (std::size_t i = 0; i < methods.size(); ++i) {
            Method& method = methods[i];
            const std::string label = std::string("dsound!") + interface + "::" + method.name;
            if (!method.handler)
                method.handler = [](StubCall&) { end_call("not implemented by the host"); };
            machine_.write<uint32_t>(address + uint32_t(i) * 4,
                                     machine_.add_stub(label, Convention::Stdcall, method.bytes, std::move(method.handler)));
        }
        return address;
    };

    auto device = [this](StubCall& c) {
        return static_cast<IDirectSound*>(com_native(c.argument(0), Interface::Device));
    };
    auto buffer = [this](StubCall& c) {
        return static_cast<IDirectSoundBuffer*>(com_native(c.argument(0), Interface::Buffer));
    };

    buffer_table_ = table("IDirectSoundBuffer", {
        {"QueryInterface", 12, {}},
        {"AddRef", 4, {}},
        {"Release", 4, [this, buffer](StubCall& c) {
             const ULONG left = buffer(c)->Release();
             if (left == 0) forget_com_object(c.argument(0));
             c.result(left);
         }},
        {"GetCaps", 8, {}},
        {"GetCurrentPosition", 12, {}},
        {"GetFormat", 16, {}},
        {"GetVolume", 8, {}},
        {"GetPan", 8, {}},
        {"GetFrequency", 8, {}},
        {"GetStatus", 8, {}},
        {"Initialize", 12, {}},
        {"Lock", 32, [this, buffer, out](StubCall& c) {
             const uint32_t object = c.argument(0);
             const uint32_t region1 = c.argument(3), bytes1 = c.argument(4), region2 = c.argument(5),
                            bytes2 = c.argument(6);
             LPVOID native1 = nullptr, native2 = nullptr;
             DWORD size1 = 0, size2 = 0;
             const HRESULT result = buffer(c)->Lock(c.argument(1), c.argument(2), region1 ? &native1 : nullptr,
                                                    bytes1 ? &size1 : nullptr, region2 ? &native2 : nullptr,
                                                    bytes2 ? &size2 : nullptr, c.argument(7));
             if (FAILED(result)) return c.result(uint32_t(result));
             // The module writes into guest copies of the locked regions;
             // Unlock copies them back.
             std::vector<LockedRegion>& copies = locked_regions_[object];
             for (const LockedRegion& stale : copies) machine_.release(stale.copy);
             copies.clear();
             auto copy_of = [&](LPVOID native, DWORD size) -> uint32_t {
                 if (!native || size == 0) return 0;
                 machine_.charge_bytes(size);
                 const uint32_t copy = machine_.allocate(size, false);
                 if (!copy) end_call("the heap is full");
                 std::memcpy(machine_.host_pointer(copy, size), native, size);
                 copies.push_back({copy, uint32_t(size), native});
                 return copy;
             };
             if (region1) out(region1, copy_of(native1, size1));
             if (bytes1) out(bytes1, size1);
             if (region2) out(region2, copy_of(native2, size2));
             if (bytes2) out(bytes2, size2);
             c.result(uint32_t(result));
         }},
        {"Play", 16, [buffer](StubCall& c) {
             c.result(uint32_t(buffer(c)->Play(c.argument(1), c.argument(2), c.argument(3))));
         }},
        {"SetCurrentPosition", 8, [buffer](StubCall& c) {
             c.result(uint32_t(buffer(c)->SetCurrentPosition(c.argument(1))));
         }},
        {"SetFormat", 8, {}},
        {"SetVolume", 8, {}},
        {"SetPan", 8, {}},
        {"SetFrequency", 8, {}},
        {"Stop", 4, {}},
        {"Unlock", 20, [this, buffer](StubCall& c) {
             IDirectSoundBuffer* const target = buffer(c);
             const uint32_t object = c.argument(0);
             const uint32_t regions[2] = {c.argument(1), c.argument(3)}, sizes[2] = {c.argument(2), c.argument(4)};
             // Each guest region goes back into the platform's region it copies;
             // a region the host never handed out reaches the platform as none.
             LPVOID native[2] = {nullptr, nullptr};
             std::vector<LockedRegion> copies = std::move(locked_regions_[object]);
             locked_regions_.erase(object);
             for (int r = 0; r < 2; ++r)
                 for (const LockedRegion& copy : copies)
                     if (regions[r] && copy.copy == regions[r]) {
                         native[r] = copy.native;
                         const uint32_t size = std::min(sizes[r], copy.size);
                         machine_.charge_bytes(size);
                         if (size) std::memcpy(copy.native, machine_.guest_pointer(copy.copy, size, false), size);
                     }
             for (const LockedRegion& copy : copies) machine_.release(copy.copy);
             c.result(uint32_t(target->Unlock(native[0], sizes[0], native[1], sizes[1])));
         }},
        {"Restore", 4, {}},
    });

    device_table_ = table("IDirectSound", {
        {"QueryInterface", 12, {}},
        {"AddRef", 4, {}},
        {"Release", 4, [this, device](StubCall& c) {
             const ULONG left = device(c)->Release();
             if (left == 0) forget_com_object(c.argument(0));
             c.result(left);
         }},
        {"CreateSoundBuffer", 16, [this, device, out](StubCall& c) {
             IDirectSound* const maker = device(c);
             const uint32_t description = c.argument(1), slot = c.argument(2), outer = c.argument(3);
             DSBUFFERDESC native = {};
             WAVEFORMATEX format = {};
             if (description) {
                 const uint32_t size = machine_.read<uint32_t>(description);
                 // The 32-bit record is 36 bytes (20 in its first version).
                 native.dwSize = size == 36 || size == 20 ? DWORD(sizeof(DSBUFFERDESC)) : size;
                 native.dwFlags = machine_.read<uint32_t>(description + 4);
                 native.dwBufferBytes = machine_.read<uint32_t>(description + 8);
                 const uint32_t format_address = machine_.read<uint32_t>(description + 16);
                 if (format_address) {
                     const uint8_t* bytes = machine_.guest_pointer(format_address, sizeof format, false);
                     std::memcpy(&format, bytes, sizeof format);
                     native.lpwfxFormat = &format;
                 }
             }
             if (native.dwBufferBytes > kMaxSoundBuffer)
                 over_limit("a sound buffer of " + std::to_string(native.dwBufferBytes) + " bytes", kMaxSoundBuffer, "bytes");
             if (sound_buffer_bytes_ + native.dwBufferBytes > kMaxSoundBytes)
                 over_limit("the size of the module's sound buffers", kMaxSoundBytes, "bytes");
             if (com_objects_.size() >= kMaxSoundObjects) over_limit("the module's count of sound objects", kMaxSoundObjects, "objects");
             machine_.charge_bytes(native.dwBufferBytes);
             if (slot) machine_.guest_pointer(slot, 4, true);  // checked before anything is made
             IDirectSoundBuffer* created = nullptr;
             const HRESULT result = maker->CreateSoundBuffer(description ? &native : nullptr,
                                                                 slot ? &created : nullptr,
                                                                 outer ? reinterpret_cast<IUnknown*>(&native) : nullptr);
             if (slot) out(slot, created ? new_com_object(Interface::Buffer, created, native.dwBufferBytes) : 0);
             c.result(uint32_t(result));
         }},
        {"GetCaps", 8, {}},
        {"DuplicateSoundBuffer", 12, {}},
        {"SetCooperativeLevel", 12, [this, device](StubCall& c) {
             const uint32_t window = c.argument(1);
             auto found = windows_.find(window);
             // A window the host never handed out stays a value the platform does not know.
             HWND native = found != windows_.end() ? static_cast<HWND>(found->second)
                                                    : reinterpret_cast<HWND>(uintptr_t(window));
             c.result(uint32_t(device(c)->SetCooperativeLevel(native, c.argument(2))));
         }},
        {"Compact", 4, {}},
        {"GetSpeakerConfig", 8, {}},
        {"SetSpeakerConfig", 8, {}},
        {"Initialize", 8, {}},
    });

    add("dsound", "DirectSoundCreate", std_, 12, [this, out](StubCall& c) {
        const uint32_t guid = c.argument(0), slot = c.argument(1), outer = c.argument(2);
        GUID device_guid = {};
        if (guid) {
            const uint8_t* bytes = machine_.guest_pointer(guid, sizeof device_guid, false);
            std::memcpy(&device_guid, bytes, sizeof device_guid);
        }
        if (com_objects_.size() >= kMaxSoundObjects) over_limit("the module's count of sound objects", kMaxSoundObjects, "objects");
        if (slot) machine_.guest_pointer(slot, 4, true);  // checked before anything is made
        IDirectSound* created = nullptr;
        const HRESULT result = DirectSoundCreate(guid ? &device_guid : nullptr, slot ? &created : nullptr,
                                                 outer ? reinterpret_cast<IUnknown*>(&device_guid) : nullptr);
        if (slot) out(slot, created ? new_com_object(Interface::Device, created, 0) : 0);
        c.result(uint32_t(result));
    });
}

}  // namespace host::i686
