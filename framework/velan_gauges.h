// The headers of Velan_Instr's 38 gauges, each defined in its gauge's own
// source file (instruments/flight, instruments/engine, controls).
#pragma once

#include "gauge_records.h"

// The names every gauge uses for the numbers it shares with the host.
#include "framework/failure_keys.h"
#include "framework/host_variables.h"
#include "framework/key_events.h"
#include "framework/resource_ids.h"
#include "framework/tooltip_ids.h"

// Each record is a GaugeHeader800, and the linkage lists its head member rather than the record
// itself. The declarations run in the same order as the linkage's list, so keeping the two in step
// makes a missing or doubled gauge easy to spot. A name here must match its definition exactly, or
// the linkage fails to link.
extern GaugeHeader800 airspeed_m_header;              // instruments/flight/velan_airspeed_m.cpp
extern GaugeHeader800 airspeed_e_header;              // instruments/flight/velan_airspeed_e.cpp
extern GaugeHeader800 vertical_speed_header;          // instruments/flight/velan_vertical_speed_ns.cpp
extern GaugeHeader800 altimeter_header;               // instruments/flight/velan_altimeter.cpp
// The two engine controls sit among the flight instruments because these declarations follow the
// linkage's order rather than grouping by folder.
extern GaugeHeader800 throttle_control_header;        // controls/velan_throttle_control.cpp
extern GaugeHeader800 mixture_control_header;         // controls/velan_mixture_control.cpp
extern GaugeHeader800 accelerometer_header;           // instruments/flight/velan_accelerometer.cpp
// The forward and aft tanks have separate records, each with its own source file, and the fuel
// lamps below repeat the same fwd and aft pair.
extern GaugeHeader800 fuel_qty_fwd_header;            // instruments/engine/velan_fuel_qty_fwd.cpp
extern GaugeHeader800 fuel_qty_aft_header;            // instruments/engine/velan_fuel_qty_aft.cpp
extern GaugeHeader800 cht_indicator_header;           // instruments/engine/velan_cht.cpp
extern GaugeHeader800 oil_pressure_header;            // instruments/engine/velan_oil_press.cpp
extern GaugeHeader800 oil_temperature_header;         // instruments/engine/velan_oil_temp.cpp
extern GaugeHeader800 battery_amps_header;            // instruments/engine/velan_ammeter.cpp
extern GaugeHeader800 tachometer_header;              // instruments/engine/velan_tacho.cpp
extern GaugeHeader800 turn_coordinator_header;        // instruments/flight/velan_turn_coordinator.cpp
extern GaugeHeader800 directionnal_gyro_header;       // instruments/flight/velan_direct_gyro.cpp
extern GaugeHeader800 attitude_header;                // instruments/flight/velan_attitude.cpp
extern GaugeHeader800 ff_man_press_indicator_header;  // instruments/engine/velan_ff_man_press.cpp
// The six light and heat switches, from beacon to pitot heat, are separate records, each defined
// in its own source file.
extern GaugeHeader800 beacon_lights_header;           // controls/velan_beacon_lights_switch.cpp
extern GaugeHeader800 nav_lights_header;              // controls/velan_nav_lights_switch.cpp
extern GaugeHeader800 panel_lights_header;            // controls/velan_panel_lights_switch.cpp
extern GaugeHeader800 strobe_lights_header;           // controls/velan_strobe_lights_switch.cpp
extern GaugeHeader800 landing_lights_header;          // controls/velan_landing_lights_switch.cpp
extern GaugeHeader800 pitot_heat_header;              // controls/velan_pitot_heat_switch.cpp
// The four warning lamps, stall warning included, are defined in the engine folder alongside the
// engine instruments.
extern GaugeHeader800 fuel_lamp_fwd_header;           // instruments/engine/velan_min_fuel_lamp_fwd.cpp
extern GaugeHeader800 fuel_lamp_aft_header;           // instruments/engine/velan_min_fuel_lamp_aft.cpp
extern GaugeHeader800 stall_warning_header;           // instruments/engine/velan_stall_lamp.cpp
extern GaugeHeader800 oil_press_warning_header;       // instruments/engine/velan_oil_press_lamp.cpp
extern GaugeHeader800 inverse_ball_header;            // instruments/flight/velan_inverse_ball.cpp
extern GaugeHeader800 magnetic_compass_header;        // instruments/flight/velan_compass.cpp
// From here to the end every record is a control, and the chronograph is the list's last entry.
extern GaugeHeader800 nav_gps_switch_header;          // controls/velan_nav_gps_switch.cpp
extern GaugeHeader800 smoke_switch_header;            // controls/velan_smoke_switch.cpp
extern GaugeHeader800 starter_header;                 // controls/velan_starter.cpp
extern GaugeHeader800 battery_switch_header;          // controls/velan_battery_switch.cpp
extern GaugeHeader800 alternator_switch_header;       // controls/velan_alternator_switch.cpp
extern GaugeHeader800 boost_pump_switch_header;       // controls/velan_boost_pump_switch.cpp
extern GaugeHeader800 avionics_switch_header;         // controls/velan_avionics_switch.cpp
// A gauge added after this one also needs an entry before the linkage's nullptr and a higher count
// than ModuleLinkageOf<38>.
extern GaugeHeader800 breguet_timer_header;           // controls/velan_chronograph.cpp
