// The Windows API of the click sound: the real headers in Windows builds,
// our own declarations of the same slice in native builds.
#pragma once

#if defined(_WIN32)
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
#include <mmsystem.h>
#include <dsound.h>
#include <stdlib.h>
#else
#include "sound/standin/windows_api.h"
#endif
