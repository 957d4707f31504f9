// Loading: files named by a panel (modules, backgrounds) found inside the one
// folder they may come from.
//
// A panel file names modules by file name and backgrounds by a path inside
// the panel's folder, spelled in any case and with '\' or '/' between folders
// (panel files come from a system whose file names are case-blind). What it
// names is untrusted: a name that is an absolute path, climbs out with "..",
// or (for modules) has any folder part is refused, and so is a file found
// through a link that leads out of the folder, a folder, a FIFO, a device or
// a file over the caller's size bound. A refusal says why; a name that is
// fine but matches no file is simply not found. What is found is returned
// open (bounds/input_files.h): the host reads it through that descriptor and
// never opens the name again.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

#include "host/bounds/input_files.h"

namespace host {

struct FolderLookup {
    std::optional<InputFile> file;  // the regular file found, open
    std::string refusal;                         // why the name may not be used; empty when it may
};

enum class FolderNames {
    FileNameOnly,    // modules: a file name in the folder itself
    WithSubfolders,  // backgrounds: a relative path inside the folder
};

// Finds and opens `name` in `folder` under the rules above; a file of more
// than `max_bytes` is refused.
FolderLookup find_in_folder(const std::filesystem::path& folder, std::string name, FolderNames names,
                            std::uintmax_t max_bytes, FolderWalk walk = FolderWalk::Kernel);

}  // namespace host
