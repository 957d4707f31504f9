#include "host/model/tooltips.h"

#include <iterator>

namespace host {
namespace {

struct Tooltip {
    uint32_t id;
    const char* text;
};

const Tooltip kTooltips[] = {
    {0xA513, "Smoke system switch"},
    {0xA51C, "G meter"},
    {0xA527, "G meter reset knob"},
    {0xAB02, "Airspeed indicator"},
    {0xAB04, "Alternator switch"},
    {0xAB07, "Altimeter"},
    {0xAB0B, "Ammeter"},
    {0xAB0D, "Attitude indicator"},
    {0xAB0F, "Avionics master switch"},
    {0xAB13, "Battery master switch"},
    {0xAB14, "Fuel boost pump switch"},
    {0xAB15, "Cylinder head temperature"},
    {0xAB16, "Clock and chronograph"},
    {0xAB26, "Fuel quantity"},
    {0xAB28, "Fuel flow"},
    {0xAB2B, "Low fuel warning"},
    {0xAB34, "Heading indicator"},
    {0xAB35, "Gyro drift knob"},
    {0xAB3A, "Altimeter pressure setting knob"},
    {0xAB3D, "Beacon lights switch"},
    {0xAB3E, "Landing lights switch"},
    {0xAB3F, "Navigation lights switch"},
    {0xAB40, "Panel lights switch"},
    {0xAB42, "Strobe lights switch"},
    {0xAB45, "Magnetos and starter"},
    {0xAB46, "Manifold pressure"},
    {0xAB4D, "NAV/GPS source selector"},
    {0xAB4E, "Oil pressure"},
    {0xAB4F, "Oil temperature"},
    {0xAB57, "Pitot heat switch"},
    {0xAB61, "Inclinometer"},
    {0xAB68, "Tachometer"},
    {0xAB6B, "Mixture"},
    {0xAB6C, "Throttle"},
    {0xAB71, "Turn coordinator"},
    {0xAB76, "Vertical speed indicator"},
    {0xAB77, "Magnetic compass"},
    {0xAB86, "Toggle the radio window"},
    {0xAB87, "Toggle the GPS window"},
    {0xAB88, "Toggle the throttle window"},
    {0xAB89, "Toggle the compass window"},
    {0xAB8A, "Toggle the fuel window"},
    {0xAB8B, "Toggle the collective window"},
};

}  // namespace

const char* tooltip_text(uint32_t tooltip_id) {
    for (const Tooltip& tooltip : kTooltips)
        if (tooltip.id == tooltip_id) return tooltip.text;
    return nullptr;
}

}  // namespace host
