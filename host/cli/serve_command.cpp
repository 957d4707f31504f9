#include "host/cli/serve_command.h"

#include <iostream>

#include "host/cli/json_report.h"

#if defined(PANELHOST_SERVE)
#include "host/cli/commands.h"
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

int serve_command(const ServeRequest&) {
    return print_failure("the live panel is not in this build of panelhost (it needs the renderer, which is built "
                         "for Linux only)");
}

#else

int serve_command(const ServeRequest& request) {
    try {
        LivePanel live({.panel_dir = request.panel_dir,
                        .modules_dir = request.gauges_dir.empty() ? module_directory() : request.gauges_dir,
                        .fps = request.fps,
                        .screen = request.screen,
                        .watch = true});
        web::WebServer server(live, {.bind = request.bind,
                                     .port = static_cast<uint16_t>(request.port),
                                     .allowed_hosts = request.allowed_hosts});
        server.stop_on_signals();
        live.start();
        std::cout << Json{{"command", "serve"}, {"ok", true}, {"url", server.url()}, {"port", server.port()},
                          {"fps", request.fps}, {"screen", {live.screen_width(), live.screen_height()}}}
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
