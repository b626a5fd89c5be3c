// The main window at the resolutions that users set (100, 125 and 150 per
// cent). The screen's resolution is fixed for a process when it starts, so
// each resolution gets a child process of this program: the test writes the
// user's LogPixels setting, starts the child, puts the setting back as soon
// as the child runs, and reads back what the child measured of the window.
#include "FormTestSupport.h"
#include "Form_Main.h"
#include "MainWindowSupport.h"
#include "TestFiles.h"
#include "application/Application.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <cstdlib>
#include <fstream>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

namespace {

// The parent sets both variables before it starts the child, which inherits them. The first holds
// the path of the results file, the second the name of the event that the child signals.
constexpr const char* kResultsVariable = "VELMORA_MEASURES_TO";
constexpr const char* kStartedVariable = "VELMORA_MEASURING_STARTED";

// What the child measured: one named row of numbers per measure.
using TMeasures = std::map<std::string, std::vector<int>>;

// ------------------------------------------------------- the child's side

SIZE TextExtent(HWND window, const std::wstring& text)
{
    HDC dc = GetDC(window);
    // A DC from GetDC starts with the system font, so the control's own font is selected before
    // measuring. The old font goes back before the DC is released.
    HGDIOBJ previous = SelectObject(dc, reinterpret_cast<HFONT>(SendMessageW(window, WM_GETFONT, 0, 0)));
    SIZE extent{};
    GetTextExtentPoint32W(dc, text.c_str(), static_cast<int>(text.size()), &extent);
    SelectObject(dc, previous);
    ReleaseDC(window, dc);
    return extent;
}

std::wstring WindowTextWide(HWND window)
{
    // The length leaves out the terminating null, hence one more. The resize below then cuts the
    // buffer to the characters really copied: a five-letter caption takes a buffer of six and ends
    // as five.
    std::wstring text(static_cast<size_t>(GetWindowTextLengthW(window)) + 1, L'\0');
    text.resize(static_cast<size_t>(GetWindowTextW(window, text.data(), static_cast<int>(text.size()))));
    return text;
}

int FontCellHeight(HWND window)
{
    HDC dc = GetDC(window);
    HGDIOBJ previous = SelectObject(dc, reinterpret_cast<HFONT>(SendMessageW(window, WM_GETFONT, 0, 0)));
    TEXTMETRICW metrics{};
    GetTextMetricsW(dc, &metrics);
    SelectObject(dc, previous);
    ReleaseDC(window, dc);
    return metrics.tmHeight;
}

// Gives {0, 0} for a null or unreadable icon, which cannot equal the sizes the system asks for, so
// the parent's comparison fails instead of the child crashing.
std::vector<int> IconSize(HICON icon)
{
    ICONINFO info{};
    if (!icon || !GetIconInfo(icon, &info))
        return {0, 0};
    BITMAP bits{};
    GetObjectW(info.hbmColor ? info.hbmColor : info.hbmMask, sizeof bits, &bits);
    // An icon without a colour bitmap keeps two masks stacked in one bitmap, so half the height
    // counts: a mask of 32 by 64 means an icon of 32 by 32.
    const int height = info.hbmColor ? bits.bmHeight : bits.bmHeight / 2;
    if (info.hbmColor)
        DeleteObject(info.hbmColor);
    // GetIconInfo makes new bitmaps that the caller must delete. The icon itself stays with its
    // owner.
    DeleteObject(info.hbmMask);
    return {bits.bmWidth, height};
}

// Win_Main must exist already. The parent's loops pick rows by the prefixes "rect " and "fit ", so
// a control added under either prefix is checked without further code. A name must not contain a
// colon, because ParseMeasures splits there.
TMeasures MeasureMainWindow()
{
    TMeasures m;
    HWND form = Win_Main->Handle();
    m["dpi"] = {ScreenPixelsPerInch()};
    RECT client{};
    GetClientRect(form, &client);
    m["client"] = {client.right, client.bottom};

    HWND list = Win_Main->FileList_BG->Handle();
    m["rows"] = {static_cast<int>(SendMessageW(list, LB_GETITEMHEIGHT, 0, 0))};
    m["list font"] = {FontCellHeight(list)};

    const std::pair<const char*, HWND> controls[] = {
        {"Btn_SelectDir", Win_Main->Btn_SelectDir->Handle()},
        {"Btn_Apply", Win_Main->Btn_Apply->Handle()},
        {"Label1", Win_Main->Label1->Handle()},
        {"Label2", Win_Main->Label2->Handle()},
        {"FileList_BG", list},
        {"Image_View", Win_Main->Image_View->Handle()},
        {"Check_Random", Win_Main->Check_Random->Handle()},
        {"Panel_ImageDir", Win_Main->Panel_ImageDir->Handle()},
        {"StatusBar1", Win_Main->StatusBar1->Handle()},
        {"Check_AutoClose", Win_Main->Check_AutoClose->Handle()},
    };
    for (const auto& [name, window] : controls) {
        const RECT r = RectInParent(window);
        // Overlap relies on this order: left, top, right, bottom.
        m[std::string("rect ") + name] = {r.left, r.top, r.right, r.bottom};
    }

    // What must fit inside a control: [needed width, needed height, width, height].
    auto fit = [&](const char* name, HWND window, int extraWidth, int minimumHeight) {
        const SIZE text = TextExtent(window, WindowTextWide(window));
        RECT inside{};
        GetClientRect(window, &inside);
        // A caption of 60 by 13 with a box of 15 gives a needed width of 75 and a needed height of
        // 15, as the box is taller than the text.
        m[std::string("fit ") + name] = {text.cx + extraWidth, std::max<int>(text.cy, minimumHeight), inside.right,
                                         inside.bottom};
    };
    // The width of a menu check mark serves as the size of the check box, for both the extra width
    // and the least height.
    const int box = GetSystemMetrics(SM_CXMENUCHECK);
    const int edges = 2 * GetSystemMetrics(SM_CXEDGE);
    fit("Check_Random", Win_Main->Check_Random->Handle(), box, box);
    fit("Check_AutoClose", Win_Main->Check_AutoClose->Handle(), box, box);
    fit("Btn_SelectDir", Win_Main->Btn_SelectDir->Handle(), edges, 0);
    fit("Btn_Apply", Win_Main->Btn_Apply->Handle(), edges, 0);
    fit("Label1", Win_Main->Label1->Handle(), 0, 0);
    fit("Label2", Win_Main->Label2->Handle(), 0, 0);
    HWND status = Win_Main->StatusBar1->Handle();
    RECT bar{};
    GetClientRect(status, &bar);
    // The needed width is 0, so only the height of the status bar's line is really tested.
    m["fit StatusBar1"] = {0, FontCellHeight(status), bar.right, bar.bottom};

    m["small icon"] = {GetSystemMetrics(SM_CXSMICON), GetSystemMetrics(SM_CYSMICON)};
    m["large icon"] = {GetSystemMetrics(SM_CXICON), GetSystemMetrics(SM_CYICON)};
    m["tray icon"] = IconSize(Win_Main->TrayIcon->Icon());
    m["window small icon"] = IconSize(reinterpret_cast<HICON>(SendMessageW(form, WM_GETICON, ICON_SMALL, 0)));
    m["window large icon"] = IconSize(reinterpret_cast<HICON>(SendMessageW(form, WM_GETICON, ICON_BIG, 0)));
    return m;
}

// Run only as the child of the test below (its filter names it).
TEST(MainWindowMeasures, DISABLED_WrittenForTheParent)
{
    const char* results = std::getenv(kResultsVariable);
    const char* started = std::getenv(kStartedVariable);
    // Without the parent's variables there is nowhere to write to, so running this test by hand
    // fails here.
    ASSERT_TRUE(results && started);
    // The resolution is this process's since it started: the parent may put the setting back.
    if (HANDLE event = OpenEventA(EVENT_MODIFY_STATE, FALSE, started)) {
        // This ends the parent's wait early. It comes before the form is created, so that the
        // user's setting stays changed for as short a time as possible.
        SetEvent(event);
        CloseHandle(event);
    }
    TTempFolder start;
    ASSERT_TRUE(SetCurrentDirectoryA(start.Path().c_str()));
    InitializeApplicationAsWinMain();
    Application->CreateForm(Win_Main);
    const TMeasures measures = MeasureMainWindow();
    // The measures are plain numbers copied out of the form, so they outlive it.
    delete Win_Main;
    Win_Main = nullptr;

    // Each measure becomes one line, such as "client: 633 376", the format that ParseMeasures
    // reads. If an assertion above fails, no file is written and the parent gets an empty map.
    std::ofstream out(results);
    for (const auto& [name, values] : measures) {
        out << name << ':';
        for (int value : values)
            out << ' ' << value;
        out << '\n';
    }
}

// ------------------------------------------------------ the parent's side

// The user's LogPixels setting, put back as it was when the object goes.
class TLogPixelsForTest {
public:
    explicit TLogPixelsForTest(DWORD dpi)
    {
        RegCreateKeyExA(HKEY_CURRENT_USER, "Control Panel\\Desktop", 0, nullptr, 0, KEY_QUERY_VALUE | KEY_SET_VALUE,
                        nullptr, &key_, nullptr);
        DWORD value = 0, size = sizeof value, type = 0;
        // When the user has no such value, previous_ stays empty, and Restore deletes the value
        // instead of writing one.
        if (RegQueryValueExA(key_, "LogPixels", nullptr, &type, reinterpret_cast<BYTE*>(&value), &size) ==
                ERROR_SUCCESS &&
            type == REG_DWORD)
            previous_ = value;
        RegSetValueExA(key_, "LogPixels", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&dpi), sizeof dpi);
    }
    ~TLogPixelsForTest() { Restore(); }
    // A copy would put the setting back and close the same key a second time.
    TLogPixelsForTest(const TLogPixelsForTest&) = delete;
    TLogPixelsForTest& operator=(const TLogPixelsForTest&) = delete;

