/*
 * Implements two rendering commands. render-panel loads a panel folder, applies assignments and
 * failures, runs host frames and writes one PNG of the screen, one window or a group of windows.
 * play-flight drives the host state frame by frame from a replayed recording or a SteppedFlight,
 * optionally writing numbered PNG frames, a recording file and an ffmpeg video. Both return JSON
 * reports. Without PANELHOST_RENDERING the rendering parts are compiled out and each command ends
 * in rendering_not_built() after its argument checks.
 */
#include "host/cli/panel_render_command.h"

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <stdexcept>

#include "host/cli/panel_command.h"
#include "host/cli/render_command.h"
#include "host/cli/stepped_flight.h"
#include "host/model/aircraft_model.h"
#include "host/model/demo_flight.h"
#include "host/recording/recording_player.h"

#if defined(PANELHOST_RENDERING)
#include "host/render/loaded_folder.h"
#include "host/render/png_file.h"
#include "host/views/panel_view.h"
#endif

namespace host::cli {
namespace {

#if defined(PANELHOST_RENDERING)

using Clock = std::chrono::steady_clock;

double milliseconds_since(Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

Json open_windows(const PanelLayout& layout, const HostState& state) {
    Json out = Json::array();
    for (const ScreenWindow& window : layout.windows())
        if (PanelLayout::is_open(window, state)) out.push_back(window.placed->window->title);
    return out;
}

// Zero-padded names, so frame 7 gives frame_00007.png, match the frame_%05d.png pattern handed to
// ffmpeg at the end of play-flight.
std::string frame_name(int index) {
    char name[32];
    std::snprintf(name, sizeof name, "frame_%05d.png", index);
    return name;
}

// play-flight warns when its frames would take more than this.
constexpr double kFramesWarningBytes = 200e6;

// Seconds to one decimal: phase times read as the flight's tenths.
double rounded_tenth(double seconds) { return std::round(seconds * 10) / 10; }

// Asks the shell whether ffmpeg is found on the PATH; any nonzero exit status counts as absent.
bool ffmpeg_available() { return std::system("command -v ffmpeg >/dev/null 2>&1") == 0; }

// Quotes a path for the shell.
std::string quoted(const std::filesystem::path& path) {
    std::string out = "'";
    // Each single quote becomes '\'' (close, escaped quote, reopen), so it's becomes 'it'\''s' and
    // the shell still sees one word.
    for (char c : path.string()) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return out + "'";
}

// Modules come from beside panelhost unless --gauges names a folder.
std::filesystem::path gauges_dir_or_default(const std::filesystem::path& gauges_dir) {
    return gauges_dir.empty() ? module_directory() : gauges_dir;
}

#endif

}  // namespace

Json render_panel_command(const PanelRenderRequest& request) {
    // Checked before the rendering guard, so a missing --out is reported even in builds without
    // rendering.
    if (request.out.empty()) throw std::invalid_argument("render-panel needs --out FILE");
#if !defined(PANELHOST_RENDERING)
    rendering_not_built();
#else
    if (const std::string problem = png_name_problem(request.out); !problem.empty()) throw std::invalid_argument(problem);
    check_frame_count(request.run.frames, "frame count");
    host::LoadedFolder folder(request.panel_dir, gauges_dir_or_default(request.gauges_dir), request.screen);
    HostState& state = folder.session.state();
    apply_assignments(state, request.run.assignments);
    // Failures are set before any host frame runs, so the first frame already sees them.
    for (uint32_t key : request.run.failures) state.set_failure(key, true);

    // --window: every window sharing an ident, or one by its number or title.
    std::vector<const ScreenWindow*> alone;
    // With "all", every window that has an ident is opened and alone stays empty, so the whole
    // screen is drawn and its open windows listed.
    if (request.window == "all") {
        for (const ScreenWindow& window : folder.layout->windows())
            if (const auto ident = window.placed->window->ident) state.open_window(*ident);
    } else if (!request.window.empty()) {
        alone = select_windows(*folder.layout, request.window);
        if (alone.empty())
            throw std::invalid_argument("the panel has no window " + request.window +
                                        " (give all, an ident name or number, a [WindowNN] number or a title)");
    }
    // A frame count below 1 still runs one host frame before drawing.
    const int frames = std::max(request.run.frames, 1);
    for (int i = 0; i < frames; ++i) folder.session.frame();

    // The timer starts after the host frames, so render_ms covers the drawing alone, not the
    // frames or the PNG write.
    const Clock::time_point start = Clock::now();
    RenderReport report;
    Image picture;
    // A single window is drawn alone by the renderer, while several go through a PanelView.
    if (alone.size() == 1) {
        picture = folder.renderer->render_window(*alone.front(), &report);
    } else if (!alone.empty()) {
        // Several windows: as they lie to one another on the screen.
        PanelView view(*folder.layout, {ViewKind::Window, request.window});
        picture = view.render_whole(state, &report);
    } else {
        picture = folder.renderer->render_screen(state, &report);
    }
    const double render_ms = milliseconds_since(start);
    write_png(request.out, picture);
    Json windows = Json::array();
    for (const ScreenWindow* window : alone) windows.push_back(window->placed->window->title);
    // With no selection, the report lists the windows the layout counts as open in the state after
    // the frames.
    if (alone.empty()) windows = open_windows(*folder.layout, state);
    return Json{{"command", "render-panel"}, {"ok", true},
                {"file", request.out},       {"width", picture.width},
                {"height", picture.height},  {"frames", frames},
                {"windows", windows},        {"elements_drawn", report.drawn},
                {"elements_hidden", report.hidden}, {"render_ms", render_ms},
                {"problems", report.problems}, {"messages", Json(folder.messages())}};
#endif
}

Json play_flight_command(const FlightRequest& request) {
    // The negated test also rejects a NaN rate.
    if (!(request.fps > 0 && request.fps <= 60)) throw std::invalid_argument("--fps must lie in (0, 60]");
    if (request.out_dir.empty() && request.record.empty())
        throw std::invalid_argument("play-flight needs --out DIR (the frames) or --record FILE (the variables), or both");
    // A replay or a feed takes the place of the flight, so the default value demo is the only
    // --flight accepted beside them.
    if (!request.replay.empty() && (!request.feed.empty() || request.flight != "demo"))
        throw std::invalid_argument("--replay flies a recording: it takes neither --flight nor --feed");
    if (!request.feed.empty() && request.flight != "demo")
        throw std::invalid_argument("--feed flies the simulator's packets: it takes no --flight");
    // A feed and the model flight have no length of their own, so they need --seconds.
    if ((!request.feed.empty() || request.flight == "model") && !request.seconds)
        throw std::invalid_argument(std::string(request.feed.empty() ? "--flight model" : "--feed") +
                                    " has no end: --seconds says how long to fly");
    if (request.seconds && !(*request.seconds > 0 && *request.seconds <= 3600))
        throw std::invalid_argument("--seconds must lie in (0, 3600]");
    if (request.max_frames && *request.max_frames < 1) throw std::invalid_argument("--max-frames must be at least 1");
    std::shared_ptr<const FlightRecording> replayed;
    // The recording is read before the rendering guard, so an unreadable replay file is reported
    // in every build.
    if (!request.replay.empty())
        replayed = std::make_shared<const FlightRecording>(read_recording_file(request.replay));
#if !defined(PANELHOST_RENDERING)
    rendering_not_built();
#else
    host::LoadedFolder folder(request.panel_dir, gauges_dir_or_default(request.gauges_dir), request.screen);
    HostState& state = folder.session.state();
    std::optional<SteppedFlight> flown;
    // A SteppedFlight is built only when no recording is replayed; the two are never both present.
    if (!replayed)
        flown.emplace(SteppedFlightOptions{.flight = request.flight, .feed = request.feed,
                                           .feed_controls = request.feed_controls, .fps = request.fps,
                                           .script = request.script, .jsbsim = request.jsbsim,
                                           .aircraft_dir = request.aircraft_dir, .seconds = request.seconds},
                      state);
    // A recording's or a flight's own length by default, its rows at the frames' times.
    const double seconds = request.seconds.value_or(
        replayed ? replayed->last_time() - replayed->first_time() + 1 / request.fps : flown->length().value_or(0));
    // Checked again because the default length is derived rather than given.
    if (!(seconds > 0 && seconds <= 3600)) throw std::invalid_argument("--seconds must lie in (0, 3600]");
    const bool drawing = !request.out_dir.empty();
    if (drawing) std::filesystem::create_directories(request.out_dir);
    std::unique_ptr<RecordingFileWriter> recorder;
    if (!request.record.empty()) recorder = std::make_unique<RecordingFileWriter>(request.record);
    std::optional<RecordingPlayer> player;
    if (replayed) player.emplace(replayed);
    // 10 s at 30 fps gives 300 frames; 0.01 s at 30 fps rounds to 0 and is kept at 1.
    const int flight_frames = std::max(1, int(std::lround(seconds * request.fps)));
    const int frame_count = request.max_frames ? std::min(flight_frames, *request.max_frames) : flight_frames;
    const double step = 1.0 / request.fps;
    double render_total = 0, render_slowest = 0;
    Json phases = Json::array();
    Json warnings = Json::array();
    std::string last_phase;
    uintmax_t bytes_written = 0;
    int progress_shown = 0;  // tenths of the frames reported on standard error
    const Clock::time_point start = Clock::now();
    for (int index = 0; index < frame_count; ++index) {
        const double time = index * step;
        if (player) {
            // One host frame per recorded row up to this frame's time (the
            // variables the frame reads are the row's, recorded as well).
            player->advance_to(replayed->first_time() + time, state, [&] {
                // rows_passed() - 1 is the row just applied, so each recorded line carries that
                // row's own time rather than the frame's time.
                if (recorder) recorder->write(player->recording().time(player->rows_passed() - 1), state);
                folder.session.frame();
            });
        } else {
            // The flight sets the state first, then it is recorded, then the host frame reads it,
            // so the recording matches what the frame saw.
            flown->frame(index, state);
            // Recorded as the frame reads them.
            if (recorder) recorder->write(time, state);
            folder.session.frame();
            // last_phase starts empty, so the first non-empty phase is logged at frame 0 and later
            // entries only on a change.
            if (const std::string phase = flown->phase(); phase != last_phase) {
                last_phase = phase;
                phases.push_back({{"phase", last_phase}, {"frame", index}, {"time", rounded_tenth(time)}});
            }
        }
        if (drawing) {
            const Clock::time_point render_start = Clock::now();
            // Frames are drawn without a report, so play-flight collects no element counts or
            // problems.
            const Image picture = folder.renderer->render_screen(state);
            const double render_ms = milliseconds_since(render_start);
            render_total += render_ms;
            render_slowest = std::max(render_slowest, render_ms);
            const std::filesystem::path file = request.out_dir / frame_name(index);
            write_png(file, picture);
            std::error_code size_error;
            const uintmax_t size = std::filesystem::file_size(file, size_error);
            // A size that cannot be read is left out of bytes_written rather than failing the run.
            if (!size_error) bytes_written += size;
            if (index == 0 && !size_error && frame_count > 1) {
                // Warn before the folder fills: the first frame's size times the count.
                const double estimate = double(size) * frame_count;
                // A first frame of 1.5 MB times 300 frames estimates 450 MB, above the 200 MB
                // limit, so the warning is both returned and printed.
                if (estimate > kFramesWarningBytes) {
                    char text[320];
                    std::snprintf(text, sizeof text,
                                  "%d frames of about %.0f KB each will take about %.0f MB in %s; "
                                  "--fps, --seconds or --max-frames make fewer",
                                  frame_count, double(size) / 1000, estimate / 1e6, request.out_dir.string().c_str());
                    warnings.push_back(text);
                    std::fprintf(stderr, "play-flight: warning: %s\n", text);
                }
            }
        }
        // Progress is printed in tenths: with 25 frames, index 4 gives 5 * 10 / 25 = 2, printed as
        // 20 %. Runs of fewer than 10 frames print nothing.
        const int tenths = (index + 1) * 10 / frame_count;
        if (tenths > progress_shown && frame_count >= 10) {
            progress_shown = tenths;
            std::fprintf(stderr, "play-flight: %d of %d frames %s (%d %%)\n", index + 1, frame_count,
                         drawing ? "written" : "run", tenths * 10);
        }
    }
    // total_ms covers the host frames, recording, drawing and PNG writes, which is what
    // frames_per_second_written divides by.
    const double total_ms = milliseconds_since(start);
    if (recorder) recorder->close();

    // The render mean is 0 when nothing is drawn; "video" and "video_message" start null and are
    // filled only after frames are written.
    Json out = {{"command", "play-flight"}, {"ok", true},
                {"folder", drawing ? Json(request.out_dir.string()) : Json(nullptr)}, {"frames", frame_count},
                {"fps", request.fps}, {"seconds", seconds},
                {"bytes_written", bytes_written},
                {"render_ms", {{"mean", drawing ? render_total / frame_count : 0.0}, {"slowest", render_slowest}}},
                {"frames_per_second_written", frame_count / (total_ms / 1000)},
                {"phases", phases}, {"warnings", warnings}, {"video", nullptr}, {"video_message", nullptr},
                {"messages", Json(folder.messages())}};
    if (recorder)
        out["recorded"] = {{"file", recorder->file().string()}, {"rows", recorder->rows()}, {"full", recorder->full()}};
    if (flown) out["flight"] = flown->report();
    if (player)
        out["replayed"] = {{"file", request.replay.string()}, {"source", replayed->source},
                           {"rows", replayed->rows()}, {"rows_played", player->rows_passed()},
                           {"ignored_columns", replayed->ignored_columns}};
    // Warns when --max-frames stopped the run before the flight's own end.
    if (frame_count < flight_frames)
        out["warnings"].push_back("--max-frames " + std::to_string(frame_count) + " cut the flight short: it has " +
                                  std::to_string(flight_frames) + " frames");
    if (recorder && recorder->full())
        out["warnings"].push_back("the recording stopped at " + std::to_string(kMaxRecordingRows) + " rows, the most it keeps");
    // The video step runs only when frames were drawn.
    if (!drawing) return out;
    const std::filesystem::path video = request.out_dir / "flight.mp4";
    if (!ffmpeg_available()) {
        out["video_message"] = "no video: ffmpeg is not on the PATH (install it, or join the frames with another "
                               "tool); the frames are in " + request.out_dir.string();
    } else {
        char rate[32];
        std::snprintf(rate, sizeof rate, "%g", request.fps);
        // %g keeps a fractional rate such as 29.97 exact, and the pad filter rounds the width and
        // height up to even numbers, which yuv420p needs.
        const std::string command = "ffmpeg -y -loglevel error -framerate " + std::string(rate) + " -i " +
                                    quoted(request.out_dir / "frame_%05d.png") +
                                    " -pix_fmt yuv420p -vf pad=ceil(iw/2)*2:ceil(ih/2)*2 " + quoted(video);
        // If ffmpeg fails, "video" stays null and the message names the file it could not make.
        if (std::system(command.c_str()) == 0) out["video"] = video.string();
        else out["video_message"] = "ffmpeg could not make " + video.string();
    }
    return out;
#endif
}

}  // namespace host::cli
