#include "host/cli/json_report.h"

#include <cmath>

#include "host/bounds/saturating.h"
#include "host/model/tooltips.h"

namespace host::cli {
namespace {

const char* kind_name(ElementKind kind) {
    switch (kind) {
        case kStatic: return "static";
        case kNeedle: return "needle";
        case kSlider: return "slider";
        case kIcon: return "icon";
        case kMovingImage: return "moving_image";
        case kSprite: return "sprite";
    }
    return "unknown";
}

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
    if (!std::isfinite(value)) return nullptr;
    return Json(value == 0 ? 0.0 : value);
}

Json box_json(const Box& box) {
    if (!box.bounded()) return nullptr;
    return Json::array({box.left, box.top, saturating_sub(box.right, box.left), saturating_sub(box.bottom, box.top)});
}

// Windows-1252 for the bytes 0x80 .. 0x9F; 0xA0 .. 0xFF are the Latin-1
// characters of the same number.
constexpr char16_t kWindows1252High[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,
};

// Length of the valid UTF-8 sequence at the start of `text` (no overlong
// forms, no surrogates, nothing past U+10FFFF), or 0 when there is none.
std::size_t utf8_sequence_length(std::string_view text) {
    const auto byte = [&](std::size_t i) { return i < text.size() ? static_cast<unsigned char>(text[i]) : 0u; };
    const unsigned lead = byte(0);
    const auto continuation = [&](std::size_t i, unsigned low = 0x80, unsigned high = 0xBF) {
        return byte(i) >= low && byte(i) <= high;
    };
    if (lead < 0x80) return 1;
    if (lead >= 0xC2 && lead <= 0xDF) return continuation(1) ? 2 : 0;
    if (lead >= 0xE0 && lead <= 0xEF) {
        const unsigned low = lead == 0xE0 ? 0xA0 : 0x80, high = lead == 0xED ? 0x9F : 0xBF;
        return continuation(1, low, high) && continuation(2) ? 3 : 0;
    }
    if (lead >= 0xF0 && lead <= 0xF4) {
        const unsigned low = lead == 0xF0 ? 0x90 : 0x80, high = lead == 0xF4 ? 0x8F : 0xBF;
        return continuation(1, low, high) && continuation(2) && continuation(3) ? 4 : 0;
    }
    return 0;
}

bool valid_utf8(std::string_view text) {
    for (std::size_t at = 0; at < text.size();) {
        const std::size_t length = utf8_sequence_length(text.substr(at));
        if (length == 0) return false;
        at += length;
    }
    return true;
}

void append_utf8(std::string& out, char32_t code) {
    if (code < 0x80) {
        out += char(code);
    } else if (code < 0x800) {
        out += char(0xC0 | (code >> 6));
        out += char(0x80 | (code & 0x3F));
    } else {
        out += char(0xE0 | (code >> 12));
        out += char(0x80 | ((code >> 6) & 0x3F));
        out += char(0x80 | (code & 0x3F));
    }
}

// Whether every string and key of `value` is valid UTF-8 already.
bool printable(const Json& value) {
    if (value.is_string()) return valid_utf8(value.get_ref<const std::string&>());
    if (value.is_object()) {
        for (const auto& [key, item] : value.items())
            if (!valid_utf8(key) || !printable(item)) return false;
    } else if (value.is_array()) {
        for (const Json& item : value)
            if (!printable(item)) return false;
    }
    return true;
}

Json printable_copy(const Json& value) {
    if (value.is_string()) return printable_text(value.get_ref<const std::string&>());
    if (value.is_object()) {
        Json out = Json::object();
        for (const auto& [key, item] : value.items()) out[printable_text(key)] = printable_copy(item);
        return out;
    }
    if (value.is_array()) {
        Json out = Json::array();
        for (const Json& item : value) out.push_back(printable_copy(item));
        return out;
    }
    return value;
}

}  // namespace

std::string printable_text(std::string_view bytes) {
    if (valid_utf8(bytes)) return std::string(bytes);
    std::string out;
    out.reserve(bytes.size() + bytes.size() / 2);
    for (std::size_t at = 0; at < bytes.size();) {
        const std::size_t length = utf8_sequence_length(bytes.substr(at));
        if (length > 0) {
            out.append(bytes.substr(at, length));
            at += length;
            continue;
        }
        const auto byte = static_cast<unsigned char>(bytes[at++]);
        append_utf8(out, byte < 0xA0 ? kWindows1252High[byte - 0x80] : char32_t(byte));
    }
    return out;
}

