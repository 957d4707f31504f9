// What a panel file may make the host load: modules by file name from the
// gauges folder only, backgrounds from the panel's folder only, and nothing
// whose exports are not exactly ImportTable and Linkage, checked before any
// of its code runs. Each library here leaves a mark when its code runs.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "host/cli/commands.h"
#include "host/loading/module_file.h"
#include "host/panel/panel_loader.h"
#include "host/session/panel_session.h"

namespace {

namespace fs = std::filesystem;

// A scratch tree: gauges/ (the folder modules may come from), outside/
// (where a hostile panel points), the panel folder, and the mark file.
class Confinement : public ::testing::Test {
protected:
    void SetUp() override {
        root_ = fs::temp_directory_path() / ("panelhost_confinement_" + std::to_string(::getpid()));
        fs::remove_all(root_);
        fs::create_directories(gauges());
        fs::create_directories(outside());
        fs::create_directories(panel_dir() / "art");
        fs::copy_file(evil("named_from_outside"), outside() / "evil.so");
        fs::copy_file(evil("named_from_outside"), gauges() / "inside.so");
        fs::copy_file(fs::path(TEST_MODULE_DIR) / "test_module_good.so", gauges() / "good.so");
        fs::create_symlink(outside() / "evil.so", gauges() / "link_out.so");
        fs::create_symlink(gauges() / "good.so", gauges() / "link_in.so");
        fs::create_directories(gauges() / "sub");
        fs::copy_file(outside() / "evil.so", gauges() / "sub" / "evil.so");
        setenv("PANELHOST_TEST_MARK", mark().c_str(), 1);
    }
    void TearDown() override {
        unsetenv("PANELHOST_TEST_MARK");
        fs::remove_all(root_);
    }

    static fs::path evil(const char* variant) {
        return fs::path(EVIL_MODULE_DIR) / (std::string("evil_module_") + variant + ".so");
    }
    fs::path gauges() const { return root_ / "gauges"; }
    fs::path outside() const { return root_ / "outside"; }
    fs::path panel_dir() const { return root_ / "panel"; }
    fs::path mark() const { return root_ / "mark"; }
    bool library_ran() const { return fs::exists(mark()); }

    // Loads a one-window panel whose lines are `lines`; returns its messages.
    std::vector<std::string> load_panel(const std::string& lines) {
        std::ofstream(panel_dir() / "panel.cfg") << "[Window00]\nsize_mm=400,100\n" << lines;
        host::PanelSession session;
        const host::LoadedPanel panel = host::load_panel_folder(session, panel_dir(), gauges());
        std::vector<std::string> messages;
        for (const host::PanelMessage& message : panel.messages) messages.push_back(message.text);
        return messages;
    }

