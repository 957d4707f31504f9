// Web: the live panel page's files (host/ui), built into panelhost so that it
// needs no folder beside it.
#pragma once

#include <span>

namespace host::web {

struct PageFile {
    const char* name;  // index.html, panel.js, panel.css, favicon.svg
    const char* content;
};

std::span<const PageFile> page_files();

}  // namespace host::web
