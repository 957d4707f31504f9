/*
 * Turns panel configuration text into a PanelConfig of windows, gauge lines, not-drawn notes and
 * messages. parse_panel_config strips a UTF-8 mark and refuses UTF-16 text, then a Reader runs in
 * two steps. read() walks the text once, line by line, collecting window titles and each
 * [WindowNN] section's KEY=VALUE lines without checking them. finish() then checks them, building
 * PanelWindow records from Window00 up to the first missing number, and sorts the messages and
 * notes by line. A fault never stops reading: it becomes a message and the line is skipped.
 * finish() moves the config out, so it comes last, once.
 */
#include "host/panel/panel_file.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>

#include "framework/panel_windows.h"
#include "host/bounds/input_files.h"
#include "host/bounds/printable_text.h"
#include "host/bounds/input_limits.h"
#include "host/bounds/pixel_budget.h"
#include "host/bounds/saturating.h"

namespace host {
namespace {

// Window keys the simulator knows that this host has no use for: accepted
// without a message so that a panel written for the simulator reads cleanly.
constexpr const char* kIgnoredWindowKeys[] = {
    "nomenu", "type", "child_3d", "no_luminous", "render_3d_window", "sizeable", "transparent", "alpha",
    "default_size", "default_pos", "always_visible", "hidden", "dimmable",
};

// Newlines are not in the set because read() has already split the text on them.
std::string_view trim(std::string_view text) {
    const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\v' || c == '\f'; };
    while (!text.empty() && blank(text.front())) text.remove_prefix(1);
    while (!text.empty() && blank(text.back())) text.remove_suffix(1);
    return text;
}

// A whole field as a decimal integer (optional sign), or nothing.
std::optional<int> parse_int(std::string_view text) {
    text = trim(text);
    // std::from_chars takes no leading '+', so it is dropped here first: "+12" gives 12.
    if (!text.empty() && text.front() == '+') text.remove_prefix(1);
    int value = 0;
    const auto result = std::from_chars(text.data(), text.data() + text.size(), value);
    // The number must fill the whole field: "12px" and an empty field give nothing. A value beyond
    // int range comes back as result_out_of_range and also gives nothing.
    if (text.empty() || result.ec != std::errc() || result.ptr != text.data() + text.size()) return std::nullopt;
    return value;
}

std::optional<double> parse_number(std::string_view text) {
    // strtod needs a terminated string, so the trimmed field is copied into a std::string first.
    const std::string field(trim(text));
    if (field.empty()) return std::nullopt;
    char* end = nullptr;
    const double value = std::strtod(field.c_str(), &end);
    // Trailing text ("0.5x") leaves end short of the terminator. Overflow ("1e999") gives HUGE_VAL
    // and "inf" or "nan" are not finite, so all of these are refused.
    if (*end != '\0' || !std::isfinite(value)) return std::nullopt;
    return value;
}

// "prefixNN" (case already folded) -> NN; nothing when the rest is not digits.
std::optional<int> numbered(std::string_view key, std::string_view prefix) {
    // The key must be longer than the prefix: "gauge" alone gives nothing, while "gauge07" with
    // prefix "gauge" gives 7.
    if (key.size() <= prefix.size() || key.substr(0, prefix.size()) != prefix) return std::nullopt;
    const std::string_view digits = key.substr(prefix.size());
    // At most four digits, so atoi cannot overflow: "file_1024" gives 1024, but "gauge12345" gives
    // nothing.
    if (digits.size() > 4 || !std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; }))
        return std::nullopt;
    return std::atoi(std::string(digits).c_str());
}

// Pads to two characters as section names are written: 5 gives "05", 123 stays "123".
std::string two_digits(int number) {
    std::string text = std::to_string(number);
    return text.size() < 2 ? "0" + text : text;
}

// One KEY=VALUE line, remembered with its line number so that later checks can name it; the value
// is trimmed, and it may contain further '=' signs.
struct Entry {
    int line;
    std::string key;  // lower case
    std::string value;
};

