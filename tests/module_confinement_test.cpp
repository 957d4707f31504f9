// What a panel file may make the host load: modules by file name from the
// gauges folder only, backgrounds from the panel's folder only, and nothing
// whose exports are not exactly ImportTable and Linkage, checked before any
// of its code runs. Each library here leaves a mark when its code runs.
// Every file is opened once: links flipped, files rewritten, FIFOs and
// devices put where a file belongs change nothing of what is loaded.
#include <gtest/gtest.h>

#include <elf.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "host/bounds/input_limits.h"
#include "host/cli/commands.h"
#include "host/loading/folder_files.h"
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
        fs::create_symlink("good.so", gauges() / "link_in.so");
        fs::create_symlink(gauges() / "good.so", gauges() / "absolute_link_in.so");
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
        // Absolute: where it leads is decided outside the folder.
        {"absolute_link_in", "is a link to"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.module);
        const std::vector<std::string> messages = load_panel("gauge00=" + row.module + "!Good_Gauge, 0, 0, 20, 20\n");
        ASSERT_EQ(messages.size(), 1u);
        EXPECT_NE(messages[0].find("is refused"), std::string::npos) << messages[0];
        EXPECT_NE(messages[0].find(row.refusal), std::string::npos) << messages[0];
        EXPECT_FALSE(library_ran()) << "the refused library's code ran";
    }
    // A relative link that stays in the folder is a module like any other.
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
    // A bare name cannot climb out: it names a module beside the program and
    // nothing else. This test program has no module beside it, so a
    // "Velan_Instr.so" in the working folder is refused with the folder
    // looked in; a name with a folder part is a path the user chose.
    fs::copy_file(outside() / "evil.so", outside() / "Velan_Instr.so");
    const fs::path working = fs::current_path();
    fs::current_path(outside());
    std::string refusal;
    try {
        host::cli::resolve_module("Velan_Instr");
    } catch (const std::invalid_argument& error) {
        refusal = error.what();
    }
    fs::current_path(working);
    EXPECT_NE(refusal.find("no module \"Velan_Instr\" beside panelhost in " + host::cli::module_directory().string()),
              std::string::npos)
        << refusal;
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

