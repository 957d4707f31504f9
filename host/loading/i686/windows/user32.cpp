// The emulated USER32: FindWindowA, answering the platform's windows with
// handles of the module's own (a window the platform finds again gets the
// handle it had).
//
// Limits: a class or window name of at most 256 bytes; the handles a module
// holds are as many as the platform's windows.
#include "host/loading/i686/windows/support.h"

namespace host::i686 {

void WindowsApi::add_user32() {
    add("USER32", "FindWindowA", Convention::Stdcall, 8, [this](StubCall& c) {
        const uint32_t class_name = c.argument(0), window_name = c.argument(1);
        std::string class_text, window_text;
        if (class_name > 0xFFFF) class_text = machine_.read_string(class_name, 256);
        if (window_name) window_text = machine_.read_string(window_name, 256);
        HWND native = FindWindowA(class_name > 0xFFFF ? class_text.c_str() : nullptr,
                                  window_name ? window_text.c_str() : nullptr);
        if (!native) return c.result(0);
        for (const auto& [handle, known] : windows_)
            if (known == native) return c.result(handle);
        const uint32_t handle = next_handle_;
        next_handle_ += 4;
        windows_[handle] = native;
        c.result(handle);
    });
}

}  // namespace host::i686
