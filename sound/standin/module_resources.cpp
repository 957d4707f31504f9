// The Windows resource functions of a native module, compiled into the
// module itself: they serve the module's own embedded resources (the bundle
// its build generates from the resource script), as Windows serves a DLL's
// resource section. Resources placed through the stand-in's control come
// first, and each step can be made to fail from there.
//
// Handles: an HRSRC points to a record of the found resource; the HGLOBAL of
// a loaded resource is its data address, as in Win32, so LockResource only
// hands it back.
#include "framework/resource_bundle.h"
#include "sound/standin/standin_control.h"

namespace {

struct FoundResource {
    const uint8_t* data;
    uint32_t size;
};

// One record per distinct resource found. The module looks up a handful; when
// more come along (tests placing many), the oldest record is reused, which
// only matters to a caller that keeps an HRSRC for that long.
FoundResource found_resources[32];
unsigned next_record = 0;

HRSRC record_of(const uint8_t* data, uint32_t size) {
    for (FoundResource& record : found_resources)
        if (record.data == data && record.size == size) return reinterpret_cast<HRSRC>(&record);
    FoundResource& record = found_resources[next_record++ % std::size(found_resources)];
    record = {data, size};
    return reinterpret_cast<HRSRC>(&record);
}

const FoundResource* found(HRSRC resource) {
    for (const FoundResource& record : found_resources)
        if (record.data && reinterpret_cast<HRSRC>(const_cast<FoundResource*>(&record)) == resource)
            return &record;
    return nullptr;
}

}  // namespace

extern "C" {

// Finds a resource of a named type (the only kind the module looks up) by
// integer id. A null module is the executable, which has no such resources.
HRSRC FindResourceA(HMODULE module, LPCSTR name, LPCSTR type) {
    if (!standin::enter(standin::Step::FindResource, "FindResourceA")) return nullptr;
    if (!module || !IS_INTRESOURCE(name) || !type || IS_INTRESOURCE(type)) return nullptr;
    const uint32_t id = uint32_t(reinterpret_cast<ULONG_PTR>(name));
    const uint8_t* data;
    uint32_t size;
    if (standin::find_placed_resource(type, id, &data, &size)) return record_of(data, size);
    BundledResource entry;
    if (!find_bundled_resource(gauge_resource_bundle, gauge_resource_bundle_size, 0, type, id, &entry))
        return nullptr;
    return record_of(entry.data, entry.size);
}

HGLOBAL LoadResource(HMODULE module, HRSRC resource) {
    if (!standin::enter(standin::Step::LoadResource, "LoadResource")) return nullptr;
    (void)module;
    const FoundResource* record = found(resource);
    if (!record) return nullptr;
    standin::resource_loaded(record->data);
    return reinterpret_cast<HGLOBAL>(const_cast<uint8_t*>(record->data));
}

LPVOID LockResource(HGLOBAL loaded) {
    if (!standin::enter(standin::Step::LockResource, "LockResource")) return nullptr;
    return loaded;
}

DWORD SizeofResource(HMODULE module, HRSRC resource) {
    standin::log("SizeofResource");
    (void)module;
    const FoundResource* record = found(resource);
    return record ? record->size : 0;
}

BOOL FreeResource(HGLOBAL loaded) {
    standin::log("FreeResource");
    if (loaded) standin::resource_freed(loaded);
    return FALSE;
}

}  // extern "C"
