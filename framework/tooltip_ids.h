// The host tooltips the gauges show: one declaration of each id and text,
// used by the gauges' mouse lists (named constants in namespace tooltip), by
// the Winsel buttons' "h" command (the names it accepts), by the host's
// tooltip texts and by the generated docs/variables.md.
#pragma once

#include <cstdint>

#include "framework/panel_windows.h"

namespace tooltip {
// Every id here is at or above kFirstHostTooltip (0xA000), the lowest being 0xA513, so each one
// reads as a host tooltip. The ids are listed in ascending order, and kTooltipTexts follows the
// same order.
inline constexpr uint32_t kSmokeSwitch = 0xA513;
// The G meter uses two tooltips: one for the dial and one for its reset knob, 0xA527.
inline constexpr uint32_t kGMeter = 0xA51C;
inline constexpr uint32_t kGMeterResetKnob = 0xA527;
// From here down, the ids lie in the 0xAB02 .. 0xAB8B block. The gaps between them are simply
// numbers this file does not use.
inline constexpr uint32_t kAirspeed = 0xAB02;
inline constexpr uint32_t kAlternatorSwitch = 0xAB04;
inline constexpr uint32_t kAltimeter = 0xAB07;
inline constexpr uint32_t kAmmeter = 0xAB0B;
inline constexpr uint32_t kAttitude = 0xAB0D;
inline constexpr uint32_t kAvionicsMasterSwitch = 0xAB0F;
inline constexpr uint32_t kBatteryMasterSwitch = 0xAB13;
inline constexpr uint32_t kBoostPumpSwitch = 0xAB14;
inline constexpr uint32_t kCylinderHeadTemperature = 0xAB15;
inline constexpr uint32_t kChronograph = 0xAB16;
inline constexpr uint32_t kFuelQuantity = 0xAB26;
inline constexpr uint32_t kFuelFlow = 0xAB28;
inline constexpr uint32_t kLowFuel = 0xAB2B;
inline constexpr uint32_t kHeadingIndicator = 0xAB34;
inline constexpr uint32_t kGyroDriftKnob = 0xAB35;
// This knob fires event::kPressureSettingUp and kPressureSettingDown; the dial itself uses
// kAltimeter.
inline constexpr uint32_t kPressureSettingKnob = 0xAB3A;
inline constexpr uint32_t kBeaconLightsSwitch = 0xAB3D;
inline constexpr uint32_t kLandingLightsSwitch = 0xAB3E;
inline constexpr uint32_t kNavLightsSwitch = 0xAB3F;
inline constexpr uint32_t kPanelLightsSwitch = 0xAB40;
inline constexpr uint32_t kStrobeLightsSwitch = 0xAB42;
inline constexpr uint32_t kStarter = 0xAB45;
inline constexpr uint32_t kManifoldPressure = 0xAB46;
inline constexpr uint32_t kNavGpsSelector = 0xAB4D;
inline constexpr uint32_t kOilPressure = 0xAB4E;
inline constexpr uint32_t kOilTemperature = 0xAB4F;
inline constexpr uint32_t kPitotHeatSwitch = 0xAB57;
inline constexpr uint32_t kInclinometer = 0xAB61;
inline constexpr uint32_t kTachometer = 0xAB68;
inline constexpr uint32_t kMixture = 0xAB6B;
inline constexpr uint32_t kThrottle = 0xAB6C;
inline constexpr uint32_t kTurnCoordinator = 0xAB71;
inline constexpr uint32_t kVerticalSpeed = 0xAB76;
inline constexpr uint32_t kMagneticCompass = 0xAB77;
// The six window toggles take the consecutive ids 0xAB86 .. 0xAB8B. They are the only tooltips
// kWinselTooltipNames gives a name to, so a Winsel "h" command reaches any other tooltip only by
// its number.
inline constexpr uint32_t kToggleRadioWindow = 0xAB86;
inline constexpr uint32_t kToggleGpsWindow = 0xAB87;
inline constexpr uint32_t kToggleThrottleWindow = 0xAB88;
inline constexpr uint32_t kToggleCompassWindow = 0xAB89;
inline constexpr uint32_t kToggleFuelWindow = 0xAB8A;
inline constexpr uint32_t kToggleCollectiveWindow = 0xAB8B;

// Tooltip numbers below this are not host tooltips (a Winsel "h" number
// below it reads as none).
inline constexpr uint32_t kFirstHostTooltip = 0xA000;
}  // namespace tooltip

