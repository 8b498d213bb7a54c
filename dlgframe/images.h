// Bitmaps with their palettes, the two ways the controls draw pictures, and
// the memory surface a window is painted on before it is shown at once.
#pragma once

#include <windows.h>

#include "win/unique.h"

namespace olvex::dlgframe {

// A bitmap through FrameworkLoadBitmap (module 0; from a file when asked)
// and, for one of 8 bits or fewer, a palette of its colour table. False
// (both empty) when the bitmap is not found.
bool LoadBitmapWithPalette(bool from_file, const wchar_t* name_or_id, win::UniqueBitmap& bitmap,
                           win::UniquePalette& palette);

// Draws a 32-bit premultiplied bitmap with its own alpha and a constant
// alpha through AlphaBlend; without AlphaBlend, or for another depth, copies
// the whole bitmap opaque at (x, y).
void DrawImage(HDC target, int x, int y, int width, int height, HBITMAP bitmap, BYTE alpha);

// Draws a bitmap with the colour of its top-left pixel transparent.
void DrawTransparent(HDC target, HBITMAP bitmap, int x, int y);

// A bitmap's width and height; zeros when it is none.
SIZE BitmapSize(HBITMAP bitmap);

// A memory surface the size of the window's client area, made for target,
// so that a paint shows at once without flicker. False when the window has
// no area or the system gave no surface.
class ClientBuffer {
  public:
    ClientBuffer(HWND window, HDC target) {
        GetClientRect(window, &client_);
        if (client_.right <= 0 || client_.bottom <= 0)
            return;
        dc_ = win::CreateMemoryDc(target);
        bitmap_.reset(CreateCompatibleBitmap(target, client_.right, client_.bottom));
        if (dc_ && bitmap_)
            selected_ = win::SelectInto(dc_.get(), bitmap_.get());
    }
    explicit operator bool() const { return dc_ && bitmap_; }

    HDC dc() const { return dc_.get(); }
    const RECT& client() const { return client_; }
    int width() const { return client_.right; }
    int height() const { return client_.bottom; }

  private:
    RECT client_{};
    win::UniqueDc dc_;
    win::UniqueBitmap bitmap_;
    win::UniqueSelection selected_;  // goes first, before the bitmap and the surface
};

}  // namespace olvex::dlgframe
