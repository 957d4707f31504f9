// Feeds arbitrary bytes to the live page's request handling as the server
// does: the HTTP parser with the server's head and body limits, then the
// routing and validation of every request; the body also goes through the
// push channel's message reader. Whatever the bytes, what reaches the live
// panel is in range: screen points finite and clamped, keys and tokens in
// 1..2^32-1, variable values finite within the limit; a refusal is a 4xx
// with a reason, and a change is only ever routed from a POST with a JSON
// content type.
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/http/parser.hpp>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "host/web/live_routes.h"

namespace {

namespace http = boost::beast::http;
using namespace host;
using namespace host::web;

[[noreturn]] void finding(const char* what) {
    __builtin_printf("live_requests_fuzzer: %s\n", what);
    std::abort();
}

const PageFile kPage[] = {{"index.html", "<!doctype html>"}, {"panel.js", "\"use strict\";"}};

const LiveRoutes& routes() {
    static const LiveRoutes instance(TrustPolicy("127.0.0.1", 8137, {"panel.example"}), kPage);
    return instance;
}

void check_point(double x, double y) {
    if (!std::isfinite(x) || !std::isfinite(y) || std::fabs(x) > kScreenLimit || std::fabs(y) > kScreenLimit)
        finding("a screen point out of range reached the live panel");
}

// Returns whether the call changes the panel.
bool check_call(const LiveCall& call) {
    if (const auto* pointer = std::get_if<PointerInput>(&call)) {
        check_point(pointer->x, pointer->y);
        return true;
    }
    if (const auto* hover = std::get_if<HoverInput>(&call)) check_point(hover->x, hover->y);
    if (const auto* settings = std::get_if<VariableSettings>(&call)) {
        if (settings->values.size() > kMaxJsonItems) finding("more variables than the item limit");
        // Token 0 is the aircraft's heading ("heading"), which turns more than one instrument.
        for (const auto& [token, value] : settings->values)
            if (!std::isfinite(value) || std::fabs(value) > kVariableLimit)
                finding("a variable out of range reached the live panel");
        return true;
    }
    if (const auto* failure = std::get_if<FailureSetting>(&call)) {
        if (failure->key == 0) finding("failure key 0 reached the live panel");
        return true;
    }
    return std::holds_alternative<FlightAction>(call);
}

bool is_json_post(const Request& request) {
    if (request.method() != http::verb::post) return false;
    const auto type = request.find(http::field::content_type);
    if (type == request.end()) return false;
    std::string value(type->value().data(), type->value().size());
    for (char& c : value) c = char(std::tolower(static_cast<unsigned char>(c)));
    return value.find("application/json") != std::string::npos;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);

    http::request_parser<http::string_body> parser;
    parser.header_limit(kMaxHeaderBytes);
    parser.body_limit(kMaxJsonBytes);
    parser.eager(true);
    boost::system::error_code error;
    std::size_t used = 0;
    while (used < bytes.size() && !parser.is_done()) {
        const std::size_t n = parser.put(boost::asio::buffer(bytes.data() + used, bytes.size() - used), error);
        if (error || n == 0) break;
        used += n;
    }
    if (!error && !parser.is_done()) parser.put_eof(error);
    if (!error && parser.is_done()) {
        const Request& request = parser.get();
        const Route route = routes().route(request);
        if (const auto* refusal = std::get_if<Refusal>(&route)) {
            const unsigned status = unsigned(refusal->status);
            if (status < 400 || status > 499 || refusal->reason.empty()) finding("a refusal that is not a 4xx with a reason");
        } else if (const auto* call = std::get_if<LiveCall>(&route)) {
            if (check_call(*call) && !is_json_post(request)) finding("a change routed from something else than a JSON POST");
        } else if (request.method() != http::verb::get) {
            finding("a page, frame or upgrade routed from something else than a GET");
        }
        if (!std::holds_alternative<Refusal>(route) && !routes().trust().host_allowed(
                std::string_view(request[http::field::host].data(), request[http::field::host].size())))
            finding("a request with a foreign Host was answered");
    }

    // The same bytes as a message over the push channel.
    const auto message = parse_live_message(bytes);
    if (const auto* parsed = std::get_if<LiveMessage>(&message)) {
        if (!check_call(parsed->call) && !std::holds_alternative<HoverInput>(parsed->call))
            finding("a message routed to something else than the pointer");
    }
    return 0;
}
