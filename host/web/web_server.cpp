#include "host/web/web_server.h"

#include "host/bounds/printable_text.h"

#include <algorithm>
#include <boost/asio.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/websocket.hpp>
#include <chrono>
#include <cstring>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <optional>
#include <stdexcept>

#include "host/web/live_routes.h"
#include "host/web/web_page.h"

namespace host::web {
namespace {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace websocket = beast::websocket;
using tcp = asio::ip::tcp;
using error_code = boost::system::error_code;
using Response = http::response<http::string_body>;
using Text = std::shared_ptr<const std::string>;

constexpr const char* kServerName = "panelhost";
constexpr std::size_t kMaxQueuedReplies = 64;
// Calls of the panel waiting for their turn (CallQueue), all clients
// together and one push client's.
constexpr std::size_t kMaxWaitingCalls = 64;
constexpr std::size_t kMaxWaitingCallsPerClient = 8;
// Changes messages waiting for one live client, and their bytes: beyond
// either, the queue is dropped and the client gets the whole picture next.
constexpr std::size_t kMaxQueuedPictures = 8;
// The most pictures remembered as on their way to a paced page.
constexpr std::size_t kMaxInFlight = 64;
constexpr std::size_t kMaxQueuedPictureBytes = 8 * 1024 * 1024;
using Clock = std::chrono::steady_clock;

// One open connection counted against kMaxConnections, for as long as the
// object lives (it outlives the server's state when the server shuts down).
class ConnectionSlot {
public:
    explicit ConnectionSlot(std::shared_ptr<std::size_t> count) : count_(std::move(count)) { ++*count_; }
    ~ConnectionSlot() { --*count_; }
    ConnectionSlot(const ConnectionSlot&) = delete;
    ConnectionSlot& operator=(const ConnectionSlot&) = delete;

private:
    std::shared_ptr<std::size_t> count_;
};

const char* content_type(std::string_view name) {
    if (name.ends_with(".html")) return "text/html; charset=utf-8";
    if (name.ends_with(".js")) return "text/javascript; charset=utf-8";
    if (name.ends_with(".css")) return "text/css; charset=utf-8";
    if (name.ends_with(".svg")) return "image/svg+xml";
    return "application/octet-stream";
}

std::string dump(const LiveJson& json) { return dump_json(json); }

bool is_http_parse_error(const error_code& error) {
    return error.category() == beast::http::make_error_code(http::error::bad_version).category();
}

}  // namespace

class HttpSession;
class LiveSession;

// The panel's calls (a click, a setting, the layout) are answered on a
// thread of their own, one at a time in the order they came, never on the
// I/O thread: they take the session, which a frame holds while module code
// runs (each module call up to its time, a frame many calls). So the server
// goes on reading, writing pictures and answering the state from the last
// frame while module code is slow. A full queue refuses at once.
class CallQueue {
public:
    CallQueue() : thread_([this] { run(); }) {}
    ~CallQueue() {
        {
            std::lock_guard lock(mutex_);
            stopping_ = true;
        }
        ready_.notify_all();
        thread_.join();
    }
    CallQueue(const CallQueue&) = delete;
    CallQueue& operator=(const CallQueue&) = delete;

    // False when kMaxWaitingCalls are waiting.
    bool submit(std::function<void()> call) {
        {
            std::lock_guard lock(mutex_);
            if (calls_.size() >= kMaxWaitingCalls) return false;
            calls_.push_back(std::move(call));
        }
        ready_.notify_one();
        return true;
    }

private:
    void run() {
        for (;;) {
            std::function<void()> call;
            {
                std::unique_lock lock(mutex_);
                ready_.wait(lock, [&] { return stopping_ || !calls_.empty(); });
                if (stopping_) return;
                call = std::move(calls_.front());
                calls_.pop_front();
            }
            call();
        }
    }