std::vector<uint8_t> file_bytes(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void write_bytes(const fs::path& file, const std::vector<uint8_t>& bytes) {
    std::ofstream(file, std::ios::binary | std::ios::trunc)
        .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

// Runs `work`, which must not take more than a few seconds (an opening that
// waits on a FIFO would); `unblock` is called if it does, so the test ends.
template <typename T>
T promptly(const std::function<T()>& work, const std::function<void()>& unblock) {
    auto result = std::async(std::launch::async, work);
    if (result.wait_for(std::chrono::seconds(5)) != std::future_status::ready) {
        ADD_FAILURE() << "still waiting after 5 s";
        unblock();
    }
    return result.get();
}

// Opens the FIFO for writing and closes it again: a reader blocked in open()
// goes on.
void release_fifo_reader(const fs::path& fifo) {
    const int fd = ::open(fifo.c_str(), O_WRONLY | O_NONBLOCK);
    if (fd >= 0) ::close(fd);
}

TEST_F(Confinement, HostileFilesWhereAFileBelongsAreRefusedAtOnce) {
    ASSERT_EQ(::mkfifo((gauges() / "fifo.so").c_str(), 0600), 0);
    fs::create_symlink("/dev/zero", gauges() / "zero.so");
    fs::create_symlink("../outside", gauges() / "outside_folder");
    fs::create_symlink("sub", gauges() / "sub_link");
    fs::create_directories(gauges() / "folder.so");
    {
        std::ofstream large(gauges() / "large.so", std::ios::binary);
    }
    fs::resize_file(gauges() / "large.so", host::kMaxModuleFileBytes + 1);  // sparse: no disk used
    struct Row {
        const char* name;
        const char* kernel;    // the refusal with openat2; empty: opened
        const char* no_links;  // the refusal of the component walk; empty: opened
    };
    const Row rows[] = {
        {"good.so", "", ""},
        {"link_in.so", "", "is a link, and links are not followed"},
        {"link_out.so", "is a link to a place outside", "is a link, and links are not followed"},
        {"absolute_link_in.so", "is a link to a place outside", "is a link, and links are not followed"},
        {"zero.so", "is a link to a place outside", "is a link, and links are not followed"},
        {"outside_folder/evil.so", "is a link to a place outside", "is a link, and links are not followed"},
        {"sub_link/evil.so", "", "is a link, and links are not followed"},
        {"fifo.so", "is not a regular file (a FIFO)", "is not a regular file (a FIFO)"},
        {"folder.so", "is a folder, not a file", "is a folder, not a file"},
        {"large.so", "bytes, more than the", "bytes, more than the"},
    };
    for (const host::FolderWalk walk : {host::FolderWalk::Kernel, host::FolderWalk::NoLinks})
        for (const Row& row : rows) {
            const std::string expected = walk == host::FolderWalk::Kernel ? row.kernel : row.no_links;
            SCOPED_TRACE(std::string(row.name) + (walk == host::FolderWalk::Kernel ? " (openat2)" : " (no links)"));
            const host::FolderLookup lookup = promptly<host::FolderLookup>(
                [&] {
                    return host::find_in_folder(gauges(), row.name, host::FolderNames::WithSubfolders,
                                                host::kMaxModuleFileBytes, walk);
                },
                [&] { release_fifo_reader(gauges() / "fifo.so"); });
            if (expected.empty()) {
                EXPECT_TRUE(lookup.file.has_value()) << lookup.refusal;
                continue;
            }
            EXPECT_FALSE(lookup.file.has_value());
            EXPECT_NE(lookup.refusal.find(expected), std::string::npos) << lookup.refusal;
        }
}

TEST_F(Confinement, PanelFilesAndModulesNamedOnTheCommandLineAreRegularFilesOnly) {
    ASSERT_EQ(::mkfifo((root_ / "fifo").c_str(), 0600), 0);
    const fs::path fifo = root_ / "fifo";
    auto unblock = [&] { release_fifo_reader(fifo); };
    // panel.cfg inside the panel folder: a link out, a link to a device, a FIFO.
    struct PanelRow {
        const char* what;
        std::function<void()> make;
        const char* refusal;
    };
    const fs::path cfg = panel_dir() / "panel.cfg";
    std::ofstream(outside() / "panel.cfg") << "[Window00]\nsize_mm=400,100\n";
    const PanelRow panel_rows[] = {
        {"a link out of the folder", [&] { fs::create_symlink(outside() / "panel.cfg", cfg); }, "is a link to a place outside"},
        {"a link to /dev/zero", [&] { fs::create_symlink("/dev/zero", cfg); }, "is a link to a place outside"},
        {"a FIFO", [&] { ASSERT_EQ(::mkfifo(cfg.c_str(), 0600), 0); }, "is not a regular file (a FIFO)"},
    };
    for (const PanelRow& row : panel_rows) {
        SCOPED_TRACE(row.what);
        fs::remove(cfg);
        row.make();
        const std::vector<host::PanelMessage> messages = promptly<std::vector<host::PanelMessage>>(
            [&] {
                host::PanelSession session;
                return host::load_panel_folder(session, panel_dir(), gauges()).messages;
            },
            [&] { release_fifo_reader(cfg); });
        ASSERT_EQ(messages.size(), 1u);
        EXPECT_NE(messages[0].text.find(row.refusal), std::string::npos) << messages[0].text;
    }
    fs::remove(cfg);

    // Named by the user: links are followed, but only to a regular file.
    struct NamedRow {
        fs::path file;
        const char* refusal;
    };
    const NamedRow named_rows[] = {
        {fifo, "is not a regular file (a FIFO)"},
        {"/dev/zero", "is not a regular file (a character device)"},
        {gauges() / "zero.so", "is not a regular file (a character device)"},
    };
    fs::create_symlink("/dev/zero", gauges() / "zero.so");
    for (const NamedRow& row : named_rows) {
        SCOPED_TRACE(row.file.string());
        const std::string module_error = promptly<std::string>(
            [&]() -> std::string {
                try {
                    host::GaugeModule module(row.file, nullptr);
                } catch (const host::ModuleError& error) {
                    return error.what();
                }
                return "loaded";
            },
            unblock);
        EXPECT_NE(module_error.find(row.refusal), std::string::npos) << module_error;
        const host::PanelConfig config =
            promptly<host::PanelConfig>([&] { return host::read_panel_config(row.file); }, unblock);
        ASSERT_EQ(config.messages.size(), 1u);
        EXPECT_NE(config.messages[0].text.find(row.refusal), std::string::npos) << config.messages[0].text;
    }
}

TEST_F(Confinement, ALinkFlippedWhileAPanelLoadsNeverLeadsOut) {
    // flip.so is swapped, atomically and over and over, between a copy of a
    // good module in the folder and a link to the marking library outside.
    fs::copy_file(gauges() / "good.so", root_ / "regular.so");
    std::atomic<bool> stop = false;
    std::thread flipper([&] {
        const fs::path regular = gauges() / ".regular", link = gauges() / ".link", flip = gauges() / "flip.so";
        for (bool out = false; !stop; out = !out) {
            std::error_code ignored;
            if (out) {
                fs::create_symlink(outside() / "evil.so", link, ignored);
                fs::rename(link, flip, ignored);
            } else {
                fs::copy_file(root_ / "regular.so", regular, fs::copy_options::overwrite_existing, ignored);
                fs::rename(regular, flip, ignored);
            }
        }
    });
    int loaded = 0, refused = 0;
    for (int attempt = 0; attempt < 200 && !library_ran(); ++attempt) {
        const std::vector<std::string> messages = load_panel("gauge00=flip!Good_Gauge, 0, 0, 20, 20\n");
        (messages.empty() ? loaded : refused) += 1;
    }
    stop = true;
    flipper.join();
    EXPECT_FALSE(library_ran()) << "the library outside the folder ran (" << loaded << " loads, " << refused
                                << " refusals)";
}

TEST_F(Confinement, TheFileCheckedIsTheFileLoaded) {
    // Opened and checked, then the name is given to the marking library: the
    // module loaded is the one opened.
    host::FolderLookup lookup = host::find_in_folder(gauges(), "good.so", host::FolderNames::FileNameOnly,
                                                     host::kMaxModuleFileBytes);
    ASSERT_TRUE(lookup.file.has_value()) << lookup.refusal;
    fs::copy_file(outside() / "evil.so", gauges() / ".evil");
    fs::rename(gauges() / ".evil", gauges() / "good.so");
    host::GaugeModule module(std::move(*lookup.file), nullptr);
    EXPECT_FALSE(library_ran()) << "the file put in its place ran";
    ASSERT_EQ(module.gauges().size(), 1u);
}

TEST_F(Confinement, AModuleRewrittenAfterLoadingRunsAsLoaded) {
    // The loaded module's file is zeroed in place and cut to nothing: a
    // library mapped from that file would now run zeros or fault on its
    // pages (SIGBUS); the host's private copy goes on.
    const fs::path file = gauges() / "rewritten.so";
    fs::copy_file(gauges() / "good.so", file);
    host::PanelSession session;
    host::GaugeModule& module = session.load(file);
    {
        const std::vector<uint8_t> zeros(fs::file_size(file), 0);
        std::fstream(file, std::ios::binary | std::ios::in | std::ios::out)
            .write(reinterpret_cast<const char*>(zeros.data()), std::streamsize(zeros.size()));
    }
    fs::resize_file(file, 0);
    ASSERT_EQ(module.gauges().size(), 1u);
    EXPECT_STREQ(module.gauges()[0]->name, "Good_Gauge");
    host::GaugeInstance& instance = session.install(module, "Good_Gauge", "");
    session.frame();
    EXPECT_EQ(instance.drawing.elements.size(), 1u);
}

// Moves the dynamic symbol table the section headers describe to a copy at
// the end of the file without `hidden`; the program headers, which the
// loader reads, still lead to the whole table.
void hide_from_section_headers(std::vector<uint8_t>& elf, const std::string& hidden) {
    Elf64_Ehdr header;
    std::memcpy(&header, elf.data(), sizeof header);
    for (int i = 0; i < header.e_shnum; ++i) {
        const std::size_t at = header.e_shoff + std::size_t(i) * header.e_shentsize;
        Elf64_Shdr section;
        std::memcpy(&section, elf.data() + at, sizeof section);
        if (section.sh_type != SHT_DYNSYM) continue;
        Elf64_Shdr strings;
        std::memcpy(&strings, elf.data() + header.e_shoff + section.sh_link * header.e_shentsize, sizeof strings);
        std::vector<uint8_t> kept;
        bool found = false;
        for (std::size_t s = 0; s < section.sh_size / sizeof(Elf64_Sym); ++s) {
            Elf64_Sym symbol;
            std::memcpy(&symbol, elf.data() + section.sh_offset + s * sizeof symbol, sizeof symbol);
            const char* name = reinterpret_cast<const char*>(elf.data() + strings.sh_offset + symbol.st_name);
            if (name == hidden) {
                found = true;
                continue;
            }
            kept.insert(kept.end(), reinterpret_cast<const uint8_t*>(&symbol),
                        reinterpret_cast<const uint8_t*>(&symbol) + sizeof symbol);
        }
        ASSERT_TRUE(found) << hidden << " is not in the dynamic symbols";
        elf.resize((elf.size() + 7) & ~std::size_t(7));
        section.sh_offset = elf.size();
        section.sh_size = kept.size();
        elf.insert(elf.end(), kept.begin(), kept.end());
        std::memcpy(elf.data() + at, &section, sizeof section);
        return;
    }
    FAIL() << "no dynamic symbol table among the sections";
}

void drop_section_headers(std::vector<uint8_t>& elf) {
    Elf64_Ehdr header;
    std::memcpy(&header, elf.data(), sizeof header);
    header.e_shoff = 0;
    header.e_shnum = 0;
    header.e_shstrndx = 0;
    std::memcpy(elf.data(), &header, sizeof header);
}

TEST_F(Confinement, ExportsAreReadAsTheLoaderReadsThem) {
    struct Row {
        const char* what;
        fs::path source;
        std::function<void(std::vector<uint8_t>&)> change;
        const char* refusal;  // empty: loads
    };
    const Row rows[] = {
        {"an export hidden from the section headers", evil("extra_export"),
         [](std::vector<uint8_t>& elf) { hide_from_section_headers(elf, "evil_hook"); },
         "exports more than ImportTable and Linkage (evil_hook)"},
        {"an extra export without section headers", evil("extra_export"), drop_section_headers,
         "exports more than ImportTable and Linkage (evil_hook)"},
        {"a good module without section headers", gauges() / "good.so", drop_section_headers, ""},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        std::vector<uint8_t> elf = file_bytes(row.source);
        row.change(elf);
        write_bytes(gauges() / "changed.so", elf);
        try {
            host::GaugeModule module(gauges() / "changed.so", nullptr);
            EXPECT_STREQ(row.refusal, "") << "loaded";
        } catch (const host::ModuleError& error) {
            EXPECT_NE(*row.refusal, '\0') << error.what();
            EXPECT_NE(std::string(error.what()).find(row.refusal), std::string::npos) << error.what();
        }
        EXPECT_FALSE(library_ran()) << "a library with a hidden export ran";
    }
}

}  // namespace
