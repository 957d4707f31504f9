#include "host/loading/folder_files.h"

#include <algorithm>
#include <cctype>

namespace host {
namespace {

std::string lower(std::string text) {
    for (char& c : text) c = char(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

// True when `inner` is `outer` or lies below it (both canonical).
bool lies_within(const std::filesystem::path& inner, const std::filesystem::path& outer) {
    auto i = inner.begin();
    for (auto o = outer.begin(); o != outer.end(); ++o, ++i)
        if (i == inner.end() || *i != *o) return false;
    return true;
}

}  // namespace

FolderLookup find_in_folder(const std::filesystem::path& folder, std::string name, FolderNames names) {
    FolderLookup lookup;
    std::replace(name.begin(), name.end(), '\\', '/');
    if (name.empty() || name.find_first_not_of(' ') == std::string::npos) {
        lookup.refusal = "the name is empty";
        return lookup;
    }
    if (name.find('\0') != std::string::npos) {
        lookup.refusal = "the name holds a zero byte";
        return lookup;
    }
    if (name[0] == '/' || (name.size() > 1 && name[1] == ':')) {
        lookup.refusal = "\"" + name + "\" is an absolute path; only files inside " + folder.string() + " may be named";
        return lookup;
    }
    const std::filesystem::path relative(name);
    for (const auto& part : relative)
        if (part == "..") {
            lookup.refusal = "\"" + name + "\" leads out of " + folder.string() + " (\"..\")";
            return lookup;
        }
    if (names == FolderNames::FileNameOnly && name.find('/') != std::string::npos) {
        lookup.refusal = "\"" + name + "\" is a path; a module is named by its file name alone, found in " +
                         folder.string();
        return lookup;
    }

    // The exact spelling first, then each part matched in any case.
    std::error_code error;
    std::filesystem::path found = folder / relative;
    if (!std::filesystem::exists(found, error)) {
        found = folder;
        for (const auto& part : relative) {
            if (part == "." || part.empty()) continue;
            bool matched = false;
            for (const auto& candidate : std::filesystem::directory_iterator(found, error)) {
                if (lower(candidate.path().filename().string()) == lower(part.string())) {
                    found = candidate.path();
                    matched = true;
                    break;
                }
            }
            if (!matched) return lookup;
        }
    }
    if (!std::filesystem::is_regular_file(found, error)) return lookup;

    // Links may be used as long as what they lead to stays in the folder.
    const std::filesystem::path real = std::filesystem::canonical(found, error);
    const std::filesystem::path real_folder = std::filesystem::canonical(folder, error);
    if (error || !lies_within(real, real_folder)) {
        lookup.refusal = "\"" + name + "\" is a link to " + real.string() + ", outside " + folder.string();
        return lookup;
    }
    lookup.file = found;
    return lookup;
}

}  // namespace host
