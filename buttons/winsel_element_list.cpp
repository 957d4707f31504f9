// The seven element-list routines shared by every Winsel header. Each one
// hands the host the root element of the first gauge of the Linkage list
// ("Button01"), whichever header the host called it through, and returns the
// host's result unchanged.
#include "framework/host_services.h"
#include "framework/winsel_gauges.h"

extern "C" ModuleLinkageOf<31> Linkage;

// The root element of the gauge that heads the Linkage list.
ElementHeader* winsel_first_root() { return Linkage.gauges[0]->elements[0]; }

uintptr_t GAUGE_CALL winsel_list_query() {
    return call_element_list(&PanelServiceTable::element_list_query, winsel_first_root());
}
uintptr_t GAUGE_CALL winsel_list_install(uint32_t argument) {
    return call_element_list(&PanelServiceTable::element_list_install, winsel_first_root(), argument);
}
uintptr_t GAUGE_CALL winsel_list_initialize() {
    return call_element_list(&PanelServiceTable::element_list_initialize, winsel_first_root());
}
uintptr_t GAUGE_CALL winsel_list_update() {
    return call_element_list(&PanelServiceTable::element_list_update, winsel_first_root());
}
uintptr_t GAUGE_CALL winsel_list_generate(uint32_t argument) {
    return call_element_list(&PanelServiceTable::element_list_generate, winsel_first_root(), argument);
}
uintptr_t GAUGE_CALL winsel_list_plot() {
    return call_element_list(&PanelServiceTable::element_list_plot, winsel_first_root());
}
uintptr_t GAUGE_CALL winsel_list_kill() {
    return call_element_list(&PanelServiceTable::element_list_kill, winsel_first_root());
}
