/*
 * Draws one installed gauge to a PNG file and registers the script command that draws a script's
 * current instance. render_command builds its own session, applies the run options, installs the
 * gauge and prepares its bitmaps for drawing. It then either runs the frames and draws once, or,
 * for a sweep, sets the variable at each step, runs the frames again and draws each picture into a
 * labelled contact sheet. draw times the compositing of the instance's drawing elements and
 * gathers its report; before a sweep draws anything, the sheet and each picture are charged
 * against one pixel budget. Outside rendering builds only rendering_not_built,
 * rendering_available, parse_sweep and the argument checks of render_command remain.
 */
#include "host/cli/render_command.h"

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <stdexcept>

#include "host/cli/script.h"
#include "host/model/variable_values.h"

#if defined(PANELHOST_RENDERING)
#include "host/render/contact_sheet.h"
#include "host/render/gauge_renderer.h"
#include "host/render/png_file.h"
#include "host/resources/module_bitmaps.h"
#endif

namespace host::cli {
namespace {

#if defined(PANELHOST_RENDERING)

// strtod must use up the whole text: "1.5x" stops at 'x' and is refused. "inf" and "nan" fail the
// isfinite test, and an empty text is refused outright, because strtod would read it as 0.
double parse_number(const std::string& text, const char* what) {
    char* end = nullptr;
    const double value = std::strtod(text.c_str(), &end);
    if (text.empty() || *end != '\0' || !std::isfinite(value))
        throw std::invalid_argument(std::string(what) + " \"" + text + "\" is not a finite number");
    return value;
}

using Clock = std::chrono::steady_clock;

// Gives fractional milliseconds, so drawings shorter than 1 ms still show a nonzero time.
double milliseconds_since(Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// One picture of an installed instance, with how long the compositing took.
struct Picture {
    Image image;
    RenderReport report;
    double milliseconds = 0;
};

// The session's drawing error, when it has one, is listed ahead of the renderer's own problems.
// The drawn and hidden counts come from the renderer's report alone.
Picture draw(const GaugeInstance& instance, RenderBitmaps& bitmaps, double scale) {
    Picture picture;
    if (!instance.drawing.error.empty()) picture.report.problems.push_back(instance.drawing.error);
    const Clock::time_point start = Clock::now();
    RenderReport report;
    // With no size given, the canvas size follows from the elements at this scale.
    picture.image = render_gauge(instance.drawing.elements, bitmaps, {.scale = scale, .size = std::nullopt}, &report);
    picture.milliseconds = milliseconds_since(start);
    picture.report.drawn = report.drawn;
    picture.report.hidden = report.hidden;
    picture.report.problems.insert(picture.report.problems.end(), report.problems.begin(), report.problems.end());
    return picture;
}

// The instance's bitmaps (the session's own), prepared for drawing.
std::unique_ptr<RenderBitmaps> render_bitmaps_of(const GaugeInstance& instance) {
    // An instance without bitmaps gets an empty set, so drawing still runs and reports its
    // problems rather than failing here.
    return instance.bitmaps ? std::make_unique<RenderBitmaps>(*instance.bitmaps) : std::make_unique<RenderBitmaps>();
}

// Labels a sheet cell "TOKEN=VALUE"; %.6g keeps six significant digits, so token 61 with
// 12.3456789 gives "61=12.3457".
std::string sweep_label(uint32_t token, double value) {
    char text[64];
    std::snprintf(text, sizeof text, "%u=%.6g", token, value);
    return text;
}

Json picture_json(const Picture& picture) {
    return {{"elements_drawn", picture.report.drawn},
            {"elements_hidden", picture.report.hidden},
            {"problems", picture.report.problems}};
}

#endif

}  // namespace

void rendering_not_built() {
    throw std::runtime_error("rendering is not in this build of panelhost (it needs pixman and libpng, "
                             "which are built for Linux only)");
}

bool rendering_available() {
#if defined(PANELHOST_RENDERING)
    return true;
#else
    return false;
#endif
}

// The colons are looked for only after the '=', so the name part cannot be split by a colon.
// "airspeed=0km/h:400km/h:8" gives FROM "0km/h", TO "400km/h" and 8 steps, which is 9 pictures.
// Any text after the second colon, further colons included, goes to parse_i32 as the step count.
Sweep parse_sweep(const std::string& text) {
    const auto equals = text.find('=');
    const auto first_colon = text.find(':', equals == std::string::npos ? 0 : equals);
    const auto second_colon = first_colon == std::string::npos ? first_colon : text.find(':', first_colon + 1);
    if (equals == std::string::npos || second_colon == std::string::npos)
        throw std::invalid_argument("\"" + text + "\" is not NAME=FROM:TO:STEPS (e.g. airspeed=0km/h:400km/h:8)");
    Sweep sweep;
    const TypedVariable variable = parse_variable_name(text.substr(0, equals));
    sweep.token = variable.token;
    sweep.from = parse_variable_value(variable, text.substr(equals + 1, first_colon - equals - 1));
    sweep.to = parse_variable_value(variable, text.substr(first_colon + 1, second_colon - first_colon - 1));
    sweep.steps = parse_i32(text.substr(second_colon + 1), "sweep steps");
    // Zero steps is allowed and draws the single picture at FROM.
    if (sweep.steps < 0 || sweep.steps > kMaxSweepSteps)
        throw std::invalid_argument("sweep steps must lie in 0 .. " + std::to_string(kMaxSweepSteps));
    return sweep;
}

Json render_command(const std::string& module, const std::string& gauge, const RunOptions& options,
                    const RenderRequest& request) {
    // Checked before the build check, so every build answers a missing --out the same way.
    if (request.out.empty()) throw std::invalid_argument("render needs --out FILE");
#if !defined(PANELHOST_RENDERING)
    (void)module, (void)gauge, (void)options;
    rendering_not_built();
#else
    if (const std::string problem = png_name_problem(request.out); !problem.empty()) throw std::invalid_argument(problem);
    check_frame_count(options.frames, "frame count");
    PanelSession session;
    apply_assignments(session.state(), options.assignments);
    for (uint32_t key : options.failures) session.state().set_failure(key, true);
    GaugeInstance& instance = install_gauge(session, session.load(open_module(module)), gauge, options.parameters);
    const std::unique_ptr<RenderBitmaps> prepared = render_bitmaps_of(instance);
    RenderBitmaps& bitmaps = *prepared;
    // At least one frame runs, so the instance has been refreshed before it is drawn.
    const int frames = std::max(options.frames, 1);

    Json out = {{"command", "render"}, {"ok", true}, {"module", instance.module->name()}, {"gauge", gauge},
                {"file", request.out}, {"scale", request.scale}, {"frames", frames}};
    if (!request.sweep) {
        for (int i = 0; i < frames; ++i) session.frame();
        const Picture picture = draw(instance, bitmaps, request.scale);
        write_png(request.out, picture.image);
        out["width"] = picture.image.width;
        out["height"] = picture.image.height;
        out["render_ms"] = picture.milliseconds;
        out.update(picture_json(picture));
        return out;
    }

    const Sweep& sweep = *request.sweep;
    // One picture per value from FROM to TO, both included.
    const int count = sweep.steps + 1;
    // The pictures and the sheet together are one drawing: the sheet the
    // first picture's size gives is checked, and charged, before any picture
    // is drawn, and each picture is charged before it is drawn.
    PixelAccount drawing(kMaxFramePixels, "one drawing");
    std::vector<SheetCell> cells;
    Json pictures = Json::array();
    double slowest = 0, total = 0;
    for (int step = 0; step <= sweep.steps; ++step) {
        const double value = sweep.value(step);
        apply_assignment(session.state(), sweep.token, value);
        for (int i = 0; i < frames; ++i) session.frame();
        // The canvas is measured at each step, because the elements drawn can change with the
        // value.
        const auto [width, height] = gauge_canvas_size(instance.drawing.elements, bitmaps, {.scale = request.scale, .size = std::nullopt});
        // The sheet is sized from the first picture. For example, 9 pictures of 100 x 80 pixels
        // charge the sheet's area plus 9 * 8000 pixels up front. The 72000 for the pictures is
        // then refunded, which leaves the sheet charged, and each picture is charged again as it
        // is drawn, at its own size.
        if (step == 0) {
            const auto [sheet_width, sheet_height] = contact_sheet_size(count, width, height);
            const std::string pictures = std::to_string(count) + " pictures of " + std::to_string(width) + " x " +
                                         std::to_string(height) + " pixels";
            // The sheet's own size is checked first; only when it passes is the budget charged.
            std::string why = image_over_budget("the contact sheet", sheet_width, sheet_height);
            if (why.empty())
                why = drawing.charge(sheet_width * sheet_height + int64_t(count) * width * height,
                                     "the contact sheet and its " + pictures);
            else
                why = "for " + pictures + ", " + why;
            if (!why.empty()) throw RenderError(why + "; draw fewer steps or at a smaller --scale");
            drawing.refund(int64_t(count) * width * height);
        }
        // The 64-bit product keeps a large width times height from overflowing int.
        if (const std::string why = drawing.charge(int64_t(width) * height, "picture " + std::to_string(step + 1));
            !why.empty())
            throw RenderError(why);
        Picture picture = draw(instance, bitmaps, request.scale);
        slowest = std::max(slowest, picture.milliseconds);
        total += picture.milliseconds;
        Json cell = {{"value", value}};
        cell.update(picture_json(picture));
        pictures.push_back(cell);
        // The image is moved into the cell, so the picture's pixels are not held twice.
        cells.push_back({std::move(picture.image), sweep_label(sweep.token, value)});
    }
    const Image sheet = contact_sheet(cells);
    write_png(request.out, sheet);
    out["sweep"] = {{"token", sweep.token}, {"from", sweep.from}, {"to", sweep.to}, {"steps", sweep.steps}};
    out["width"] = sheet.width;
    out["height"] = sheet.height;
    // The mean divides by the number of cells, which is never zero because step 0 always runs.
    out["render_ms"] = {{"mean", total / double(cells.size())}, {"slowest", slowest}};
    out["pictures"] = pictures;
    return out;
#endif
}

// Registering replaces the "render" entry of the script table; without the renderer nothing is
// registered, and the script's render answers that it is unavailable.
void register_render_script_command() {
#if defined(PANELHOST_RENDERING)
    register_script_command("render", [](ScriptContext& context, const std::vector<std::string>& words,
                                         const std::string&) {
        const char* usage = "usage: render FILE [--scale S]";
        // Accepts exactly "FILE" or "FILE --scale S".
        if (words.size() != 1 && !(words.size() == 3 && words[1] == "--scale")) throw std::invalid_argument(usage);
        const double scale = words.size() == 3 ? parse_number(words[2], "scale") : 1.0;
        GaugeInstance* instance = context.session.find(context.instance);
        if (!instance) throw std::runtime_error("no gauge instance is installed");
        // An instance that has never run a frame has nothing to draw yet, so one frame is run
        // first.
        if (instance->drawing.frames == 0) context.session.frame();
        const auto bitmaps = render_bitmaps_of(*instance);
        const Picture picture = draw(*instance, *bitmaps, scale);
        write_png(words[0], picture.image);
        Json out = {{"instance", instance->id}, {"file", words[0]},         {"width", picture.image.width},
                    {"height", picture.image.height}, {"render_ms", picture.milliseconds}};
        out.update(picture_json(picture));
        return out;
    });
#endif
}

}  // namespace host::cli
