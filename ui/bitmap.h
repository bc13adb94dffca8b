// Bitmaps loaded from a module's resources, shown in picture controls.
#pragma once

#include <memory>

#include "ui/uiapi.h"

namespace ui {

class Module;

class UI_API Bitmap {
public:
    Bitmap(int resourceId, int width, int height, int bitsPerPixel);
    ~Bitmap();
    Bitmap(const Bitmap&) = delete;
    Bitmap& operator=(const Bitmap&) = delete;

    int ResourceId() const { return resourceId_; }
    int Width() const { return width_; }
    int Height() const { return height_; }
    int BitsPerPixel() const { return bitsPerPixel_; }

private:
    int resourceId_;
    int width_;
    int height_;
    int bitsPerPixel_;
};

// Bitmap `id` of `module` at its own size and in its own colours; null when
// the module has no such bitmap or it is not a readable BMP.
UI_API std::unique_ptr<Bitmap> LoadBitmap(Module* module, int id);

}  // namespace ui
