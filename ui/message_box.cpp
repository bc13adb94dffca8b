/*
 * Hands the message box request unchanged to detail::ShowMessageBox and returns its answer.
 */
#include "ui/message_box.h"

#include "ui/backend.h"

namespace ui {

int MessageBox(Dialog* owner, const std::string& text, const std::string& caption, unsigned flags,
               int textId) {
    return detail::ShowMessageBox(owner, text, caption, flags, textId);
}

}  // namespace ui
