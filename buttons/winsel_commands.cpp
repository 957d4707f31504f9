// Reading and running a Winsel button's parameter text (see winsel_commands.h).
#include "buttons/winsel_commands.h"

#include <cstring>
#include <iterator>

#include "framework/host_services.h"
#include "framework/panel_windows.h"
#include "framework/resource_ids.h"
#include "framework/tooltip_ids.h"

namespace {

// Panel windows a window argument may name instead of giving a number, and
// tooltips a tooltip argument may name: framework/panel_windows.h and
// framework/tooltip_ids.h.
constexpr const NamedNumber* kWindowNames = kPanelWindowNames;
constexpr std::size_t kWindowNameCount = std::size(kPanelWindowNames);
constexpr const NamedNumber* kTooltipNames = kWinselTooltipNames;
constexpr std::size_t kTooltipNameCount = std::size(kWinselTooltipNames);

// Tooltip numbers below this are not host tooltips and read as "none".
constexpr int32_t kFirstTooltipId = tooltip::kFirstHostTooltip;

// The module's bitmaps: the pictures a "b" command may choose.
constexpr int32_t kFirstBitmap = WINSEL_BITMAP_FIRST, kLastBitmap = WINSEL_BITMAP_LAST,
                  kBitmapStep = WINSEL_BITMAP_STEP;

// A parameter text with the end of its commands: the first comment character,
// or the end of the text. Searching letters only up to there is the same as
// checking, for each letter found, that no comment character comes before it.
struct CommandText {
    const char* text;
    const char* commands_end;

    explicit CommandText(const char* text) : text(text), commands_end(text + std::strcspn(text, "/#'")) {}

    // The first `letter` at or after `from` that is not commented out, or null.
    const char* find(char letter, const char* from) const {
        const void* found = std::memchr(from, letter, static_cast<std::size_t>(commands_end - from));
        return static_cast<const char*>(found);
    }
    const char* find(char letter) const { return find(letter, text); }
};

// White space of the standard C locale, whatever locale the host has set.
bool is_c_space(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

// Number argument: white space, an optional sign, decimal digits up to the
// first non-digit. No digits reads as 0. The value saturates at the signed
// 32-bit limits rather than wrapping into an unrelated number.
int32_t read_number(const char* argument) {
    const char* p = argument;
    while (is_c_space(*p)) ++p;
    bool negative = false;
    if (*p == '+' || *p == '-') negative = *p++ == '-';
    constexpr int64_t kMagnitudeLimit = int64_t{INT32_MAX} + 1;  // |INT32_MIN|
    int64_t magnitude = 0;
    for (; *p >= '0' && *p <= '9'; ++p) {
        magnitude = magnitude * 10 + (*p - '0');
        if (magnitude > kMagnitudeLimit) magnitude = kMagnitudeLimit;
    }
    if (negative) return static_cast<int32_t>(-magnitude);
    return static_cast<int32_t>(magnitude > INT32_MAX ? INT32_MAX : magnitude);
}

// The value of the name the argument begins with, if it begins with one.
// Every name starts with a capital letter, and a name is compared only when
// its first letter matches: most arguments are numbers, and a click runs this
// for every window command of its text.
const NamedNumber* match_name(const char* argument, const NamedNumber* names, std::size_t count) {
    if (argument[0] < 'A' || argument[0] > 'Z') return nullptr;
    for (std::size_t i = 0; i < count; ++i)
        if (argument[0] == names[i].name[0] && std::strncmp(argument, names[i].name, std::strlen(names[i].name)) == 0)
            return &names[i];
    return nullptr;
}

// Window argument of the command whose letter stands at `letter`: a window
// name or a number. False when the command is to be skipped (the letter ends
// the text, or the number is negative).
bool read_window(const char* letter, uint32_t& ident) {
    const char* argument = letter + 1;
    if (*argument == '\0') return false;
    if (const NamedNumber* named = match_name(argument, kWindowNames, kWindowNameCount)) {
        ident = named->value;
        return true;
    }
    const int32_t number = read_number(argument);
    if (number < 0) return false;
    ident = static_cast<uint32_t>(number);
    return true;
}

// Tooltip argument of the command whose letter stands at `letter`: a tooltip
// name or a host tooltip number; anything else (or nothing) reads as 0.
uint32_t read_tooltip(const char* letter) {
    const char* argument = letter + 1;
    if (*argument == '\0') return 0;
    if (const NamedNumber* named = match_name(argument, kTooltipNames, kTooltipNameCount))
        return named->value;
    const int32_t number = read_number(argument);
    return number < kFirstTooltipId ? 0 : static_cast<uint32_t>(number);
}

using WindowOperation = uint32_t (*)(uint32_t ident);

// Runs every occurrence of one window command in text order.
void run_window_commands(const CommandText& commands, char letter, WindowOperation operation) {
    for (const char* found = commands.find(letter); found; found = commands.find(letter, found + 1)) {
        uint32_t ident = 0;
        if (read_window(found, ident)) operation(ident);
    }
}

// Fires the step events of a step count, at most kMaxStepsPerClick of them.
void fire_steps(int32_t count) {
    if (count == 0) {
        trigger_key_event(kStepZeroEvent, 0);
        return;
    }
    const uint32_t event = count < 0 ? kStepDownEvent : kStepUpEvent;
    int64_t steps = count < 0 ? -int64_t{count} : int64_t{count};
    if (steps > kMaxStepsPerClick) steps = kMaxStepsPerClick;
    for (int64_t i = 0; i < steps; ++i) trigger_key_event(event, 0);
}

}  // namespace

void winsel_apply_install_commands(GaugeHeader* gauge) {
    const char* text = gauge->parameters;
    if (!text || *text == '\0') return;
    const CommandText commands(text);

    if (const char* picture = commands.find('b')) {
        const int32_t bitmap = read_number(picture + 1);
        ElementHeader* root = gauge->elements ? gauge->elements[0] : nullptr;
        if (!root) return;
        // A number that names none of the module's bitmaps ends the install
        // here: the tooltip is left as it is too.
        if (bitmap < kFirstBitmap || bitmap > kLastBitmap || bitmap % kBitmapStep != 0) return;
        root->bitmap_id = static_cast<uint32_t>(bitmap);
    }
    if (const char* tooltip = commands.find('h')) {
        if (gauge->mouse_rects) gauge->mouse_rects[0].tooltip_id = read_tooltip(tooltip);
    }
}

void winsel_run_click_commands(const char* text) {
    if (!text || *text == '\0') {
        panel_window_toggle(0);
        return;
    }
    const CommandText commands(text);
    run_window_commands(commands, 'o', panel_window_open_ident);
    run_window_commands(commands, 'c', panel_window_close_ident);
    run_window_commands(commands, 't', panel_window_toggle);
    if (const char* steps = commands.find('p')) fire_steps(read_number(steps + 1));
}