// A [WindowNN] section as read: its header line and its entries in file order, all checked only in
// make_window.
struct RawWindow {
    int line = 0;
    std::vector<Entry> entries;
};

// Holds everything read() collects so that finish() can check it as a whole; windows and titles
// are keyed by number in maps, so they come out in ascending order.
class Reader {
public:
    // Set first, so that every message names the file.
    explicit Reader(const std::filesystem::path& file) { config_.file = file; }

    void fault(int line, std::string text) { config_.messages.push_back({config_.file, line, std::move(text)}); }

    void read(std::string_view text) {
        // Duplicate also covers a header with no closing bracket; either way the lines below it
        // are skipped until the next header.
        enum class Section { None, Titles, Window, VirtualCockpit, Other, Duplicate } section = Section::None;
        // Points into windows_; std::map nodes keep their address while more windows are inserted.
        // It is used only in the Window section, which is entered only when this is set.
        RawWindow* window = nullptr;
        int line_number = 0;
        // Using <= lets a last line without a newline be read. After that line, start moves to
        // size() + 1 and the loop ends.
        for (std::size_t start = 0; start <= text.size();) {
            const auto end = text.find('\n', start);
            std::string_view line = text.substr(start, end == std::string_view::npos ? end : end - start);
            start = end == std::string_view::npos ? text.size() + 1 : end + 1;
            ++line_number;
            // "//" cuts the line wherever it appears, inside a value too.
            if (const auto comment = line.find("//"); comment != std::string_view::npos) line = line.substr(0, comment);
            line = trim(line);
            if (line.empty() || line.front() == ';') continue;

            if (line.front() == '[') {
                if (line.back() != ']') {
                    fault(line_number, "section header \"" + std::string(line) + "\" has no closing ']'; its lines are skipped");
                    section = Section::Duplicate;
                    continue;
                }
                // Header names are trimmed and lower-cased, so "[WINDOW01]" and "[ window01 ]"
                // both become window 1.
                const std::string name = ascii_lower(trim(line.substr(1, line.size() - 2)));
                if (name == "window titles") {
                    // The flag is set even for a repeat, so every [Window Titles] after the first
                    // is skipped.
                    section = seen_titles_ ? Section::Duplicate : Section::Titles;
                    if (seen_titles_) fault(line_number, "[Window Titles] appears again; the first one counts");
                    seen_titles_ = true;
                } else if (const auto number = numbered(name, "window")) {
                    if (windows_.count(*number)) {
                        fault(line_number, "[Window" + two_digits(*number) + "] appears again; the first one counts");
                        section = Section::Duplicate;
                    } else {
                        // operator[] creates the entry, which also makes a later header with the
                        // same number a duplicate.
                        window = &windows_[*number];
                        window->line = line_number;
                        section = Section::Window;
                    }
                } else if (numbered(name, "vcockpit")) {
                    // Gauges drawn on the 3D cockpit's textures: read, not drawn.
                    config_.not_drawn.push_back({line_number, "[" + std::string(trim(line.substr(1, line.size() - 2))) + "]"});
                    // The note is pushed before its gauge lines are read, so the counting below
                    // can refer to it as the last element of not_drawn.
                    section = Section::VirtualCockpit;
                } else {
                    section = Section::Other;  // the simulator's own sections
                }
                continue;
            }

            if (section == Section::VirtualCockpit) {
                const auto equals = line.find('=');
                // During read() only VCockpit notes are in not_drawn, so size() - 1 is this
                // section's note; each gaugeNN line adds one to its count.
                if (equals != std::string_view::npos && numbered(ascii_lower(trim(line.substr(0, equals))), "gauge"))
                    ++virtual_cockpit_gauges_[config_.not_drawn.size() - 1];
                continue;
            }
            // The simulator's sections and repeated or broken ones are passed over without a
            // message.
            if (section == Section::Other || section == Section::Duplicate) continue;
            const auto equals = line.find('=');
            if (section == Section::None) {
                fault(line_number, "line outside any section is skipped");
                continue;
            }
            if (equals == std::string_view::npos) {
                fault(line_number, "\"" + std::string(line) + "\" is not KEY=VALUE");
                continue;
            }
            // The key ends at the first '=', so a value may itself hold '=' signs.
            Entry entry{line_number, ascii_lower(trim(line.substr(0, equals))), std::string(trim(line.substr(equals + 1)))};
            if (entry.key.empty()) {
                fault(line_number, "line has no key before '='");
                continue;
            }
            if (section == Section::Titles) {
                if (const auto number = numbered(entry.key, "window")) {
                    // emplace keeps an existing title, so the first title given for a number
                    // counts.
                    if (!titles_.emplace(*number, entry.value).second)
                        fault(line_number, "title of Window" + two_digits(*number) + " given again; the first counts");
                } else {
                    fault(line_number, "\"" + entry.key + "\" is not a window in [Window Titles]");
                }
                continue;
            }
            // Stored unchecked; repeated keys and bad values are judged later in make_window.
            window->entries.push_back(std::move(entry));
        }
    }