    fs::path root_;
};

TEST_F(Confinement, APanelNamesModulesByFileNameInTheGaugesFolderOnly) {
    struct Row {
        std::string module;  // as the gauge line names it
        const char* refusal;
    };
    const Row rows[] = {
        {"../outside/evil", "leads out of"},
        {"..\\outside\\evil", "leads out of"},
        {"..\\..\\..\\..\\..\\tmp\\evil", "leads out of"},
        {(outside() / "evil").string(), "is an absolute path"},
        {"C:\\Windows\\evil", "is an absolute path"},
        {"sub/evil", "is a path"},
        {"sub\\evil", "is a path"},
        {"link_out", "is a link to"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.module);
        const std::vector<std::string> messages = load_panel("gauge00=" + row.module + "!Good_Gauge, 0, 0, 20, 20\n");
        ASSERT_EQ(messages.size(), 1u);
        EXPECT_NE(messages[0].find("is refused"), std::string::npos) << messages[0];
        EXPECT_NE(messages[0].find(row.refusal), std::string::npos) << messages[0];
        EXPECT_FALSE(library_ran()) << "the refused library's code ran";
    }
    // A link that stays in the folder is a module like any other.
    EXPECT_TRUE(load_panel("gauge00=link_in!Good_Gauge, 0, 0, 20, 20\n").empty());
}

TEST_F(Confinement, ALibraryThatExportsMoreOrLessIsNeverRun) {
    struct Row {
        fs::path file;
        const char* refusal;
    };
    const Row rows[] = {
        {evil("extra_export"), "exports more than ImportTable and Linkage (evil_hook)"},
        {evil("no_exports"), "exports no ImportTable"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.file.filename().string());
        // An explicit path, as the user may give one on the command line,
        // and the same file in the gauges folder named by a panel.
        try {
            host::GaugeModule module(row.file, nullptr);
            ADD_FAILURE() << "loaded";
        } catch (const host::ModuleError& error) {
            EXPECT_NE(std::string(error.what()).find(row.refusal), std::string::npos) << error.what();
        }
        fs::copy_file(row.file, gauges() / "suspect.so", fs::copy_options::overwrite_existing);
        const std::vector<std::string> messages = load_panel("gauge00=suspect!Good_Gauge, 0, 0, 20, 20\n");
        ASSERT_EQ(messages.size(), 1u);
        EXPECT_NE(messages[0].find(row.refusal), std::string::npos) << messages[0];
        EXPECT_FALSE(library_ran()) << "a library with the wrong exports ran";
    }
    // The mark works: a module in the folder that exports the two records
    // does run (its constructor leaves the mark).
    EXPECT_TRUE(load_panel("gauge00=inside!Good_Gauge, 0, 0, 20, 20\n").empty());
    EXPECT_TRUE(library_ran());
}

TEST_F(Confinement, A32BitModuleWithTheWrongExportsIsRefusedBeforeItsEntryPointRuns) {
    const fs::path file = fs::path(SHIPPED_MODULE_DIR) / "tests" / "test_modules" / "faulty_extra_export.gau";
    ASSERT_TRUE(fs::exists(file)) << file << " is missing: build the win32 preset first";
    try {
        host::GaugeModule module(file, nullptr);
        ADD_FAILURE() << "loaded";
    } catch (const host::ModuleError& error) {
        // Its entry point faults: had it run, the message would say so.
        EXPECT_NE(std::string(error.what()).find("exports more than ImportTable and Linkage (extra_entry)"),
                  std::string::npos)
            << error.what();
    }
}

TEST_F(Confinement, ABareModuleNameOnTheCommandLineIsFoundBesidePanelhostOnly) {
    // A bare name cannot climb out: "Velan_Instr" is the module beside the
    // program, a name with a folder part is a path the user chose.
    EXPECT_EQ(host::cli::resolve_module("Velan_Instr").parent_path(), host::cli::module_directory());
    EXPECT_EQ(host::cli::resolve_module("../outside/evil.so"), fs::path("../outside/evil.so"));
}

TEST_F(Confinement, BackgroundsComeFromThePanelFolderOnly) {
    // A real BMP outside the panel folder, which the panel tries to show.
    const std::vector<uint8_t> bmp = {'B', 'M', 58, 0, 0, 0, 0, 0, 0, 0, 54, 0, 0, 0, 40, 0, 0, 0, 1, 0, 0, 0, 1,
                                      0, 0, 0, 1, 0, 24, 0, 0, 0, 0, 0, 4, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
                                      0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    for (const fs::path& at : {outside() / "secret.bmp", panel_dir() / "art" / "face.bmp"})
        std::ofstream(at, std::ios::binary).write(reinterpret_cast<const char*>(bmp.data()), std::streamsize(bmp.size()));
    fs::create_symlink(outside() / "secret.bmp", panel_dir() / "art" / "linked.bmp");
    struct Row {
        std::string file;
        const char* refusal;  // empty: accepted
    };
    const Row rows[] = {
        {"../outside/secret.bmp", "leads out of"},
        {(outside() / "secret.bmp").string(), "is an absolute path"},
        {"art\\linked.bmp", "is a link to"},
        {"ART\\Face.BMP", ""},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.file);
        std::ofstream(panel_dir() / "panel.cfg") << "[Window00]\nsize_mm=100,100\nfile=" << row.file << "\n";
        host::PanelSession session;
        const host::LoadedPanel panel = host::load_panel_folder(session, panel_dir(), gauges());
        if (*row.refusal == '\0') {
            EXPECT_TRUE(panel.messages.empty());
            ASSERT_EQ(panel.windows.size(), 1u);
            EXPECT_EQ(panel.windows[0].background.filename(), "face.bmp");
            continue;
        }
        ASSERT_EQ(panel.messages.size(), 1u);
        EXPECT_NE(panel.messages[0].text.find(row.refusal), std::string::npos) << panel.messages[0].text;
        ASSERT_EQ(panel.windows.size(), 1u);
        EXPECT_TRUE(panel.windows[0].background.empty()) << "nothing outside the panel folder is read";
    }
}

}  // namespace
