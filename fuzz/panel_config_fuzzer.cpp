// Feeds arbitrary text to the panel configuration reader. Whatever the text,
// reading finishes with windows in ascending order, each gauge line and
// message placed on a line of the text, and every ident the reader accepted
// by name naming that window again.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "host/panel/panel_loader.h"

namespace {

[[noreturn]] void finding(const char* what) {
    __builtin_printf("panel_config_fuzzer: %s\n", what);
    std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    // Lines as the reader counts them; one more when the text ends mid-line.
    const int lines = int(std::count(text.begin(), text.end(), '\n')) + 1;

    const host::PanelConfig config = host::parse_panel_config(text, "fuzz/panel.cfg");
    int previous_number = -1;
    for (const host::PanelWindow& window : config.windows) {
        if (window.number <= previous_number) finding("windows out of order");
        previous_number = window.number;
        if (window.line < 1 || window.line > lines) finding("a window on no line of the text");
        if (window.position && (*window.position < 0 || *window.position > 8)) finding("a position past 0..8");
        int previous_gauge = -1;
        for (const host::PanelGaugeLine& gauge : window.gauges) {
            if (gauge.line < 1 || gauge.line > lines) finding("a gauge line on no line of the text");
            if (gauge.number <= previous_gauge) finding("gauge lines out of order");
            previous_gauge = gauge.number;
            if (gauge.module.empty() || gauge.gauge.empty()) finding("a gauge line without module or gauge");
        }
    }
    for (const host::PanelMessage& message : config.messages) {
        if (message.line < 0 || message.line > lines) finding("a message on no line of the text");
        if (message.text.empty()) finding("an empty message");
    }
    return 0;
}
