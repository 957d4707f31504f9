// Web: the live panel's server, one I/O thread over Boost.Beast.
//
// Serves the page, the JSON requests of live_routes.h, the newest frame as
// PNG (GET /api/frame), and the push channel (WebSocket /api/live): a frame
// notice and the frame's PNG for every picture the live panel publishes, the
// state whenever it changes, and answers to the page's mouse and hover
// messages.
//
// Bounded work per client: a connection must deliver a whole request within
// kRequestSeconds (an idle keep-alive connection closes after as long);
// heads are at most kMaxHeaderBytes and bodies kMaxJsonBytes; at most
// kMaxConnections are open at once (more are closed at once); a push
// client that does not keep up loses frames, never the server's memory.
//
// Connection slots: push clients hold at most kMaxLiveClients of them, so
// kReservedRequestSlots always remain for plain requests (a new visitor's
// GET / is answered however many push clients there are). A push client
// that a message has been waiting for (a picture or an answer it has not
// taken) for kStalledClientSeconds is closed, whatever it sends meanwhile:
// its pings, pongs and messages do not keep it. A push client arriving when
// all their slots are taken closes the one that took a picture longest ago.
// Nothing thrown in a handler ends the server: it answers 500 with the reason.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "host/live/live_panel.h"

namespace host::web {

constexpr int kRequestSeconds = 5;
constexpr int kFrameWaitSeconds = 2;
constexpr std::size_t kMaxConnections = 128;
constexpr std::size_t kReservedRequestSlots = 16;
constexpr std::size_t kMaxLiveClients = kMaxConnections - kReservedRequestSlots;
constexpr int kStalledClientSeconds = 10;

struct ServerOptions {
    std::string bind = "127.0.0.1";
    uint16_t port = 0;  // 0: any free port
    std::vector<std::string> allowed_hosts;
    // How long a push client may leave a message untaken (tests shorten it).
    int stalled_client_ms = kStalledClientSeconds * 1000;
    // Each push client's socket send buffer (tests shrink it).
    int live_send_buffer_bytes = 512 * 1024;
};

class WebServer {
public:
    // Listens at once. A port in use or an address that is not one throws
    // std::runtime_error with a message for the user.
    WebServer(LivePanel& live, const ServerOptions& options);
    ~WebServer();
    WebServer(const WebServer&) = delete;
    WebServer& operator=(const WebServer&) = delete;

    uint16_t port() const;
    std::string url() const;  // http://ADDRESS:PORT/

    // Stops the server on SIGINT and SIGTERM (set before run()).
    void stop_on_signals();
    // Serves on the calling thread until stop().
    void run();
    // From any thread.
    void stop();

    struct State;  // the server's insides, which its sessions share (web_server.cpp)

private:
    std::shared_ptr<State> state_;
};

}  // namespace host::web
