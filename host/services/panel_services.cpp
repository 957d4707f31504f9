/*
 * Implements the panel service table that modules call through; its entries take no context
 * argument, so each acts on the file-level `bound_state`. `ServiceBinding` objects form a doubly
 * linked stack whose newest live member is `top_binding`. Constructing a binding pushes it and
 * binds its state. Destroying one unlinks it, and only when it was on top does the bound state
 * fall back to the binding below, or to null. Each entry returns 0 while nothing is bound and 1
 * otherwise, and the element-list entries do no more than log their name and argument.
 */
#include "host/services/panel_services.h"

namespace host {
namespace {

// Written only by the `ServiceBinding` constructor and destructor; read by every service entry and
// by `bound_host_state`.
HostState* bound_state = nullptr;
ServiceBinding* top_binding = nullptr;  // the newest binding alive

uint32_t GAUGE_CALL service_trigger_key_event(uint32_t event, uint32_t value) {
    if (!bound_state) return 0;
    bound_state->fire_key_event(event, value);
    return 1;
}

// Writes the result into the caller's record, looked up by its token; a null record returns 0 and
// leaves nothing written.
uint32_t GAUGE_CALL service_lookup_var(HostVar* var) {
    if (!bound_state || !var) return 0;
    var->value = bound_state->variable(var->token);
    return 1;
}

uint32_t GAUGE_CALL service_window_open(uint32_t ident) {
    if (!bound_state) return 0;
    bound_state->open_window(ident);
    return 1;
}

uint32_t GAUGE_CALL service_window_close(uint32_t ident) {
    if (!bound_state) return 0;
    bound_state->close_window(ident);
    return 1;
}

uint32_t GAUGE_CALL service_window_toggle(uint32_t ident) {
    if (!bound_state) return 0;
    bound_state->toggle_window(ident);
    return 1;
}

// Element-list operations: logged; the host keeps no element lists of its
// own, so each reports success.
template <const char* Name>
uintptr_t GAUGE_CALL element_list_call(ElementHeader*) {
    if (!bound_state) return 0;
    bound_state->log_element_list_call(Name, 0);
    return 1;
}

// Each name array gives a distinct instantiation, so every table entry is its own function that
// logs its own name; the install and generate entries use this form and pass their argument on.
template <const char* Name>
uintptr_t GAUGE_CALL element_list_call_with(ElementHeader*, uint32_t argument) {
    if (!bound_state) return 0;
    bound_state->log_element_list_call(Name, argument);
    return 1;
}

// Namespace-scope arrays with static storage, so their addresses can serve as the template
// arguments above.
constexpr char kQuery[] = "query";
constexpr char kInstall[] = "install";
constexpr char kInitialize[] = "initialize";
constexpr char kUpdate[] = "update";
constexpr char kGenerate[] = "generate";
constexpr char kPlot[] = "plot";
constexpr char kKill[] = "kill";

PanelServiceTable service_table = {
    .trigger_key_event = service_trigger_key_event,
    .lookup_var = service_lookup_var,
    .panel_window_open_ident = service_window_open,
    .panel_window_close_ident = service_window_close,
    .panel_window_toggle = service_window_toggle,
    .element_list_query = element_list_call<kQuery>,
    .element_list_install = element_list_call_with<kInstall>,
    .element_list_initialize = element_list_call<kInitialize>,
    .element_list_update = element_list_call<kUpdate>,
    .element_list_generate = element_list_call_with<kGenerate>,
    .element_list_plot = element_list_call<kPlot>,
    .element_list_kill = element_list_call<kKill>,
};

}  // namespace

PanelServiceTable* panel_service_table() { return &service_table; }

// Example: binding A, then B: `top_binding` is B, B's `below_` is A, A's `above_` is B, and B's
// state is bound.
ServiceBinding::ServiceBinding(HostState& state) : state_(&state), below_(top_binding) {
    if (below_) below_->above_ = this;
    top_binding = this;
    bound_state = state_;
}

// Continuing the example: if A ends first, B's `below_` becomes null and B stays on top and bound;
// if B ends first, A's `above_` becomes null and A is top and bound again.
ServiceBinding::~ServiceBinding() {
    if (below_) below_->above_ = above_;
    if (above_) {
        above_->below_ = below_;  // a newer binding stays in force
    } else {
        top_binding = below_;
        bound_state = below_ ? below_->state_ : nullptr;
    }
}

HostState* bound_host_state() { return bound_state; }

}  // namespace host
