// The control for the planted DLL: a program that loads a library by its
// bare name, as programs do without restricting the search. Run beside a
// planted DLL, it shows that the system's loader would take the plant.
// Usage: PlainLoader.exe NAME.dll; exits with 0 when the library loaded.
#include <windows.h>

int main(int argc, char** argv)
{
    if (argc != 2)
        return 2;
    return LoadLibraryA(argv[1]) ? 0 : 1;
}