    std::mutex mutex_;
    std::condition_variable ready_;
    std::deque<std::function<void()>> calls_;
    bool stopping_ = false;
    std::thread thread_;
};

// Calls answered at once on the I/O thread: they never wait for module code
// (the stick neither: it does not take the session).
bool answered_at_once(const LiveCall& call) {
    return std::holds_alternative<StateQuery>(call) || std::holds_alternative<StickInput>(call);
}

std::string busy_text() {
    return "the panel is busy: " + std::to_string(kMaxWaitingCalls) + " calls wait for module code; try again";
}

struct WebServer::State {
    LivePanel& live;
    asio::io_context io{1};
    tcp::acceptor acceptor{io};
    asio::steady_timer accept_pause{io};
    std::optional<asio::signal_set> signals;
    std::optional<LiveRoutes> routes;
    std::string url;
    std::shared_ptr<std::size_t> connections = std::make_shared<std::size_t>(0);
    std::shared_ptr<std::size_t> live_clients = std::make_shared<std::size_t>(0);
    std::chrono::milliseconds stalled_after{kStalledClientSeconds * 1000};
    int live_send_buffer_bytes = 512 * 1024;
    asio::steady_timer stall_check{io};
    std::vector<std::weak_ptr<LiveSession>> viewers;
    std::vector<std::weak_ptr<HttpSession>> frame_waiters;
    // The frame thread reaches the server through this, under its lock; the
    // server's end clears it.
    struct Link {
        std::mutex mutex;
        State* state = nullptr;
    };
    std::shared_ptr<Link> link = std::make_shared<Link>();
    // Last: its thread ends, and the calls it holds let their sessions go,
    // before anything above is taken down.
    std::optional<CallQueue> calls{std::in_place};

    explicit State(LivePanel& panel) : live(panel) {}
    ~State() {
        std::lock_guard lock(link->mutex);
        link->state = nullptr;
    }

    void accept();
    void publish(const LivePublication& publication);
    // Closes push clients that have left a message untaken too long; again
    // and again.
    void check_stalled();
    // Closes the push client that took a picture longest ago; false when
    // there is none to close.
    bool close_stalest();
};

// A push channel client: the pictures as changes messages (a whole one
// first, and again after falling behind), state changes, and answers to the
// page's mouse and hover messages.
//
// Every changes message applies over the picture before it, so a client
// takes them all in order or starts over from a whole picture: while the
// socket is busy they queue, up to kMaxQueuedPictures and
// kMaxQueuedPictureBytes; past that the queue is dropped and the newest
// whole picture goes next.
class LiveSession : public std::enable_shared_from_this<LiveSession> {
public:
    LiveSession(WebServer::State& server, tcp::socket socket)
        : server_(server), live_(server.live), ws_(std::move(socket)), slot_(server.connections) {
        live_slot_.emplace(server.live_clients);
    }
    ~LiveSession() {
        if (counted_) live_.remove_viewer();
        leave_view();
    }

    void accept(Request request) {
        websocket::stream_base::timeout timeout{};
        timeout.handshake_timeout = std::chrono::seconds(kRequestSeconds);
        timeout.idle_timeout = std::chrono::seconds(30);
        timeout.keep_alive_pings = true;
        beast::get_lowest_layer(ws_).expires_never();
        // A small send buffer: a page that does not keep up is noticed
        // within a few pictures and brought back with a whole one, instead
        // of megabytes of stale pictures waiting in the kernel.
        error_code ignored;
        beast::get_lowest_layer(ws_).socket().set_option(
            asio::socket_base::send_buffer_size(server_.live_send_buffer_bytes), ignored);
        ws_.set_option(timeout);
        ws_.read_message_max(kMaxMessageBytes);
        ws_.set_option(websocket::stream_base::decorator(
            [](websocket::response_type& response) { response.set(http::field::server, kServerName); }));
        ws_.async_accept(request, [self = shared_from_this()](error_code error) { self->on_accept(error); });
    }