    PanelConfig finish() {
        // Must run before the sort below, while the indexes still match their notes: a count of 2
        // gives "[VCockpit01] (2 gauges)". A section with no gauge lines has no count and gets no
        // suffix.
        for (const auto& [index, count] : virtual_cockpit_gauges_)
            config_.not_drawn[index].what += " (" + std::to_string(count) + (count == 1 ? " gauge)" : " gauges)");
        int number = 0;
        // With sections 0, 1 and 3, windows 0 and 1 are built and number stops at 2. make_window
        // adds its own messages here, out of line order.
        for (; windows_.count(number); ++number) config_.windows.push_back(make_window(number, windows_[number]));
        // Only a window above the first gap can be left unread, since number itself is the missing
        // one. With no Window00, every window is reported.
        for (const auto& [later, raw] : windows_)
            if (later > number)
                fault(raw.line, "[Window" + two_digits(later) + "] is not read: windows are read from Window00 up to "
                                    "the first missing number, and Window" + two_digits(number) + " is missing");
        std::stable_sort(config_.messages.begin(), config_.messages.end(),
                         [](const PanelMessage& a, const PanelMessage& b) { return a.line < b.line; });
        // htmlgauge notes from make_window follow all VCockpit notes until this sort puts them in
        // file order.
        std::stable_sort(config_.not_drawn.begin(), config_.not_drawn.end(),
                         [](const NotDrawn& a, const NotDrawn& b) { return a.line < b.line; });
        // config_ is moved out, so the Reader has nothing left after this.
        return std::move(config_);
    }

private:
    PanelWindow make_window(int number, const RawWindow& raw) {
        PanelWindow window;
        window.number = number;
        window.line = raw.line;
        if (auto title = titles_.find(number); title != titles_.end()) window.title = title->second;
        // Gauge keys pass through here too, so a second "gauge01" is reported with the line of the
        // first.
        std::map<std::string, int> seen;  // key -> line of its first occurrence
        std::map<int, PanelGaugeLine> gauges;
        // A malformed gauge keeps its number so that it does not end the sequence: if gauge00 is
        // bad and gauge01 is good, gauge01 is still read.
        std::map<int, int> bad_gauges;  // number -> line, skipped but not a gap
        for (const Entry& entry : raw.entries) {
            if (auto first = seen.find(entry.key); first != seen.end()) {
                fault(entry.line, entry.key + " is given again (first on line " + std::to_string(first->second) +
                                      "); the first one counts");
                continue;
            }
            seen.emplace(entry.key, entry.line);
            if (numbered(entry.key, "htmlgauge")) {
                // A web instrument of later simulators: read, not drawn.
                config_.not_drawn.push_back({entry.line, entry.key + " in " + window_section_name(number)});
                continue;
            }
            if (const auto gauge_number = numbered(entry.key, "gauge")) {
                // Different spellings of one number ("gauge1" and "gauge01") pass the key check
                // above and are caught here.
                if (gauges.count(*gauge_number) || bad_gauges.count(*gauge_number))
                    fault(entry.line, entry.key + " repeats gauge number " + std::to_string(*gauge_number) +
                                          "; the first one counts");
                else if (auto gauge = read_gauge(entry, *gauge_number))
                    gauges.emplace(*gauge_number, std::move(*gauge));
                else
                    bad_gauges.emplace(*gauge_number, entry.line);
            } else {
                read_window_key(window, entry);
            }
        }
        int next = 0;
        // With good gauges 0 and 1 and gauge 3, next stops at 2, so gauge03 is left out.
        for (; gauges.count(next) || bad_gauges.count(next); ++next)
            if (auto gauge = gauges.find(next); gauge != gauges.end()) window.gauges.push_back(std::move(gauge->second));
        // Only good gauges are reported as left out; a bad one beyond the gap already had its own
        // message from read_gauge.
        for (const auto& [later, gauge] : gauges)
            if (later > next)
                fault(gauge.line, "gauge" + two_digits(later) + " is not read: gauges are read from gauge00 up to the "
                                      "first missing number, and gauge" + two_digits(next) + " is missing");
        return window;
    }

