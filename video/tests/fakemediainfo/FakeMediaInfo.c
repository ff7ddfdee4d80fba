/* A stand-in for libmediainfo.so.0 in the tests: MediaInfo_Open waits while
   the file named by LUMIVEX_FAKE_MEDIAINFO_GATE exists (a file MediaInfo
   takes long over), then MediaInfo_Get answers "Limited" for the colour
   range, "BT.709" for the matrix and "90" for the rotation. */
#include <stdlib.h>
#include <string.h>
#include <unistd.h>
#include <wchar.h>

static int handle;

void* MediaInfo_New(void)
{
    return &handle;
}
void MediaInfo_Delete(void* h)
{
    (void)h;
}
void MediaInfo_Close(void* h)
{
    (void)h;
}

size_t MediaInfo_Open(void* h, const wchar_t* name)
{
    (void)h;
    (void)name;
    const char* gate = getenv("LUMIVEX_FAKE_MEDIAINFO_GATE");
    while (gate != NULL && access(gate, F_OK) == 0)
        usleep(10000);
    return 1;
}

const wchar_t* MediaInfo_Get(void* h, int kind, size_t number, const wchar_t* parameter, int info, int search)
{
    (void)h;
    (void)kind;
    (void)number;
    (void)info;
    (void)search;
    if (wcscmp(parameter, L"colour_range") == 0)
        return L"Limited";
    if (wcscmp(parameter, L"matrix_coefficients") == 0)
        return L"BT.709";
    if (wcscmp(parameter, L"Rotation") == 0)
        return L"90";
    return L"";
}

const wchar_t* MediaInfo_Inform(void* h, size_t reserved)
{
    (void)h;
    (void)reserved;
    return L"General\r\nFormat : fake\r\n";
}

const wchar_t* MediaInfo_Option(void* h, const wchar_t* option, const wchar_t* value)
{
    (void)h;
    (void)option;
    (void)value;
    return L"";
}
