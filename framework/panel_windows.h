// The panel windows a Winsel button's text and a panel file's ident= may
// name: one declaration of each name and ident, used by the Winsel buttons
// (buttons/winsel_commands.cpp), the host's panel reader and the generated
// docs/variables.md.
#pragma once

#include <cstdint>

// A name and the number it stands for.
struct NamedNumber {
    const char* name;
    uint32_t value;
};

namespace window {
inline constexpr uint32_t kMainPanel = 0;
inline constexpr uint32_t kThrottlePanel = 10;
inline constexpr uint32_t kRadioStackPanel = 50;
inline constexpr uint32_t kCompassPanel = 75;
inline constexpr uint32_t kMiniControlsPanel = 100;
inline constexpr uint32_t kAnnunciatorPanel = 125;
inline constexpr uint32_t kAnnunciator2Panel = 150;
inline constexpr uint32_t kIfrMainPanel = 175;
inline constexpr uint32_t kCollectivePanel = 200;
inline constexpr uint32_t kGpsPanel = 225;
inline constexpr uint32_t kOverheadPanel = 250;
}  // namespace window

// Exact spellings; a module keeps its own copy (internal linkage), as it
// would a table of its own.
constexpr NamedNumber kPanelWindowNames[] = {
    {"MAIN_PANEL", window::kMainPanel},
    {"THROTTLE_PANEL", window::kThrottlePanel},
    {"RADIO_STACK_PANEL", window::kRadioStackPanel},
    {"COMPASS_PANEL", window::kCompassPanel},
    {"MINI_CONTROLS_PANEL", window::kMiniControlsPanel},
    {"ANNUNCIATOR_PANEL", window::kAnnunciatorPanel},
    {"ANNUNCIATOR2_PANEL", window::kAnnunciator2Panel},
    {"IFR_MAIN_PANEL", window::kIfrMainPanel},
    {"COLLECTIVE_PANEL", window::kCollectivePanel},
    {"GPS_PANEL", window::kGpsPanel},
    {"OVERHEAD_PANEL", window::kOverheadPanel},
};
