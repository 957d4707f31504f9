#include "host/cli/serve_command.h"

#include <iostream>

#include "host/cli/json_report.h"

#include <stdexcept>

#if defined(PANELHOST_SERVE)
#include "host/cli/commands.h"
#include "host/feed/flightgear_link.h"
#include "host/live/live_panel.h"
#include "host/web/web_server.h"
#endif

namespace host::cli {
namespace {

int print_failure(const std::string& error) {
    std::cout << Json{{"command", "serve"}, {"ok", false}, {"error", error}}.dump() << std::endl;
    return 1;
}

}  // namespace

#if !defined(PANELHOST_SERVE)

std::shared_ptr<feed::FlightGearLink> open_feed(const std::string& feed, const std::string&) {
    if (feed.empty()) return nullptr;
    throw std::invalid_argument("the simulator feed is not in this build of panelhost (Linux only)");
}

int serve_command(const ServeRequest&) {
    return print_failure("the live panel is not in this build of panelhost (it needs the renderer, which is built "
                         "for Linux only)");
}

#else

std::shared_ptr<feed::FlightGearLink> open_feed(const std::string& source, const std::string& controls) {
    if (source.empty()) {
        if (!controls.empty()) throw std::invalid_argument("--feed-controls needs --feed");
        return nullptr;
    }
    constexpr std::string_view kFlightGear = "flightgear:";
    if (!source.starts_with(kFlightGear))
        throw std::invalid_argument("--feed takes flightgear:PORT or flightgear:ADDRESS:PORT, not " + source);
    feed::FlightGearLink::Options options;
    options.listen = feed::parse_endpoint(source.substr(kFlightGear.size()));
    if (!controls.empty()) options.console = feed::parse_endpoint(controls);
    return std::make_shared<feed::FlightGearLink>(options);
}

int serve_command(const ServeRequest& request) {
    try {
        std::shared_ptr<feed::FlightGearLink> feed = open_feed(request.feed, request.feed_controls);
        LivePanel live({.panel_dir = request.panel_dir,
                        .modules_dir = request.gauges_dir.empty() ? module_directory() : request.gauges_dir,
                        .fps = request.fps,
                        .screen = request.screen,
                        .feed = feed});
        web::WebServer server(live, {.bind = request.bind,
                                     .port = static_cast<uint16_t>(request.port),
                                     .allowed_hosts = request.allowed_hosts});
        server.stop_on_signals();
        live.start();
        std::cout << Json{{"command", "serve"}, {"ok", true}, {"url", server.url()}, {"port", server.port()},
                          {"fps", request.fps}, {"screen", {live.screen_width(), live.screen_height()}},
                          {"feed", feed ? Json(feed->status()["listening"]) : Json(nullptr)}}
                         .dump()
                  << std::endl;
        server.run();
        live.stop();
        return 0;
    } catch (const std::exception& error) {
        return print_failure(error.what());
    }
}

#endif

}  // namespace host::cli
