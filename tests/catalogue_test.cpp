// The two catalogues as a host finds them: load each module, walk Linkage to
// its null, and compare every gauge with the catalogue a panel designer uses.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "host/loading/module_file.h"
#include "tests/module_under_test.h"

namespace {

std::filesystem::path module_path(const char* name) { return test_support::module_path(name); }

// Tooltip ids of the gauge's parent rectangles, outermost first.
std::vector<uint32_t> parent_tooltips(const GaugeHeader* gauge) {
    std::vector<uint32_t> tooltips;
    // The walk stops at the kMouseEnd entry without reading its tooltip, so the list must contain
    // one. Only parent entries add an id, in list order; the Altimeter's whole-gauge parent and
    // one nested parent give {0xAB07, 0xAB3A}.
    for (const MouseRect* rect = gauge->mouse_rects; rect->kind != kMouseEnd; ++rect)
        if (rect->kind == kMouseParent) tooltips.push_back(rect->tooltip_id);
    return tooltips;
}

// One gauge as the catalogue describes it: its exact name, size, the bitmap id of its single root
// element, and the tooltip ids of its parent rectangles as parent_tooltips returns them.
struct CatalogueEntry {
    const char* name;
    uint32_t size_mm;
    uint32_t root_bitmap;
    std::vector<uint32_t> tooltips;
};

// Entries are compared with Linkage index by index, so their order must follow the module's gauge
// list exactly. A 0 in tooltips is a parent without a tooltip; a repeated id, as in
// Throttle_Control, is two parents sharing one.
const CatalogueEntry kVelanCatalogue[] = {
    {"Airspeed_M", 100, 10, {0xAB02}},
    {"Airspeed_E", 100, 40, {0xAB02}},
    {"Vertical_Speed", 100, 50, {0xAB76}},
    {"Altimeter", 100, 80, {0xAB07, 0xAB3A}},
    {"Throttle_Control", 109, 150, {0xAB6C, 0xAB6C}},
    {"Mixture_Control", 109, 170, {0xAB6B, 0xAB6B}},
    {"Accelerometer", 100, 200, {0xA51C, 0xA527}},
    {"Fuel_Qty_Fwd", 100, 240, {0xAB26}},
    {"Fuel_Qty_Aft", 100, 240, {0xAB26}},
    {"CHT_Indicator", 100, 330, {0xAB15}},
    {"Oil_Pressure", 100, 270, {0xAB4E}},
    {"Oil_Temperature", 100, 300, {0xAB4F}},
    {"Battery_Amps", 100, 360, {0xAB0B}},
    {"Tachometer", 100, 420, {0xAB68}},
    {"Turn_Coordinator", 100, 1000, {0, 0xAB71, 0xAB61}},
    {"Directionnal_Gyro", 100, 1060, {0xAB34, 0xAB35}},
    {"Attitude", 100, 1100, {0xAB0D}},
    {"FF_Man_Press_Indicator", 100, 1150, {0, 0xAB46, 0xAB28}},
    {"Beacon_Lights", 52, 400, {0xAB3D}},
    {"Nav_Lights", 52, 400, {0xAB3F}},
    {"Panel_Lights", 52, 400, {0xAB40}},
    {"Strobe_Lights", 52, 400, {0xAB42}},
    {"Landing_Lights", 52, 400, {0xAB3E}},
    {"Pitot_Heat", 52, 400, {0xAB57}},
    {"Fuel_Lamp_Fwd", 25, 480, {0xAB2B}},
    {"Fuel_Lamp_Aft", 25, 480, {0xAB2B}},
    {"Stall_Warning", 25, 480, {0}},
    {"Oil_Press_Warning", 25, 480, {0}},
    {"Inverse_Ball", 100, 1190, {0xAB61}},
    {"Magnetic_Compass", 100, 1220, {0xAB77}},
    {"NAV_GPS_Switch", 30, 1240, {0xAB4D}},
    {"Smoke_Switch", 52, 400, {0xA513}},
    {"Starter", 36, 1260, {0xAB45}},
    {"Battery_Switch", 52, 400, {0xAB13}},
    {"Alternator_Switch", 52, 400, {0xAB04}},
    {"Boost_Pump_Switch", 52, 400, {0xAB14}},
    {"Avionics_Switch", 52, 400, {0xAB0F}},
    {"Breguet_Timer", 100, 1270, {0xAB16}},
};

// The gauges expected to carry a gauge callback; every other catalogue entry must have none.
const char* const kSwitches[] = {"Beacon_Lights", "Nav_Lights", "Panel_Lights", "Strobe_Lights",
                                 "Landing_Lights", "Pitot_Heat", "Smoke_Switch", "Battery_Switch",
                                 "Alternator_Switch", "Boost_Pump_Switch", "Avionics_Switch"};

bool is_switch(const char* name) {
    // A linear scan with strcmp, so matching is exact and case-sensitive.
    for (const char* s : kSwitches)
        if (std::strcmp(s, name) == 0) return true;
    return false;
}

// The first entry of every list is the whole-gauge parent, closed just before
// the end of the list; unused fields of parents and ends are zero, cursor -1.
void expect_whole_gauge_parent(const GaugeHeader* gauge) {
    SCOPED_TRACE(gauge->name);
    const MouseRect* first = gauge->mouse_rects;
    EXPECT_EQ(first->kind, kMouseParent);
    // The OR of the four fields is 0 only when x, y, width and height are all 0: the whole-gauge
    // parent gives no box of its own.
    EXPECT_EQ(first->x | first->y | first->width | first->height, 0);
    std::size_t length = 0;
    while (gauge->mouse_rects[length].kind != kMouseEnd) ++length;
    // The minimum is the opening parent plus its closing entry. ASSERT returns only from this
    // helper, which keeps the length - 1 index below from reading before the list.
    ASSERT_GE(length, 2u);
    EXPECT_EQ(gauge->mouse_rects[length - 1].kind, kMouseEndParent);
    // The bound is inclusive, so the kMouseEnd entry itself must also have the zero fields and the
    // kCursorNone cursor.
    for (std::size_t i = 0; i <= length; ++i) {
        const MouseRect& rect = gauge->mouse_rects[i];
        // Child and extra entries are skipped because they are the ones that carry cursors, event
        // flags and handlers.
        if (rect.kind == kMouseChild || rect.kind == kMouseExtra) continue;
        EXPECT_EQ(rect.cursor, kCursorNone) << "entry " << i;
        EXPECT_EQ(rect.event_flags, 0u) << "entry " << i;
        EXPECT_EQ(rect.event_id, 0u) << "entry " << i;
        EXPECT_EQ(rect.handler, nullptr) << "entry " << i;
        // Parents keep their tooltip ids (checked through parent_tooltips); closing and end
        // entries must carry 0.
        if (rect.kind != kMouseParent) EXPECT_EQ(rect.tooltip_id, 0u) << "entry " << i;
    }
}

TEST(VelanCatalogue, ListsTheThirtyEightGaugesInOrder) {
    // A null service table is passed, so the module is loaded with nothing filled into its import
    // slot; the Winsel tests below show what that means for routines that call through it.
    host::GaugeModule module(module_path("Velan_Instr"), nullptr);
    const ModuleLinkage* linkage = module.linkage();
    EXPECT_EQ(linkage->module_id, 0x13u);
    EXPECT_EQ(linkage->interface_version, 0x800u);
    EXPECT_EQ(linkage->flags, 0u);
    EXPECT_EQ(linkage->status, 0u);
    ASSERT_NE(linkage->start, nullptr);
    ASSERT_NE(linkage->stop, nullptr);
    EXPECT_NE(linkage->start, linkage->stop) << "Velan_Instr has a start and a second stop routine";

    // ASSERT rather than EXPECT, so a short list stops the test before the loop indexes gauges()
    // beyond its size.
    ASSERT_EQ(module.gauges().size(), std::size(kVelanCatalogue));
    // The slot just after the 38th gauge must hold the null that ends the list.
    EXPECT_EQ(linkage->gauges[38], nullptr);
    for (std::size_t i = 0; i < std::size(kVelanCatalogue); ++i) {
        const CatalogueEntry& entry = kVelanCatalogue[i];
        const GaugeHeader* gauge = module.gauges()[i];
        SCOPED_TRACE(entry.name);
        EXPECT_STREQ(gauge->name, entry.name);
        EXPECT_EQ(gauge->version, 800u);
        EXPECT_EQ(gauge->size_mm, entry.size_mm);
        const ElementHeader* root = gauge->elements[0];
        EXPECT_EQ(root->kind, kStatic);
        EXPECT_EQ(root->bitmap_id, entry.root_bitmap);
        // Each root points back at the header that owns it.
        EXPECT_EQ(root->gauge, gauge);
        // The root is the only top-level element.
        EXPECT_EQ(gauge->elements[1], nullptr);
        EXPECT_EQ(parent_tooltips(gauge), entry.tooltips);
        expect_whole_gauge_parent(gauge);
        EXPECT_EQ(gauge->parameters, nullptr);
        for (auto routine : {gauge->query, gauge->initialize, gauge->update, gauge->plot, gauge->kill})
            EXPECT_EQ(routine, nullptr);
        EXPECT_EQ(gauge->install, nullptr);
        EXPECT_EQ(gauge->generate, nullptr);
        // The two sides are compared as booleans. A switch without a callback fails, and so does
        // any other gauge that has one.
        EXPECT_EQ(gauge->callback != nullptr, is_switch(entry.name))
            << "only the eleven switches have a gauge callback";
        // The 52 extension words of a version-800 header belong to the host.
        const auto* extended = reinterpret_cast<const GaugeHeader800*>(gauge);
        for (uint32_t word : extended->host_extension) EXPECT_EQ(word, 0u);
    }
}

TEST(VelanCatalogue, DirectionalGyroKeepsItsDoubleN) {
    host::GaugeModule module(module_path("Velan_Instr"), nullptr);
    EXPECT_NE(module.find_gauge("Directionnal_Gyro"), nullptr);
    // Both the corrected spelling and a lower-case form must miss, so find_gauge is shown to do no
    // spelling or case folding.
    EXPECT_EQ(module.find_gauge("Directional_Gyro"), nullptr);
    EXPECT_EQ(module.find_gauge("directionnal_gyro"), nullptr) << "names match exactly";
}

TEST(WinselCatalogue, ListsThirtyOneButtons) {
    host::GaugeModule module(module_path("Winsel"), nullptr);
    const ModuleLinkage* linkage = module.linkage();
    EXPECT_EQ(linkage->module_id, 0x13u);
    EXPECT_EQ(linkage->interface_version, 0u);
    ASSERT_NE(linkage->start, nullptr);
    EXPECT_EQ(linkage->start, linkage->stop) << "one routine serves as start and stop";

    ASSERT_EQ(module.gauges().size(), 31u);
    EXPECT_EQ(linkage->gauges[31], nullptr);
    for (std::size_t i = 0; i < 31; ++i) {
        const GaugeHeader* gauge = module.gauges()[i];
        const int number = static_cast<int>(i) + 1;
        char name[16];
        // %02d gives the zero-padded names Button01 to Button31 that the module lists in order.
        std::snprintf(name, sizeof name, "Button%02d", number);
        SCOPED_TRACE(name);
        EXPECT_STREQ(gauge->name, name);
        EXPECT_EQ(gauge->version, 700u);
        EXPECT_EQ(gauge->size_mm, 19u);
        EXPECT_NE(gauge->callback, nullptr);
        const ElementHeader* root = gauge->elements[0];
        EXPECT_EQ(root->kind, kStatic);
        EXPECT_EQ(root->x | root->y, 0);
        EXPECT_EQ(root->draw_flags, 0x3u);
        // A root is accepted with no children list at all, or with a list whose first entry is
        // already null.
        EXPECT_EQ(root->children == nullptr || root->children[0] == nullptr, true);
        // The bitmap id is usually ten times the button number (Button05 gives 50); buttons 7 and
        // 8 use 90 and 100, and buttons 9 and 10 both use 70.
        const uint32_t expected_bitmap = number == 7    ? 90
                                         : number == 8  ? 100
                                         : number == 9  ? 70
                                         : number == 10 ? 70
                                                        : static_cast<uint32_t>(number * 10);
        EXPECT_EQ(root->bitmap_id, expected_bitmap);
        EXPECT_EQ(parent_tooltips(gauge), std::vector<uint32_t>{0});
        expect_whole_gauge_parent(gauge);
        // All 31 headers share the seven element-list routines.
        const GaugeHeader* first = module.gauges()[0];
        EXPECT_EQ(gauge->query, first->query);
        EXPECT_EQ(gauge->install, first->install);
        EXPECT_EQ(gauge->initialize, first->initialize);
        EXPECT_EQ(gauge->update, first->update);
        EXPECT_EQ(gauge->generate, first->generate);
        EXPECT_EQ(gauge->plot, first->plot);
        EXPECT_EQ(gauge->kill, first->kill);
    }
}

// A service table that records each element-list call.
struct ElementListCall {
    std::string operation;
    ElementHeader* element;
    uint32_t argument;
};
// This is shared by every test in the file, so a test must clear it before the calls it means to
// check.
std::vector<ElementListCall> element_list_calls;

// Each operation returns its own constant, from 101 for query to 107 for kill, so a test can tell
// which service answered a routine.
template <int Result>
uintptr_t GAUGE_CALL record(const char* operation, ElementHeader* element, uint32_t argument) {
    element_list_calls.push_back({operation, element, argument});
    return Result;
}

// The table is value-initialised, so any entry not set here stays null. The lambdas capture
// nothing, so each converts to a plain function pointer for the table.
PanelServiceTable recording_services() {
    PanelServiceTable services{};
    services.element_list_query = [](ElementHeader* e) -> uintptr_t { return record<101>("query", e, 0); };
    services.element_list_install = [](ElementHeader* e, uint32_t a) -> uintptr_t { return record<102>("install", e, a); };
    services.element_list_initialize = [](ElementHeader* e) -> uintptr_t { return record<103>("initialize", e, 0); };
    services.element_list_update = [](ElementHeader* e) -> uintptr_t { return record<104>("update", e, 0); };
    services.element_list_generate = [](ElementHeader* e, uint32_t a) -> uintptr_t { return record<105>("generate", e, a); };
    services.element_list_plot = [](ElementHeader* e) -> uintptr_t { return record<106>("plot", e, 0); };
    services.element_list_kill = [](ElementHeader* e) -> uintptr_t { return record<107>("kill", e, 0); };
    return services;
}

TEST(WinselElementList, EveryRoutineActsOnButton01WhicheverHeaderCalls) {
    PanelServiceTable services = recording_services();
    host::GaugeModule module(module_path("Winsel"), &services);
    GaugeHeader* button17 = module.find_gauge("Button17");
    ASSERT_NE(button17, nullptr);
    ElementHeader* button01_root = module.find_gauge("Button01")->elements[0];
    // The two roots must differ first. Otherwise the element check below could not tell Button17's
    // root from Button01's.
    ASSERT_NE(button17->elements[0], button01_root);

    element_list_calls.clear();
    EXPECT_EQ(button17->query(), 101u);
    // The install and generate arguments are checked below to reach the service unchanged,
    // alongside each routine's return value.
    EXPECT_EQ(button17->install(0xDEADBEEF), 102u);
    EXPECT_EQ(button17->initialize(), 103u);
    EXPECT_EQ(button17->update(), 104u);
    EXPECT_EQ(button17->generate(0x12345678), 105u);
    EXPECT_EQ(button17->plot(), 106u);
    EXPECT_EQ(button17->kill(), 107u);

    const std::vector<std::pair<std::string, uint32_t>> expected = {
        {"query", 0},  {"install", 0xDEADBEEF}, {"initialize", 0}, {"update", 0},
        {"generate", 0x12345678}, {"plot", 0}, {"kill", 0}};
    ASSERT_EQ(element_list_calls.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(element_list_calls[i].operation, expected[i].first);
        EXPECT_EQ(element_list_calls[i].element, button01_root) << expected[i].first;
        EXPECT_EQ(element_list_calls[i].argument, expected[i].second) << expected[i].first;
    }
}

TEST(WinselElementList, WithoutAServiceTableTheRoutinesDoNothing) {
    host::GaugeModule module(module_path("Winsel"), nullptr);
    GaugeHeader* button17 = module.find_gauge("Button17");
    // With no table in the import slot, each routine returns 0 instead of calling anything.
    EXPECT_EQ(button17->query(), 0u);
    EXPECT_EQ(button17->install(7), 0u);
    EXPECT_EQ(button17->kill(), 0u);
}

TEST(WinselElementList, TheServiceTableIsReadAtEachCall) {
    host::GaugeModule module(module_path("Winsel"), nullptr);
    GaugeHeader* button17 = module.find_gauge("Button17");
    EXPECT_EQ(button17->plot(), 0u);
    PanelServiceTable services = recording_services();
    // The slot is written after loading, and the next plot call already finds the table. So the
    // routine reads the slot at each call rather than keeping a copy from load time.
    module.import_table()[0].table = &services;  // the host fills it late
    element_list_calls.clear();
    EXPECT_EQ(button17->plot(), 106u);
    EXPECT_EQ(element_list_calls.size(), 1u);
    // services is declared after module, so it is destroyed first; clearing the slot leaves no
    // pointer to it while the module is torn down.
    module.import_table()[0].table = nullptr;
}

TEST(ModuleLoading, RejectsFilesThatAreNotModules) {
    // A missing path must raise ModuleError.
    EXPECT_THROW(host::GaugeModule(std::filesystem::path(MODULE_DIR) / "no_such_module.gau", nullptr),
                 host::ModuleError);
    try {
        // This temporary must throw ModuleError; if construction returns, the test fails. The
        // catch then requires the message to name the rejected file.
        host::GaugeModule(std::filesystem::path(SOURCE_DIR) / "README.md", nullptr);
        FAIL() << "a text file was accepted as a module";
    } catch (const host::ModuleError& error) {
        EXPECT_NE(std::string(error.what()).find("README.md"), std::string::npos) << error.what();
    }
}

}  // namespace
