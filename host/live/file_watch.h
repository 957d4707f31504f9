// Live panel: the files a running panel was loaded from, watched for change
// (Linux inotify), so that a rebuilt module, an edited panel.cfg or a
// repainted background is loaded again while the page runs.
//
// Editors and linkers replace a file as often as they rewrite it (a new file
// renamed over the old one), so the folders holding the files are watched,
// not the files: a file counts as changed when it is written and closed,
// created, or moved in under its name. Reading never blocks. At most
// kMaxWatchedFolders folders are watched; events are read into a fixed
// buffer and those of other names are dropped.
#pragma once

#include <filesystem>
#include <set>
#include <vector>

namespace host {

constexpr std::size_t kMaxWatchedFolders = 64;

class FileWatch {
public:
    // Watches the folders of `files`; a folder that cannot be watched is
    // passed over (its files are then not reloaded) and named in problems().
    explicit FileWatch(const std::vector<std::filesystem::path>& files);
    ~FileWatch();
    FileWatch(const FileWatch&) = delete;
    FileWatch& operator=(const FileWatch&) = delete;

    // The watched files changed since the last call, none when nothing did.
    std::set<std::filesystem::path> changed();
    const std::vector<std::string>& problems() const { return problems_; }

private:
    int fd_ = -1;
    std::vector<std::pair<int, std::filesystem::path>> folders_;  // watch descriptor, folder
    std::set<std::filesystem::path> files_;                       // absolute, normalised
    std::vector<std::string> problems_;
};

}  // namespace host