    void push(const LivePublication& publication, const Text& state, const Text& sounds) {
        // The pictures of the view this client watches: the host's screen
        // itself, or one of the views the frame drew.
        LiveChanges changes = publication.changes;
        if (view_) {
            changes = {};
            for (const LiveViewChanges& drawn : publication.views)
                if (drawn.view == view_.get()) changes = {drawn.frame, drawn.base, drawn.message};
        }
        if (changes.message && viewing_ && changes.frame > synced_frame_) {
            const bool follows = changes.base != 0 && changes.base == synced_frame_;
            if (changes.base == 0) {
                // A whole picture: whatever waits is drawn over by it.
                pictures_.clear();
                queued_bytes_ = 0;
                pictures_.push_back(changes.message);
                queued_bytes_ += changes.message->size();
                synced_frame_ = changes.frame;
                whole_wanted_ = false;
            } else if (follows && !whole_wanted_ && pictures_.size() < kMaxQueuedPictures &&
                       queued_bytes_ + changes.message->size() <= kMaxQueuedPictureBytes) {
                pictures_.push_back(changes.message);
                queued_bytes_ += changes.message->size();
                synced_frame_ = changes.frame;
            } else {
                // Behind, or the queue is full: start over from the whole picture.
                pictures_.clear();
                queued_bytes_ = 0;
                whole_wanted_ = true;
            }
        }
        if (state) state_ = state;
        if (sounds && viewing_ && replies_.size() < kMaxQueuedReplies) replies_.push_back(sounds);
        write_next();
        mark_pacing();
    }

    // The page drew picture `frame` (and so every one before it).
    void acknowledge(uint64_t frame) {
        paced_ = true;
        while (!in_flight_.empty() && in_flight_.front() <= frame) in_flight_.pop_front();
        mark_pacing();
    }

    // Tells the view whether this page is as far ahead as it may be.
    void mark_pacing() {
        const bool ahead = paced_ && view_ && in_flight_.size() + pictures_.size() >= kPicturesAhead;
        if (ahead == marked_ahead_) return;
        view_->holders_ahead += ahead ? 1 : -1;
        marked_ahead_ = ahead;
    }

    void leave_view() {
        if (!view_) return;
        if (marked_ahead_) --view_->holders_ahead;
        --view_->holders;
        marked_ahead_ = false;
        in_flight_.clear();
    }

    // True when a message has waited for the client for `limit` or longer.
    bool stalled(Clock::time_point now, Clock::duration limit) const {
        return writing_ && now - write_started_ >= limit;
    }
    Clock::time_point picture_taken() const { return picture_taken_; }
    bool closed() const { return !live_slot_; }

    // Ends the session: its push channel slot is free at once. Reset, not
    // closed in order: what it did not take is dropped rather than left to
    // the kernel to deliver to a client that does not read.
    void close() {
        if (!live_slot_) return;
        live_slot_.reset();
        error_code ignored;
        beast::get_lowest_layer(ws_).socket().set_option(asio::socket_base::linger(true, 0), ignored);
        beast::get_lowest_layer(ws_).close();
    }

private:
    void on_accept(error_code error) {
        if (error) return;
        viewing_ = true;
        counted_ = true;
        live_.add_viewer();
        server_.viewers.push_back(weak_from_this());
        try {
            LiveJson state = live_.state();
            state["type"] = "state";
            state_ = std::make_shared<const std::string>(dump(state));
            whole_wanted_ = true;  // the first picture is a whole one
        } catch (const std::exception& fault) {
            reply(dump({{"type", "error"}, {"error", fault.what()}}));
        }
        write_next();
        read();
    }

    void read() {
        ws_.async_read(buffer_, [self = shared_from_this()](error_code error, std::size_t) { self->on_read(error); });
    }

    void on_read(error_code error) {
        if (error) return;  // closed, timed out or broke a limit: the session ends
        const std::string text = beast::buffers_to_string(buffer_.data());
        buffer_.consume(buffer_.size());
        if (ws_.got_text()) answer(text);
        if (replies_.size() > kMaxQueuedReplies) {
            // The page sends and does not read: let it go.
            beast::get_lowest_layer(ws_).close();
            return;
        }
        read();
    }