// Pairs a tooltip id with the text shown for it.
struct TooltipText {
    // One of the tooltip:: constants above, never kFirstHostTooltip, which is a bound rather than
    // a tooltip.
    uint32_t id;
    // The text is a string literal with static storage, so a pointer to it stays valid for the
    // whole run.
    const char* text;
};

// Holds one entry for each of the 43 ids above, in the same order, with no id repeated. A new
// tooltip needs both a constant and an entry here; a constant without an entry has no text in this
// table.
inline constexpr TooltipText kTooltipTexts[] = {
    {tooltip::kSmokeSwitch, "Smoke system switch"},
    {tooltip::kGMeter, "G meter"},
    {tooltip::kGMeterResetKnob, "G meter reset knob"},
    {tooltip::kAirspeed, "Airspeed indicator"},
    {tooltip::kAlternatorSwitch, "Alternator switch"},
    {tooltip::kAltimeter, "Altimeter"},
    {tooltip::kAmmeter, "Ammeter"},
    {tooltip::kAttitude, "Attitude indicator"},
    {tooltip::kAvionicsMasterSwitch, "Avionics master switch"},
    {tooltip::kBatteryMasterSwitch, "Battery master switch"},
    {tooltip::kBoostPumpSwitch, "Fuel boost pump switch"},
    {tooltip::kCylinderHeadTemperature, "Cylinder head temperature"},
    {tooltip::kChronograph, "Clock and chronograph"},
    {tooltip::kFuelQuantity, "Fuel quantity"},
    {tooltip::kFuelFlow, "Fuel flow"},
    {tooltip::kLowFuel, "Low fuel warning"},
    {tooltip::kHeadingIndicator, "Heading indicator"},
    {tooltip::kGyroDriftKnob, "Gyro drift knob"},
    {tooltip::kPressureSettingKnob, "Altimeter pressure setting knob"},
    {tooltip::kBeaconLightsSwitch, "Beacon lights switch"},
    {tooltip::kLandingLightsSwitch, "Landing lights switch"},
    {tooltip::kNavLightsSwitch, "Navigation lights switch"},
    {tooltip::kPanelLightsSwitch, "Panel lights switch"},
    {tooltip::kStrobeLightsSwitch, "Strobe lights switch"},
    {tooltip::kStarter, "Magnetos and starter"},
    {tooltip::kManifoldPressure, "Manifold pressure"},
    {tooltip::kNavGpsSelector, "NAV/GPS source selector"},
    {tooltip::kOilPressure, "Oil pressure"},
    {tooltip::kOilTemperature, "Oil temperature"},
    {tooltip::kPitotHeatSwitch, "Pitot heat switch"},
    {tooltip::kInclinometer, "Inclinometer"},
    {tooltip::kTachometer, "Tachometer"},
    {tooltip::kMixture, "Mixture"},
    {tooltip::kThrottle, "Throttle"},
    {tooltip::kTurnCoordinator, "Turn coordinator"},
    {tooltip::kVerticalSpeed, "Vertical speed indicator"},
    {tooltip::kMagneticCompass, "Magnetic compass"},
    {tooltip::kToggleRadioWindow, "Toggle the radio window"},
    {tooltip::kToggleGpsWindow, "Toggle the GPS window"},
    {tooltip::kToggleThrottleWindow, "Toggle the throttle window"},
    {tooltip::kToggleCompassWindow, "Toggle the compass window"},
    {tooltip::kToggleFuelWindow, "Toggle the fuel window"},
    {tooltip::kToggleCollectiveWindow, "Toggle the collective window"},
};

// The tooltips a Winsel button's "h" command may name instead of giving a
// number (internal linkage: the module keeps its own copy).
constexpr NamedNumber kWinselTooltipNames[] = {
    {"TOGGLE_RADIO_WINDOW", tooltip::kToggleRadioWindow},
    {"TOGGLE_GPS_WINDOW", tooltip::kToggleGpsWindow},
    {"TOGGLE_THROTTLE_WINDOW", tooltip::kToggleThrottleWindow},
    {"TOGGLE_COMPASS_WINDOW", tooltip::kToggleCompassWindow},
    {"TOGGLE_FUEL_WINDOW", tooltip::kToggleFuelWindow},
    {"TOGGLE_COLLECTIVE_WINDOW", tooltip::kToggleCollectiveWindow},
};
