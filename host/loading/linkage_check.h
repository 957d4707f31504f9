// Loading: the checks a module's two records must pass before the host uses
// them, written once for every way a module is loaded.
//
// check_linkage() reads ImportTable and Linkage of a loaded module through a
// Memory view, in the layout L the module was built with (NativeLayout for a
// library of the host's own platform, Guest32Layout for a 32-bit module on
// the emulated CPU), and returns the addresses of its gauge headers. Every
// record reached from Linkage (the gauge list, each header, its name, root
// element and mouse list) and the start and stop routines must lie in the
// module's own image: a list that runs on without its null into other data
// is reported, not followed into memory the module does not own.
//
// A Memory view gives:
//   using Address = ...;                          // an address in the module's space
//   bool in_image(Address, std::size_t) const;    // the range lies in the image
//   template <typename T> T read(Address) const;  // a copy of a record (in_image checked first)
//   Address address(P) const;                     // a record's pointer field as an address
#pragma once

#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

#include "framework/gauge_records.h"

namespace host {

// A file that is not a usable gauge module; the message names the fault.
class ModuleError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// A call into a module's code that did not complete (an emulated module's
// fault); the message names the module, the gauge, the call and the fault.
class ModuleFault : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Longest gauge list the host accepts; a list without its null within this
// bound is taken as malformed rather than walked into unmapped memory.
constexpr std::size_t kMaxGaugesPerModule = 1024;
// Longest gauge name the host reads.
constexpr std::size_t kMaxGaugeNameLength = 256;

// A gauge module exports exactly ImportTable and Linkage. Checked from the
// file's headers before any of its code runs: a file that exports anything
// else is not loaded at all.
inline void check_exports(const std::vector<std::string>& names) {
    bool import_table = false, linkage = false;
    std::string others;
    int other_count = 0;
    for (const std::string& name : names) {
        if (name == "ImportTable") import_table = true;
        else if (name == "Linkage") linkage = true;
        else if (++other_count <= 5) others += (others.empty() ? "" : ", ") + name;
    }
    if (!import_table) throw ModuleError("not a gauge module: it exports no ImportTable");
    if (!linkage) throw ModuleError("not a gauge module: it exports no Linkage");
    if (other_count)
        throw ModuleError("not a gauge module: it exports more than ImportTable and Linkage (" + others +
                          (other_count > 5 ? " and " + std::to_string(other_count - 5) + " more" : "") +
                          "), so it is not loaded");
}

template <typename L, typename Memory>
std::vector<typename Memory::Address> check_linkage(const Memory& memory, typename Memory::Address import_table,
                                                     typename Memory::Address linkage) {
    using Address = typename Memory::Address;
    using Linkage = BasicModuleLinkage<L>;
    using Header = BasicGaugeHeader<L>;
    using Element = BasicElementHeader<L>;
    using Pointer = typename L::template pointer<void>;
    auto fail = [](const std::string& what) { throw ModuleError(what); };

    if (!import_table) fail("not a gauge module: it exports no ImportTable");
    if (!memory.in_image(import_table, 2 * sizeof(BasicImportEntry<L>))) fail("ImportTable lies outside the module");
    if (!linkage) fail("not a gauge module: it exports no Linkage");
    if (!memory.in_image(linkage, offsetof(Linkage, gauges))) fail("Linkage lies outside the module");
    const auto module_id = memory.template read<uint32_t>(linkage + offsetof(Linkage, module_id));
    if (module_id != kModuleId)
        fail("not a gauge module: Linkage has module id " + std::to_string(module_id) + ", expected " +
             std::to_string(kModuleId));
    const auto table_id = memory.template read<uint32_t>(import_table + offsetof(BasicImportEntry<L>, id));
    if (table_id != kPanelServiceTableId)
        fail("ImportTable does not ask for the panel service table (first id " + std::to_string(table_id) + ")");
    // The start and stop routines are the module's own code.
    const Address start = memory.address(memory.template read<decltype(Linkage::start)>(linkage + offsetof(Linkage, start)));
    const Address stop = memory.address(memory.template read<decltype(Linkage::stop)>(linkage + offsetof(Linkage, stop)));
    if ((start && !memory.in_image(start, 1)) || (stop && !memory.in_image(stop, 1)))
        fail("the start or stop routine of Linkage lies outside the module");

    auto gauge_label = [](std::size_t index) { return "gauge " + std::to_string(index + 1) + " of Linkage"; };
    std::vector<Address> gauges;
    for (std::size_t i = 0;; ++i) {
        if (i == kMaxGaugesPerModule)
            fail("the gauge list of Linkage has no end within " + std::to_string(kMaxGaugesPerModule) + " entries");
        const Address entry = linkage + offsetof(Linkage, gauges) + i * sizeof(Pointer);
        if (!memory.in_image(entry, sizeof(Pointer)))
            fail("the gauge list of Linkage runs past the end of the module after " + std::to_string(i) +
                 " entries without its null");
        const Address gauge = memory.address(memory.template read<typename L::template pointer<Header>>(entry));
        if (!gauge) break;
        if (!memory.in_image(gauge, sizeof(Header)))
            fail(gauge_label(i) + " points outside the module (the list has no null where it should end?)");
        const Header header = memory.template read<Header>(gauge);
        const Address name_address = memory.address(header.name);
        if (!name_address) fail(gauge_label(i) + " has no name");
        std::string name;
        while (name.size() < kMaxGaugeNameLength && memory.in_image(name_address + name.size(), 1)) {
            const char c = memory.template read<char>(name_address + name.size());
            if (c == '\0') break;
            name.push_back(c);
        }
        if (name.size() == kMaxGaugeNameLength || !memory.in_image(name_address + name.size(), 1))
            fail(gauge_label(i) + " has a name that is not a string of the module");
        const Address elements = memory.address(header.elements);
        if (!elements || !memory.in_image(elements, sizeof(Pointer)) ||
            !memory.address(memory.template read<typename L::template pointer<Element>>(elements)))
            fail("gauge \"" + name + "\" has no root element");
        const Address root = memory.address(memory.template read<typename L::template pointer<Element>>(elements));
        if (!memory.in_image(root, sizeof(Element))) fail("gauge \"" + name + "\" has a root element outside the module");
        const Address mouse = memory.address(header.mouse_rects);
        if (!mouse || !memory.in_image(mouse, sizeof(BasicMouseRect<L>)))
            fail("gauge \"" + name + "\" has no mouse rectangle list in the module");
        gauges.push_back(gauge);
    }
    return gauges;
}

}  // namespace host