    void answer(const std::string& text) {
        auto parsed = parse_live_message(text);
        if (const Refusal* refusal = std::get_if<Refusal>(&parsed)) {
            reply(dump({{"type", "error"}, {"error", refusal->reason}}));
            return;
        }
        LiveMessage message = std::get<LiveMessage>(parsed);
        if (message.drawn) return acknowledge(*message.drawn);
        // Pointer positions are in the units of the view watched when the
        // message came.
        if (auto* pointer = std::get_if<PointerInput>(&message.call)) pointer->view = view_;
        if (auto* hover = std::get_if<HoverInput>(&message.call)) hover->view = view_;
        if (!message.view && answered_at_once(message.call)) return reply(answer_message(live_, message));
        if (waiting_calls_ >= kMaxWaitingCallsPerClient) {
            reply(dump({{"type", "error"}, {"id", message.id},
                        {"error", "too many calls of this page wait for module code (" +
                                      std::to_string(kMaxWaitingCallsPerClient) + "); try again"}}));
            return;
        }
        auto self = shared_from_this();
        const bool queued = server_.calls->submit([self, message] {
            if (message.view) {
                // The view is opened here (it takes the session) and watched
                // from the I/O thread.
                OpenedView opened = self->open_view(*message.view);
                asio::post(self->server_.io, [self, message, opened = std::move(opened)]() mutable {
                    --self->waiting_calls_;
                    LiveJson out = {{"type", message.type}, {"id", message.id}};
                    if (!opened.error.empty())
                        out = {{"type", "error"}, {"id", message.id}, {"error", opened.error}};
                    else
                        out.update(self->watch(std::move(opened)));
                    self->reply(dump(out));
                });
                return;
            }
            std::string text = answer_message(self->live_, message);
            asio::post(self->server_.io, [self, text = std::move(text)]() mutable {
                --self->waiting_calls_;
                self->reply(std::move(text));
            });
        });
        if (!queued) return reply(dump({{"type", "error"}, {"id", message.id}, {"error", busy_text()}}));
        ++waiting_calls_;
    }

    static std::string answer_message(LivePanel& live, const LiveMessage& message) {
        LiveJson out = {{"type", message.type}, {"id", message.id}};
        try {
            out.update(live.answer(message.call));
        } catch (const std::exception& fault) {
            out = {{"type", "error"}, {"id", message.id}, {"error", fault.what()}};
        }
        return dump(out);
    }

    // Another view to watch: the host's screen at one pixel a unit is the
    // live panel's own picture (no view); anything else a view of its own,
    // shared with those who watch the same. Made on the calls' thread.
    struct OpenedView {
        std::shared_ptr<LiveView> view;
        LiveJson layout;
        std::string error;
    };
    OpenedView open_view(const ViewChoice& choice) {
        OpenedView opened;
        const bool plain_screen = choice.window.empty() && choice.gauge.empty() && !choice.width && !choice.height;
        if (plain_screen) return opened;
        try {
            opened.view = live_.open_view(choice);  // throws with the reason
            opened.layout = live_.view_layout(*opened.view);
        } catch (const std::exception& fault) {
            opened.view.reset();
            opened.error = fault.what();
        }
        return opened;
    }

    // Watches the view from now on (I/O thread): its whole picture comes next.
    LiveJson watch(OpenedView opened) {
        std::shared_ptr<LiveView> view = std::move(opened.view);
        if (view && counted_) live_.remove_viewer(), counted_ = false;
        if (!view && !counted_) live_.add_viewer(), counted_ = true;
        leave_view();
        view_ = std::move(view);
        if (view_) ++view_->holders;
        pictures_.clear();
        queued_bytes_ = 0;
        synced_frame_ = 0;
        whole_wanted_ = true;
        if (!view_) return {{"view", "screen"}, {"kind", "screen"}, {"width", live_.screen_width()},
                            {"height", live_.screen_height()}, {"scale", 1.0},
                            {"unit_width", live_.screen_width()}, {"unit_height", live_.screen_height()}};
        view_->whole_wanted = true;
        return std::move(opened.layout);
    }

    void reply(std::string text) {
        replies_.push_back(std::make_shared<const std::string>(std::move(text)));
        write_next();
    }

