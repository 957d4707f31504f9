/*
 * Builds the JSON records the commands print from a module's catalogue, an instance's draw state
 * and mouse map, mouse actions and the host state. Numbers pass through number(), so NaN and
 * infinities print as null. Boxes print as [left, top, width, height] with saturating widths, and
 * texts from packed module records are copied by value. Change reporting takes two steps:
 * changes_from_now snapshots the log length, the variables and the sound counters. add_changes
 * later compares the state against that snapshot.
 */
#include "host/cli/json_report.h"

#include <cmath>

#if defined(PANELHOST_EMULATION)
#include "host/loading/i686/emulated_module.h"
#endif

#include "host/bounds/saturating.h"
#include "framework/host_variables.h"
#include "host/model/tooltips.h"

namespace host::cli {
namespace {

// element_kind_name gives null for a kind it does not know, which then prints as "unknown".
const char* kind_name(ElementKind kind) {
    const char* name = element_kind_name(kind);
    return name ? name : "unknown";
}

// Any kind other than parent or child prints as "other".
const char* mouse_kind_name(MouseRectKind kind) {
    switch (kind) {
        case kMouseParent: return "parent";
        case kMouseChild: return "child";
        default: return "other";
    }
}

// A number for JSON: NaN and infinities have no JSON form and print as null.
// -0 (a zero value times a negative scale) prints as 0.
Json number(double value) {
    // value == 0 also holds for -0, and +0.0 is returned in its place: a zero value times a scale
    // of -1 gives -0, which prints as 0.
    if (!std::isfinite(value)) return nullptr;
    return Json(value == 0 ? 0.0 : value);
}

// An unbounded box prints null. Widths use saturating_sub: left = INT32_MIN and right = INT32_MAX
// would be 4294967295 wide, which is held at INT32_MAX instead of wrapping.
Json box_json(const Box& box) {
    if (!box.bounded()) return nullptr;
    return Json::array({box.left, box.top, saturating_sub(box.right, box.left), saturating_sub(box.bottom, box.top)});
}

}  // namespace

// A null pointer prints as JSON null rather than a string being built from it.
Json record_text_json(const char* text) { return text ? Json(text) : Json(nullptr); }

// A tooltip id with no known text still prints its id, with a null text.
Json tooltip_json(uint32_t tooltip_id) {
    const char* text = tooltip_text(tooltip_id);
    return Json{{"id", tooltip_id}, {"text", text ? Json(text) : Json(nullptr)}};
}

Json catalogue_json(const GaugeModule& module) {
    Json gauges = Json::array();
    // Gauges are numbered from 1 in module order.
    int index = 1;
    for (const GaugeHeader* gauge : module.gauges()) {
        // The root is the first entry of the gauge's element list, and the tooltip shown is the
        // first mouse rectangle's. A gauge without them prints a null bitmap or tooltip 0.
        const ElementHeader* root = gauge->elements ? gauge->elements[0] : nullptr;
        gauges.push_back({
            {"index", index++},
            {"name", record_text_json(gauge->name)},
            {"version", gauge->version},
            {"size_mm", gauge->size_mm},
            {"root_bitmap", root ? Json(root->bitmap_id) : Json(nullptr)},
            {"tooltip", gauge->mouse_rects ? gauge->mouse_rects[0].tooltip_id : 0},
            {"gauge_callback", gauge->callback != nullptr},
        });
    }
    const ModuleLinkage* linkage = module.linkage();
    Json out = {{"module", module.name()},
                {"file", module.path().string()},
                {"module_id", linkage->module_id},
                {"interface_version", linkage->interface_version},
                {"gauge_count", module.gauges().size()},
                {"gauges", gauges}};
    // runs_on is set after the base record, so it prints after gauges. The emulation block that
    // follows exists only in builds with PANELHOST_EMULATION, and only for a module that reports
    // emulation.
    out["runs_on"] = module.runs_on();
#if defined(PANELHOST_EMULATION)
    if (const i686::EmulatedModule* emulated = module.emulation()) {
        out["emulation"] = {{"base", i686::guest_address(emulated->base())},
                            {"imports_not_implemented", emulated->missing_imports()},
                            {"notes", emulated->notes()},
                            {"output", emulated->output()}};
    }
#endif
    return out;
}

// The host variables an element moves on, one per axis that has a token:
// the token, its name and its unit from framework/host_variables.h (null for
// a token the table does not know).
Json variables_json(const DrawState& state) {
    // Which fields hold the tokens depends on the element kind, so the header is read as that
    // kind's record. Kinds without variables leave axes empty and print [].
    std::vector<std::pair<const char*, uint32_t>> axes;
    const ElementHeader* element = state.element;
    if (element) {
        switch (state.kind) {
            case kNeedle: axes = {{"value", reinterpret_cast<const NeedleElement*>(element)->var.token}}; break;
            case kIcon: axes = {{"value", reinterpret_cast<const IconElement*>(element)->var.token}}; break;
            case kSlider: {
                const auto* slider = reinterpret_cast<const SliderElement*>(element);
                axes = {{"x", slider->x_var.token}, {"y", slider->y_var.token}};
                break;
            }
            case kMovingImage: {
                const auto* image = reinterpret_cast<const MovingImageElement*>(element);
                axes = {{"x", image->x_var.token}, {"y", image->y_var.token}};
                break;
            }
            case kSprite: {
                const auto* sprite = reinterpret_cast<const SpriteElement*>(element);
                axes = {{"x", sprite->x_var.token}, {"y", sprite->y_var.token}, {"rotation", sprite->rotation_var.token}};
                break;
            }
            default: break;
        }
    }
    Json out = Json::array();
    for (const auto& [axis, token] : axes) {
        // A zero token means the axis moves on no variable and is left out, so a slider moving
        // only in x lists one entry.
        if (token == 0) continue;
        const HostVariable* variable = find_host_variable(token);
        out.push_back({{"axis", axis},
                       {"token", token},
                       {"name", variable ? Json(variable->name) : Json(nullptr)},
                       {"unit", variable ? Json(variable->host_unit) : Json(nullptr)}});
    }
    return out;
}

// The common fields come first, and each kind then adds its own values, all through number().
Json element_json(std::size_t index, const DrawState& state) {
    Json out = {
        {"index", index},
        {"kind", kind_name(state.kind)},
        {"bitmap", state.bitmap_id},
        {"position", {state.x, state.y}},
        {"pivot", {state.pivot_x, state.pivot_y}},
        {"draw_flags", state.draw_flags},
        {"visible", state.visible},
    };
    switch (state.kind) {
        case kNeedle:
            out["value"] = number(state.values[0]);
            out["angle"] = number(state.needle_angle);
            break;
        case kSlider:
            out["values"] = {number(state.values[0]), number(state.values[1])};
            out["shift"] = {number(state.shift_x), number(state.shift_y)};
            break;
        case kIcon: {
            const auto* icon = reinterpret_cast<const IconElement*>(state.element);
            out["value"] = number(state.values[0]);
            out["icon_index"] = state.icon_index;  // "index" is the place in the chain
            out["bitmaps"] = icon->bitmap_count;
            // shown is the bitmap the icon displays, or null when icon_shown says none is
            // displayed.
            out["shown"] = state.icon_shown ? Json(state.icon_bitmap) : Json(nullptr);
            break;
        }
        case kMovingImage:
            out["values"] = {number(state.values[0]), number(state.values[1])};
            out["mask"] = state.mask_bitmap_id;
            out["fraction"] = {number(state.strip_fraction_x), number(state.strip_fraction_y)};
            // An offset the draw state does not know prints null, which keeps it distinct from [0,
            // 0].
            out["offset"] = state.strip_offset_known
                                ? Json::array({number(state.strip_offset_x), number(state.strip_offset_y)})
                                : Json(nullptr);
            break;
        case kSprite:
            out["values"] = {number(state.values[0]), number(state.values[1]), number(state.values[2])};
            out["mask"] = state.mask_bitmap_id;
            out["angle"] = number(state.sprite_angle);
            out["shift"] = {number(state.shift_x), number(state.shift_y)};
            out["texture_scale"] = {number(state.texture_scale_x), number(state.texture_scale_y)};
            break;
        default: break;
    }
    // variables and failure appear only when there is something to show, so plain elements stay
    // short.
    if (Json variables = variables_json(state); !variables.empty()) out["variables"] = std::move(variables);
    if (state.failure != FailureEffect::None) {
        out["failure"] = {{"key", state.failure_key},
                          {"action", state.failure_action},
                          {"effect", failure_effect_name(state.failure)},
                          {"frozen", state.frozen}};
    }
    return out;
}

Json mouse_json(const MouseMap& map) {
    // Parents and children back in list order.
    std::vector<const MouseBox*> entries;
    for (const MouseBox& box : map.parents) entries.push_back(&box);
    for (const MouseBox& box : map.children) entries.push_back(&box);
    // Sorting by list_index merges the two lists back into the gauge's own rectangle order.
    // Entries print numbered from 1.
    std::sort(entries.begin(), entries.end(),
              [](const MouseBox* a, const MouseBox* b) { return a->list_index < b->list_index; });
    Json rects = Json::array();
    for (const MouseBox* entry : entries) {
        const MouseRect& rect = *entry->rect;
        Json out = {{"entry", entry->list_index + 1},
                    {"kind", mouse_kind_name(rect.kind)},
                    {"depth", entry->depth},
                    {"box", box_json(entry->box)}};
        // Parent rectangles carry a tooltip. Every other kind prints its cursor, event flags,
        // event id and whether a handler is set.
        if (rect.kind == kMouseParent) {
            out["tooltip"] = tooltip_json(rect.tooltip_id);
        } else {
            out["cursor"] = rect.cursor;
            out["flags"] = rect.event_flags;
            out["event"] = rect.event_id;
            out["handler"] = rect.handler != nullptr;
        }
        rects.push_back(out);
    }
    Json out = {{"rects", rects}};
    if (!map.error.empty()) out["error"] = map.error;
    return out;
}

Json instance_json(const GaugeInstance& instance) {
    Json elements = Json::array();
    // Elements are indexed from 0, their place in the drawing, while mouse entries and catalogue
    // indexes count from 1.
    for (std::size_t i = 0; i < instance.drawing.elements.size(); ++i)
        elements.push_back(element_json(i, instance.drawing.elements[i]));
    Json out = {
        {"instance", instance.id},
        {"module", instance.module ? Json(instance.module->name()) : Json(nullptr)},
        {"gauge", record_text_json(instance.header->name)},
        {"parameters", instance.parameters},
        {"size", instance.size ? Json::array({instance.size->first, instance.size->second}) : Json(nullptr)},
        {"frames", instance.drawing.frames},
        {"elements", elements},
        {"mouse", mouse_json(instance.mouse)},
    };
    // Three separate problems may be reported, each only when non-empty: a drawing error, a fault
    // during install and a fault during drawing.
    if (!instance.drawing.error.empty()) out["error"] = instance.drawing.error;
    if (!instance.fault.empty()) out["install_fault"] = instance.fault;
    if (!instance.drawing.fault.empty()) out["fault"] = instance.drawing.fault;
    return out;
}

Json action_json(const MouseAction& action) {
    // A press that hit no child rectangle prints null. Entry numbers count from 1, as in
    // mouse_json.
    if (!action.child) return nullptr;
    Json out = {{"entry", action.child->list_index + 1},
                {"box", box_json(action.child->box)},
                {"x", action.x},
                {"y", action.y},
                {"flags", action.flags},
                {"handler", action.handler_called},
                {"event", action.event_fired}};
    if (!action.fault.empty()) out["fault"] = action.fault;
    return out;
}

Changes changes_from_now(const HostState& state) {
    // The snapshot holds the log length, a copy of every variable value, and the sound counters,
    // which are absent where sounds are not observed.
    return {state.log().size(), state.variables(), observe_sounds()};
}

void add_changes(Json& out, const HostState& state, const Changes& since) {
    Json events = Json::array(), windows = Json::array(), element_lists = Json::array();
    const auto& log = state.log();
    // Only calls logged after the snapshot are read. They are split by kind: key events,
    // element-list calls, and every other kind, which goes under windows.
    for (std::size_t i = since.first_call; i < log.size(); ++i) {
        const HostCall& call = log[i];
        switch (call.kind) {
            case HostCall::Kind::KeyEvent:
                // The key event's value prints as a signed 32-bit number.
                events.push_back({{"event", call.number}, {"value", static_cast<int32_t>(call.value)}});
                break;
            case HostCall::Kind::ElementList:
                element_lists.push_back({{"operation", call.operation}, {"argument", call.value}});
                break;
            default:
                windows.push_back({{"operation", call_kind_name(call.kind)}, {"ident", call.number}});
                break;
        }
    }
    Json variables = Json::array();
    // Only tokens present now are compared. A new token counts as having been 0 and is reported
    // unless it is still 0; a known token is reported when its value changed. Example: before {61:
    // 100}, now {61: 120, 5: 0, 7: 3} reports 61 from 100 to 120 and 7 from 0 to 3, and skips 5.
    for (const auto& [token, value] : state.variables()) {
        auto found = since.before.find(token);
        const double before = found == since.before.end() ? 0.0 : found->second;
        if (found == since.before.end() || before != value)
            if (!(found == since.before.end() && value == 0.0))
                variables.push_back({{"token", token}, {"before", number(before)}, {"after", number(value)}});
    }
    out["events"] = events;
    out["windows"] = windows;
    // element_lists appears only when non-empty. events, windows and variables always appear, as
    // empty arrays when nothing happened.
    if (!element_lists.empty()) out["element_lists"] = element_lists;
    out["variables"] = variables;

    // Plays since the point; the devices and buffers alive now.
    const std::optional<SoundActivity> sounds = observe_sounds();
    // Plays are counted only when both snapshots exist, as the difference since the first. devices
    // and buffers are the counts alive now, not differences.
    if (sounds && since.sounds_before) {
        out["sounds"] = {{"observed", true},
                         {"plays", sounds->plays - since.sounds_before->plays},
                         {"devices", sounds->live_devices},
                         {"buffers", sounds->live_buffers}};
    } else {
        out["sounds"] = {{"observed", false}};
    }
}

Json state_json(const HostState& state) {
    Json variables = Json::object();
    // JSON keys are strings, so each token is written as its decimal text: 61 becomes "61".
    for (const auto& [token, value] : state.variables()) variables[std::to_string(token)] = number(value);
    Json windows = Json::array();
    for (const auto& [ident, open] : state.windows()) windows.push_back({{"ident", ident}, {"open", open}});
    Json failures = Json::array();
    for (uint32_t key : state.failures()) failures.push_back(key);
    return Json{{"variables", variables}, {"windows", windows}, {"failures", failures}};
}

}  // namespace host::cli