    void Restore()
    {
        // A null key means that the setting is already back, so a second call does nothing.
        if (!key_)
            return;
        if (previous_)
            RegSetValueExA(key_, "LogPixels", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&*previous_),
                           sizeof *previous_);
        else
            RegDeleteValueA(key_, "LogPixels");
        RegCloseKey(key_);
        key_ = nullptr;
    }

private:
    HKEY key_ = nullptr;
    std::optional<DWORD> previous_;
};

// A file that is missing or empty gives an empty map, which the test checks for before it looks up
// any measure. Lines without a colon are skipped.
TMeasures ParseMeasures(const std::string& path)
{
    TMeasures measures;
    std::ifstream in(path);
    std::string line;
    while (std::getline(in, line)) {
        const size_t colon = line.find(':');
        if (colon == std::string::npos)
            continue;
        std::istringstream numbers(line.substr(colon + 1));
        std::vector<int> values;
        for (int value; numbers >> value;)
            values.push_back(value);
        measures[line.substr(0, colon)] = values;
    }
    return measures;
}

// The main window measured in a child process that starts at dpi pixels per inch.
TMeasures MeasureAt(DWORD dpi)
{
    TTempFolder folder;
    const std::string results = folder / "measures.txt";
    // The process id keeps the event names of two simultaneous test runs apart.
    const std::string started = "VelmoraMeasuring" + std::to_string(GetCurrentProcessId());
    // The event must exist before the child starts, since the child only opens it and never
    // creates it. It is a manual-reset event, not signalled at first.
    HANDLE startedEvent = CreateEventA(nullptr, TRUE, FALSE, started.c_str());
    SetEnvironmentVariableA(kResultsVariable, results.c_str());
    SetEnvironmentVariableA(kStartedVariable, started.c_str());

    char exe[MAX_PATH] = {};
    GetModuleFileNameA(nullptr, exe, MAX_PATH);
    // The quotes keep a path with spaces in one piece. The child's test has the DISABLED_ prefix,
    // so it needs the extra flag as well as the filter.
    std::string command =
        std::string("\"") + exe + "\" --gtest_also_run_disabled_tests --gtest_filter=MainWindowMeasures.*";
    STARTUPINFOA startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION child{};
    {
        // The block limits how long the setting is changed: leaving it, also by the early return,
        // runs the destructor that puts the setting back.
        TLogPixelsForTest logPixels(dpi);
        if (!CreateProcessA(nullptr, command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &child)) {
            ADD_FAILURE() << "the child did not start: " << GetLastError();
            CloseHandle(startedEvent);
            return {};
        }
        const HANDLE either[] = {startedEvent, child.hProcess};
        // Waiting on the process too means that a child that dies before signalling does not hold
        // the parent for the full 20 seconds.
        WaitForMultipleObjects(2, either, FALSE, 20000);
    }
    WaitForSingleObject(child.hProcess, 30000);
    // Starting from 1 makes an unreadable exit code count as a failure. A child still running
    // after the wait reports STILL_ACTIVE, which is not 0 either.
    DWORD exitCode = 1;
    GetExitCodeProcess(child.hProcess, &exitCode);
    CloseHandle(child.hThread);
    CloseHandle(child.hProcess);
    CloseHandle(startedEvent);
    SetEnvironmentVariableA(kResultsVariable, nullptr);
    SetEnvironmentVariableA(kStartedVariable, nullptr);
    EXPECT_EQ(exitCode, 0u) << "the child's measures failed";
    // The file is parsed before the temporary folder object goes out of scope.
    return ParseMeasures(results);
}

