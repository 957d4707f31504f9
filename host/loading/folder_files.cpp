/*
 * Turns a name from a panel file into an open file inside one folder. It first refuses empty,
 * zero-byte, absolute and ".."-climbing names, and foldered names for modules. It then tries the
 * exact spelling, and after that a case-blind match found part by part in directory listings.
 * Every attempt opens through open_in_folder.
 */
#include "host/loading/folder_files.h"

#include <algorithm>
#include <cctype>

namespace host {
namespace {

// Works byte by byte through unsigned char, since std::tolower is undefined for negative values.
std::string lower(std::string text) {
    for (char& c : text) c = char(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

}  // namespace

FolderLookup find_in_folder(const std::filesystem::path& folder, std::string name, FolderNames names,
                            std::uintmax_t max_bytes, FolderWalk walk) {
    FolderLookup lookup;
    // Done before the checks, so "a\..\b" is seen as climbing out.
    std::replace(name.begin(), name.end(), '\\', '/');
    if (name.empty() || name.find_first_not_of(' ') == std::string::npos) {
        lookup.refusal = "the name is empty";
        return lookup;
    }
    if (name.find('\0') != std::string::npos) {
        lookup.refusal = "the name holds a zero byte";
        return lookup;
    }
    // A second character of ':' marks a drive-letter path such as "C:x", which is also refused as
    // absolute.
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

    // The exact spelling first, then each part matched in any case. The
    // listing only finds a spelling: the opening decides what may be read.
    auto open = [&](const std::filesystem::path& spelled) {
        OpenedInput opened = open_in_folder(folder, spelled, max_bytes, walk);
        if (opened.file) lookup.file = std::move(opened.file);
        else if (!opened.missing) lookup.refusal = "\"" + name + "\" " + opened.problem;
        // Returns true when the spelling named something, whether opened or refused; only a
        // missing file lets the case-blind search run.
        return !opened.missing;
    };
    if (open(relative)) return lookup;
    std::error_code error;
    std::filesystem::path spelled, found = folder;
    for (const auto& part : relative) {
        if (part == "." || part.empty()) continue;
        bool matched = false;
        // A folder that cannot be listed yields no entries, so the name is simply not found; the
        // first entry that matches in any case wins.
        for (const auto& candidate : std::filesystem::directory_iterator(found, error)) {
            if (lower(candidate.path().filename().string()) == lower(part.string())) {
                found = candidate.path();
                spelled /= candidate.path().filename();
                matched = true;
                break;
            }
        }
        if (!matched) return lookup;
    }
    open(spelled);
    return lookup;
}

}  // namespace host
