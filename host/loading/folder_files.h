// Loading: files named by a panel (modules, backgrounds) found inside the one
// folder they may come from.
//
// A panel file names modules by file name and backgrounds by a path inside
// the panel's folder, spelled in any case and with '\' or '/' between folders
// (panel files come from a system whose file names are case-blind). What it
// names is untrusted: a name that is an absolute path, climbs out with "..",
// or (for modules) has any folder part is refused, and so is a file found
// through a link whose target lies outside the folder. A refusal says why;
// a name that is fine but matches no file is simply not found.
#pragma once

#include <filesystem>
#include <optional>
#include <string>

namespace host {

struct FolderLookup {
    std::optional<std::filesystem::path> file;  // the regular file found
    std::string refusal;                         // why the name may not be used; empty when it may
};

enum class FolderNames {
    FileNameOnly,    // modules: a file name in the folder itself
    WithSubfolders,  // backgrounds: a relative path inside the folder
};

// Finds `name` in `folder` under the rules above.
FolderLookup find_in_folder(const std::filesystem::path& folder, std::string name, FolderNames names);

}  // namespace host
