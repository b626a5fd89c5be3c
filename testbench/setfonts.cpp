// Sets the non-client fonts (captions, menus, status and message text) of the
// test prefix to the face given on the command line, so that Korean captions
// render in the test bench's Wine session.
#include <windows.h>
#include <cwchar>
#include <initializer_list>

int wmain(int argc, wchar_t** argv)
{
    if (argc < 2)
        return 2;
    NONCLIENTMETRICSW metrics = {};
    metrics.cbSize = sizeof metrics;
    if (!SystemParametersInfoW(SPI_GETNONCLIENTMETRICS, sizeof metrics, &metrics, 0))
        return 1;
    for (LOGFONTW* font : {&metrics.lfCaptionFont, &metrics.lfSmCaptionFont, &metrics.lfMenuFont, &metrics.lfStatusFont,
                           &metrics.lfMessageFont}) {
        wcsncpy(font->lfFaceName, argv[1], LF_FACESIZE - 1);
        font->lfFaceName[LF_FACESIZE - 1] = L'\0';
        font->lfCharSet = DEFAULT_CHARSET;
    }
    return SystemParametersInfoW(SPI_SETNONCLIENTMETRICS, sizeof metrics, &metrics,
                                 SPIF_UPDATEINIFILE | SPIF_SENDCHANGE)
               ? 0
               : 1;
}