    void read_window_key(PanelWindow& window, const Entry& entry) {
        const std::string& key = entry.key;
        const std::string& value = entry.value;
        // Every value message repeats the line as key=value followed by the reason.
        auto bad = [&](const std::string& why) { fault(entry.line, key + "=" + value + ": " + why); };
        if (key == "file") {
            if (value.empty()) bad("no file name");
            else {
                window.background = value;
                window.background_line = entry.line;
            }
        } else if (key == "size_mm") {
            const auto comma = value.find(',');
            const auto width = parse_int(std::string_view(value).substr(0, comma));
            // Height 0 stands for "not given": "640" gives (640, 0), while "640,0" and "640," are
            // refused.
            const auto height = comma == std::string::npos ? std::optional<int>(0)
                                                           : parse_int(std::string_view(value).substr(comma + 1));
            if (!width || !height || *width <= 0 || *height < 0 || (comma != std::string::npos && *height == 0))
                bad("needs a positive width and optionally a positive height");
            else
                window.size = std::make_pair(*width, *height);
        } else if (key == "position") {
            const auto position = parse_int(value);
            if (!position || *position < 0 || *position > 8) bad("position is 0 to 8");
            else window.position = *position;
        } else if (key == "visible") {
            const auto visible = parse_int(value);
            // Only 0 or 1 is accepted; 2 or "yes" is a fault, and visible keeps its default.
            if (!visible || (*visible != 0 && *visible != 1)) bad("visible is 0 or 1");
            else window.visible = *visible == 1;
        } else if (key == "ident") {
            std::optional<uint32_t> ident;
            // A non-negative number is taken as the ident as it is; anything else is compared with
            // the names in kPanelWindowNames, ignoring case.
            if (const auto number = parse_int(value); number && *number >= 0)
                ident = uint32_t(*number);
            else
                for (const NamedNumber& named : kPanelWindowNames)
                    if (ascii_lower(named.name) == ascii_lower(value)) ident = named.value;
            if (!ident) bad("not a panel window name or a non-negative number");
            else window.ident = ident;
        } else if (key == "window_size_ratio" || key == "windowsize_ratio") {  // both spellings are in use
            const auto ratio = parse_number(value);
            if (!ratio || *ratio <= 0) bad("needs a positive number");
            else window.size_ratio = *ratio;
        } else if (key == "window_pos" || key == "window_size") {
            // Two fractions of the screen: x,y of the top-left corner, or
            // width,height. A size may be one fraction, of both the width and
            // the height (the window keeps the screen's shape).
            const bool size = key == "window_size";
            const auto comma = value.find(',');
            const auto first = parse_number(std::string_view(value).substr(0, comma));
            std::optional<double> second;
            if (comma != std::string::npos) second = parse_number(std::string_view(value).substr(comma + 1));
            else if (size) second = first;
            // Sizes run from above 0 up to 4 screens; positions run from -1 to 2, so a window may
            // start off screen.
            const double low = size ? 0 : -1, high = size ? 4 : 2;
            if (!first || !second || *first < low || *first > high || *second < low || *second > high ||
                (size && (*first <= 0 || *second <= 0)))
                bad(size ? "needs one or two fractions of the screen (width and height), above 0 and at most 4"
                         : "needs two fractions of the screen, x and y, from -1 to 2");
            else (size ? window.screen_size : window.screen_position) = std::make_pair(*first, *second);
        } else if (key == "zorder") {
            const auto order = parse_int(value);
            if (!order) bad("needs an integer");
            else window.zorder = *order;
        } else if (key == "background_color") {
            int channels[3] = {};
            std::string_view rest = value;
            bool good = true;
            for (int i = 0; i < 3 && good; ++i) {
                const auto comma = rest.find(',');
                const auto channel = parse_int(rest.substr(0, comma));
                // Demands a comma after the first two channels and none after the third: "10,20"
                // fails at i == 1, and "1,2,3,4" fails at i == 2.
                good = channel && *channel >= 0 && *channel <= 255 && (i == 2) == (comma == std::string_view::npos);
                if (good) channels[i] = *channel;
                rest = comma == std::string_view::npos ? std::string_view{} : rest.substr(comma + 1);
            }
            if (!good) bad("needs red, green and blue, each 0 to 255");
            else window.background_colour = PanelColour{uint8_t(channels[0]), uint8_t(channels[1]), uint8_t(channels[2])};
        } else if (const auto width = numbered(key, "file_")) {
            // The width comes from numbered, so it is at most four digits; "file_0" is refused.
            if (value.empty() || *width <= 0) bad("needs a file name, for a screen width above 0");
            else window.background_variants.push_back({*width, {value, entry.line}});
        } else if (std::none_of(std::begin(kIgnoredWindowKeys), std::end(kIgnoredWindowKeys),
                                [&](const char* ignored) { return key == ignored; })) {
            fault(entry.line, "unknown key \"" + key + "\" is skipped");
        }
    }

