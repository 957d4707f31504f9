#include "host/panel/panel_loader.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>
#include <map>
#include <optional>
#include <stdexcept>

#include "host/bounds/input_limits.h"
#include "host/bounds/pixel_budget.h"
#include "host/bounds/printable_text.h"
#include "host/bounds/saturating.h"
#include "host/loading/folder_files.h"
#include "host/model/name_suggestions.h"
#include "host/resources/bmp_file.h"

namespace host {

namespace {

// A background is read only as far as its headers say, within the pixel
// budget: its file's size needs no bound of its own.
constexpr std::uintmax_t kNoFileBound = std::numeric_limits<std::uintmax_t>::max();

// The size of a BMP file's bitmap, or why it cannot be had.
struct BackgroundSize {
    std::optional<std::pair<int, int>> pixels;
    std::string problem;  // empty when the size is known
};

BackgroundSize background_size(const InputFile& file, const std::string& name) {
    BackgroundSize size;
    try {
        const BitmapInfo info = read_bmp_file_info(file);
        size.pixels = std::make_pair(info.width, info.height);
    } catch (const BitmapTooLarge& fault) {
        size.problem = image_over_budget("background " + name, fault.width, fault.height, kMaxBitmapSide,
                                         kMaxBitmapPixels) +
                       "; the window has no background";
    } catch (const BitmapError& fault) {
        const std::string reason = fault.what();
        const auto colon = reason.rfind(": ");
        size.problem = "background " + name + " is not a readable BMP file (" +
                       (colon == std::string::npos ? reason : reason.substr(colon + 2)) + ")";
    }
    return size;
}

// The background for a screen `width` pixels wide: the file_NNNN= variant of
// the largest NNNN not above it, else file=, else the smallest variant.
std::pair<std::string, int> chosen_background(const PanelWindow& window, int width) {
    const std::pair<int, std::pair<std::string, int>>* best = nullptr;
    const std::pair<int, std::pair<std::string, int>>* smallest = nullptr;
    for (const auto& variant : window.background_variants) {
        if (variant.first <= width && (!best || variant.first > best->first)) best = &variant;
        if (!smallest || variant.first < smallest->first) smallest = &variant;
    }
    if (best) return best->second;
    if (!window.background.empty()) return {window.background, window.background_line};
    if (smallest) return smallest->second;
    return {};
}

// The screen the panel asks for: as large as its main window is drawn (its
// background, or its size_mm in pixels without one), when that window sizes
// itself rather than taking a share of the screen and fits the budget.
ScreenSize default_screen(const PanelConfig& config, const std::filesystem::path& panel_dir) {
    if (config.windows.empty()) return kDefaultScreen;
    const PanelWindow& main = config.windows.front();
    if (main.screen_size) return kDefaultScreen;
    std::optional<std::pair<int, int>> size;
    if (!main.background.empty()) {
        if (const FolderLookup lookup = find_in_folder(panel_dir, main.background, FolderNames::WithSubfolders,
                                                       kNoFileBound);
            lookup.file)
            size = background_size(*lookup.file, main.background).pixels;
    } else if (main.size) {
        size = std::make_pair(main.size->first, main.size->second > 0 ? main.size->second : main.size->first);
    }
    if (!size || !image_over_budget("the screen", size->first, size->second).empty()) return kDefaultScreen;
    return {size->first, size->second};
}

}  // namespace

ScreenSize parse_screen_size(std::string_view text) {
    const std::string shown = printable_text(std::string(text.substr(0, 40)));
    std::size_t cross = text.find_first_of("xX*");
    std::size_t cross_size = 1;
    if (const std::size_t times = text.find("\u00d7"); times != std::string_view::npos && times < cross)
        cross = times, cross_size = std::string_view("\u00d7").size();
    auto side = [&](std::string_view digits) -> std::optional<int> {
        int value = 0;
        const auto result = std::from_chars(digits.data(), digits.data() + digits.size(), value);
        if (digits.empty() || result.ec != std::errc() || result.ptr != digits.data() + digits.size()) return std::nullopt;
        return value;
    };
    const auto width = cross == std::string_view::npos ? std::nullopt : side(text.substr(0, cross));
    const auto height = cross == std::string_view::npos ? std::nullopt : side(text.substr(cross + cross_size));
    if (!width || !height)
        throw std::invalid_argument("screen size \"" + shown + "\" is not WIDTHxHEIGHT in pixels, e.g. 1280x800");
    if (*width < kMinScreenSide || *height < kMinScreenSide)
        throw std::invalid_argument("screen size " + shown + " is smaller than " + std::to_string(kMinScreenSide) +
                                    " pixels a side");
    if (const std::string why = image_over_budget("a screen", *width, *height); !why.empty())
        throw std::invalid_argument(why);
    return {*width, *height};
}

LoadedPanel load_panel(PanelSession& session, PanelConfig config, const std::filesystem::path& gauges_dir,
                       std::optional<ScreenSize> screen) {
    LoadedPanel panel;
    panel.config = std::move(config);
    panel.messages = panel.config.messages;
    const std::filesystem::path& file = panel.config.file;
    const std::filesystem::path panel_dir = file.parent_path();
    panel.screen = screen ? *screen : default_screen(panel.config, panel_dir);
    auto fault = [&](int line, std::string text) { panel.messages.push_back({file, line, std::move(text)}); };

    // Modules by name in any case. A module that cannot be had is reported
    // once, with the lines that name it.
    struct ModuleSlot {
        std::string name;  // as the first line spells it
        GaugeModule* module = nullptr;
        std::string fault;
        std::vector<int> lines;  // gauge lines naming it while it is missing
    };
    std::map<std::string, ModuleSlot> modules;
    bool too_many_reported = false;
    auto module_named = [&](const std::string& name) -> ModuleSlot& {
        auto [slot, added] = modules.try_emplace(ascii_lower(name));
        if (!added) return slot->second;
        slot->second.name = name;
        // A module is a file name found in the gauges folder, nothing else.
        std::optional<InputFile> found;
        std::string tried;
        for (const std::string& file_name : module_file_names(name)) {
            FolderLookup lookup = find_in_folder(gauges_dir, file_name, FolderNames::FileNameOnly, kMaxModuleFileBytes);
            if (!lookup.refusal.empty()) {
                slot->second.fault = "is refused: " + lookup.refusal;
                return slot->second;
            }
            if (!found) found = std::move(lookup.file);
            tried += (tried.empty() ? "" : " or ") + file_name;
        }
        if (!found) {
            slot->second.fault = "not found (no " + tried + " in " + gauges_dir.string() + ")" +
                                 name_suggestion(name, module_names_in(gauges_dir));
            return slot->second;
        }
        try {
            slot->second.module = &session.load(std::move(*found));
        } catch (const std::exception& error) {
            slot->second.fault = std::string("cannot be loaded: ") + error.what();
        }
        return slot->second;
    };

    for (const PanelWindow& window : panel.config.windows) {
        PlacedWindow& placed = panel.windows.emplace_back();
        placed.window = &window;
        // The background for this screen, from the panel's folder and its
        // subfolders.
        const auto [background_name, background_line] = chosen_background(window, panel.screen.width);
        if (!background_name.empty()) {
            FolderLookup lookup = find_in_folder(panel_dir, background_name, FolderNames::WithSubfolders, kNoFileBound);
            if (!lookup.refusal.empty())
                fault(background_line, "background " + background_name + " is refused: " + lookup.refusal);
            else if (!lookup.file)
                fault(background_line, "background " + background_name + " not found in " + panel_dir.string());
            else if (const BackgroundSize size = background_size(*lookup.file, background_name); !size.pixels)
                fault(background_line, size.problem);
            else {
                placed.background = lookup.file->path();
                placed.background_pixels = *size.pixels;
                placed.background_file = std::make_shared<const InputFile>(std::move(*lookup.file));
            }
        }
        const auto [pixel_width, pixel_height] = placed.background_pixels;
        if (window.size) {
            int height = window.size->second;
            if (height == 0)
                height = pixel_width > 0
                             ? clamp_to_integer<int>(std::round(double(window.size->first) * pixel_height / pixel_width))
                         : window.screen_size && window.screen_size->first > 0
                             ? clamp_to_integer<int>(std::round(double(window.size->first) * window.screen_size->second *
                                                                panel.screen.height /
                                                                (window.screen_size->first * panel.screen.width)))
                             : window.size->first;
            placed.size = {window.size->first, height};
        } else if (pixel_width > 0) {
            placed.size = placed.background_pixels;
        } else if (window.screen_size) {
            // Sized by the screen alone: one unit a screen pixel.
            placed.size = {clamp_to_integer<int>(std::round(window.screen_size->first * panel.screen.width)),
                           clamp_to_integer<int>(std::round(window.screen_size->second * panel.screen.height))};
        } else {
            fault(window.line, window_section_name(window.number) + " has neither size_mm nor a background bitmap");
        }
        // Without a background (or a size on the screen) the window is drawn
        // at its size in units; the layout leaves out a window too large to draw.
        if (pixel_width == 0 && !window.screen_size && placed.size.first > 0) {
            if (const std::string why = image_over_budget("a window", placed.size.first, placed.size.second);
                !why.empty())
                fault(window.line, window_section_name(window.number) +
                                       " has no background, so it is drawn at its size_mm in pixels, and " + why +
                                       "; the window is not drawn");
        }
        if (window.ident) {
            if (window.visible) session.state().open_window(*window.ident);
            else session.state().close_window(*window.ident);
        }
        // Window units per pixel of the window's own bitmap: what a gauge
        // without a width is measured in.
        const double units_per_pixel_x = pixel_width > 0 && placed.size.first > 0 ? double(placed.size.first) / pixel_width : 1.0;
        const double units_per_pixel_y =
            pixel_height > 0 && placed.size.second > 0 ? double(placed.size.second) / pixel_height : 1.0;

        for (const PanelGaugeLine& line : window.gauges) {
            const std::string label = line.module + "!" + line.gauge;
            ModuleSlot& slot = module_named(line.module);
            if (!slot.module) {
                slot.lines.push_back(line.line);
                placed.missing.push_back({&line, label, "module " + slot.name + " " + slot.fault});
                continue;
            }
            if (!slot.module->find_gauge(line.gauge)) {
                std::vector<std::string> known;
                for (const GaugeHeader* header : slot.module->gauges()) {
                    const char* spelled = header->name;  // by value: the records are packed
                    if (spelled) known.emplace_back(spelled);
                }
                const std::string text =
                    line.module + " has no gauge \"" + line.gauge + "\"" + name_suggestion(line.gauge, known);
                fault(line.line, text);
                placed.missing.push_back({&line, label, text});
                continue;
            }
            if (session.instances().size() >= kMaxGaugeInstances) {
                if (!too_many_reported)
                    fault(line.line, "the session holds " + std::to_string(kMaxGaugeInstances) +
                                         " gauges, the most it keeps; this and later gauge lines are not loaded");
                too_many_reported = true;
                continue;
            }
            GaugeInstance* instance = nullptr;
            try {
                instance = &session.install(*slot.module, line.gauge, line.parameters);
            } catch (const std::exception& error) {
                fault(line.line, label + " cannot be installed: " + error.what());
                placed.missing.push_back({&line, label, error.what()});
                continue;
            }
            PlacedGauge gauge{.line = &line, .instance = instance, .x = line.x, .y = line.y};
            const bool sized = instance->size && instance->size->first > 0 && instance->size->second > 0;
            if (sized) {
                gauge.pixel_size = *instance->size;
                gauge.pixel_size_known = true;
            }
            if (line.width) {
                gauge.width = *line.width;
                if (line.height)
                    gauge.height = *line.height;
                else if (sized)
                    gauge.height = std::max(1, clamp_to_integer<int>(std::round(double(*line.width) * gauge.pixel_size.second /
                                                                            gauge.pixel_size.first)));
                else
                    gauge.height = *line.width;
            } else if (sized) {
                // No width: the gauge's own size, in the window's units.
                gauge.width = std::max(1, clamp_to_integer<int>(std::round(gauge.pixel_size.first * units_per_pixel_x)));
                gauge.height = std::max(1, clamp_to_integer<int>(std::round(gauge.pixel_size.second * units_per_pixel_y)));
            } else {
                fault(line.line, label + " has no width and no bitmap size; it is not placed");
                placed.missing.push_back({&line, label, "no width and no bitmap size"});
                continue;
            }
            if (!sized) {
                // Without a root bitmap size the box is all there is: drawn 1:1.
                gauge.pixel_size = {gauge.width, gauge.height};
                if (!line.height)
                    fault(line.line, label + " has no bitmap size; its height is taken as its width");
            }
            gauge.scale_x = double(gauge.width) / gauge.pixel_size.first;
            gauge.scale_y = double(gauge.height) / gauge.pixel_size.second;
            placed.gauges.push_back(gauge);
        }
    }
    // One message for each module that could not be had, on the first line
    // naming it.
    for (const auto& [key, slot] : modules)
        if (!slot.module && !slot.lines.empty())
            fault(slot.lines.front(),
                  "module " + slot.name + " " + slot.fault + "; " +
                      (slot.lines.size() == 1 ? std::string("1 gauge line names it")
                                              : std::to_string(slot.lines.size()) + " gauge lines name it, the first here"));
    // What is read but not drawn, in one message.
    if (!panel.config.not_drawn.empty()) {
        std::string what;
        for (const NotDrawn& item : panel.config.not_drawn) what += (what.empty() ? "" : ", ") + item.what;
        fault(panel.config.not_drawn.front().line,
              "read but not drawn (the virtual cockpit and web instruments are not the host's): " + what);
    }
    // A file of virtual-cockpit sections alone (or none at all) draws
    // nothing: said once, rather than an empty picture without a word.
    if (panel.config.windows.empty() && (panel.messages.empty() || panel.messages.front().line != 0))
        fault(panel.config.not_drawn.empty() ? 1 : panel.config.not_drawn.front().line,
              "nothing to draw: the file has no [Window00] section, the first panel window the host draws" +
                  std::string(panel.config.not_drawn.empty() ? "" : " (what it has is the virtual cockpit's, which is not drawn)"));
    std::stable_sort(panel.messages.begin(), panel.messages.end(),
                     [](const PanelMessage& a, const PanelMessage& b) { return a.line < b.line; });
    // Setting the windows up is the host's own doing, not something a gauge asked.
    session.state().clear_log();
    return panel;
}

void check_panel_folder(const std::filesystem::path& panel_dir) {
    std::error_code error;
    if (std::filesystem::is_directory(panel_dir, error)) return;
    if (std::filesystem::is_regular_file(panel_dir, error)) {
        const std::filesystem::path folder = panel_dir.has_parent_path() ? panel_dir.parent_path() : ".";
        throw std::runtime_error(panel_dir.string() + " is a file: pass the folder that holds panel.cfg and its "
                                 "bitmaps (" + folder.string() + ")");
    }
    throw std::runtime_error(panel_dir.string() + " is not a folder: pass the folder that holds panel.cfg");
}

LoadedPanel load_panel_folder(PanelSession& session, const std::filesystem::path& panel_dir,
                              const std::filesystem::path& gauges_dir, std::optional<ScreenSize> screen) {
    const FolderLookup lookup = find_in_folder(panel_dir, "panel.cfg", FolderNames::FileNameOnly, kMaxPanelFileBytes);
    if (lookup.file) return load_panel(session, read_panel_config(*lookup.file), gauges_dir, screen);
    // Missing or refused: the panel has no window, and says why.
    PanelConfig unread;
    unread.file = panel_dir / "panel.cfg";
    // The message names the file through its own field.
    const std::string named = "\"panel.cfg\" ";
    std::string why = lookup.refusal.empty() ? "no such file" : lookup.refusal;
    if (why.starts_with(named)) why.erase(0, named.size());
    unread.messages.push_back({unread.file, 0, why});
    return load_panel(session, std::move(unread), gauges_dir, screen);
}

}  // namespace host
