// Command line: the JSON records the commands print.
#pragma once

#include <cstddef>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <nlohmann/json.hpp>

#include "host/bounds/printable_text.h"
#include "host/frame/draw_state.h"
#include "host/loading/module_file.h"
#include "host/model/host_state.h"
#include "host/mouse/mouse_map.h"
#include "host/session/panel_session.h"
#include "host/sound/observed_sounds.h"

namespace host::cli {

using Json = nlohmann::ordered_json;

// Text as JSON shows it: host/bounds/printable_text.h.
using host::dump_json;
using host::printable_text;

// A text of a module's records, or null for none. Taken by value: the
// records are packed to the modules' layout, where a pointer need not be
// aligned for a reference to bind to it.
Json record_text_json(const char* text);

Json catalogue_json(const GaugeModule& module);
Json element_json(std::size_t index, const DrawState& state);
// The host variables an element moves on: [{"axis", "token", "name", "unit"}].
Json variables_json(const DrawState& state);
Json mouse_json(const MouseMap& map);
Json tooltip_json(uint32_t tooltip_id);
Json instance_json(const GaugeInstance& instance);  // what probe prints
Json action_json(const MouseAction& action);

// What happened since a point: the host calls logged from `first_call` on,
// split into key events, window operations and element-list calls, the
// variables that differ from `before`, and the sounds played (where the
// build observes them; "sounds": {"observed": false} where it does not).
struct Changes {
    std::size_t first_call = 0;
    std::map<uint32_t, double> before;
    std::optional<SoundActivity> sounds_before;
};
Changes changes_from_now(const HostState& state);
void add_changes(Json& out, const HostState& state, const Changes& since);

Json state_json(const HostState& state);

}  // namespace host::cli