    void write_next() {
        if (writing_ || !viewing_) return;
        Text next;
        bool binary = false;
        if (!replies_.empty()) {
            next = replies_.front();
            replies_.pop_front();
        } else if (state_) {
            next = std::move(state_);
        } else if (whole_wanted_ && view_) {
            view_->whole_wanted = true;  // the next frame packs it
            return;
        } else if (whole_wanted_) {
            LiveChanges whole;
            try {
                whole = live_.whole_picture();
            } catch (const std::exception&) {
                // No picture to send yet; the frame thread counts its faults.
            }
            if (!whole.message) return;  // none drawn yet: the first publication brings one
            whole_wanted_ = false;
            synced_frame_ = whole.frame;
            next = std::move(whole.message), binary = true;
        } else if (!pictures_.empty()) {
            next = pictures_.front(), binary = true;
            pictures_.pop_front();
            queued_bytes_ -= next->size();
            // On its way until the page says it drew it (its frame number
            // is the message's bytes 4 to 11).
            uint64_t frame = 0;
            if (next->size() >= 12) std::memcpy(&frame, next->data() + 4, sizeof frame);
            in_flight_.push_back(frame);
            if (in_flight_.size() > kMaxInFlight) in_flight_.pop_front();
        } else {
            return;
        }
        writing_ = true;
        write_started_ = Clock::now();
        ws_.binary(binary);
        ws_.async_write(asio::buffer(*next), [self = shared_from_this(), next, binary](error_code error, std::size_t) {
            self->writing_ = false;
            if (binary && !error) self->picture_taken_ = Clock::now();
            if (!error) self->write_next();
        });
    }

    WebServer::State& server_;  // used in handlers only, never in the destructor
    LivePanel& live_;
    std::size_t waiting_calls_ = 0;  // this client's calls in the queue (I/O thread only)
    websocket::stream<beast::tcp_stream> ws_;
    beast::flat_buffer buffer_;
    ConnectionSlot slot_;
    std::optional<ConnectionSlot> live_slot_;  // one of kMaxLiveClients, until closed
    Clock::time_point write_started_{};
    Clock::time_point picture_taken_ = Clock::now();  // or the session's start
    bool viewing_ = false, writing_ = false;
    bool counted_ = false;               // counted among the screen's viewers
    std::shared_ptr<LiveView> view_;     // the view watched; none: the host's screen
    std::deque<Text> replies_;
    Text state_;
    std::deque<Text> pictures_;  // changes messages, each over the one before
    std::size_t queued_bytes_ = 0;
    uint64_t synced_frame_ = 0;  // the picture the client has once the queue is sent
    bool whole_wanted_ = false;  // the next picture sent is a whole one
    // Pacing (LiveView): the pictures of the view sent and not yet said
    // drawn, once the page has said it drew one.
    bool paced_ = false;
    std::deque<uint64_t> in_flight_;
    bool marked_ahead_ = false;  // counted in view_->holders_ahead
};

// One HTTP connection: requests one after the other, each within its deadline.
class HttpSession : public std::enable_shared_from_this<HttpSession> {
public:
    HttpSession(WebServer::State& server, tcp::socket socket)
        : server_(server), stream_(std::move(socket)), slot_(server.connections), wait_(stream_.get_executor()) {}

    void read() {
        parser_.emplace();
        parser_->header_limit(kMaxHeaderBytes);
        parser_->body_limit(kMaxJsonBytes);
        // One deadline for the whole request, and for the wait before it on
        // a kept-alive connection.
        stream_.expires_after(std::chrono::seconds(kRequestSeconds));
        http::async_read(stream_, buffer_, *parser_,
                         [self = shared_from_this()](error_code error, std::size_t) { self->on_read(error); });
    }

    bool waiting() const { return waiting_; }

