// The module's way into the host: the panel services behind ImportTable.
//
// Each call reads the service table pointer from ImportTable at the moment of
// the call; nothing caches it, because the host may write it after loading.
// A module whose table the host never filled stays harmless: every call then
// does nothing and returns 0.
#pragma once

#include "gauge_records.h"

// Defined once in each module (framework/import_table.cpp) and exported.
extern "C" GAUGE_EXPORT ImportEntry ImportTable[2];

inline PanelServiceTable* panel_services() {
    // volatile: the host owns this word and may change it between calls.
    return *static_cast<PanelServiceTable* volatile*>(&ImportTable[0].table);
}

inline uint32_t trigger_key_event(uint32_t event, uint32_t value) {
    PanelServiceTable* services = panel_services();
    return services && services->trigger_key_event ? services->trigger_key_event(event, value) : 0;
}

inline uint32_t lookup_var(HostVar* var) {
    PanelServiceTable* services = panel_services();
    return services && services->lookup_var ? services->lookup_var(var) : 0;
}

inline uint32_t panel_window_open_ident(uint32_t ident) {
    PanelServiceTable* services = panel_services();
    return services && services->panel_window_open_ident ? services->panel_window_open_ident(ident) : 0;
}

inline uint32_t panel_window_close_ident(uint32_t ident) {
    PanelServiceTable* services = panel_services();
    return services && services->panel_window_close_ident ? services->panel_window_close_ident(ident) : 0;
}

inline uint32_t panel_window_toggle(uint32_t ident) {
    PanelServiceTable* services = panel_services();
    return services && services->panel_window_toggle ? services->panel_window_toggle(ident) : 0;
}

// The element-list operations: one element in, the host's result out unchanged.
using ElementListOperation = uintptr_t(GAUGE_CALL* PanelServiceTable::*)(ElementHeader*);
using ElementListArgOperation = uintptr_t(GAUGE_CALL* PanelServiceTable::*)(ElementHeader*, uint32_t);

inline uintptr_t call_element_list(ElementListOperation operation, ElementHeader* element) {
    PanelServiceTable* services = panel_services();
    return services && services->*operation ? (services->*operation)(element) : 0;
}

inline uintptr_t call_element_list(ElementListArgOperation operation, ElementHeader* element,
                                   uint32_t argument) {
    PanelServiceTable* services = panel_services();
    return services && services->*operation ? (services->*operation)(element, argument) : 0;
}
