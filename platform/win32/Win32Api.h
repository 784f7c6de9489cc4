#pragma once
// <windows.h> the one way the backend includes it. Windows maps some plain names onto its A/W
// functions with macros; the components use two of them as names of their own (IBackend's
// MessageBox, and PostMessage), so those macros go here, once. The backend calls the W
// functions by their full names everywhere.
#ifndef NOMINMAX
#define NOMINMAX
#endif
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>
// Need <windows.h> before them.
#include <commdlg.h>
#include <shellapi.h>

#undef MessageBox
#undef PostMessage
