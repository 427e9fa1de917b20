// The control of the planting test: a program that links version.dll at load
// time, as Flashmend.exe once did. Started from a folder with a planted
// version.dll it shows whether this system would load the planted one.
#include <windows.h>

int main() {
    char path[MAX_PATH] = {};
    GetModuleFileNameA(nullptr, path, MAX_PATH);
    DWORD ignored = 0;
    return GetFileVersionInfoSizeA(path, &ignored) != 0 ? 0 : 1;
}
