/*
 * Makes text printable as UTF-8: valid UTF-8 passes through unchanged, and each byte that starts
 * no valid sequence is read as Windows-1252 and re-encoded. utf8_sequence_length is the one
 * validator behind valid_utf8, printable_text and the JSON walk. dump_json copies a record,
 * converting every string and key, only when some string is invalid.
 */
#include "host/bounds/printable_text.h"

namespace host {
namespace {

using Json = nlohmann::ordered_json;

// Windows-1252 for the bytes 0x80 .. 0x9F; 0xA0 .. 0xFF are the Latin-1
// characters of the same number.
constexpr char16_t kWindows1252High[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,
};

// Length of the valid UTF-8 sequence at the start of `text` (no overlong
// forms, no surrogates, nothing past U+10FFFF), or 0 when there is none.
std::size_t utf8_sequence_length(std::string_view text) {
    // Positions past the end read as 0, which is no continuation byte, so a sequence cut off by
    // the end of text gives 0.
    const auto byte = [&](std::size_t i) { return i < text.size() ? static_cast<unsigned char>(text[i]) : 0u; };
    const unsigned lead = byte(0);
    const auto continuation = [&](std::size_t i, unsigned low = 0x80, unsigned high = 0xBF) {
        return byte(i) >= low && byte(i) <= high;
    };
    if (lead < 0x80) return 1;
    // C0 and C1 are left out because they could only encode overlong forms of ASCII.
    if (lead >= 0xC2 && lead <= 0xDF) return continuation(1) ? 2 : 0;
    if (lead >= 0xE0 && lead <= 0xEF) {
        // E0 followed by a byte below A0 would be overlong, and ED followed by a byte above 9F
        // would encode a surrogate. Example: E2 82 AC gives 3.
        const unsigned low = lead == 0xE0 ? 0xA0 : 0x80, high = lead == 0xED ? 0x9F : 0xBF;
        return continuation(1, low, high) && continuation(2) ? 3 : 0;
    }
    if (lead >= 0xF0 && lead <= 0xF4) {
        // F0 needs a second byte of 90 or more to avoid overlong forms; F4 capped at 8F keeps code
        // points at or below U+10FFFF.
        const unsigned low = lead == 0xF0 ? 0x90 : 0x80, high = lead == 0xF4 ? 0x8F : 0xBF;
        return continuation(1, low, high) && continuation(2) && continuation(3) ? 4 : 0;
    }
    return 0;
}

bool valid_utf8(std::string_view text) {
    for (std::size_t at = 0; at < text.size();) {
        const std::size_t length = utf8_sequence_length(text.substr(at));
        if (length == 0) return false;
        at += length;
    }
    return true;
}

// Writes at most three bytes, which is enough for its only callers: Latin-1 bytes and the table's
// entries, all below U+10000.
void append_utf8(std::string& out, char32_t code) {
    if (code < 0x80) {
        out += char(code);
    } else if (code < 0x800) {
        out += char(0xC0 | (code >> 6));
        out += char(0x80 | (code & 0x3F));
    } else {
        out += char(0xE0 | (code >> 12));
        out += char(0x80 | ((code >> 6) & 0x3F));
        out += char(0x80 | (code & 0x3F));
    }
}

// Whether every string and key of `value` is valid UTF-8 already.
bool printable(const Json& value) {
    if (value.is_string()) return valid_utf8(value.get_ref<const std::string&>());
    if (value.is_object()) {
        for (const auto& [key, item] : value.items())
            if (!valid_utf8(key) || !printable(item)) return false;
    } else if (value.is_array()) {
        for (const Json& item : value)
            if (!printable(item)) return false;
    }
    return true;
}

Json printable_copy(const Json& value) {
    if (value.is_string()) return printable_text(value.get_ref<const std::string&>());
    if (value.is_object()) {
        Json out = Json::object();
        for (const auto& [key, item] : value.items()) out[printable_text(key)] = printable_copy(item);
        return out;
    }
    if (value.is_array()) {
        Json out = Json::array();
        for (const Json& item : value) out.push_back(printable_copy(item));
        return out;
    }
    return value;
}

}  // namespace

std::string ascii_lower(std::string_view text) {
    std::string out(text);
    // Only ASCII letters change; bytes of 0x80 and up, UTF-8 sequences included, are left as they
    // are.
    for (char& c : out)
        if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
    return out;
}

std::string printable_text(std::string_view bytes) {
    if (valid_utf8(bytes)) return std::string(bytes);
    std::string out;
    // Each replaced byte grows to two or three bytes; the reservation is only a first guess.
    out.reserve(bytes.size() + bytes.size() / 2);
    for (std::size_t at = 0; at < bytes.size();) {
        const std::size_t length = utf8_sequence_length(bytes.substr(at));
        if (length > 0) {
            out.append(bytes.substr(at, length));
            at += length;
            continue;
        }
        // Only bytes of 0x80 and up get here, since any lower byte is a valid one-byte sequence.
        // For example, 0xE9 followed by a space becomes U+00E9, written as C3 A9.
        const auto byte = static_cast<unsigned char>(bytes[at++]);
        append_utf8(out, byte < 0xA0 ? kWindows1252High[byte - 0x80] : char32_t(byte));
    }
    return out;
}

std::string dump_json(const Json& record, int indent) {
    // Every string is valid UTF-8 by now; the replacing handler is only a
    // guard, so that printing can never throw.
    if (printable(record)) return record.dump(indent, ' ', false, Json::error_handler_t::replace);
    return printable_copy(record).dump(indent, ' ', false, Json::error_handler_t::replace);
}

}  // namespace host
