// Soak: every gauge of both modules installed, clicked, drawn and killed a
// thousand times in one session. Built with AddressSanitizer natively, so
// LeakSanitizer checks at exit that nothing the host or a module allocated
// was lost; the stand-in of the Windows API checks that every sound object a
// switch made was released. The module-wide state that outlives its gauges
// (the G meter's extremes, the chronograph) must carry over every kill and
// install.
#if !defined(_WIN32)

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "host/session/panel_session.h"
#include "sound/standin/standin_control.h"

namespace {

constexpr int kRounds = 1000;
constexpr uint32_t kLoadVar = 351;   // the G meter's load
constexpr uint32_t kClockVar = 604;  // the chronograph's running clock

std::filesystem::path module_path(const char* name) {
    return std::filesystem::path(MODULE_DIR) / host::module_file_name(name);
}

// The value of the `nth` element (0-based) drawing `bitmap_id`.
double value_of(const host::GaugeInstance& instance, uint32_t bitmap_id, int nth = 0) {
    for (const host::DrawState& state : instance.drawing.elements)
        if (state.bitmap_id == bitmap_id && nth-- == 0) return state.values[0];
    ADD_FAILURE() << "no element " << bitmap_id << " in " << instance.header->name;
    return 0;
}

// The load of round `round`: ever higher peaks on odd rounds, ever deeper
// troughs on even ones, so each extreme is set in one round and must still
// be there in the next, after a kill and an install.
double load_of(int round) { return round % 2 ? 1000.0 + round : -(500.0 + round); }

TEST(Soak, EveryGaugeInstalledClickedAndKilledAThousandTimes) {
    standin::reset();
    standin::add_window("FS98MAIN");
    {
        host::PanelSession session;
        std::vector<std::pair<host::GaugeModule*, std::string>> gauges;
        for (const char* name : {"Velan_Instr", "Winsel"}) {
            host::GaugeModule& module = session.load(module_path(name));
            for (GaugeHeader* header : module.gauges()) gauges.emplace_back(&module, header->name);
        }
        ASSERT_EQ(gauges.size(), 38u + 31u);

        double highest = 0, lowest = 0;
        for (int round = 0; round < kRounds; ++round) {
            SCOPED_TRACE(::testing::Message() << "round " << round);
            session.state().set_variable(kLoadVar, load_of(round));
            session.state().set_variable(kClockVar, round);
            highest = std::max(highest, load_of(round));
            lowest = std::min(lowest, load_of(round));

            std::vector<host::GaugeInstance*> installed;
            for (auto& [module, name] : gauges)
                installed.push_back(&session.install(*module, name, module->name() == "Winsel" ? "t50 hTOGGLE_RADIO_WINDOW" : ""));
            session.frame();
            for (host::GaugeInstance* instance : installed) {
                const std::string name = instance->header->name;
                if (name == "Accelerometer") {
                    ASSERT_EQ(value_of(*instance, 220, 0), lowest);
                    ASSERT_EQ(value_of(*instance, 220, 1), highest);
                } else if (name == "Breguet_Timer") {
                    // Started in round 0 at clock 0; one second per round since.
                    ASSERT_EQ(value_of(*instance, 1280), round);
                }
            }
            // A click in the middle of every gauge, held over a frame.
            for (host::GaugeInstance* instance : installed) {
                const auto [width, height] = instance->size.value_or(std::pair{20, 20});
                session.press(*instance, width / 2, height / 2);
                session.frame();
                session.release();
            }
            if (round == 0) {
                auto timer = std::find_if(installed.begin(), installed.end(), [](host::GaugeInstance* i) {
                    return std::string(i->header->name) == "Breguet_Timer";
                });
                session.press(**timer, 125, 286);  // the start/stop knob
                session.release();
            }
            session.frame();
            for (host::GaugeInstance* instance : installed) session.kill(instance->id);

            const standin::LiveObjects live = standin::live_objects();
            ASSERT_EQ(live.devices, 0);
            ASSERT_EQ(live.buffers, 0);
            ASSERT_EQ(live.memory_files, 0);
            ASSERT_EQ(live.global_blocks, 0);
            ASSERT_EQ(live.loaded_resources, 0);
        }
        // Every switch had its sound: 11 devices and 11 buffers a round.
        EXPECT_EQ(standin::made_objects().devices, 11u * kRounds);
        EXPECT_EQ(standin::made_objects().buffers, 11u * kRounds);
        EXPECT_TRUE(standin::misuse().empty());
    }
    standin::reset();
}

}  // namespace

#endif