    // A picture was drawn: answer a waiting frame request it satisfies.
    void on_picture(uint64_t drawn) {
        if (!waiting_ || drawn <= frame_after_) return;
        const LivePicture picture = server_.live.latest_picture().first;
        if (!picture.png || picture.frame <= frame_after_) return;
        waiting_ = false;
        wait_.cancel();
        send_frame(picture);
    }

private:
    void on_read(error_code error) {
        if (error == http::error::body_limit)
            return send_refusal({http::status::payload_too_large,
                                 "the body is larger than " + std::to_string(kMaxJsonBytes) + " bytes"}, true);
        if (error == http::error::header_limit)
            return send_refusal({http::status::request_header_fields_too_large,
                                 "the request head is larger than " + std::to_string(kMaxHeaderBytes) + " bytes"},
                                true);
        if (error && is_http_parse_error(error) && error != http::error::end_of_stream &&
            error != http::error::partial_message)
            return send_refusal({http::status::bad_request, "the request is not well-formed HTTP"}, true);
        if (error) return close();  // closed, timed out or broken
        stream_.expires_never();
        Request request = parser_->release();
        keep_alive_ = request.keep_alive();
        version_ = request.version();
        Route route = server_.routes->route(request);
        if (auto* refusal = std::get_if<Refusal>(&route)) return send_refusal(*refusal, false);
        if (auto* page = std::get_if<PageAnswer>(&route)) {
            auto response = make_response(http::status::ok, content_type(page->file->name), page->file->content);
            response->set(http::field::x_frame_options, "DENY");
            return send(std::move(response));
        }
        if (std::holds_alternative<LiveUpgrade>(route)) {
            if (*server_.live_clients >= kMaxLiveClients && !server_.close_stalest())
                return send_refusal({http::status::service_unavailable,
                                     "all " + std::to_string(kMaxLiveClients) + " push channel slots are taken"},
                                    true);
            std::make_shared<LiveSession>(server_, stream_.release_socket())->accept(std::move(request));
            return;
        }
        if (auto* frame = std::get_if<FrameQuery>(&route)) return answer_frame(frame->after);
        if (auto* sound = std::get_if<SoundQuery>(&route)) {
            const auto wave = server_.live.sound_wave(sound->name);
            if (!wave) return send_refusal({http::status::not_found, "no sound " + sound->name + " has played"}, false);
            return send(make_response(http::status::ok, "audio/wav", *wave));
        }
        if (auto* picture = std::get_if<ViewPictureQuery>(&route)) {
            // Drawn on the calls' thread: drawing takes the session.
            auto self = shared_from_this();
            const bool queued = server_.calls->submit([self, choice = picture->choice] {
                Answer answer;
                try {
                    answer.body = self->server_.live.view_picture(choice);
                } catch (const std::invalid_argument& fault) {
                    answer.refusal = Refusal{http::status::bad_request, fault.what()};
                } catch (const std::exception& fault) {
                    answer.refusal = Refusal{http::status::internal_server_error, fault.what()};
                }
                asio::post(self->server_.io, [self, answer = std::move(answer)]() mutable {
                    if (answer.refusal) return self->send_refusal(*answer.refusal, false);
                    self->send(self->make_response(http::status::ok, "image/png", std::move(answer.body)));
                });
            });
            if (!queued) send_refusal({http::status::service_unavailable, busy_text()}, false);
            return;
        }
        const LiveCall& call = std::get<LiveCall>(route);
        if (answered_at_once(call)) return answer_call(call);
        auto self = shared_from_this();
        const bool queued = server_.calls->submit([self, call] {
            // The answer is made here, sent from the I/O thread.
            Answer answer = self->make_answer(call);
            asio::post(self->server_.io, [self, answer = std::move(answer)]() mutable {
                if (answer.refusal) return self->send_refusal(*answer.refusal, false);
                self->send(self->make_response(http::status::ok, "application/json", std::move(answer.body)));
            });
        });
        if (!queued) send_refusal({http::status::service_unavailable, busy_text()}, false);
    }

    struct Answer {
        std::string body;
        std::optional<Refusal> refusal;
    };
    Answer make_answer(const LiveCall& call) {
        try {
            return {dump(server_.live.answer(call)), std::nullopt};
        } catch (const std::invalid_argument& fault) {
            return {"", Refusal{http::status::bad_request, fault.what()}};
        } catch (const std::exception& fault) {
            return {"", Refusal{http::status::internal_server_error, fault.what()}};
        }
    }
    void answer_call(const LiveCall& call) {
        Answer answer = make_answer(call);
        if (answer.refusal) return send_refusal(*answer.refusal, false);
        send(make_response(http::status::ok, "application/json", std::move(answer.body)));
    }

