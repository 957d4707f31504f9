// Web: what the live page's requests may do, decided without sockets.
//
// The server reads a request (within its size limits) and hands it here; the
// answer is a refusal with its status and reason, a page file, a live call
// for the live panel, the newest frame, or the upgrade to the push channel.
// The fuzzer drives the same code with the same parser.
//
// The page answers only itself:
// - Host must name the listening address with its port, or a loopback name
//   when it listens on loopback or on every address, or a name allowed with
//   --allow-host: a page of another site that rebinds its name to this
//   address is refused.
// - Requests that change something (POST) and the push channel's handshake
//   need a same-origin Origin, or none (command-line clients send none):
//   browsers send POSTs and WebSocket handshakes to any site.
// - POST bodies must be application/json: a cross-site page can send
//   text/plain without asking, never application/json.
// - JSON bodies are at most kMaxJsonBytes, with at most kMaxJsonItems members
//   and elements and kMaxJsonDepth levels, checked by a scan before parsing.
#pragma once

#include <boost/beast/http.hpp>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "host/live/live_input.h"
#include "host/web/web_page.h"

namespace host::web {

namespace http = boost::beast::http;
using Request = http::request<http::string_body>;

constexpr std::size_t kMaxHeaderBytes = 8 * 1024;
constexpr std::size_t kMaxJsonBytes = 64 * 1024;
constexpr std::size_t kMaxJsonItems = 256;
constexpr std::size_t kMaxJsonDepth = 8;
constexpr std::size_t kMaxMessageBytes = 4 * 1024;  // one message over the push channel

// Which names a request's Host and Origin may use.
class TrustPolicy {
public:
    // For a listener on `bind` (an IP address) and `port`, with names the
    // user allowed (--allow-host).
    TrustPolicy(const std::string& bind, uint16_t port, const std::vector<std::string>& allowed_hosts);

    bool host_allowed(std::string_view host) const;      // a Host header
    bool origin_allowed(std::string_view origin) const;  // an Origin header
    const std::vector<std::string>& names() const { return names_; }

private:
    std::vector<std::string> names_;  // lower case; IPv6 addresses in brackets
    uint16_t port_;
};

struct Refusal {
    http::status status;
    std::string reason;
};
struct PageAnswer {
    const PageFile* file;
};
// GET /api/frame[?after=N]: the first picture after frame N (0: the newest).
struct FrameQuery {
    uint64_t after = 0;
};
// GET /api/live with a WebSocket upgrade.
struct LiveUpgrade {};
// GET /api/view.png?window=W|gauge=M!G&width=N&height=N: one view drawn whole.
struct ViewPictureQuery {
    ViewChoice choice;
};
// GET /api/sound/NAME: a wave a module played.
struct SoundQuery {
    std::string name;
};

using Route = std::variant<Refusal, PageAnswer, FrameQuery, LiveUpgrade, LiveCall, ViewPictureQuery, SoundQuery>;

// The longest window title or gauge name a view may be asked by.
constexpr std::size_t kMaxViewNameBytes = 200;
// The largest view picture GET /api/view.png draws a side.
constexpr int kMaxViewPictureSide = 2048;

class LiveRoutes {
public:
    LiveRoutes(TrustPolicy trust, std::span<const PageFile> page) : trust_(std::move(trust)), page_(page) {}

    Route route(const Request& request) const;
    const TrustPolicy& trust() const { return trust_; }

private:
    TrustPolicy trust_;
    std::span<const PageFile> page_;
};

// A message from the page over the push channel, each with an optional "id"
// (an integer echoed in the answer); the bodies are those of the POSTs:
//   {"type":"mouse","kind":"down"|"move"|"up"|"click","x":X,"y":Y}
//   {"type":"hover","x":X,"y":Y}
//   {"type":"set","values":{"airspeed":"185km/h","61":100}}
//   {"type":"failure","key":K,"active":true|false}
//   {"type":"flight","action":"play"|"stop"|"restart"|"model-on"|"model-off"}
//   {"type":"window","ident":N,"open":true|false}
// and {"type":"view","window":W|"gauge":"M!G","width":N,"height":N}: the
// view this client watches from now on (its pointer positions are in the
// view's units).
struct LiveMessage {
    LiveCall call;
    int64_t id = 0;
    std::string type;
    std::optional<ViewChoice> view;  // set for "view" (call is then unused)
    std::optional<uint64_t> drawn;   // set for "drawn": the picture the page drew (call unused)
};
std::variant<Refusal, LiveMessage> parse_live_message(std::string_view text);

// {"ok":false,"error":reason}
std::string refusal_body(const std::string& reason);

}  // namespace host::web
