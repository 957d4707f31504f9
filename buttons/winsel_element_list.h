// Element-list routines shared by all 31 Winsel headers.
#pragma once

#include "framework/gauge_records.h"

uintptr_t GAUGE_CALL winsel_list_query();
// The argument is passed to the host's install service unchanged, along with the root element of
// the gauge heading the Linkage list.
uintptr_t GAUGE_CALL winsel_list_install(uint32_t argument);
uintptr_t GAUGE_CALL winsel_list_initialize();
uintptr_t GAUGE_CALL winsel_list_update();
// As with install, the argument reaches the host's generate service as given.
uintptr_t GAUGE_CALL winsel_list_generate(uint32_t argument);
uintptr_t GAUGE_CALL winsel_list_plot();
uintptr_t GAUGE_CALL winsel_list_kill();
