// A stand-in for the updater the workstation starts through the shell: writes what it was given
// into a file beside itself (its name with .txt), one line each, in UTF-8: every argument, then
// whether the last one is a window and that window's title.
#include <stdio.h>
#include <stdlib.h>
#include <wchar.h>
#include <windows.h>

static void writeLine(FILE* out, const wchar_t* text) {
    char utf8[4096];
    const int n = WideCharToMultiByte(CP_UTF8, 0, text, -1, utf8, sizeof utf8, NULL, NULL);
    fprintf(out, "%s\n", n > 0 ? utf8 : "?");
}

int wmain(int argc, wchar_t** argv) {
    wchar_t path[MAX_PATH];
    const DWORD length = GetModuleFileNameW(NULL, path, MAX_PATH);
    if (length < 4) return 1;
    wcscpy(path + length - 3, L"txt");
    FILE* out = _wfopen(path, L"w");
    if (out == NULL) return 1;
    for (int i = 1; i < argc; ++i) writeLine(out, argv[i]);
    const HWND window = argc > 1 ? (HWND)(INT_PTR)_wtoi64(argv[argc - 1]) : NULL;
    writeLine(out, IsWindow(window) ? L"window: yes" : L"window: no");
    wchar_t title[512] = L"";
    if (IsWindow(window)) GetWindowTextW(window, title, 512);
    writeLine(out, title);
    fclose(out);
    return 0;
}
