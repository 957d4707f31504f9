/*
 * Turns the live page's HTTP requests and push-channel messages into typed calls, or into refusals
 * that carry a status and a reason. LiveRoutes::route first checks the Host header against
 * TrustPolicy, then the Origin header, and splits the target into a path and a query. Reads go to
 * query helpers or to the page's files. Changing POSTs must be same-origin JSON, and post_call
 * parses them. parse_live_message reads WebSocket text the same way, through the same field
 * readers. The anonymous helpers report bad input by throwing std::invalid_argument, and both
 * entry points turn any such exception into a 400 Refusal whose text is the exception's message.
 */
#include "host/web/live_routes.h"

#include "host/bounds/printable_text.h"
#include "host/model/variable_values.h"

#include <algorithm>
#include <boost/beast/websocket/rfc6455.hpp>
#include <cctype>
#include <charconv>
#include <cmath>
#include <limits>
#include <nlohmann/json.hpp>
#include <optional>

namespace host::web {
namespace {

// Requests are parsed into a plain (std::map) JSON value: inserting keys stays
// O(log n) each, where an insertion-ordered object would search linearly.
using RequestJson = nlohmann::json;

// Wraps the same bytes in a std::string_view, so header values and targets can be compared without
// copying.
std::string_view view(boost::beast::string_view text) { return {text.data(), text.size()}; }

// Lower-cases bytes through unsigned char, because passing a negative char to std::tolower is
// undefined. Bytes at or above 0x80 come through unchanged in the default "C" locale.
std::string lower(std::string_view text) {
    std::string out(text);
    for (char& c : out) c = char(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

// Strips only spaces and tabs, which is the whitespace allowed around HTTP header values. Other
// bytes stay and make the comparison fail.
std::string_view trim(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
    return text;
}

// Builds the refusal type that both entry points return, so a helper can answer with one call.
Refusal refuse(http::status status, std::string reason) { return {status, std::move(reason)}; }

// Counts a JSON text's members and elements (by their separators) and its
// nesting depth, outside strings, without building anything.
std::optional<std::string> json_too_large(std::string_view text) {
    // Checks the byte size first, so the scan below never walks more than kMaxJsonBytes.
    if (text.size() > kMaxJsonBytes)
        return "the JSON body is larger than " + std::to_string(kMaxJsonBytes) + " bytes";
    // `items` counts each '{' and '[' and each ',' outside strings. For example, {"a":[1,2]} gives
    // 3: the brace, the bracket and one comma.
    std::size_t items = 0, depth = 0;
    bool in_string = false, escaped = false;
    for (const char c : text) {
        // Inside a string only the escape state and the closing quote matter. A "\"" does not
        // close the string, and a ',' or '{' inside text is never counted.
        if (in_string) {
            if (escaped) escaped = false;
            else if (c == '\\') escaped = true;
            else if (c == '"') in_string = false;
            continue;
        }
        switch (c) {
        case '"': in_string = true; break;
        case '{':
        case '[':
            // Depth is checked as each level opens, so a body that opens kMaxJsonDepth + 1 levels
            // is refused at that bracket, even if it would close later.
            if (++depth > kMaxJsonDepth)
                return "the JSON body nests deeper than " + std::to_string(kMaxJsonDepth) + " levels";
            ++items;
            break;
        case '}':
        case ']':
            // Extra closers never push depth below zero. Malformed nesting is left for the parser
            // to reject.
            if (depth > 0) --depth;
            break;
        case ',':
            if (++items > kMaxJsonItems)
                return "the JSON body has more than " + std::to_string(kMaxJsonItems) + " members";
            break;
        default: break;
        }
    }
    return std::nullopt;
}

// Runs the cheap bounds scan before parsing, so the parser never builds a value past the limits.
// With exceptions off, a syntax error yields a discarded value instead of a parse_error. Arrays,
// strings and numbers at the top are refused, because every caller looks fields up by name.
RequestJson parse_object(std::string_view text) {
    if (const auto problem = json_too_large(text)) throw std::invalid_argument(*problem);
    RequestJson value = RequestJson::parse(text.begin(), text.end(), nullptr, /*allow_exceptions=*/false);
    if (value.is_discarded()) throw std::invalid_argument("the body is not valid JSON");
    if (!value.is_object()) throw std::invalid_argument("the body must be a JSON object");
    return value;
}

// A required member. An absent name throws with that name quoted, so the client learns which field
// it left out.
const RequestJson& field(const RequestJson& object, const char* name) {
    const auto found = object.find(name);
    if (found == object.end()) throw std::invalid_argument(std::string("missing field \"") + name + "\"");
    return *found;
}

// A finite number, clamped to the screen limit before anything converts it.
double coordinate(const RequestJson& value, const char* name) {
    // is_number accepts integer and floating JSON numbers alike. The clamp keeps later conversions
    // to pixel or integer types in range.
    if (!value.is_number()) throw std::invalid_argument(std::string(name) + " must be a number");
    const double number = value.get<double>();
    if (!std::isfinite(number)) throw std::invalid_argument(std::string(name) + " must be finite");
    return std::clamp(number, -kScreenLimit, kScreenLimit);
}

// A key or token: an integer in 1..2^32-1 (never a fraction, a sign or a string).
uint32_t key_number(const RequestJson& value, const char* name) {
    // nlohmann stores non-negative integer literals as unsigned, so -1, 2.0 and "7" all fail here.
    // The range check then refuses 0 and 4294967296.
    if (!value.is_number_unsigned())
        throw std::invalid_argument(std::string(name) + " must be a whole number from 1 to 4294967295");
    const uint64_t number = value.get<uint64_t>();
    if (number < 1 || number > std::numeric_limits<uint32_t>::max())
        throw std::invalid_argument(std::string(name) + " must be a whole number from 1 to 4294967295");
    return uint32_t(number);
}

// A value of POST /api/set: a number in the host's unit, or a text with a
// unit ("185km/h"), read as the command line reads it.
double variable_value(const RequestJson& value, const TypedVariable& variable) {
    // A JSON number goes through checked_variable_value for the variable. A string goes through
    // parse_variable_value, which reads the number and its unit. Every other JSON kind is refused
    // with the variable's title.
    if (value.is_number()) return checked_variable_value(variable, value.get<double>());
    if (value.is_string()) return parse_variable_value(variable, value.get_ref<const std::string&>());
    throw std::invalid_argument(variable_title(variable) + " needs a number, or a text with a unit (\"185km/h\")");
}

VariableSettings variable_settings(const RequestJson& object) {
    // Each key of the object names one variable and its value is read for that variable's type.
    // Because RequestJson keeps keys in a std::map, the settings come out in sorted key order, not
    // in the order the client wrote them.
    VariableSettings settings;
    settings.values.reserve(object.size());
    for (const auto& [key, value] : object.items()) {
        // OtherTokens::Accept is passed along for every key. A name that does not parse throws
        // from here, and the whole request is refused, so none of its values are applied.
        const TypedVariable variable = parse_variable_name(key, OtherTokens::Accept);
        settings.values.emplace_back(variable.token, variable_value(value, variable));
    }
    return settings;
}

PointerKind mouse_kind(const RequestJson& value) {
    // Comparing a json to a literal is false for any non-string, so a number or null falls through
    // to the error.
    if (value == "down") return PointerKind::Down;
    if (value == "move") return PointerKind::Move;
    if (value == "up") return PointerKind::Up;
    if (value == "click") return PointerKind::Click;
    throw std::invalid_argument("mouse kind must be down, move, up or click");
}

FlightAction flight_action(const RequestJson& value) {
    if (value == "play") return FlightAction::Play;
    if (value == "stop") return FlightAction::Stop;
    if (value == "restart") return FlightAction::Restart;
    if (value == "model-on") return FlightAction::ModelOn;
    if (value == "model-off") return FlightAction::ModelOff;
    if (value == "pause") return FlightAction::Pause;
    if (value == "resume") return FlightAction::Resume;
    // "start" appears in the message because callers handle "start" themselves, through
    // flight_start, before calling this.
    throw std::invalid_argument("flight action must be play, stop, restart, model-on, model-off, pause, resume or start");
}

// An optional finite number of a request.
double optional_number(const RequestJson& object, const char* name, double otherwise) {
    // An absent member gives `otherwise`, so each caller keeps its own default. A present member
    // that is not a finite number is an error rather than a fallback.
    const auto found = object.find(name);
    if (found == object.end()) return otherwise;
    if (!found->is_number() || !std::isfinite(found->get<double>()))
        throw std::invalid_argument(std::string(name) + " must be a finite number");
    return found->get<double>();
}

// {"action": "start", "where": "runway" | "air", "height_ft", "airspeed_kt", "heading_deg"}
FlightStartInput flight_start(const RequestJson& object) {
    const RequestJson& where = field(object, "where");
    // Any other value of where, including one that is not a string, is refused. The three numbers
    // are optional and keep FlightStartInput's defaults when left out.
    if (where != "runway" && where != "air") throw std::invalid_argument("where must be runway or air");
    FlightStartInput input;
    input.in_air = where == "air";
    input.height_ft = optional_number(object, "height_ft", input.height_ft);
    input.airspeed_kt = optional_number(object, "airspeed_kt", input.airspeed_kt);
    input.heading_deg = optional_number(object, "heading_deg", input.heading_deg);
    return input;
}

// {"roll", "pitch", "yaw", "trim"}: each a finite number (the live panel clamps).
StickInput stick_input(const RequestJson& object) {
    // Each axis left out becomes 0, so {"roll": 0.5} moves only the roll.
    return {optional_number(object, "roll", 0), optional_number(object, "pitch", 0), optional_number(object, "yaw", 0),
            optional_number(object, "trim", 0)};
}

RecorderAction recorder_action(const RequestJson& object) {
    using Kind = RecorderAction::Kind;
    // A fixed table of action names. The first entry that equals the action wins, and the names in
    // it are all distinct.
    static const std::pair<const char*, Kind> kActions[] = {
        {"record", Kind::Record}, {"stop", Kind::Stop},   {"save", Kind::Save},   {"replay-recorded", Kind::ReplayRecorded},
        {"play", Kind::Play},     {"pause", Kind::Pause}, {"seek", Kind::Seek},   {"speed", Kind::Speed},
        {"leave", Kind::Leave}};
    const RequestJson& action = field(object, "action");
    for (const auto& [name, kind] : kActions) {
        if (action != name) continue;
        RecorderAction out{kind, 0};
        // Only seek and speed carry a number, read from "time" or "speed" respectively. Every
        // other action leaves value at 0, and any extra fields in the body are not read.
        if (kind == Kind::Seek || kind == Kind::Speed) {
            const RequestJson& value = field(object, kind == Kind::Seek ? "time" : "speed");
            if (!value.is_number() || !std::isfinite(value.get<double>()))
                throw std::invalid_argument(std::string(kind == Kind::Seek ? "time" : "speed") + " must be a finite number");
            out.value = value.get<double>();
        }
        return out;
    }
    throw std::invalid_argument("recorder action must be record, stop, save, replay-recorded, play, pause, seek, speed "
                                "or leave");
}

// The value of `name` in a query ("a=1&b=2"), undecoded.
std::optional<std::string_view> query_value(std::string_view query, std::string_view name) {
    // Walks "&"-separated pairs and compares the raw bytes of each name before '='. For "x=1&y=2"
    // and name "y", the first pair "x=1" misses, the prefix "x=1&" is dropped, and "2" is
    // returned. A pair with no '=' returns an empty value, and the first pair with the name wins.
    while (!query.empty()) {
        const std::size_t amp = query.find('&');
        const std::string_view pair = query.substr(0, amp);
        const std::size_t equals = pair.find('=');
        if (pair.substr(0, equals) == name) return equals == std::string_view::npos ? "" : pair.substr(equals + 1);
        if (amp == std::string_view::npos) break;
        query.remove_prefix(amp + 1);
    }
    return std::nullopt;
}

double query_coordinate(std::string_view query, const char* name) {
    const auto text = query_value(query, name);
    if (!text) throw std::invalid_argument(std::string("missing parameter ") + name);
    double value = 0;
    // from_chars must use every byte. "12px", "", "+3" and "inf" are all refused, while "-12.5" is
    // read and then clamped to the screen limit.
    const auto [end, error] = std::from_chars(text->data(), text->data() + text->size(), value);
    if (text->empty() || error != std::errc() || end != text->data() + text->size() || !std::isfinite(value))
        throw std::invalid_argument(std::string(name) + " is not a finite number");
    return std::clamp(value, -kScreenLimit, kScreenLimit);
}

// A missing "after" means frame 0. from_chars for an unsigned type takes no sign, so "after=-1" is
// refused, as is "after=" with nothing after it.
uint64_t query_frame(std::string_view query) {
    const auto text = query_value(query, "after");
    if (!text) return 0;
    uint64_t value = 0;
    const auto [end, error] = std::from_chars(text->data(), text->data() + text->size(), value);
    if (text->empty() || error != std::errc() || end != text->data() + text->size())
        throw std::invalid_argument("after must be a frame number");
    return value;
}

// GET /api/series?source=live|replay&names=a,b: variable names are lower
// case letters, digits and '_', at most kMaxSeriesNames of them.
SeriesQuery series_query(std::string_view query) {
    SeriesQuery out;
    // With no source, or source=replay, live stays false, so replay is the default.
    const auto source = query_value(query, "source");
    if (source && *source != "live" && *source != "replay") throw std::invalid_argument("source must be live or replay");
    out.live = source && *source == "live";
    std::string_view names = query_value(query, "names").value_or("");
    while (!names.empty()) {
        const std::size_t comma = names.find(',');
        const std::string_view name = names.substr(0, comma);
        // Each name is 1 to 64 bytes of a-z, 0-9 or '_'. An empty piece between two commas
        // ("a,,b") is refused. A single trailing comma ("a,") ends the list after "a", because the
        // loop stops when nothing is left.
        if (name.empty() || name.size() > 64 ||
            !std::all_of(name.begin(), name.end(), [](char c) { return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_'; }))
            throw std::invalid_argument("names must be variable names separated by commas");
        // The count is checked before the push, so exactly kMaxSeriesNames names pass and the next
        // one throws.
        if (out.names.size() == kMaxSeriesNames)
            throw std::invalid_argument("a plot shows at most " + std::to_string(kMaxSeriesNames) + " variables");
        out.names.emplace_back(name);
        if (comma == std::string_view::npos) break;
        names.remove_prefix(comma + 1);
    }
    return out;
}

// A query value with its %XX escapes and '+' decoded; at most
// kMaxViewNameBytes, printable.
std::string decoded(std::string_view text) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        // Form encoding writes spaces as '+', so '+' decodes to a space. A literal plus must
        // arrive as a %-escape.
        if (c == '+') c = ' ';
        else if (c == '%') {
            unsigned value = 0;
            // An escape needs two bytes after the '%'. "%4" at the end of the text, or a lone '%',
            // is refused.
            if (i + 2 >= text.size()) throw std::invalid_argument("a bad %-escape in the query");
            // Reads exactly the two bytes after '%' in base 16. A non-hex byte makes end fall
            // short of i + 3, and the escape is refused.
            const auto [end, error] = std::from_chars(text.data() + i + 1, text.data() + i + 3, value, 16);
            if (error != std::errc() || end != text.data() + i + 3) throw std::invalid_argument("a bad %-escape in the query");
            c = char(value);
            i += 2;
        }
        // Checked after decoding, so a control byte is refused whether it arrives raw or escaped.
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) throw std::invalid_argument("a control character in the query");
        out.push_back(c);
        // The limit is on decoded bytes and is checked after each byte, so decoding stops at the
        // first byte past kMaxViewNameBytes.
        if (out.size() > kMaxViewNameBytes)
            throw std::invalid_argument("a view's name is at most " + std::to_string(kMaxViewNameBytes) + " bytes");
    }
    return out;
}

int pixels_value(std::optional<std::string_view> text, const char* name) {
    // An absent width or height reads as 0. A present value must be a whole number from 0 to
    // 1000000 with nothing after it.
    if (!text) return 0;
    int value = 0;
    const auto [end, error] = std::from_chars(text->data(), text->data() + text->size(), value);
    if (text->empty() || error != std::errc() || end != text->data() + text->size() || value < 0 || value > 1000000)
        throw std::invalid_argument(std::string(name) + " must be a whole number of pixels");
    return value;
}

ViewChoice query_view(std::string_view query) {
    ViewChoice choice;
    // Window and gauge names are decoded, because they may hold spaces or '!'. The sizes are plain
    // digits and are read undecoded.
    if (const auto window = query_value(query, "window")) choice.window = decoded(*window);
    if (const auto gauge = query_value(query, "gauge")) choice.gauge = decoded(*gauge);
    choice.width = pixels_value(query_value(query, "width"), "width");
    choice.height = pixels_value(query_value(query, "height"), "height");
    return choice;
}

// A view asked for in a message: the names bounded, the sizes whole numbers.
ViewChoice message_view(const RequestJson& object) {
    ViewChoice choice;
    for (const auto& [name, target] : {std::pair{"window", &choice.window}, std::pair{"gauge", &choice.gauge}}) {
        const auto found = object.find(name);
        // Both a missing name and a JSON null leave the field as ViewChoice has it, so a client
        // can send null to leave a name unset.
        if (found == object.end() || found->is_null()) continue;
        if (!found->is_string()) throw std::invalid_argument(std::string(name) + " must be text");
        *target = found->get<std::string>();
        if (target->size() > kMaxViewNameBytes)
            throw std::invalid_argument("a view's name is at most " + std::to_string(kMaxViewNameBytes) + " bytes");
    }
    for (const auto& [name, target] : {std::pair{"width", &choice.width}, std::pair{"height", &choice.height}}) {
        const auto found = object.find(name);
        if (found == object.end()) continue;
        // Negative and fractional sizes both fail is_number_unsigned. Unlike the query form, a
        // size here is never defaulted from text.
        if (!found->is_number_unsigned() || found->get<uint64_t>() > 1000000)
            throw std::invalid_argument(std::string(name) + " must be a whole number of pixels");
        *target = int(found->get<uint64_t>());
    }
    return choice;
}

WindowSetting window_setting(const RequestJson& object) {
    const RequestJson& open = field(object, "open");
    if (!open.is_boolean()) throw std::invalid_argument("open must be true or false");
    // The ident is read as a key_number, so 0 and negative idents are refused before any window is
    // looked up.
    return WindowSetting{key_number(field(object, "ident"), "window ident"), open.get<bool>()};
}

bool is_json(std::string_view content_type) {
    // Only the media type before ';' counts, trimmed and lower-cased. "Application/JSON;
    // charset=utf-8" is accepted, and "text/json" is not.
    return lower(trim(content_type.substr(0, content_type.find(';')))) == "application/json";
}

// {"kind":"down"|"move"|"up"|"click","x":X,"y":Y}, as the push channel's
// mouse message; {"type":"down",...} is the older spelling, still taken.
PointerInput pointer_input(const RequestJson& object) {
    // "kind" is preferred when present. In a push-channel message "type" is "mouse", so a mouse
    // message without "kind" reaches mouse_kind with "mouse" and is refused.
    const auto kind = object.find("kind");
    const RequestJson& named = kind != object.end() ? *kind : field(object, "type");
    return PointerInput{mouse_kind(named), coordinate(field(object, "x"), "x"), coordinate(field(object, "y"), "y"),
                        nullptr};
}

FailureSetting failure_setting(const RequestJson& object) {
    const RequestJson& active = field(object, "active");
    if (!active.is_boolean()) throw std::invalid_argument("active must be true or false");
    // Failure keys follow the same 1..2^32-1 rule as window idents.
    return FailureSetting{key_number(field(object, "key"), "failure key"), active.get<bool>()};
}

LiveCall post_call(std::string_view path, std::string_view body) {
    // The body is parsed as an object for every path, including /api/restart-modules, whose
    // contents are then ignored.
    const RequestJson object = parse_object(body);
    if (path == "/api/mouse") return pointer_input(object);
    if (path == "/api/set") return variable_settings(object);
    if (path == "/api/failure") return failure_setting(object);
    if (path == "/api/window") return window_setting(object);
    if (path == "/api/recorder") return recorder_action(object);
    if (path == "/api/restart-modules") return ModuleRestart{};
    if (path == "/api/stick") return stick_input(object);
    // route calls this only for the eight changing paths, so every path not matched above is
    // /api/flight.
    const RequestJson& action = field(object, "action");  // /api/flight
    if (action == "start") return flight_start(object);
    return flight_action(action);
}

}  // namespace

TrustPolicy::TrustPolicy(const std::string& bind, uint16_t port, const std::vector<std::string>& allowed_hosts)
    : port_(port) {
    // Names are compared lower-cased. An IPv6 bind address is stored in brackets, as it appears in
    // a Host header.
    const std::string address = lower(bind);
    const bool ipv6 = address.find(':') != std::string::npos;
    names_.push_back(ipv6 ? "[" + address + "]" : address);
    const bool loopback = address.starts_with("127.") || address == "::1";
    const bool every_address = address == "0.0.0.0" || address == "::";
    if (loopback || every_address)
        for (const char* name : {"localhost", "127.0.0.1", "[::1]"})
            if (std::find(names_.begin(), names_.end(), name) == names_.end()) names_.push_back(name);
    // Extra hosts are lower-cased and added as given. Each is matched together with the server's
    // port in host_allowed.
    for (const std::string& name : allowed_hosts) names_.push_back(lower(name));
}

bool TrustPolicy::host_allowed(std::string_view host) const {
    // An empty or blank Host header is never allowed.
    const std::string text = lower(trim(host));
    if (text.empty()) return false;
    std::string_view name = text, port;
    const std::size_t colon = text.rfind(':');
    // The last colon marks a port unless it lies inside brackets. "[::1]:8080" splits into "[::1]"
    // and "8080". For "[::1]", the ']' comes after the last colon, so nothing is split off.
    if (colon != std::string::npos && (text.front() != '[' || text.rfind(']') < colon)) {
        name = std::string_view(text).substr(0, colon);
        port = std::string_view(text).substr(colon + 1);
    }
    if (port.empty()) {
        // A Host header with no port is allowed only when the server listens on 80, the HTTP
        // default.
        if (port_ != 80) return false;
    } else {
        unsigned value = 0;
        const auto [end, error] = std::from_chars(port.data(), port.data() + port.size(), value);
        // The port must be digits only and equal to the listening port, so "localhost:80x" and a
        // different port are refused.
        if (error != std::errc() || end != port.data() + port.size() || value != port_) return false;
    }
    return std::find(names_.begin(), names_.end(), name) != names_.end();
}

bool TrustPolicy::origin_allowed(std::string_view origin) const {
    const std::string_view scheme = "http://";
    const std::string text = lower(trim(origin));
    // Only plain http origins pass, so https and the literal "null" origin are refused.
    if (!std::string_view(text).starts_with(scheme)) return false;
    const std::string_view rest = std::string_view(text).substr(scheme.size());
    // A browser origin carries no path, so anything with a '/' after the scheme is refused. The
    // remaining text is checked as a Host header would be.
    if (rest.find('/') != std::string_view::npos) return false;
    return host_allowed(rest);
}

Route LiveRoutes::route(const Request& request) const {
    const auto host = request.find(http::field::host);
    // The Host check comes before anything else, so requests to an unknown address get 403
    // whatever their path or method.
    if (host == request.end()) return refuse(http::status::forbidden, "the request names no Host");
    if (!trust_.host_allowed(view(host->value())))
        return refuse(http::status::forbidden, "Host " + std::string(view(host->value()).substr(0, 100)) +
                                                   " is not this server's address");
    const auto origin = request.find(http::field::origin);
    // A request with no Origin header, as sent by tools rather than cross-site pages, is treated
    // as same-origin.
    const bool same_origin = origin == request.end() || trust_.origin_allowed(view(origin->value()));

    const std::string_view target = view(request.target());
    const std::size_t question = target.find('?');
    const std::string_view path = target.substr(0, question);
    const std::string_view query = question == std::string_view::npos ? "" : target.substr(question + 1);

    // These paths change the panel and answer only POST. Every other path is read-only.
    const bool changes = path == "/api/mouse" || path == "/api/set" || path == "/api/failure" ||
                         path == "/api/flight" || path == "/api/stick" || path == "/api/recorder" ||
                         path == "/api/window" || path == "/api/restart-modules";
    try {
        if (request.method() == http::verb::get && !changes) {
            if (path == "/api/live") {
                // The push channel is reached only by upgrading the connection. A plain GET to it
                // is 400. The Origin check applies here and to changing POSTs.
                if (!boost::beast::websocket::is_upgrade(request))
                    return refuse(http::status::bad_request, "/api/live takes a WebSocket upgrade only");
                if (!same_origin) return refuse(http::status::forbidden, "the page of another origin may not connect");
                return LiveUpgrade{};
            }
            if (path == "/api/layout") return LiveCall{LayoutQuery{}};
            if (path == "/api/state") return LiveCall{StateQuery{}};
            if (path == "/api/profile") return LiveCall{ProfileQuery{}};
            if (path == "/api/frame") return FrameQuery{query_frame(query)};
            if (path == "/api/series") return LiveCall{series_query(query)};
            if (path == "/api/view.png") {
                ViewPictureQuery picture{query_view(query)};
                // The query's own limit allows up to 1000000 pixels a side. This tighter bound
                // applies only to the picture route.
                if (picture.choice.width > kMaxViewPictureSide || picture.choice.height > kMaxViewPictureSide)
                    return refuse(http::status::bad_request, "/api/view.png draws at most " +
                                                                 std::to_string(kMaxViewPictureSide) + " pixels a side");
                return picture;
            }
            if (path.starts_with("/api/sound/")) {
                const std::string_view name = path.substr(std::string_view("/api/sound/").size());
                // Sound names are 1 to 64 bytes of letters, digits and '-'. Anything else, a '/'
                // included, is answered as not found.
                if (name.empty() || name.size() > 64 ||
                    !std::all_of(name.begin(), name.end(), [](char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '-'; }))
                    return refuse(http::status::not_found, "no such sound");
                return SoundQuery{std::string(name)};
            }
            if (path == "/api/hover")
                return LiveCall{HoverInput{query_coordinate(query, "x"), query_coordinate(query, "y"), nullptr}};
            // Browsers ask for /favicon.ico of their own accord: the page's icon.
            const std::string_view name = path == "/"              ? "index.html"
                                          : path == "/views"       ? "views.html"
                                          : path == "/favicon.ico" ? "favicon.svg"
                                                                   : path.substr(1);
            // Names are matched exactly against the page's files, so the lookup never reaches
            // outside that list. The starts_with test keeps a target that does not begin with '/'
            // from matching by its tail.
            for (const PageFile& file : page_)
                if (path.starts_with("/") && name == file.name) return PageAnswer{&file};
            return refuse(http::status::not_found, "no such page");
        }
        if (request.method() != http::verb::post && request.method() != http::verb::get)
            return refuse(http::status::method_not_allowed, "the live page takes GET and POST only");
        // A GET or POST that reaches here with the wrong method for a changing path gets 405, and
        // a POST to any other path gets 404.
        if (request.method() != http::verb::post || !changes)
            return refuse(changes ? http::status::method_not_allowed : http::status::not_found,
                          changes ? "this path takes POST" : "no such page");
        // Checked before the body is read, so another origin's page cannot change the panel even
        // with a well-formed body.
        if (!same_origin) return refuse(http::status::forbidden, "a page of another origin may not change the panel");
        const auto type = request.find(http::field::content_type);
        if (type == request.end() || !is_json(view(type->value())))
            return refuse(http::status::unsupported_media_type, "the body must be sent as application/json");
        // Checked before parsing, so an oversized body gets 413 rather than the 400 that
        // json_too_large would give.
        if (request.body().size() > kMaxJsonBytes)
            return refuse(http::status::payload_too_large,
                          "the body is larger than " + std::to_string(kMaxJsonBytes) + " bytes");
        return post_call(path, request.body());
    } catch (const std::exception& error) {
        return refuse(http::status::bad_request, error.what());
    }
}

std::variant<Refusal, LiveMessage> parse_live_message(std::string_view text) {
    try {
        // The message limit is applied before the JSON limits inside parse_object.
        if (text.size() > kMaxMessageBytes) throw std::invalid_argument("the message is too large");
        const RequestJson object = parse_object(text);
        LiveMessage message;
        if (const auto id = object.find("id"); id != object.end()) {
            // is_number_integer accepts signed and unsigned integers, so negative ids pass, and
            // fractional ids are refused.
            if (!id->is_number_integer()) throw std::invalid_argument("id must be a whole number");
            message.id = id->get<int64_t>();
        }
        const RequestJson& type = field(object, "type");
        if (type == "mouse") {
            message.call = pointer_input(object);
        } else if (type == "hover") {
            message.call = HoverInput{coordinate(field(object, "x"), "x"), coordinate(field(object, "y"), "y"), nullptr};
        } else if (type == "stick") {
            message.call = stick_input(object);
        } else if (type == "set") {
            // Unlike POST /api/set, where the body itself maps names to values, the message nests
            // them under "values".
            message.call = variable_settings(field(object, "values"));
        } else if (type == "failure") {
            message.call = failure_setting(object);
        } else if (type == "flight") {
            const RequestJson& action = field(object, "action");
            message.call = action == "start" ? LiveCall{flight_start(object)} : LiveCall{flight_action(action)};
        } else if (type == "window") {
            message.call = window_setting(object);
        } else if (type == "view") {
            // A view message fills message.view, a drawn message fills message.drawn, and every
            // other type fills message.call.
            message.view = message_view(object);
        } else if (type == "drawn") {
            const RequestJson& frame = field(object, "frame");
            if (!frame.is_number_unsigned()) throw std::invalid_argument("frame must be a whole number, 0 or more");
            message.drawn = frame.get<uint64_t>();
        } else {
            throw std::invalid_argument(
                "message type must be mouse, hover, stick, set, failure, flight, window, view or drawn");
        }
        // The type is recorded only after its fields have all parsed. By this point it is one of
        // the nine listed strings.
        message.type = type.get<std::string>();
        return message;
    } catch (const std::exception& error) {
        // Push-channel errors use the same Refusal shape as HTTP errors, with 400 as their status.
        return refuse(http::status::bad_request, error.what());
    }
}

std::string refusal_body(const std::string& reason) {
    // ordered_json keeps "ok" ahead of "error" in the text, which a std::map-backed json would put
    // in alphabetical order.
    return dump_json(nlohmann::ordered_json{{"ok", false}, {"error", reason}});
}

}  // namespace host::web
