// The icon and the wallpaper: what the window shows, what repainting costs, and running without them.
#include "harness.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

// Erasing the background and then calling UpdateWindow sends WM_PAINT straight to the window
// procedure, so the new paint has finished by the time this returns.
void repaint() {
    InvalidateRect(main_hwnd, NULL, TRUE);
    UpdateWindow(main_hwnd);
}

// A window DC covers only the client area, so x and y are client coordinates, and the picture's
// pixel (x, y) lines up with the window's pixel (x, y).
COLORREF window_pixel(int x, int y) {
    HDC dc = GetDC(main_hwnd);
    COLORREF c = GetPixel(dc, x, y);
    ReleaseDC(main_hwnd, dc);
    return c;
}

TEST(Resources, IconIsTheClassIcon) {
    AppSession app;
    ASSERT_EQ(0, app.start_result());
    HICON icon = (HICON)GetClassLongPtrA(main_hwnd, GCLP_HICON);
    ASSERT_TRUE(icon);
    ICONINFO info;
    // GetIconInfo creates copies of the colour and mask bitmaps, and the caller must delete both;
    // that is why the two DeleteObject calls follow.
    ASSERT_TRUE(GetIconInfo(icon, &info));
    BITMAP bm;
    GetObjectA(info.hbmColor, sizeof(bm), &bm);
    EXPECT_EQ(32, bm.bmWidth);
    EXPECT_EQ(32, bm.bmHeight);
    DeleteObject(info.hbmColor);
    DeleteObject(info.hbmMask);
    // Stored as one 32 x 32 image of 256 colours, in Japanese.
    HRSRC group = FindResourceExA(GetModuleHandleA(NULL), RT_GROUP_ICON, "IDI_ICON1",
                                  MAKELANGID(LANG_JAPANESE, SUBLANG_DEFAULT));
    ASSERT_TRUE(group);
    // The group directory has three WORDs (reserved, type, count), so the image count sits at
    // offset 4. The first entry starts at offset 6: width at byte 6, height at byte 7, and its bit
    // count as a WORD 6 bytes into the entry.
    const BYTE *dir = (const BYTE *)LockResource(LoadResource(GetModuleHandleA(NULL), group));
    EXPECT_EQ(1, *(const WORD *)(dir + 4)) << "images";
    EXPECT_EQ(32, dir[6]);
    EXPECT_EQ(32, dir[7]);
    EXPECT_EQ(8, *(const WORD *)(dir + 6 + 6)) << "bits per pixel";
}

// The left 200 x 200 of the client area is the picture at its natural size; the rest is the background.
TEST(Resources, WallpaperFillsTheLeftSquare) {
    HRSRC res = FindResourceExA(GetModuleHandleA(NULL), RT_BITMAP, "BMPKABE",
                                MAKELANGID(LANG_JAPANESE, SUBLANG_DEFAULT));
    ASSERT_TRUE(res);
    const BITMAPINFOHEADER *header =
        (const BITMAPINFOHEADER *)LockResource(LoadResource(GetModuleHandleA(NULL), res));
    EXPECT_EQ(200, header->biWidth);
    EXPECT_EQ(200, header->biHeight);
    EXPECT_EQ(8, header->biBitCount);
    EXPECT_EQ((DWORD)BI_RGB, header->biCompression);

    AppSession app;
    ASSERT_EQ(0, app.start_result());
    repaint();
    // This is a second, independent load of the same bitmap, selected into a memory DC so its
    // pixels can be read back and compared with the window.
    HBITMAP picture = LoadBitmapA(GetModuleHandleA(NULL), "BMPKABE");
    HDC screen = GetDC(NULL);
    HDC memory = CreateCompatibleDC(screen);
    HGDIOBJ old = SelectObject(memory, picture);
    const POINT points[] = {{0, 0}, {199, 0}, {0, 199}, {199, 199}, {100, 92}, {150, 40}, {60, 170}};
    for (const POINT &p : points)
        EXPECT_EQ(GetPixel(memory, p.x, p.y), window_pixel(p.x, p.y)) << p.x << "," << p.y;
    SelectObject(memory, old);
    DeleteDC(memory);
    ReleaseDC(NULL, screen);
    DeleteObject(picture);
    // The two points just right of the picture, (200,150) and (201,199), must show the background
    // colour, which proves the picture is not stretched past 200 pixels.
    COLORREF background = GetSysColor(COLOR_INACTIVEBORDER);
    EXPECT_EQ(background, window_pixel(200, 150));
    EXPECT_EQ(background, window_pixel(201, 199));
}

