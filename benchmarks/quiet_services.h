// A service table for timing a module's own code: windows and element lists
// answer at once, and the caller chooses what key events and variable lookups
// do (count them, read a snapshot, or nothing).
#pragma once

#include "framework/gauge_records.h"

namespace bench {

namespace quiet {
inline uint32_t GAUGE_CALL window(uint32_t) { return 1; }
inline uintptr_t GAUGE_CALL list(ElementHeader*) { return 0; }
inline uintptr_t GAUGE_CALL list_arg(ElementHeader*, uint32_t) { return 0; }
}  // namespace quiet

constexpr PanelServiceTable quiet_service_table(decltype(PanelServiceTable::trigger_key_event) key_event,
                                                decltype(PanelServiceTable::lookup_var) lookup_var) {
    return {
        .trigger_key_event = key_event,
        .lookup_var = lookup_var,
        .panel_window_open_ident = quiet::window,
        .panel_window_close_ident = quiet::window,
        .panel_window_toggle = quiet::window,
        .element_list_query = quiet::list,
        .element_list_install = quiet::list_arg,
        .element_list_initialize = quiet::list,
        .element_list_update = quiet::list,
        .element_list_generate = quiet::list_arg,
        .element_list_plot = quiet::list,
        .element_list_kill = quiet::list,
    };
}

}  // namespace bench
