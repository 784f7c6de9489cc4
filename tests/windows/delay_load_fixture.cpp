// A program with one delay-loaded import (ole32's CoInitializeEx, through an import library that
// dlltool makes at build time): the import-slot check must find the slot of such an import, which
// lies outside the image's import directory, and fail when it holds zero.
#include <windows.h>
// After <windows.h>.
#include <objbase.h>

int main() {
  return SUCCEEDED(CoInitializeEx(nullptr, COINIT_MULTITHREADED)) ? 0 : 1;
}
