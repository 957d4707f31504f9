#include "host/cli/vocabulary_command.h"

#include <cinttypes>
#include <cstdio>
#include <map>
#include <set>
#include <sstream>
#include <vector>

#include "framework/failure_keys.h"
#include "framework/host_variables.h"
#include "framework/key_events.h"
#include "framework/panel_windows.h"
#include "framework/tooltip_ids.h"
#include "host/cli/commands.h"
#include "host/bounds/input_limits.h"
#include "host/loading/folder_files.h"
#include "host/loading/module_file.h"
#include "host/model/demo_flight.h"
#if defined(PANELHOST_FLIGHT_MODEL)
#include "host/flight/flight_coupling.h"
#endif
#include "host/session/panel_session.h"

namespace host::cli {
namespace {

// What one module's gauges were seen to do, by gauge name.
struct Observed {
    std::map<uint32_t, std::set<std::string>> reads;      // token -> gauges
    std::map<uint32_t, std::set<std::string>> fires;      // key event -> gauges
    std::map<uint32_t, std::set<std::string>> failures;   // failure key -> gauges
    std::map<uint32_t, std::set<std::string>> tooltips;   // tooltip id -> gauges
};

void walk_failures(const ElementHeader* element, const std::string& gauge, Observed& seen, int depth = 0) {
    if (!element || depth > 64) return;
    if (element->failures)
        for (const FailureRecord* record = element->failures; record->key != 0; ++record) seen.failures[record->key].insert(gauge);
    if (element->children)
        for (ElementHeader* const* child = element->children; *child; ++child) walk_failures(*child, gauge, seen, depth + 1);
}

// One gauge, installed alone with `parameters`: a frame, then a click in the
// middle of each child rectangle, each followed by a frame.
void observe_gauge(GaugeModule& module, const GaugeHeader& header, const std::string& parameters, Observed& seen) {
    const std::string name = header.name;
    PanelSession session;
    std::set<uint32_t> reads;
    session.state().record_reads(&reads);
    GaugeInstance& instance = session.install(module, name, parameters);
    session.frame();
    for (const MouseBox& parent : instance.mouse.parents)
        if (parent.rect->tooltip_id) seen.tooltips[parent.rect->tooltip_id].insert(name);
    const std::vector<MouseBox> children = instance.mouse.children;
    for (const MouseBox& child : children) {
        if (!child.box.bounded()) continue;
        session.press(instance, (child.box.left + child.box.right) / 2, (child.box.top + child.box.bottom) / 2);
        session.release();
        session.frame();
    }
    session.state().record_reads(nullptr);
    for (uint32_t token : reads) seen.reads[token].insert(name);
    for (const HostCall& call : session.state().log())
        if (call.kind == HostCall::Kind::KeyEvent) seen.fires[call.number].insert(name);
    if (header.elements) walk_failures(header.elements[0], name, seen);
}

Observed observe(const std::filesystem::path& gauges_dir) {
    Observed seen;
    PanelSession loader;
    // A gauges folder is the user's; the modules are found in it as a
    // panel's are (opened once, inside it, no link out, bounded).
    const auto module_file = [&](const char* name) -> InputFile {
        if (gauges_dir.empty()) {
            OpenedInput opened = open_input_file(resolve_module(name), kMaxModuleFileBytes);
            if (!opened.file) throw std::runtime_error(resolve_module(name).string() + " " + opened.problem);
            return std::move(*opened.file);
        }
        FolderLookup found = find_in_folder(gauges_dir, module_file_name(name), FolderNames::FileNameOnly,
                                            kMaxModuleFileBytes);
        if (!found.file)
            throw std::runtime_error(gauges_dir.string() + ": " +
                                     (found.refusal.empty() ? "\"" + module_file_name(name) + "\" is not there"
                                                            : found.refusal));
        return std::move(*found.file);
    };
    GaugeModule& velan = loader.load(module_file("Velan_Instr"));
    for (const GaugeHeader* header : velan.gauges()) observe_gauge(velan, *header, "", seen);
    GaugeModule& winsel = loader.load(module_file("Winsel"));
    for (const GaugeHeader* header : winsel.gauges())
        for (const char* steps : {"p-1", "p1", "p0"}) observe_gauge(winsel, *header, steps, seen);
    return seen;
}

// `text` as Markdown code.
std::string code(const char* text) {
    std::string out = "`";
    out += text;
    out += '`';
    return out;
}

// "A, B and C"; every Winsel button is one entry.
std::string gauge_list(const std::set<std::string>& gauges) {
    std::vector<std::string> names;
    std::size_t buttons = 0;
    for (const std::string& gauge : gauges) {
        if (gauge.rfind("Button", 0) == 0) ++buttons;
        else names.push_back(code(gauge.c_str()));
    }
    if (buttons == 31) names.push_back("every Winsel button");
    else if (buttons > 0)
        for (const std::string& gauge : gauges)
            if (gauge.rfind("Button", 0) == 0) names.push_back(code(gauge.c_str()));
    std::string text;
    for (std::size_t i = 0; i < names.size(); ++i)
        text += (i == 0 ? "" : i + 1 == names.size() ? " and " : ", ") + names[i];
    return text.empty() ? "none" : text;
}

std::string number_text(double value) {
    char text[32];
    std::snprintf(text, sizeof text, "%.10g", value);
    return text;
}

std::string hex(uint32_t value) {
    char text[16];
    std::snprintf(text, sizeof text, "0x%" PRIX32, value);
    return text;
}

// The unit aliases, "`kts` (kt), ...".
std::string aliases_text() {
    std::string text;
    for (const UnitAlias& alias : kUnitAliases)
        text += (text.empty() ? "" : ", ") + code(alias.alias) + " (" + alias.suffix + ")";
    return text;
}

std::string units_text(const HostVariable& variable) {
    std::string text;
    for (const DisplayUnit& unit : variable.units) {
        if (!unit.suffix) continue;
        if (!text.empty()) text += "; ";
        text += code(unit.suffix);
        if (unit.factor != 1.0 || unit.offset != 0.0) {
            text += " (× " + number_text(unit.factor);
            if (unit.offset != 0.0) text += " + " + number_text(unit.offset);
            text += ")";
        }
    }
    return text.empty() ? "—" : text;
}

std::string variable_name(uint32_t token) {
    const HostVariable* variable = find_host_variable(token);
    return std::to_string(token) + (variable ? " `" + std::string(variable->name) + "`" : "");
}

std::string effect_text(const KeyEffect& effect) {
    switch (effect.kind) {
        case KeyEffectKind::Toggle: return "toggles " + variable_name(effect.token);
        case KeyEffectKind::Step:
            return "adds " + number_text(effect.step) + " to " + variable_name(effect.token) +
                   (effect.max < 1e11 ? ", within " + number_text(effect.min) + " … " + number_text(effect.max) : "");
        case KeyEffectKind::SetClamped:
            return "sets " + variable_name(effect.token) + " to the event's value, within " + number_text(effect.min) +
                   " … " + number_text(effect.max);
        case KeyEffectKind::StarterStep:
            return "turns the key one position (" + variable_name(var::kLeftMagneto) + ", " +
                   variable_name(var::kRightMagneto) + ", " + variable_name(var::kStarter) + ")";
        case KeyEffectKind::CageAttitude:
            return "sets " + variable_name(var::kPitch) + " and " + variable_name(var::kBank) + " to 0";
        case KeyEffectKind::LogOnly: return "recorded only";
    }
    return "";
}

std::string cell(std::string text) {
    for (std::size_t at = text.find('|'); at != std::string::npos; at = text.find('|', at + 2)) text.replace(at, 1, "\\|");
    return text;
}

}  // namespace

std::string vocabulary_markdown(const std::filesystem::path& gauges_dir) {
    const Observed seen = observe(gauges_dir);
    std::map<uint32_t, std::string> demo;
    for (const DemoSetting& setting : demo_flight_settings())
        demo[setting.token] = std::string(setting.how) + (setting.unit ? " (" + std::string(setting.unit) + ")" : "");
    std::map<uint32_t, std::vector<std::string>> set_by_events;
    for (const KeyEffect& effect : key_effects()) {
        const KeyEventName* named = find_key_event(effect.event);
        const std::string event_name = named ? code(named->name) : std::to_string(effect.event);
        if (effect.token) set_by_events[effect.token].push_back(event_name);
        if (effect.kind == KeyEffectKind::StarterStep)
            for (uint32_t token : {var::kLeftMagneto, var::kRightMagneto, var::kStarter}) set_by_events[token].push_back(event_name);
        if (effect.kind == KeyEffectKind::CageAttitude)
            for (uint32_t token : {var::kPitch, var::kBank}) set_by_events[token].push_back(event_name);
    }

    std::ostringstream out;
    out << "# Host variables, key events, failures, windows and tooltips\n\n"
           "Generated by `panelhost vocabulary` from the framework's tables (`framework/host_variables.h`,\n"
           "`framework/key_events.h`, `framework/failure_keys.h`, `framework/panel_windows.h`,\n"
           "`framework/tooltip_ids.h`), the demo flight's settings and the aircraft model, and from what\n"
           "each gauge is seen to read and fire when the host runs it. Do not edit: the test\n"
           "`variables_reference` regenerates it and compares.\n\n"
           "## Host variables\n\n"
           "A variable holds a number in its host unit. Wherever a variable is set or read (`--set`,\n"
           "`--sweep`, the script's `set` and `get`, the live page's requests) it is named by its name or\n"
           "its token, and a value may carry one of its units: `--set airspeed=100kt`,\n"
           "`--set oil_temperature=80C`, `--set altitude=1500ft`, `get airspeed km/h`. Units are read in\n"
           "any case and by their usual other names:\n"
           + aliases_text() +
           ".\nEvery angle takes `deg` (or `°`), the bank too, in the host's sense (left wing down\n"
           "positive: `bank=-30deg` is `bank=30right`). A unit's conversion is\n"
           "host value = value × factor + offset. A value without a unit is in the host unit. `heading`\n"
           "is not a variable but the aircraft's heading: setting it sets `compass_heading` to it and\n"
           "`gyro_heading` to it plus the gyro's drift.\n\n"
           "| token | name | host unit | units | read by | what the gauges show with it | set in the demo flight | set by key events |\n"
           "|---:|---|---|---|---|---|---|---|\n";
    for (const HostVariable& variable : kHostVariables) {
        const auto reads = seen.reads.find(variable.token);
        const auto events = set_by_events.find(variable.token);
        std::string event_text = "—";
        if (events != set_by_events.end()) {
            event_text.clear();
            for (const std::string& name : events->second) event_text += (event_text.empty() ? "" : ", ") + name;
        }
        const auto demo_text = demo.find(variable.token);
        out << "| " << variable.token << " | `" << variable.name << "` | " << cell(variable.host_unit) << " | "
            << cell(units_text(variable)) << " | " << (reads == seen.reads.end() ? "none" : gauge_list(reads->second))
            << " | " << cell(variable.read_for) << " | "
            << (demo_text == demo.end() ? "—" : cell(demo_text->second)) << " | " << event_text << " |\n";
    }

    std::string unlisted;
    for (const auto& [token, gauges] : seen.reads)
        if (!find_host_variable(token)) unlisted += "\n- " + std::to_string(token) + ": " + gauge_list(gauges);
    out << "\nVariables the gauges read that this table does not list:"
        << (unlisted.empty() ? std::string(" none.\n") : unlisted + "\n");

    out << "\n## Key events\n\n"
           "| hex | decimal | name | meaning | fired by | what the host does |\n"
           "|---|---:|---|---|---|---|\n";
    for (const KeyEventName& entry : kKeyEvents) {
        const auto fired = seen.fires.find(entry.event);
        const KeyEffect* effect = find_key_effect(entry.event);
        out << "| " << hex(entry.event) << " | " << entry.event << " | `" << entry.name << "` | " << cell(entry.meaning)
            << " | " << (fired == seen.fires.end() ? "none" : gauge_list(fired->second)) << " | "
            << (effect ? cell(effect_text(*effect)) : "—") << " |\n";
    }

    std::string unnamed;
    for (const auto& [number, gauges] : seen.fires)
        if (!find_key_event(number)) unnamed += "\n- " + std::to_string(number) + ": " + gauge_list(gauges);
    out << "\nKey events the gauges fire that this table does not name:"
        << (unnamed.empty() ? std::string(" none.\n") : unnamed + "\n");

    out << "\n## Failures\n\n"
           "A failure acts on the elements whose failure list names its key, each as its entry's action\n"
           "says: 0 freezes, 1 zeroes, 2 rests a needle on its first scale point, 3 hides.\n\n"
           "| key | name | takes out | gauges with elements it reaches |\n"
           "|---:|---|---|---|\n";
    for (const FailureKeyName& entry : kFailureKeys) {
        const auto reached = seen.failures.find(entry.key);
        out << "| " << entry.key << " | `" << entry.name << "` | " << cell(entry.takes_out) << " | "
            << (reached == seen.failures.end() ? "none" : gauge_list(reached->second)) << " |\n";
    }

#if defined(PANELHOST_FLIGHT_MODEL)
    out << "\n## From the flight model\n\n"
           "While JSBSim flies the aircraft (`panelhost serve --flight jsbsim`, the default where it is\n"
           "installed) every flight and engine variable below comes from its properties, converted from\n"
           "the property's unit to the variable's; a property the aircraft does not have leaves its\n"
           "variable to the host. The compass reads the true heading less the host's variation ("
        << kMagneticVariation << "° east); the directional gyro\nprecesses from it at " << kGyroPrecessionPerHour
        << "° an hour and its drift knob (`gyro_drift`) sets it right. The ball (`ball`) is the lateral\n"
           "load factor at the pilot over the normal one, against the lateral force, 128 at a ratio of "
        << kBallEndSlope
        << "\n(the slope of its tube's floor at the end): the ball settles where the floor is square to the load,\n"
           "and under negative load the inverted-flight ball reads the same ratio. The stall warning lights\n"
           "from an angle of attack of "
        << kStallWarningAlpha
        << "° above 20 kt; the low oil pressure lamp below the aircraft model's\n"
           "threshold. The electrics (battery, alternator, bus, ammeter, lights) stay the host's aircraft\n"
           "model, driven by the engine speed the flight model computes.\n\n"
           "| JSBSim property | its unit | variable | as | what it is |\n|---|---|---|---|---|\n";
    for (const ModelReading& reading : model_readings()) {
        const HostVariable* variable = reading.token ? find_host_variable(reading.token) : nullptr;
        std::string as = "—";
        if (reading.token) {
            as = reading.display ? std::string(reading.display) : std::string("host unit");
            if (reading.scale != 1) {
                std::ostringstream factor;
                factor << "× " << reading.scale << ", ";
                as = factor.str() + as;
            }
        }
        out << "| `" << reading.property << "` | " << cell(reading.unit) << " | "
            << (variable ? code(variable->name) + " (" + std::to_string(reading.token) + ")" : std::string("the host's own"))
            << " | " << cell(as) << " | " << cell(reading.how) << " |\n";
    }
    out << "\nWhat the host sends to the model's console when it changes:\n\n"
           "| JSBSim property | set from |\n|---|---|\n";
    for (const ModelControl& control : model_controls())
        out << "| `" << control.property << "` | " << cell(control.from) << " |\n";
#endif

    out << "\n## Panel windows\n\n"
           "The names a Winsel button's `o`, `c` and `t` commands and a panel file's `ident=` take\n"
           "(exact spelling in a button's text; any case in a panel file), or the ident as a number.\n\n"
           "| ident | name |\n|---:|---|\n";
    for (const NamedNumber& window : kPanelWindowNames) out << "| " << window.value << " | `" << window.name << "` |\n";

    out << "\n## Tooltips\n\n"
           "| id | text | shown by | name in a Winsel `h` command |\n|---|---|---|---|\n";
    for (const TooltipText& entry : kTooltipTexts) {
        std::string winsel_name = "—";
        for (const NamedNumber& named : kWinselTooltipNames)
            if (named.value == entry.id) winsel_name = code(named.name);
        const auto shown = seen.tooltips.find(entry.id);
        out << "| " << hex(entry.id) << " | " << cell(entry.text) << " | "
            << (shown != seen.tooltips.end() ? gauge_list(shown->second)
                : winsel_name != "—"         ? "a Winsel button whose text names it"
                                             : "none")
            << " | " << winsel_name << " |\n";
    }
    return out.str();
}

}  // namespace host::cli