// Counts the paint handler's GDI work through the program's imports.
int g_dcs_made, g_dcs_deleted, g_selects;
decltype(&CreateCompatibleDC) g_real_create;
decltype(&DeleteDC) g_real_delete;
decltype(&SelectObject) g_real_select;

// Only successful calls are counted, so failed creations or deletions cannot make the two counts
// match by accident.
HDC WINAPI counting_create(HDC dc) {
    HDC made = g_real_create(dc);
    g_dcs_made += made != NULL;
    return made;
}
BOOL WINAPI counting_delete(HDC dc) {
    BOOL done = g_real_delete(dc);
    g_dcs_deleted += done != FALSE;
    return done;
}
HGDIOBJ WINAPI counting_select(HDC dc, HGDIOBJ obj) {
    ++g_selects;
    return g_real_select(dc, obj);
}

TEST(Resources, RepaintsLeaveNoGdiObjectBehind) {
    AppSession app;
    ASSERT_EQ(0, app.start_result());
    repaint();
    const int kRepaints = 500;
    LogCapture log;
    {
        ImportPatch<decltype(g_real_create)> create("gdi32.dll", "CreateCompatibleDC", counting_create);
        ImportPatch<decltype(g_real_delete)> remove("gdi32.dll", "DeleteDC", counting_delete);
        ImportPatch<decltype(g_real_select)> select("gdi32.dll", "SelectObject", counting_select);
        ASSERT_TRUE(create && remove && select);
        g_real_create = create.real();
        g_real_delete = remove.real();
        g_real_select = select.real();
        // The counters are reset after patching, so only the 500 repaints below are counted.
        g_dcs_made = g_dcs_deleted = g_selects = 0;
        for (int i = 0; i < kRepaints; ++i)
            repaint();
    }
    EXPECT_EQ(kRepaints, g_dcs_made) << "one memory DC per repaint";
    EXPECT_EQ(kRepaints, g_dcs_deleted);
    // Two selects per repaint: 500 repaints give 1000 selects.
    EXPECT_EQ(2 * kRepaints, g_selects) << "the picture selected in and the DC's own bitmap back";
    EXPECT_TRUE(log.bodies().empty()) << log.text();
}

// A module without the two resources: the program logs both, paints no picture and ends normally.
TEST(Resources, MissingPicturesAreLoggedAndTheProgramRunsOn) {
    // Resources are looked up in this module instead of the program's own.
    HINSTANCE no_pictures = GetModuleHandleA("kernel32.dll");
    reset_app_state();
    LogCapture log;
    ASSERT_EQ(0, app_start(no_pictures, (LPSTR) ""));
    repaint();
    auto bodies = log.bodies();
    // This counts log bodies that start with "ERR(" and end with the given call text. rfind(...,
    // 0) == 0 is a prefix test.
    auto error_line = [&](const std::string &call) {
        return std::count_if(bodies.begin(), bodies.end(), [&](const std::string &b) {
            return b.rfind("ERR(", 0) == 0 && b.size() > call.size() &&
                   b.compare(b.size() - call.size(), call.size(), call) == 0;
        });
    };
    EXPECT_EQ(1, error_line("\" 情報 ::LoadIcon()")) << log.text();
    EXPECT_EQ(1, error_line("\" 情報 ::LoadBitmap()"));
    // LoadIcon failed, so the class holds no icon.
    EXPECT_EQ(NULL, (HICON)GetClassLongPtrA(main_hwnd, GCLP_HICON));
    EXPECT_TRUE(std::any_of(bodies.begin(), bodies.end(), [](const std::string &b) {
        // The number 11 is the length of "GetObject()".
        return b.size() >= 11 && b.compare(b.size() - 11, 11, "GetObject()") == 0;
    })) << "each repaint says why there is no picture";
    EXPECT_EQ(GetSysColor(COLOR_INACTIVEBORDER), window_pixel(100, 100)) << "the background shows";

    // WM_CLOSE is posted before the loop starts, so app_run handles it and returns.
    PostMessageA(main_hwnd, WM_CLOSE, 0, 0);
    EXPECT_EQ(0, app_run());
    reset_app_state();
    // The class was registered under no_pictures, so it can be unregistered only with that same
    // module handle.
    UnregisterClassA("velt-b004.20051024", no_pictures);
}

} // namespace