std::string dump_json(const Json& record, int indent) {
    // Every string is valid UTF-8 by now; the replacing handler is only a
    // guard, so that printing can never throw.
    if (printable(record)) return record.dump(indent, ' ', false, Json::error_handler_t::replace);
    return printable_copy(record).dump(indent, ' ', false, Json::error_handler_t::replace);
}

Json record_text_json(const char* text) { return text ? Json(text) : Json(nullptr); }

Json tooltip_json(uint32_t tooltip_id) {
    const char* text = tooltip_text(tooltip_id);
    return Json{{"id", tooltip_id}, {"text", text ? Json(text) : Json(nullptr)}};
}

Json catalogue_json(const GaugeModule& module) {
    Json gauges = Json::array();
    int index = 1;
    for (const GaugeHeader* gauge : module.gauges()) {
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
    return Json{{"module", module.name()},
                {"file", module.path().string()},
                {"module_id", linkage->module_id},
                {"interface_version", linkage->interface_version},
                {"gauge_count", module.gauges().size()},
                {"gauges", gauges}};
}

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
            out["shown"] = state.icon_shown ? Json(state.icon_bitmap) : Json(nullptr);
            break;
        }
        case kMovingImage:
            out["values"] = {number(state.values[0]), number(state.values[1])};
            out["mask"] = state.mask_bitmap_id;
            out["fraction"] = {number(state.strip_fraction_x), number(state.strip_fraction_y)};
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
    std::sort(entries.begin(), entries.end(),
              [](const MouseBox* a, const MouseBox* b) { return a->list_index < b->list_index; });
    Json rects = Json::array();
    for (const MouseBox* entry : entries) {
        const MouseRect& rect = *entry->rect;
        Json out = {{"entry", entry->list_index + 1},
                    {"kind", mouse_kind_name(rect.kind)},
                    {"depth", entry->depth},
                    {"box", box_json(entry->box)}};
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
    if (!instance.drawing.error.empty()) out["error"] = instance.drawing.error;
    return out;
}

Json action_json(const MouseAction& action) {
    if (!action.child) return nullptr;
    return Json{{"entry", action.child->list_index + 1},
                {"box", box_json(action.child->box)},
                {"x", action.x},
                {"y", action.y},
                {"flags", action.flags},
                {"handler", action.handler_called},
                {"event", action.event_fired}};
}

Changes changes_from_now(const HostState& state) {
    return {state.log().size(), state.variables(), observe_sounds()};
}

void add_changes(Json& out, const HostState& state, const Changes& since) {
    Json events = Json::array(), windows = Json::array(), element_lists = Json::array();
    const auto& log = state.log();
    for (std::size_t i = since.first_call; i < log.size(); ++i) {
        const HostCall& call = log[i];
        switch (call.kind) {
            case HostCall::Kind::KeyEvent:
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
    for (const auto& [token, value] : state.variables()) {
        auto found = since.before.find(token);
        const double before = found == since.before.end() ? 0.0 : found->second;
        if (found == since.before.end() || before != value)
            if (!(found == since.before.end() && value == 0.0))
                variables.push_back({{"token", token}, {"before", number(before)}, {"after", number(value)}});
    }
    out["events"] = events;
    out["windows"] = windows;
    if (!element_lists.empty()) out["element_lists"] = element_lists;
    out["variables"] = variables;

    // Plays since the point; the devices and buffers alive now.
    const std::optional<SoundActivity> sounds = observe_sounds();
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
    for (const auto& [token, value] : state.variables()) variables[std::to_string(token)] = number(value);
    Json windows = Json::array();
    for (const auto& [ident, open] : state.windows()) windows.push_back({{"ident", ident}, {"open", open}});
    Json failures = Json::array();
    for (uint32_t key : state.failures()) failures.push_back(key);
    return Json{{"variables", variables}, {"windows", windows}, {"failures", failures}};
}

}  // namespace host::cli