    std::optional<PanelGaugeLine> read_gauge(const Entry& entry, int number) {
        // Returns std::nullopt, so each failing check can report and return in one statement.
        auto bad = [&](const std::string& why) {
            fault(entry.line, entry.key + ": " + why + "; the gauge is skipped");
            return std::nullopt;
        };
        PanelGaugeLine gauge;
        gauge.line = entry.line;
        gauge.number = number;
        std::string_view rest = entry.value;
        auto next_field = [&]() -> std::optional<std::string_view> {
            // A null data() means no fields are left. An empty field after a trailing comma still
            // has a non-null pointer, so "a," gives a second, empty field.
            if (rest.data() == nullptr) return std::nullopt;
            const auto comma = rest.find(',');
            const std::string_view field = rest.substr(0, comma);
            rest = comma == std::string_view::npos ? std::string_view{} : rest.substr(comma + 1);
            return trim(field);
        };
        const auto name = next_field();
        const auto bang = name ? name->find('!') : std::string_view::npos;
        // An empty value yields one empty field with no '!', so it is refused here.
        if (!name || bang == std::string_view::npos) return bad("needs Module!Gauge, x, y, width");
        // The name splits at the first '!', and both parts are trimmed.
        gauge.module = std::string(trim(name->substr(0, bang)));
        gauge.gauge = std::string(trim(name->substr(bang + 1)));
        if (gauge.module.empty() || gauge.gauge.empty()) return bad("module or gauge name is empty");

        const char* what[] = {"x", "y"};
        int* targets[] = {&gauge.x, &gauge.y};
        for (int i = 0; i < 2; ++i) {
            const bool more = rest.data() != nullptr;
            const auto field = more ? next_field() : std::nullopt;
            const auto value = field ? parse_int(*field) : std::nullopt;
            // "Mod!G, 10" stops here with y missing.
            if (!field) return bad(std::string("needs Module!Gauge, x, y; ") + what[i] + " is missing");
            if (!value) return bad(std::string(what[i]) + " \"" + std::string(*field) + "\" is not an integer");
            *targets[i] = *value;
        }
        // Width, then height, while the fields are plain integers; the first
        // field that is not starts the parameter text.
        std::optional<int>* sizes[] = {&gauge.width, &gauge.height};
        for (int i = 0; i < 2 && rest.data() != nullptr; ++i) {
            const std::string_view before = rest;
            const auto field = next_field();
            // The loop condition guarantees a field, so field is set here.
            const auto value = parse_int(*field);
            if (!value) {
                // The field is put back, so it becomes the start of the parameter text:
                // "Mod!G,0,0,100,abc,def" gives width 100 and parameters "abc,def".
                rest = before;
                break;
            }
            // A plain integer that is zero or negative rejects the whole gauge instead of starting
            // the parameters.
            if (*value <= 0) return bad(std::string(i == 0 ? "width" : "height") + " must be positive");
            *sizes[i] = *value;
        }
        // The rest is kept whole, commas included: "Mod!G,0,0,100,50,7" gives parameters "7".
        if (rest.data() != nullptr) gauge.parameters = std::string(trim(rest));
        return gauge;
    }