    // The newest picture when it is newer than `after` (or, with no `after`,
    // shows the newest host frame); otherwise the next one, waiting up to
    // kFrameWaitSeconds.
    void answer_frame(uint64_t after) {
        const auto [picture, fresh] = server_.live.latest_picture();
        if (picture.png && (after ? picture.frame > after : fresh)) return send_frame(picture);
        frame_after_ = after ? after : picture.frame;
        waiting_ = true;
        std::erase_if(server_.frame_waiters, [](const std::weak_ptr<HttpSession>& weak) {
            const auto waiter = weak.lock();
            return !waiter || !waiter->waiting_;
        });
        server_.frame_waiters.push_back(weak_from_this());
        wait_.expires_after(std::chrono::seconds(kFrameWaitSeconds));
        wait_.async_wait([self = shared_from_this()](error_code error) {
            if (error || !self->waiting_) return;
            self->waiting_ = false;
            const LivePicture latest = self->server_.live.latest_picture().first;
            if (latest.png) return self->send_frame(latest);
            self->send_refusal({http::status::service_unavailable, "no picture has been drawn yet"}, false);
        });
    }

    void send_frame(const LivePicture& picture) {
        auto response = make_response(http::status::ok, "image/png", *picture.png);
        response->set("X-Frame", std::to_string(picture.frame));
        send(std::move(response));
    }

    std::shared_ptr<Response> make_response(http::status status, const char* type, std::string body) {
        auto response = std::make_shared<Response>(status, version_);
        response->set(http::field::server, kServerName);
        response->set(http::field::content_type, type);
        response->set(http::field::cache_control, "no-store");
        response->set("X-Content-Type-Options", "nosniff");
        response->keep_alive(keep_alive_);
        response->body() = std::move(body);
        response->prepare_payload();
        return response;
    }

    void send_refusal(const Refusal& refusal, bool then_close) {
        if (then_close) keep_alive_ = false;
        send(make_response(refusal.status, "application/json", refusal_body(refusal.reason)));
    }

    void send(std::shared_ptr<Response> response) {
        // A client that does not take the answer within the deadline is dropped.
        stream_.expires_after(std::chrono::seconds(kRequestSeconds));
        http::async_write(stream_, *response, [self = shared_from_this(), response](error_code error, std::size_t) {
            if (error || !response->keep_alive()) return self->close();
            self->read();
        });
    }

    void close() {
        error_code ignored;
        stream_.socket().shutdown(tcp::socket::shutdown_send, ignored);
        stream_.close();
    }

