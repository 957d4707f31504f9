/*
 * Watches each distinct parent folder of the given files with one nonblocking inotify descriptor,
 * and changed() drains the pending events, rebuilding each event's path from its folder and name
 * and keeping only paths in the watched set. Both the set and the folders come from normalised
 * paths, so a rebuilt path matches only if written the same way. Failures never throw: they are
 * appended to problems_ and the watch carries on with less.
 */
#include "host/live/file_watch.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string>

#if defined(__linux__)
#include <sys/inotify.h>
#include <unistd.h>
#endif

namespace host {
namespace {

// If the path cannot be made absolute, it is normalised as given, so such a file's folder and
// events still compare in the same form.
std::filesystem::path normalised(const std::filesystem::path& file) {
    std::error_code error;
    const std::filesystem::path absolute = std::filesystem::absolute(file, error);
    return (error ? file : absolute).lexically_normal();
}

}  // namespace

FileWatch::FileWatch(const std::vector<std::filesystem::path>& files) {
    for (const std::filesystem::path& file : files) files_.insert(normalised(file));
#if defined(__linux__)
    fd_ = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (fd_ < 0) {
        problems_.push_back(std::string("files are not watched for changes: ") + std::strerror(errno));
        return;
    }
    for (const std::filesystem::path& file : files_) {
        const std::filesystem::path folder = file.parent_path();
        // Files sharing a folder share one watch.
        if (std::any_of(folders_.begin(), folders_.end(), [&](const auto& watched) { return watched.second == folder; }))
            continue;
        if (folders_.size() == kMaxWatchedFolders) {
            problems_.push_back(folder.string() + " is not watched: " + std::to_string(kMaxWatchedFolders) +
                                " folders are the most watched");
            continue;
        }
        // Written and closed, created, or moved in: the ways an editor or linker puts a new file
        // under a name.
        const int watch = inotify_add_watch(fd_, folder.c_str(), IN_CLOSE_WRITE | IN_CREATE | IN_MOVED_TO);
        if (watch < 0)
            problems_.push_back(folder.string() + " is not watched: " + std::strerror(errno));
        else
            folders_.emplace_back(watch, folder);
    }
#else
    problems_.push_back("files are watched for changes on Linux only");
#endif
}

FileWatch::~FileWatch() {
#if defined(__linux__)
    if (fd_ >= 0) close(fd_);
#endif
}

std::set<std::filesystem::path> FileWatch::changed() {
    std::set<std::filesystem::path> out;
#if defined(__linux__)
    if (fd_ < 0) return out;
    // Aligned so the buffer can be read as inotify_event records.
    alignas(inotify_event) char buffer[16 * 1024];
    for (;;) {
        const ssize_t length = read(fd_, buffer, sizeof buffer);
        if (length <= 0) break;  // EAGAIN: nothing more for now
        // Walks records while a whole header still fits in what was read.
        for (ssize_t at = 0; at + ssize_t(sizeof(inotify_event)) <= length;) {
            const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
            // Advances before any skip, so a dropped record still moves the walk on.
            at += ssize_t(sizeof(inotify_event)) + ssize_t(event->len);
            // A zero length is an event with no name; a record whose name runs past the read is
            // dropped.
            if (event->len == 0 || at > length) continue;
            const auto folder = std::find_if(folders_.begin(), folders_.end(),
                                             [&](const auto& watched) { return watched.first == event->wd; });
            if (folder == folders_.end()) continue;
            // The name is padded with nulls up to len, hence strnlen.
            const std::filesystem::path file = folder->second / std::string(event->name, strnlen(event->name, event->len));
            if (files_.count(file)) out.insert(file);
        }
    }
#endif
    return out;
}

}  // namespace host