// The comparisons are strict, so rectangles that only touch do not overlap: {0, 0, 10, 10} and
// {10, 0, 20, 10} give false because 10 < 10 fails.
bool Overlap(const std::vector<int>& a, const std::vector<int>& b)
{
    return a[0] < b[2] && b[0] < a[2] && a[1] < b[3] && b[1] < a[3];
}

std::string Describe(const std::vector<int>& values)
{
    std::ostringstream text;
    for (int value : values)
        text << value << ' ';
    return text.str();
}

TEST(MainWindowAtDpi, RowsControlsAndIconsScaleWithTheForm)
{
    struct TCase {
        DWORD dpi;
        int rows;
        int clientWidth, clientHeight;
    };
    // The sizes at 96 are scaled by dpi / 96 and rounded. At 120, 633 x 1.25 = 791.25 gives 791;
    // at 144, 633 x 1.5 = 949.5 gives 950. Rows go from 16 to 20 and 24.
    const TCase cases[] = {
        {96, 16, 633, 376},
        {120, 20, 791, 470},
        {144, 24, 950, 564},
    };
    // Measured once, this serves both as the 96 case and as the layout that the other resolutions
    // are compared with.
    const TMeasures designed = MeasureAt(96);
    ASSERT_FALSE(designed.empty());
    for (const TCase& c : cases) {
        SCOPED_TRACE(std::to_string(c.dpi) + " pixels per inch");
        const TMeasures m = c.dpi == 96 ? designed : MeasureAt(c.dpi);
        ASSERT_FALSE(m.empty());
        // If the child ran at another resolution, the comparisons below would mean nothing, so the
        // test stops here.
        ASSERT_EQ(m.at("dpi"), std::vector<int>{static_cast<int>(c.dpi)});
        EXPECT_EQ(m.at("client"), (std::vector<int>{c.clientWidth, c.clientHeight}));

        // The rows scale with the form, and no name is drawn over the next.
        EXPECT_EQ(m.at("rows")[0], c.rows);
        EXPECT_GE(m.at("rows")[0], m.at("list font")[0]);

        // Controls that stand apart as designed stand apart here too.
        for (auto a = m.begin(); a != m.end(); ++a) {
            if (a->first.rfind("rect ", 0) != 0)
                continue;
            // Starting after a visits each pair once and never compares a control with itself.
            for (auto b = std::next(a); b != m.end(); ++b) {
                // Pairs that already overlap at 96 are left out, so only a new overlap fails.
                if (b->first.rfind("rect ", 0) != 0 || Overlap(designed.at(a->first), designed.at(b->first)))
                    continue;
                EXPECT_FALSE(Overlap(a->second, b->second)) << a->first << " (" << Describe(a->second) << ") overlaps "
                                                            << b->first << " (" << Describe(b->second) << ")";
            }
        }
        // Each caption fits its control: check boxes with their box, buttons
        // inside their edges, labels and the status bar's line.
        for (const auto& [name, values] : m) {
            if (name.rfind("fit ", 0) != 0)
                continue;
            // Needed width and height come first in the row, the control's own width and height
            // after them. An exact fit passes.
            EXPECT_LE(values[0], values[2]) << name << " width: needs " << values[0] << ", has " << values[2];
            EXPECT_LE(values[1], values[3]) << name << " height: needs " << values[1] << ", has " << values[3];
        }

        // The icons come in the sizes the system asks for at this resolution.
        EXPECT_EQ(m.at("tray icon"), m.at("small icon"));
        EXPECT_EQ(m.at("window small icon"), m.at("small icon"));
        EXPECT_EQ(m.at("window large icon"), m.at("large icon"));
    }
}

}  // namespace
