// Services: the panel service table the host hands to every module through
// ImportTable.
//
// The table's operations carry no context argument, so they act on the host
// state bound by a ServiceBinding. Modules call in one at a time on the
// host's thread, as the host calls them; with no state bound every
// operation does nothing and returns 0.
#pragma once

#include "framework/gauge_records.h"
#include "host/model/host_state.h"

namespace host {

// The one table the host gives every module; its entries never change.
PanelServiceTable* panel_service_table();

// Binds `state` to the service table for the binding's lifetime; the
// newest binding alive is the one in force. Bindings may end in any order
// (a live panel loaded again keeps its old session until the new one runs):
// one that ends under a newer one leaves that one in force.
class ServiceBinding {
public:
    explicit ServiceBinding(HostState& state);
    ~ServiceBinding();
    ServiceBinding(const ServiceBinding&) = delete;
    ServiceBinding& operator=(const ServiceBinding&) = delete;

private:
    HostState* state_;
    ServiceBinding* below_;           // the binding made before, alive
    ServiceBinding* above_ = nullptr;  // the one made after, alive
};

// The state the services act on now, or null.
HostState* bound_host_state();

}  // namespace host
