// The About box: the plug-in's name, author and version, and the ways to
// reach its maker.
#pragma once

#include "ui/dialog.h"

class AboutDialog : public ui::Dialog {
public:
    explicit AboutDialog(ui::Dialog* parent);

protected:
    bool OnInitDialog() override;
    bool OnMessage(int id, ui::Notification code) override;

private:
    void OnSendEmail();
    void OnCheckForUpdate();

    static const ui::MessageMapEntry<AboutDialog> kMessageMap[];
};
