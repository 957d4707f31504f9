/*
 * Keeps the live views shared by subject and size. Each view is owned by its holders' shared
 * pointers, while views_ keeps only weak references under mutex_. open finds or makes a view.
 * drop_drawings and rebuild carry the held views across a reloaded panel. pack_view turns a view's
 * latest drawing into a changes message over the picture its holders last got, keeping last_frame,
 * whole_wanted and a two-second frame rate on the LiveView itself.
 */
#include "host/live/live_views.h"

#include <algorithm>
#include <nlohmann/json.hpp>
#include <stdexcept>

#include "host/bounds/printable_text.h"
#include "host/live/screen_changes.h"

namespace host {

ViewSubject view_subject(const ViewChoice& choice) {
    if (!choice.gauge.empty()) return {ViewKind::Gauge, choice.gauge};
    if (!choice.window.empty()) return {ViewKind::Window, choice.window};
    return {ViewKind::Screen, {}};
}

std::shared_ptr<LiveView> LiveViews::open(const PanelLayout& screen, const ViewChoice& choice) {
    const ViewSubject subject = view_subject(choice);
    const bool fitted = choice.width != 0 || choice.height != 0;
    // The key is the subject's name, then the fitted size or "1". So a subject at its own scale
    // and the same subject fitted to 320 by 240 are separate views.
    const std::string key =
        subject.name() + "@" + (fitted ? std::to_string(choice.width) + "x" + std::to_string(choice.height) : "1");
    {
        std::lock_guard lock(mutex_);
        // An expired entry falls through, and a new view is built for its key.
        if (const auto found = views_.find(key); found != views_.end())
            if (auto view = found->second.lock()) return view;
    }
    // Drawn outside the lock: it reads the backgrounds.
    const std::optional<ViewPixels> fit =
        fitted ? std::optional<ViewPixels>(ViewPixels{choice.width, choice.height}) : std::nullopt;
    auto view = std::make_shared<LiveView>(subject, fit, std::make_unique<PanelView>(screen, subject, fit));
    std::lock_guard lock(mutex_);
    // Expired entries are swept before counting, so the limit counts only views someone still
    // holds.
    std::erase_if(views_, [](const auto& entry) { return entry.second.expired(); });
    // Looked up again: another caller may have made the same view while this one drew. That view
    // is returned, and this one goes with its local pointer.
    if (const auto found = views_.find(key); found != views_.end())
        if (auto other = found->second.lock()) return other;
    if (views_.size() >= kMaxLiveViews)
        throw std::invalid_argument("the live panel draws at most " + std::to_string(kMaxLiveViews) +
                                    " views at once; close one first");
    views_[key] = view;
    return view;
}

std::vector<std::shared_ptr<LiveView>> LiveViews::held() {
    std::vector<std::shared_ptr<LiveView>> out;
    std::lock_guard lock(mutex_);
    for (const auto& [key, weak] : views_)
        if (auto view = weak.lock()) out.push_back(std::move(view));
    return out;
}

bool LiveViews::any_held() {
    std::lock_guard lock(mutex_);
    return std::any_of(views_.begin(), views_.end(), [](const auto& entry) { return !entry.second.expired(); });
}

// Only the drawing goes. The LiveView and its holders stay, and view stays null until rebuild lays
// it out again.
void LiveViews::drop_drawings() {
    std::lock_guard lock(mutex_);
    for (const auto& [key, weak] : views_)
        if (auto live = weak.lock()) live->view.reset();
}

void LiveViews::rebuild(const PanelLayout& screen) {
    std::lock_guard lock(mutex_);
    for (auto entry = views_.begin(); entry != views_.end();) {
        const auto live = entry->second.lock();
        // A view already lost is not tried again. A rebuilt view goes whole with last_frame 0, so
        // its holders get a fresh picture over nothing. If building throws, lost keeps the reason
        // and the entry is erased, while holders still see lost on their LiveView.
        if (live && live->lost.empty()) {
            try {
                live->view = std::make_unique<PanelView>(screen, live->subject, live->fit);
                live->whole_wanted = true;
                live->last_frame = 0;
                ++entry;
                continue;
            } catch (const std::exception& error) {
                live->lost = "the panel loaded again cannot show " + live->subject.name() + ": " + error.what();
            }
        }
        // Let go: the next to ask for it is told why.
        entry = views_.erase(entry);
    }
}

LiveViewChanges pack_view(LiveView& live, uint64_t frame, double render_ms) {
    using Clock = std::chrono::steady_clock;
    const Clock::time_point started = Clock::now();
    const PanelView& view = *live.view;
    const Image& picture = view.screen();
    uint64_t base = live.last_frame;
    std::vector<ScreenRect> rects;
    // exchange clears the request in the same step, so a request arriving after it is served by
    // the next frame. A base of 0 means the holders have no picture yet.
    if (live.whole_wanted.exchange(false) || base == 0) {
        rects = {{0, 0, picture.width, picture.height}};
        base = 0;
    } else {
        // What the renderer drew again is what changed: no comparison needed.
        for (const PixelRect& rect : view.dirty()) rects.push_back({rect.x, rect.y, rect.width, rect.height});
        // Past kMaxChangedRects, the areas collapse into their bounding box. Example: (0,0,10,10)
        // and (50,20,5,5) become (0,0,55,25).
        if (rects.size() > kMaxChangedRects) {
            int left = picture.width, top = picture.height, right = 0, bottom = 0;
            for (const ScreenRect& rect : rects) {
                left = std::min(left, rect.x), top = std::min(top, rect.y);
                right = std::max(right, rect.x + rect.width), bottom = std::max(bottom, rect.y + rect.height);
            }
            rects = {{left, top, right - left, bottom - top}};
        }
    }
    // Nothing was drawn again, so there is no message and last_frame is left as it was.
    if (rects.empty()) return {&live, frame, base, nullptr};
    live.last_frame = 0;  // until the message is made: a failure starts over whole
    const std::vector<EncodedRect> encoded = encode_rects(picture, rects);
    const Clock::time_point encoded_at = Clock::now();
    live.frame_times.push_back(encoded_at);
    // Times more than two seconds older than this one are dropped, keeping at least one. fps is
    // intervals over span: five times spanning one second give 4.
    while (live.frame_times.size() > 1 && encoded_at - live.frame_times.front() > std::chrono::seconds(2))
        live.frame_times.pop_front();
    double fps = 0;
    if (live.frame_times.size() > 1)
        fps = (live.frame_times.size() - 1) /
              std::chrono::duration<double>(live.frame_times.back() - live.frame_times.front()).count();
    std::size_t bytes = 0;
    // Counts only the areas' headers and PNGs, not the message header or the figures.
    for (const EncodedRect& rect : encoded) bytes += kRectHeaderBytes + rect.png.size();
    // diff_ms is reported as zero because no two pictures are compared here.
    const std::string figures = dump_json(nlohmann::ordered_json{
        {"frame", frame},
        {"frames_per_second", fps},
        {"render_ms", render_ms},
        {"diff_ms", 0.0},
        {"encode_ms", std::chrono::duration<double, std::milli>(encoded_at - started).count()},
        {"rects", rects.size()},
        {"frame_bytes", bytes},
        {"scale", view.scale()},
        {"published_at_ms", published_at_ms()}});
    auto message = std::make_shared<const std::string>(
        changes_message(frame, base, picture.width, picture.height, encoded, figures));
    // Set only once the message exists, so the next frame's base is this picture.
    live.last_frame = frame;
    return {&live, frame, base, std::move(message)};
}

}  // namespace host
