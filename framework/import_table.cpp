// The module's import list: entry 1 asks for the host's panel service table,
// whose address the host writes into the second word after loading.
#include "host_services.h"

extern "C" {
GAUGE_EXPORT ImportEntry ImportTable[2] = {
    {.id = kPanelServiceTableId, .table = nullptr},
    {.id = 0, .table = nullptr},
};
}  // extern "C"
