// Model: the names a misspelt name was probably meant to be.
//
// One rule for every name a user types: gauge names on the command line and
// in panel files, host variable names and tokens. A name that differs only in
// case is pointed at as it is spelt ("names match exactly"); otherwise the
// known names nearest by edit distance (insertions, deletions and
// substitutions, case ignored) are offered, at most three, nearest first,
// and only those close enough to be a slip: within a third of the longer
// name's length, at least 1.
#pragma once

#include <algorithm>
#include <cctype>
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace host {

// Edit distance between two texts, case ignored. Bounded by the longer
// text's length, and quadratic in time: callers pass names, not files.
inline std::size_t edit_distance(std::string_view a, std::string_view b) {
    const auto folded = [](char c) { return std::tolower(static_cast<unsigned char>(c)); };
    std::vector<std::size_t> row(b.size() + 1);
    for (std::size_t j = 0; j <= b.size(); ++j) row[j] = j;
    for (std::size_t i = 1; i <= a.size(); ++i) {
        std::size_t diagonal = row[0];
        row[0] = i;
        for (std::size_t j = 1; j <= b.size(); ++j) {
            const std::size_t above = row[j];
            row[j] = std::min({row[j] + 1, row[j - 1] + 1, diagonal + (folded(a[i - 1]) == folded(b[j - 1]) ? 0 : 1)});
            diagonal = above;
        }
    }
    return row[b.size()];
}

// The known names nearest to `given`, nearest first (ties in the order given).
inline std::vector<std::string> nearest_names(std::string_view given, const std::vector<std::string>& known,
                                              std::size_t at_most = 3) {
    constexpr std::size_t kLongestCompared = 256;  // a longer text is no slip of a name
    if (given.size() > kLongestCompared) return {};
    std::vector<std::pair<std::size_t, std::size_t>> scored;  // (distance, index)
    for (std::size_t i = 0; i < known.size(); ++i) {
        const std::size_t distance = edit_distance(given, known[i]);
        const std::size_t allowed = std::max<std::size_t>(1, std::max(given.size(), known[i].size()) / 3);
        if (distance <= allowed) scored.emplace_back(distance, i);
    }
    std::stable_sort(scored.begin(), scored.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    std::vector<std::string> out;
    for (std::size_t i = 0; i < scored.size() && out.size() < at_most; ++i) out.push_back(known[scored[i].second]);
    return out;
}

// What a message adds after "no such name": ` (names match exactly: "X")`
// for a difference of case only, ` (nearest: "A", "B")` for near names, and
// nothing when no known name is near.
inline std::string name_suggestion(std::string_view given, const std::vector<std::string>& known) {
    for (const std::string& name : known)
        if (name.size() == given.size() && edit_distance(name, given) == 0 && name != given)
            return " (names match exactly: \"" + name + "\")";
    const std::vector<std::string> near = nearest_names(given, known);
    if (near.empty()) return {};
    std::string text = " (nearest: ";
    for (std::size_t i = 0; i < near.size(); ++i) text += (i ? ", \"" : "\"") + near[i] + "\"";
    return text + ")";
}

}  // namespace host
