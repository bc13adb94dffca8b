#include "screenshot.h"

#include <cstdint>
#include <cstdio>
#include <vector>

namespace desktop {

namespace {

constexpr WORD kBmpMagic = 0x4D42;  // "BM"
constexpr WORD kBitsPerPixel = 24;
constexpr int kBytesPerPixel = 3;
constexpr int kRowAlignment = 4;
// How long the display is given to show what the window painted.
constexpr DWORD kSettleMilliseconds = 200;

template <class T>
void Append(std::vector<unsigned char>& out, const T& value) {
    const auto* bytes = reinterpret_cast<const unsigned char*>(&value);
    out.insert(out.end(), bytes, bytes + sizeof value);
}

}  // namespace

bool SaveScreenshot(HWND window, const std::wstring& path) {
    // Wine without a window manager may leave the active window's caption
    // drawn inactive after the display moved its focus about; the picture
    // shows it as the active window it is.
    if (::GetForegroundWindow() == window)
        ::SendMessageW(window, WM_NCACTIVATE, TRUE, 0);
    // Everything painted, frame and controls, before the screen is read;
    // the window's thread paints, the system puts it on the screen.
    ::RedrawWindow(window, nullptr, nullptr,
                   RDW_INVALIDATE | RDW_ERASE | RDW_FRAME | RDW_ALLCHILDREN | RDW_UPDATENOW);
    ::GdiFlush();
    ::Sleep(kSettleMilliseconds);
    RECT frame{};
    if (::GetWindowRect(window, &frame) == FALSE)
        return false;
    const int width = frame.right - frame.left;
    const int height = frame.bottom - frame.top;
    if (width <= 0 || height <= 0)
        return false;

    HDC screen = ::GetDC(nullptr);
    HDC memory = ::CreateCompatibleDC(screen);
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof info.bmiHeader;
    info.bmiHeader.biWidth = width;
    info.bmiHeader.biHeight = height;  // bottom-up, as the file stores it
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = kBitsPerPixel;
    info.bmiHeader.biCompression = BI_RGB;
    void* pixels = nullptr;
    HBITMAP bitmap = ::CreateDIBSection(screen, &info, DIB_RGB_COLORS, &pixels, nullptr, 0);
    bool drawn = false;
    if (bitmap != nullptr && memory != nullptr) {
        HGDIOBJ old = ::SelectObject(memory, bitmap);
        drawn =
            ::BitBlt(memory, 0, 0, width, height, screen, frame.left, frame.top, SRCCOPY) != FALSE;
        ::GdiFlush();
        ::SelectObject(memory, old);
    }
    const int stride = (width * kBytesPerPixel + kRowAlignment - 1) / kRowAlignment * kRowAlignment;
    const auto imageSize = static_cast<DWORD>(stride) * static_cast<DWORD>(height);

    std::vector<unsigned char> file;
    if (drawn) {
        BITMAPFILEHEADER header{};
        header.bfType = kBmpMagic;
        header.bfOffBits = sizeof(BITMAPFILEHEADER) + sizeof(BITMAPINFOHEADER);
        header.bfSize = header.bfOffBits + imageSize;
        Append(file, header);
        info.bmiHeader.biSizeImage = imageSize;
        Append(file, info.bmiHeader);
        const auto* bytes = static_cast<const unsigned char*>(pixels);
        file.insert(file.end(), bytes, bytes + imageSize);
    }
    if (bitmap != nullptr)
        ::DeleteObject(bitmap);
    if (memory != nullptr)
        ::DeleteDC(memory);
    ::ReleaseDC(nullptr, screen);
    if (!drawn)
        return false;

    // Written beside the picture and moved over it: never half a file.
    const std::wstring partial = path + L".partial";
    FILE* out = _wfopen(partial.c_str(), L"wb");
    if (out == nullptr)
        return false;
    const bool written = std::fwrite(file.data(), 1, file.size(), out) == file.size();
    const bool closed = std::fclose(out) == 0;
    if (!written || !closed ||
        ::MoveFileExW(partial.c_str(), path.c_str(), MOVEFILE_REPLACE_EXISTING) == FALSE) {
        _wremove(partial.c_str());
        return false;
    }
    return true;
}

}  // namespace desktop