    WebServer::State& server_;  // used in handlers only, never in the destructor
    beast::tcp_stream stream_;
    beast::flat_buffer buffer_;
    std::optional<http::request_parser<http::string_body>> parser_;
    ConnectionSlot slot_;
    asio::steady_timer wait_;
    bool keep_alive_ = false, waiting_ = false;
    unsigned version_ = 11;
    uint64_t frame_after_ = 0;
};

void WebServer::State::accept() {
    acceptor.async_accept([this](error_code error, tcp::socket socket) {
        if (error == asio::error::operation_aborted || !acceptor.is_open()) return;
        if (error) {
            // Out of descriptors or similar: try again shortly, not at once.
            accept_pause.expires_after(std::chrono::milliseconds(50));
            accept_pause.async_wait([this](error_code wait_error) {
                if (!wait_error) accept();
            });
            return;
        }
        if (*connections >= kMaxConnections) {
            error_code ignored;
            socket.close(ignored);
        } else {
            // Small messages (answers, a knob's rectangle) go at once, not
            // held back for the acknowledgement of the last one.
            error_code ignored;
            socket.set_option(tcp::no_delay(true), ignored);
            std::make_shared<HttpSession>(*this, std::move(socket))->read();
        }
        accept();
    });
}

void WebServer::State::check_stalled() {
    const Clock::time_point now = Clock::now();
    std::erase_if(viewers, [&](const std::weak_ptr<LiveSession>& weak) {
        const auto viewer = weak.lock();
        if (viewer && viewer->stalled(now, stalled_after)) viewer->close();
        return !viewer || viewer->closed();
    });
    stall_check.expires_after(std::max<Clock::duration>(stalled_after / 4, std::chrono::milliseconds(20)));
    stall_check.async_wait([this](error_code error) {
        if (!error) check_stalled();
    });
}

bool WebServer::State::close_stalest() {
    std::shared_ptr<LiveSession> stalest;
    for (const auto& weak : viewers)
        if (const auto viewer = weak.lock(); viewer && !viewer->closed())
            if (!stalest || viewer->picture_taken() < stalest->picture_taken()) stalest = viewer;
    if (!stalest) return false;
    stalest->close();
    return true;
}

void WebServer::State::publish(const LivePublication& publication) {
    Text state;
    if (publication.state) {
        LiveJson message = {{"type", "state"}};
        for (auto& [key, value] : publication.state->items()) message[key] = value;
        state = std::make_shared<const std::string>(dump(message));
    }
    Text sounds;
    if (!publication.sounds.empty())
        sounds = std::make_shared<const std::string>(dump({{"type", "sound"}, {"sounds", publication.sounds}}));
    std::erase_if(viewers, [&](const std::weak_ptr<LiveSession>& weak) {
        const auto viewer = weak.lock();
        if (viewer) viewer->push(publication, state, sounds);
        return !viewer;
    });
    if (!publication.drawn) return;
    std::vector<std::weak_ptr<HttpSession>> waiting;
    waiting.swap(frame_waiters);
    for (const auto& weak : waiting)
        if (const auto waiter = weak.lock()) {
            waiter->on_picture(publication.drawn);
            if (waiter->waiting()) frame_waiters.push_back(weak);
        }
}

WebServer::WebServer(LivePanel& live, const ServerOptions& options) : state_(std::make_shared<State>(live)) {
    error_code error;
    const asio::ip::address address = asio::ip::make_address(options.bind, error);
    if (error) throw std::runtime_error("--bind " + options.bind + " is not an IP address");
    const tcp::endpoint endpoint(address, options.port);
    const std::string where = (address.is_v6() ? "[" + address.to_string() + "]" : address.to_string()) + ":" +
                              std::to_string(options.port);
    tcp::acceptor& acceptor = state_->acceptor;
    acceptor.open(endpoint.protocol(), error);
    if (!error) acceptor.set_option(asio::socket_base::reuse_address(true), error);
    if (!error) acceptor.bind(endpoint, error);
    if (error == asio::error::address_in_use)
        throw std::runtime_error("cannot listen on " + where + ": the port is in use (another panelhost serve?)");
    if (!error) acceptor.listen(asio::socket_base::max_listen_connections, error);
    if (error) throw std::runtime_error("cannot listen on " + where + ": " + error.message());
    const uint16_t port = acceptor.local_endpoint().port();
    state_->routes.emplace(TrustPolicy(address.to_string(), port, options.allowed_hosts), page_files());
    state_->url = "http://" + (address.is_v6() ? "[" + address.to_string() + "]" : address.to_string()) + ":" +
                  std::to_string(port) + "/";

    live.set_listener([link = state_->link](const LivePublication& publication) {
        std::lock_guard lock(link->mutex);
        if (State* state = link->state)
            asio::post(state->io, [state, publication] { state->publish(publication); });
    });
    state_->link->state = state_.get();
    state_->stalled_after = std::chrono::milliseconds(std::max(1, options.stalled_client_ms));
    state_->live_send_buffer_bytes = options.live_send_buffer_bytes;
    state_->accept();
    state_->check_stalled();
}

WebServer::~WebServer() {
    stop();
    // The frame thread may still publish: it then finds no server.
    std::lock_guard lock(state_->link->mutex);
    state_->link->state = nullptr;
}

uint16_t WebServer::port() const { return state_->acceptor.local_endpoint().port(); }
std::string WebServer::url() const { return state_->url; }

void WebServer::stop_on_signals() {
    state_->signals.emplace(state_->io, SIGINT, SIGTERM);
    state_->signals->async_wait([state = state_.get()](error_code error, int) {
        if (!error) state->io.stop();
    });
}

void WebServer::run() { state_->io.run(); }

void WebServer::stop() { state_->io.stop(); }

}  // namespace host::web