    PanelConfig config_;
    bool seen_titles_ = false;
    std::map<int, std::string> titles_;
    std::map<int, RawWindow> windows_;
    // Keyed by position in not_drawn; valid only until finish() sorts that list.
    std::map<std::size_t, int> virtual_cockpit_gauges_;  // not_drawn entry -> its gauge lines
};

}  // namespace

PanelConfig parse_panel_config(std::string_view text, const std::filesystem::path& file) {
    Reader reader(file);
    // Editors on Windows may start a UTF-8 file with its byte order mark; the
    // rest of the text is read as it is. UTF-16 is another encoding
    // altogether, which the reader does not take for ANSI text.
    constexpr std::string_view kUtf8Mark = "\xEF\xBB\xBF";
    // Only the mark is removed; the bytes after it are read as they are.
    if (text.substr(0, kUtf8Mark.size()) == kUtf8Mark) text.remove_prefix(kUtf8Mark.size());
    if (text.substr(0, 2) == "\xFF\xFE" || text.substr(0, 2) == "\xFE\xFF") {
        reader.fault(0, "is UTF-16 text; panel files are read as ANSI (Windows-1252) or UTF-8 text");
        return reader.finish();
    }
    reader.read(text);
    return reader.finish();
}

PanelConfig read_panel_config(const std::filesystem::path& file) {
    // Reads at most kMaxPanelFileBytes; when the file cannot be opened, opened.problem says why.
    OpenedInput opened = open_input_file(file, kMaxPanelFileBytes);
    if (!opened.file) {
        PanelConfig unread;
        unread.file = file;
        // The message names the file already through its own field.
        unread.messages.push_back({file, 0, opened.problem});
        return unread;
    }
    return read_panel_config(*opened.file);
}

PanelConfig read_panel_config(const InputFile& file) {
    std::vector<uint8_t> bytes;
    try {
        bytes = file.read_all();
    } catch (const std::runtime_error& fault) {
        PanelConfig unread;
        unread.file = file.path();
        unread.messages.push_back({file.path(), 0, "became shorter while it was read"});
        return unread;
    }
    // The bytes are viewed as chars without a copy; bytes outlives the parse.
    return parse_panel_config(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()), file.path());
}

std::optional<uint32_t> panel_window_ident(std::string_view name) {
    // The spelling must match exactly, case included, unlike the case-insensitive name match for
    // ident=; the first matching name wins.
    for (const NamedNumber& named : kPanelWindowNames)
        if (name == named.name) return named.value;
    return std::nullopt;
}

std::string panel_window_name(uint32_t ident) {
    // The first name with that value is returned; an unknown ident gives an empty string.
    for (const NamedNumber& named : kPanelWindowNames)
        if (ident == named.value) return named.name;
    return {};
}

// 3 gives "[Window03]".
std::string window_section_name(int number) { return "[Window" + two_digits(number) + "]"; }

}  // namespace host
