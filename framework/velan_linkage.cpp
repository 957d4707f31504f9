// Linkage of Velan_Instr: the 38 gauges of the aerobatic aircraft's panel, in
// the order a panel designer's catalogue lists them.
#include "gauge_records.h"
#include "velan_gauges.h"

namespace {
// Does nothing, but it gives the linkage's start field a routine with the GAUGE_CALL convention
// instead of leaving the field empty.
void GAUGE_CALL module_start() {}
// A separate empty routine fills the stop field, where Winsel uses one routine for both.
void GAUGE_CALL module_stop() {}
}  // namespace

extern "C" {
// extern "C" keeps the exported symbol named Linkage unmangled. Each entry is a header's head
// member, and version 0x800 is paired here with those GaugeHeader800 records, while Winsel lists
// plain GaugeHeader addresses with version 0. The nullptr after the 38 addresses ends the list.
GAUGE_EXPORT ModuleLinkageOf<38> Linkage = {
    .module_id = kModuleId,
    .start = module_start,
    .stop = module_stop,
    .interface_version = 0x800,
    .gauges = {
        &airspeed_m_header.head,
        &airspeed_e_header.head,
        &vertical_speed_header.head,
        &altimeter_header.head,
        &throttle_control_header.head,
        &mixture_control_header.head,
        &accelerometer_header.head,
        &fuel_qty_fwd_header.head,
        &fuel_qty_aft_header.head,
        &cht_indicator_header.head,
        &oil_pressure_header.head,
        &oil_temperature_header.head,
        &battery_amps_header.head,
        &tachometer_header.head,
        &turn_coordinator_header.head,
        &directionnal_gyro_header.head,
        &attitude_header.head,
        &ff_man_press_indicator_header.head,
        &beacon_lights_header.head,
        &nav_lights_header.head,
        &panel_lights_header.head,
        &strobe_lights_header.head,
        &landing_lights_header.head,
        &pitot_heat_header.head,
        &fuel_lamp_fwd_header.head,
        &fuel_lamp_aft_header.head,
        &stall_warning_header.head,
        &oil_press_warning_header.head,
        &inverse_ball_header.head,
        &magnetic_compass_header.head,
        &nav_gps_switch_header.head,
        &smoke_switch_header.head,
        &starter_header.head,
        &battery_switch_header.head,
        &alternator_switch_header.head,
        &boost_pump_switch_header.head,
        &avionics_switch_header.head,
        &breguet_timer_header.head,
        nullptr,
    },
};
}  // extern "C"
