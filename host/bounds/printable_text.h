// Bounds: text is bytes, shown safely.
//
// Texts the host is given (scripts, file names, panel titles, keys,
// parameter texts) are kept as the bytes given: a Winsel button reads its
// parameter text as bytes, and a panel title written on Windows is
// Windows-1252. They are converted only when printed as JSON, by one rule:
// valid UTF-8 stays as it is; every byte that does not start a valid UTF-8
// sequence is read as Windows-1252 (its five unassigned bytes become the
// control character of the same number). Printing never throws.
#pragma once

#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace host {

// `text` with its ASCII letters in lower case (names in panel files and
// folders are compared case-blind, as the system they come from does).
std::string ascii_lower(std::string_view text);

// `bytes` as UTF-8 under the rule above.
std::string printable_text(std::string_view bytes);

// `record` as JSON text (`indent` -1: one line), every string and key
// passed through printable_text. Every JSON the host prints goes through it.
std::string dump_json(const nlohmann::ordered_json& record, int indent = -1);

}  // namespace host
