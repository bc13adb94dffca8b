// The headless backend's modules: registered resources, parsed on first use.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "ui/bitmap.h"
#include "ui/headless/rc_script.h"
#include "ui/module.h"

namespace ui::headless::detail {

// The template `id` from the current module state (language library
// first), with the module it came from; null when neither has it.
const rc::DialogTemplate* FindDialogTemplate(int id, Module*& from);

// Bitmap `id` of a module without counting it as the program's load
// (pictures of a template load their own images).
std::unique_ptr<Bitmap> LoadTemplateBitmap(Module* module, int id);

std::size_t BitmapLoadsOf(int id);
std::size_t LiveBitmapCount();
void ForgetBitmapLoads();

}  // namespace ui::headless::detail
