// The emulated C runtime (msvcrt): _lock/_unlock, the heap (malloc, calloc,
// realloc, free), memory and string functions, _splitpath, atoi, errno, the
// "C" locale, fwrite/vfprintf/fprintf/printf/puts/fputs/fputc into the
// module's output log, and abort/_amsg_exit/exit, which end the call.
// (_iob, __mb_cur_max and _initterm are bound in windows_api.cpp.)
//
// Limits:
//   kMaxString        1 MB      one string argument (strlen, strcmp, atoi...)
//   kMaxFormat        4096 B    a printf format, and the text one call prints
//   kMaxField         512       a printf field width or precision
//   the heap          64 MB     all the module's allocations (Machine); past
//                               it malloc answers 0, as the C runtime does
// Memory functions (memcpy, memmove, memset, memchr, memcmp, strncmp) may
// cover any range the module may read or write, and are charged one
// instruction-equivalent per 4 bytes: the call's budget bounds them.
#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>

#include "host/loading/i686/windows/support.h"

namespace host::i686 {

using windows::end_call;
using windows::kMaxString;
using windows::over_limit;

namespace {

constexpr std::size_t kMaxFormat = 4096;
constexpr int64_t kMaxField = 512;

}  // namespace

// printf formatting of a module's text: %d %i %u %x %X %o %c %s %p %e %f %g
// with flags, width, precision and the h/l/ll length letters; arguments read
// from the module's stack at `arguments`.
std::string WindowsApi::format(uint32_t format_address, uint32_t arguments) {
    const std::string pattern = machine_.read_string(format_address, kMaxFormat);
    machine_.charge_bytes(pattern.size());
    std::string out;
    auto next_argument = [&]() {
        const uint32_t value = machine_.read<uint32_t>(arguments);
        arguments += 4;
        return value;
    };
    for (std::size_t i = 0; i < pattern.size() && out.size() < kMaxFormat; ++i) {
        if (pattern[i] != '%') {
            out.push_back(pattern[i]);
            continue;
        }
        std::string spec = "%";
        std::size_t j = i + 1;
        while (j < pattern.size() && std::strchr("-+ #0", pattern[j])) spec.push_back(pattern[j++]);
        // Width and precision: digits or '*' (an argument); each bounded, so
        // that no field makes the host write or allocate more than a line.
        auto field = [&](const char* what) {
            int64_t value = 0;
            if (j < pattern.size() && pattern[j] == '*') {
                value = int32_t(next_argument());
                ++j;
            } else {
                while (j < pattern.size() && std::isdigit(static_cast<unsigned char>(pattern[j]))) {
                    value = std::min<int64_t>(value * 10 + (pattern[j] - '0'), kMaxField + 1);
                    ++j;
                }
            }
            if (value > kMaxField || value < -kMaxField) over_limit(std::string("a printf ") + what, kMaxField, "characters");
            return value;
        };
        const bool has_width = j < pattern.size() && (pattern[j] == '*' || std::isdigit(static_cast<unsigned char>(pattern[j])));
        if (has_width) spec += std::to_string(field("field width"));
        if (j < pattern.size() && pattern[j] == '.') {
            ++j;
            // A negative precision from '*' counts as none, as in C.
            const int64_t precision = field("precision");
            if (precision >= 0) spec += "." + std::to_string(precision);
        }
        bool wide = false;
        while (j < pattern.size() && std::strchr("hlLqjzt", pattern[j])) {
            if (pattern[j] == 'l' && j + 1 < pattern.size() && pattern[j + 1] == 'l') wide = true;
            if (pattern[j] == 'q' || pattern[j] == 'j') wide = true;
            ++j;
        }
        if (j >= pattern.size()) break;
        const char conversion = pattern[j];
        i = j;
        // Big enough for any field within the bounds: a double's 309 digits,
        // a point and kMaxField decimals, or kMaxField of padding.
        char piece[2 * kMaxField + 400];
        switch (conversion) {
            case '%': out.push_back('%'); continue;
            case 'd': case 'i': case 'u': case 'x': case 'X': case 'o': case 'c': {
                uint64_t value = next_argument();
                if (wide) value |= uint64_t(next_argument()) << 32;
                spec += "ll";
                spec.push_back(conversion == 'c' ? 'u' : conversion);
                if (conversion == 'c') {
                    out.push_back(char(value));
                    continue;
                }
                if (conversion == 'd' || conversion == 'i') {
                    const int64_t signed_value = wide ? int64_t(value) : int64_t(int32_t(uint32_t(value)));
                    std::snprintf(piece, sizeof piece, spec.c_str(), static_cast<long long>(signed_value));
                } else {
                    std::snprintf(piece, sizeof piece, spec.c_str(), static_cast<unsigned long long>(value));
                }
                break;
            }
            case 'p':
                std::snprintf(piece, sizeof piece, "%08X", next_argument());
                break;
            case 'e': case 'E': case 'f': case 'F': case 'g': case 'G': {
                const double value = machine_.read<double>(arguments);
                arguments += 8;
                spec.push_back(conversion);
                std::snprintf(piece, sizeof piece, spec.c_str(), value);
                break;
            }
            case 's': {
                const uint32_t text = next_argument();
                spec.push_back('s');
                const std::string value = text ? machine_.read_string(text, kMaxFormat) : "(null)";
                machine_.charge_bytes(value.size());
                std::snprintf(piece, sizeof piece, spec.c_str(), value.c_str());
                break;
            }
            default: out += spec; out.push_back(conversion); continue;
        }
        out += piece;
    }
    out.resize(std::min(out.size(), kMaxFormat));
    machine_.charge_bytes(out.size());
    return out;
}

void WindowsApi::add_msvcrt() {
    constexpr auto cdecl_ = Convention::Cdecl;
    const char* m = "msvcrt";
    auto nothing = [](StubCall&) {};
    add(m, "_lock", cdecl_, 0, nothing);
    add(m, "_unlock", cdecl_, 0, nothing);
    add(m, "abort", cdecl_, 0, [](StubCall&) { end_call("the module called abort()"); });
    add(m, "_amsg_exit", cdecl_, 0, [](StubCall& c) {
        end_call("the module's C runtime stopped with runtime error " + std::to_string(c.argument(0)));
    });
    add(m, "exit", cdecl_, 0, [](StubCall& c) { end_call("the module called exit(" + std::to_string(c.argument(0)) + ")"); });
    add(m, "_exit", cdecl_, 0, [](StubCall& c) { end_call("the module called _exit(" + std::to_string(c.argument(0)) + ")"); });

    add(m, "malloc", cdecl_, 0, [this](StubCall& c) { c.result(machine_.allocate(c.argument(0), false)); });
    add(m, "calloc", cdecl_, 0, [this](StubCall& c) {
        const uint64_t bytes = uint64_t(c.argument(0)) * c.argument(1);
        c.result(bytes > 0xFFFFFFFFu ? 0 : machine_.allocate(uint32_t(bytes), true));
    });
    add(m, "realloc", cdecl_, 0, [this](StubCall& c) { c.result(machine_.reallocate(c.argument(0), c.argument(1))); });
    add(m, "free", cdecl_, 0, [this](StubCall& c) { machine_.release(c.argument(0)); });

    // Ranges the module hands in: charged, and held to what module code may
    // read or write.
    auto reads = [this](uint32_t address, uint32_t size) -> const uint8_t* {
        machine_.charge_bytes(size);
        return machine_.guest_pointer(address, size, false);
    };
    auto writes = [this](uint32_t address, uint32_t size) -> uint8_t* {
        machine_.charge_bytes(size);
        return machine_.guest_pointer(address, size, true);
    };
    auto copy = [reads, writes](StubCall& c) {
        const uint32_t size = c.argument(2);
        if (size) {
            const uint8_t* from = reads(c.argument(1), size);
            std::memmove(writes(c.argument(0), size), from, size);
        }
        c.result(c.argument(0));
    };
    add(m, "memcpy", cdecl_, 0, copy);
    add(m, "memmove", cdecl_, 0, copy);
    add(m, "memset", cdecl_, 0, [writes](StubCall& c) {
        const uint32_t size = c.argument(2);
        if (size) std::memset(writes(c.argument(0), size), int(c.argument(1) & 0xFF), size);
        c.result(c.argument(0));
    });
    add(m, "memchr", cdecl_, 0, [reads](StubCall& c) {
        const uint32_t size = c.argument(2);
        if (!size) return c.result(0);
        const uint8_t* begin = reads(c.argument(0), size);
        const auto* found = static_cast<const uint8_t*>(std::memchr(begin, int(c.argument(1) & 0xFF), size));
        c.result(found ? c.argument(0) + uint32_t(found - begin) : 0);
    });
    add(m, "memcmp", cdecl_, 0, [reads](StubCall& c) {
        const uint32_t size = c.argument(2);
        c.result(size ? uint32_t(std::memcmp(reads(c.argument(0), size), reads(c.argument(1), size), size)) : 0);
    });
    // A string argument, charged by its length.
    auto string_at = [this](uint32_t address) {
        std::string text = machine_.read_string(address, kMaxString);
        machine_.charge_bytes(text.size());
        return text;
    };
    add(m, "strlen", cdecl_, 0, [string_at](StubCall& c) { c.result(uint32_t(string_at(c.argument(0)).size())); });
    add(m, "strcmp", cdecl_, 0, [string_at](StubCall& c) {
        c.result(uint32_t(std::strcmp(string_at(c.argument(0)).c_str(), string_at(c.argument(1)).c_str())));
    });
    add(m, "strncmp", cdecl_, 0, [this](StubCall& c) {
        const uint32_t first = c.argument(0), second = c.argument(1), limit = c.argument(2);
        // Compares at most `limit` bytes, stopping at a terminator, as the C
        // function does: neither string needs a terminator past the limit.
        // Byte runs are taken a page at a time, each charged.
        for (uint32_t done = 0; done < limit;) {
            const uint32_t run = std::min({limit - done, 0x1000 - ((first + done) & 0xFFF), 0x1000 - ((second + done) & 0xFFF)});
            machine_.charge_bytes(run);
            const uint8_t* a = machine_.guest_pointer(first + done, run, false);
            const uint8_t* b = machine_.guest_pointer(second + done, run, false);
            for (uint32_t i = 0; i < run; ++i) {
                if (a[i] != b[i]) return c.result(a[i] < b[i] ? 0xFFFFFFFF : 1);
                if (a[i] == 0) return c.result(0);
            }
            done += run;
        }
        c.result(0);
    });
    add(m, "strcspn", cdecl_, 0, [string_at](StubCall& c) {
        const std::string text = string_at(c.argument(0));
        const std::string reject = string_at(c.argument(1));
        c.result(uint32_t(std::strcspn(text.c_str(), reject.c_str())));
    });
    add(m, "strchr", cdecl_, 0, [string_at](StubCall& c) {
        const std::string text = string_at(c.argument(0));
        const char wanted = char(c.argument(1) & 0xFF);
        const std::size_t at = wanted ? text.find(wanted) : text.size();
        c.result(at == std::string::npos ? 0 : c.argument(0) + uint32_t(at));
    });
    add(m, "_splitpath", cdecl_, 0, [this, writes](StubCall& c) {
        const std::string path = machine_.read_string(c.argument(0), 4 * MAX_PATH);
        // Each part can be as long as the path.
        std::vector<char> parts[4];
        char* native[4] = {};
        for (int i = 0; i < 4; ++i)
            if (c.argument(1 + i)) {
                parts[i].assign(path.size() + 1, 0);
                native[i] = parts[i].data();
            }
        _splitpath(path.c_str(), native[0], native[1], native[2], native[3]);
        for (int i = 0; i < 4; ++i)
            if (native[i]) {
                const std::size_t size = std::strlen(native[i]) + 1;
                std::memcpy(writes(c.argument(1 + i), uint32_t(size)), native[i], size);
            }
    });

    // Output goes to the module's log.
    add(m, "fwrite", cdecl_, 0, [this, reads](StubCall& c) {
        const uint64_t size = uint64_t(c.argument(1)) * c.argument(2);
        const uint32_t shown = uint32_t(std::min<uint64_t>(size, kMaxFormat));
        if (shown) print(std::string(reinterpret_cast<const char*>(reads(c.argument(0), shown)), shown));
        c.result(c.argument(2));
    });
    add(m, "vfprintf", cdecl_, 0, [this](StubCall& c) {
        const std::string text = format(c.argument(1), c.argument(2));
        print(text);
        c.result(uint32_t(text.size()));
    });
    add(m, "fprintf", cdecl_, 0, [this](StubCall& c) {
        const std::string text = format(c.argument(1), c.argument_address(2));
        print(text);
        c.result(uint32_t(text.size()));
    });
    add(m, "printf", cdecl_, 0, [this](StubCall& c) {
        const std::string text = format(c.argument(0), c.argument_address(1));
        print(text);
        c.result(uint32_t(text.size()));
    });
    add(m, "puts", cdecl_, 0, [this](StubCall& c) {
        print(machine_.read_string(c.argument(0), kMaxFormat) + "\n");
        c.result(0);
    });
    add(m, "fflush", cdecl_, 0, [](StubCall& c) { c.result(0); });
    add(m, "fputs", cdecl_, 0, [this](StubCall& c) {
        print(machine_.read_string(c.argument(0), kMaxFormat));
        c.result(0);
    });
    add(m, "fputc", cdecl_, 0, [this](StubCall& c) {
        print(std::string(1, char(c.argument(0))));
        c.result(c.argument(0) & 0xFF);
    });
    add(m, "_errno", cdecl_, 0, [this](StubCall& c) { c.result(errno_); });
    add(m, "strerror", cdecl_, 0, [this](StubCall& c) { c.result(error_text_); });
    add(m, "atoi", cdecl_, 0, [string_at](StubCall& c) { c.result(uint32_t(std::atoi(string_at(c.argument(0)).c_str()))); });
    add(m, "wcslen", cdecl_, 0, [this](StubCall& c) {
        uint32_t length = 0;
        while (machine_.read<uint16_t>(c.argument(0) + length * 2) != 0)
            if (++length > kMaxString) over_limit("a wide string", kMaxString, "characters");
        machine_.charge_bytes(uint64_t(length) * 2);
        c.result(length);
    });
    // The "C" locale: setlocale answers its name, localeconv its decimal point.
    add(m, "setlocale", cdecl_, 0, [this](StubCall& c) { c.result(locale_name_); });
    add(m, "localeconv", cdecl_, 0, [this](StubCall& c) { c.result(locale_conventions_); });
    // No files: reading and closing a descriptor fail.
    add(m, "_read", cdecl_, 0, [](StubCall& c) { c.result(0xFFFFFFFF); });
    add(m, "_close", cdecl_, 0, [](StubCall& c) { c.result(0xFFFFFFFF); });
}

}  // namespace host::i686
