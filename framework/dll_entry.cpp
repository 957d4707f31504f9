// Windows entry point of a gauge module: it succeeds for every reason and does
// nothing else (all module state is static data, ready at load).
#if defined(_WIN32)
#include <windows.h>

extern "C" BOOL WINAPI DllMain(HINSTANCE, DWORD, LPVOID) { return TRUE; }
#endif
