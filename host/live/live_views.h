// Live panel: the views its viewers watch (host/views/panel_view.h), each
// drawn every frame while someone holds it, with only what changed sent.
//
// Viewers asking for the same view at the same size share it: one drawing,
// one chain of pictures. A view is let go with its last holder. Each frame
// (on the frame thread) draws every held view under the session lock, then,
// outside it, packs the areas its changed-only renderer drew again as one
// changes message (screen_changes.h) over the view's picture before. A
// viewer that joins or falls behind asks for a whole picture, which the next
// frame packs and sends to every holder of the view.
//
// The views held at once are bounded (kMaxLiveViews); past it a new one is
// refused with the reason.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "host/live/live_input.h"
#include "host/views/panel_view.h"

namespace host {

constexpr std::size_t kMaxLiveViews = 32;

// A picture of one view as a changes message: `frame` drawn over `base`.
// A paced page has at most this many pictures on their way to it.
constexpr std::size_t kPicturesAhead = 2;
// A view waiting for its pages is drawn again at least this often.
constexpr auto kPacedRedrawEvery = std::chrono::seconds(1);

struct LiveViewChanges {
    const LiveView* view = nullptr;
    uint64_t frame = 0;
    uint64_t base = 0;
    std::shared_ptr<const std::string> message;
};

struct LiveView {
    LiveView(const ViewSubject& subject, std::optional<ViewPixels> fit, std::unique_ptr<PanelView> drawn)
        : subject(subject), fit(fit), view(std::move(drawn)) {}
    const ViewSubject subject;
    const std::optional<ViewPixels> fit;  // none: one pixel a unit
    // The view drawn over the panel loaded now: laid out again when the panel
    // is (LiveViews::rebuild). Null once the panel loaded again has not its
    // window or gauge; `lost` then says why. Changed under the session lock
    // on the frame thread only.
    std::unique_ptr<PanelView> view;
    std::string lost;
    std::atomic<bool> whole_wanted{true};  // the next picture goes whole, over nothing
    // Pacing: a page that says which pictures it drew ("drawn") has at most
    // kPicturesAhead on their way. While every push client of the view is
    // that far ahead, the frame thread does not draw it again (but once in
    // kPacedRedrawEvery): its next picture then holds every change since the
    // last one sent, instead of queueing behind it.
    std::atomic<int> holders{0};        // push clients watching it
    std::atomic<int> holders_ahead{0};  // of those, the ones that far ahead
    bool waits_for_holders(std::chrono::steady_clock::time_point now) const {
        const int watching = holders.load();
        return watching > 0 && holders_ahead.load() >= watching && !whole_wanted.load() &&
               now - drawn_at < kPacedRedrawEvery;
    }
    // Frame thread only:
    uint64_t last_frame = 0;  // the picture its holders have (0: none)
    std::chrono::steady_clock::time_point drawn_at{};  // its last drawing
    std::deque<std::chrono::steady_clock::time_point> frame_times;
};

class LiveViews {
public:
    // The view `choice` asks for, shared with others that asked for the
    // same; throws std::invalid_argument with the reason it cannot be had.
    std::shared_ptr<LiveView> open(const PanelLayout& screen, const ViewChoice& choice);
    // The views someone holds.
    std::vector<std::shared_ptr<LiveView>> held();
    bool any_held();
    // A panel loaded again: each held view drops its drawing of the old
    // panel (before that panel goes: the drawing points into it), then is
    // laid out again over `screen`, the new one, and goes whole next. A view
    // the new panel cannot show is let go with the reason; asking for it
    // again says why.
    void drop_drawings();
    void rebuild(const PanelLayout& screen);

private:
    std::mutex mutex_;
    std::map<std::string, std::weak_ptr<LiveView>> views_;  // by subject and size
};

// The subject a choice names (a gauge wins over a window; neither: the screen).
ViewSubject view_subject(const ViewChoice& choice);

// The view drawn in frame `frame` as a changes message over its last
// picture (or whole, when asked or after a failure); no message when
// nothing changed. Frame thread, after PanelView::render.
LiveViewChanges pack_view(LiveView& view, uint64_t frame, double render_ms);

}  // namespace host
