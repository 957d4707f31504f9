#include "host/panel/panel_loader.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <optional>

#include "host/bounds/input_limits.h"
#include "host/bounds/pixel_budget.h"
#include "host/bounds/printable_text.h"
#include "host/bounds/saturating.h"
#include "host/loading/folder_files.h"
#include "host/resources/bmp_file.h"

namespace host {

LoadedPanel load_panel(PanelSession& session, PanelConfig config, const std::filesystem::path& gauges_dir) {
    LoadedPanel panel;
    panel.config = std::move(config);
    panel.messages = panel.config.messages;
    const std::filesystem::path& file = panel.config.file;
    const std::filesystem::path panel_dir = file.parent_path();
    auto fault = [&](int line, std::string text) { panel.messages.push_back({file, line, std::move(text)}); };

    // Modules by name in any case; a module that failed keeps its reason, so
    // each line naming it says why.
    struct ModuleSlot {
        GaugeModule* module = nullptr;
        std::string fault;
    };
    std::map<std::string, ModuleSlot> modules;
    bool too_many_reported = false;
    auto module_named = [&](const std::string& name) -> ModuleSlot& {
        auto [slot, added] = modules.try_emplace(ascii_lower(name));
        if (!added) return slot->second;
        // A module is a file name found in the gauges folder, nothing else.
        std::optional<std::filesystem::path> found;
        std::string tried;
        for (const std::string& file_name : module_file_names(name)) {
            const FolderLookup lookup = find_in_folder(gauges_dir, file_name, FolderNames::FileNameOnly);
            if (!lookup.refusal.empty()) {
                slot->second.fault = "module " + name + " is refused: " + lookup.refusal;
                return slot->second;
            }
            if (!found) found = lookup.file;
            tried += (tried.empty() ? "" : " or ") + file_name;
        }
        if (!found) {
            slot->second.fault = "module " + name + " not found (no " + tried + " in " + gauges_dir.string() + ")";
            return slot->second;
        }
        try {
            slot->second.module = &session.load(*found);
        } catch (const std::exception& error) {
            slot->second.fault = "module " + name + " cannot be loaded: " + error.what();
        }
        return slot->second;
    };

    for (const PanelWindow& window : panel.config.windows) {
        PlacedWindow& placed = panel.windows.emplace_back();
        placed.window = &window;
        if (!window.background.empty()) {
            // Backgrounds come from the panel's folder and its subfolders.
            const FolderLookup lookup = find_in_folder(panel_dir, window.background, FolderNames::WithSubfolders);
            const auto& background = lookup.file;
            std::optional<std::pair<int, int>> pixels;
            std::string unreadable;
            if (background) {
                try {
                    const BitmapInfo info = read_bmp_file_info(*background);
                    pixels = std::make_pair(info.width, info.height);
                } catch (const BitmapTooLarge& fault) {
                    unreadable = image_over_budget("background " + window.background, fault.width, fault.height,
                                                   kMaxBitmapSide, kMaxBitmapPixels) +
                                 "; the window has no background";
                } catch (const BitmapError& fault) {
                    const std::string reason = fault.what();
                    const auto colon = reason.rfind(": ");
                    unreadable = "background " + window.background + " is not a readable BMP file (" +
                                 (colon == std::string::npos ? reason : reason.substr(colon + 2)) + ")";
                }
            }
            if (!lookup.refusal.empty())
                fault(window.background_line, "background " + window.background + " is refused: " + lookup.refusal);
            else if (!background)
                fault(window.background_line, "background " + window.background + " not found in " + panel_dir.string());
            else if (!pixels)
                fault(window.background_line, unreadable);
            else {
                placed.background = *background;
                placed.background_pixels = *pixels;
            }
        }
        const auto [pixel_width, pixel_height] = placed.background_pixels;
        if (window.size) {
            int height = window.size->second;
            if (height == 0)
                height = pixel_width > 0
                             ? clamp_to_integer<int>(std::round(double(window.size->first) * pixel_height / pixel_width))
                             : window.size->first;
            placed.size = {window.size->first, height};
        } else if (pixel_width > 0) {
            placed.size = placed.background_pixels;
        } else {
            fault(window.line, window_section_name(window.number) + " has neither size_mm nor a background bitmap");
        }
        // Without a background the window is drawn at its size in units; the
        // renderer leaves out a window too large to draw.
        if (pixel_width == 0 && placed.size.first > 0) {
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

        for (const PanelGaugeLine& line : window.gauges) {
            ModuleSlot& slot = module_named(line.module);
            if (!slot.module) {
                fault(line.line, slot.fault);
                continue;
            }
            if (!slot.module->find_gauge(line.gauge)) {
                std::string text = line.module + " has no gauge \"" + line.gauge + "\"";
                for (const GaugeHeader* header : slot.module->gauges())
                    if (header->name && ascii_lower(header->name) == ascii_lower(line.gauge))
                        text += " (names match exactly: \"" + std::string(header->name) + "\")";
                fault(line.line, text);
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
                fault(line.line, line.module + "!" + line.gauge + " cannot be installed: " + error.what());
                continue;
            }
            PlacedGauge gauge{.line = &line, .instance = instance, .x = line.x, .y = line.y, .width = line.width};
            if (instance->size && instance->size->first > 0 && instance->size->second > 0) {
                gauge.pixel_size = *instance->size;
                gauge.pixel_size_known = true;
                gauge.height = line.height ? *line.height
                                           : std::max(1, clamp_to_integer<int>(std::round(
                                                             double(line.width) * gauge.pixel_size.second /
                                                             gauge.pixel_size.first)));
            } else {
                // Without a root bitmap size the box is all there is: drawn 1:1.
                gauge.height = line.height.value_or(line.width);
                gauge.pixel_size = {gauge.width, gauge.height};
                if (!line.height)
                    fault(line.line, line.module + "!" + line.gauge + " has no bitmap size; its height is taken as its width");
            }
            gauge.scale_x = double(gauge.width) / gauge.pixel_size.first;
            gauge.scale_y = double(gauge.height) / gauge.pixel_size.second;
            placed.gauges.push_back(gauge);
        }
    }
    // Setting the windows up is the host's own doing, not something a gauge asked.
    session.state().clear_log();
    return panel;
}

LoadedPanel load_panel_folder(PanelSession& session, const std::filesystem::path& panel_dir,
                              const std::filesystem::path& gauges_dir) {
    std::filesystem::path file = panel_dir / "panel.cfg";
    if (const auto found = find_in_folder(panel_dir, "panel.cfg", FolderNames::FileNameOnly).file) file = *found;
    return load_panel(session, read_panel_config(file), gauges_dir);
}

}  // namespace host
