#pragma once
// <windows.h> the one way the backend includes it. Which Windows it describes (the version, the
// W functions, no min and max macros, the lean header) is set once for every Windows build in
// the top CMakeLists.txt. Windows maps some plain names onto its A/W functions with macros; the
// components use two of them as names of their own (IBackend's MessageBox, and PostMessage), so
// those macros go here, once. The backend calls the W functions by their full names everywhere.
#include <windows.h>
// Need <windows.h> before them.
#include <commdlg.h>
#include <shellapi.h>

#undef MessageBox
#undef PostMessage
