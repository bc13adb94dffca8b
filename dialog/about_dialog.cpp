#include "dialog/about_dialog.h"

#include "dialog/maker.h"
#include "dialog/settings_dialog.h"
#include "host/launchers.h"
#include "host/scene.h"
#include "host/strings.h"
#include "resources/resource.h"
#include "vibrel_version.h"

const ui::MessageMapEntry<AboutDialog> AboutDialog::kMessageMap[] = {
    {IDC_SEND_EMAIL, ui::Notification::Clicked, &AboutDialog::OnSendEmail},
    {IDC_CHECK_UPDATE, ui::Notification::Clicked, &AboutDialog::OnCheckForUpdate},
};

AboutDialog::AboutDialog(ui::Dialog* parent) : ui::Dialog(IDD_ABOUT, parent) {}

bool AboutDialog::OnInitDialog() {
    ui::Dialog::OnInitDialog();
    SetDlgItemText(IDC_ABOUT_NAME, kPluginFileName);
    SetDlgItemText(IDC_ABOUT_VERSION, kVibrelVersion);
    return true;
}

bool AboutDialog::OnMessage(int id, ui::Notification code) {
    return ui::DispatchMessage(*this, kMessageMap, id, code);
}

// The host's main window owns what the launchers open, not this box.
void AboutDialog::OnSendEmail() {
    HWND owner = GetMainApplicationWnd();
    const String address(kSupportEmail);
    // Without memory for the address the button does nothing: a null text
    // is not the host's to guess at.
    if (address.Get() != nullptr)
        LaunchEMail(owner, address);
}

void AboutDialog::OnCheckForUpdate() {
    HWND owner = GetMainApplicationWnd();
    const String address(kPluginPage);
    if (address.Get() != nullptr)
        LaunchURL(owner, address);
}

// The settings dialog's "About" button.
void SettingsDialog::OnAbout() {
    AboutDialog about(this);
    about.DoModal();
}
