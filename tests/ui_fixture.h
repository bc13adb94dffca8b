// What the tests of the dialog framework share: a dialog that records every
// notification it receives, the test dialogs built on it, and a fixture that
// runs them in the test module's state against a scripted user.
#pragma once

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstddef>
#include <functional>
#include <iterator>
#include <map>
#include <memory>
#include <ostream>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "data/test_resource.h"
#include "ui/bitmap.h"
#include "ui/control.h"
#include "ui/data_exchange.h"
#include "ui/dialog.h"
#include "ui/headless/headless.h"
#include "ui/message_box.h"
#include "ui/module.h"

ui::Module* TestDialogResources();

namespace ui_fixture {

namespace ux = ui::headless;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ui::kChecked;
using ui::kUnchecked;
using ui::Notification;

// Bounds of the field dialog's exchange table.
constexpr double kFirstMinimum = 0;
constexpr double kFirstMaximum = 100;
constexpr double kSecondLimit = 10;  // the second field takes -10 to 10

// Results that handlers end a dialog with, other than OK and Cancel.
constexpr int kApplyResult = 42;
constexpr int kGoResult = 43;

constexpr int kMissingTemplate = 4242;
constexpr int kMissingString = 999;
constexpr int kMissingControl = 4711;
constexpr int kMissingBitmap = 299;

// The arrow bitmap copied into the test data: 24 x 24 pixels, 16 colours.
constexpr int kArrowSize = 24;
constexpr int kArrowBits = 4;

inline const char* Name(Notification code) {
    switch (code) {
        case Notification::Clicked:
            return "Clicked";
        case Notification::Update:
            return "Update";
        case Notification::KillFocus:
            return "KillFocus";
        case Notification::SetFocus:
            return "SetFocus";
        case Notification::SelChange:
            return "SelChange";
        case Notification::Paint:
            return "Paint";
    }
    return "?";
}

struct Received {
    int id;
    Notification code;
    friend bool operator==(const Received&, const Received&) = default;
};

inline void PrintTo(const Received& r, std::ostream* os) {
    *os << "{" << r.id << ", " << Name(r.code) << "}";
}

const Received kPaint{ui::kDialogItself, Notification::Paint};

inline std::size_t CountOf(const std::vector<Received>& all, Notification code) {
    std::size_t n = 0;
    for (const Received& r : all)
        n += r.code == code ? 1 : 0;
    return n;
}

// A language library made at run time: a greeting of its own and its own
// version of the nested dialog, nothing else.
inline ui::Module* LanguageResources() {
    static const std::string script =
        "STRINGTABLE\nBEGIN\n    " + std::to_string(IDS_GREETING) + " \"Hallo\"\nEND\n\n" +
        std::to_string(IDD_NESTED) +
        " DIALOGEX 0, 0, 150, 60\nCAPTION \"Verschachtelt\"\nBEGIN\n    EDITTEXT " +
        std::to_string(IDC_FIRST) +
        ", 7, 7, 60, 14\n    DEFPUSHBUTTON \"OK\", IDOK, 40, 39, 50, 14\n"
        "    PUSHBUTTON \"Abbrechen\", IDCANCEL, 95, 39, 50, 14\nEND\n";
    static const ui::EmbeddedFile files[] = {{"test_dialogs.lng.rc",
                                              reinterpret_cast<const unsigned char*>(script.data()),
                                              script.size()}};
    static ui::Module* const module = ui::RegisterModule(
        {"TestDialogs.lng", "test_dialogs.lng.rc", files, std::size(files)}, files);
    return module;
}

// Records every notification it receives; the test says what a handler does.
class RecordingDialog : public ui::Dialog {
public:
    RecordingDialog(int templateId, HWND parent) : ui::Dialog(templateId, parent) {}
    RecordingDialog(int templateId, ui::Dialog* parent) : ui::Dialog(templateId, parent) {}

    using Action = std::function<void()>;
    void On(int id, Notification code, Action action) { actions_[{id, code}] = std::move(action); }

    std::vector<Received> received;
    // Notifications of controls that arrived while an exchange ran.
    int deliveredInExchange = 0;
    int reads = 0;           // exchanges from the controls into the fields
    int writes = 0;          // exchanges from the fields into the controls
    bool focusFirst = true;  // what OnInitDialog returns
    Action onInit;

protected:
    bool OnInitDialog() override {
        ui::Dialog::OnInitDialog();
        if (onInit)
            onInit();
        return focusFirst;
    }

    void DoDataExchange(CDataExchange* dx) override {
        ++(dx->SaveAndValidate() ? reads : writes);
        inExchange_ = true;
        ExchangeFields(dx);
        inExchange_ = false;
    }

    virtual void ExchangeFields(CDataExchange* dx) = 0;

    bool OnMessage(int id, Notification code) override;

private:
    void Run(int id, Notification code) {
        const auto found = actions_.find({id, code});
        if (found != actions_.end())
            found->second();
    }
    void OnApply() { Run(IDC_APPLY, Notification::Clicked); }
    void OnGo() { Run(IDC_GO, Notification::Clicked); }
    void OnOpenNested() { Run(IDC_OPEN_NESTED, Notification::Clicked); }
    void OnFirstUpdate() { Run(IDC_FIRST, Notification::Update); }
    void OnFirstKillFocus() { Run(IDC_FIRST, Notification::KillFocus); }
    void OnSortedSelChange() { Run(IDC_SORTED, Notification::SelChange); }
    void OnPaint() {
        const ui::PaintScope paint(*this);
        Run(ui::kDialogItself, Notification::Paint);
    }

    static const ui::MessageMapEntry<RecordingDialog> kMessageMap[];

    std::map<std::pair<int, Notification>, Action> actions_;
    bool inExchange_ = false;
};

inline const ui::MessageMapEntry<RecordingDialog> RecordingDialog::kMessageMap[] = {
    {IDC_APPLY, Notification::Clicked, &RecordingDialog::OnApply},
    {IDC_GO, Notification::Clicked, &RecordingDialog::OnGo},
    {IDC_OPEN_NESTED, Notification::Clicked, &RecordingDialog::OnOpenNested},
    {IDC_FIRST, Notification::Update, &RecordingDialog::OnFirstUpdate},
    {IDC_FIRST, Notification::KillFocus, &RecordingDialog::OnFirstKillFocus},
    {IDC_SORTED, Notification::SelChange, &RecordingDialog::OnSortedSelChange},
    {ui::kDialogItself, Notification::Paint, &RecordingDialog::OnPaint},
};

inline bool RecordingDialog::OnMessage(int id, Notification code) {
    received.push_back({id, code});
    if (inExchange_ && id != ui::kDialogItself)
        ++deliveredInExchange;
    return ui::DispatchMessage(*this, kMessageMap, id, code);
}

// Three numbers and a check box, in this table order.
class FieldsDialog : public RecordingDialog {
public:
    explicit FieldsDialog(int templateId = IDD_FIELDS, HWND parent = nullptr)
        : RecordingDialog(templateId, parent) {}

    double first = 1.5;
    double second = -2;
    double third = 3;
    int autoCheck = 0;

protected:
    void ExchangeFields(CDataExchange* dx) override {
        DDX_Text(dx, IDC_FIRST, first);
        DDV_MinMaxDouble(dx, first, kFirstMinimum, kFirstMaximum);
        DDX_Text(dx, IDC_SECOND, second);
        DDV_MinMaxDouble(dx, second, -kSecondLimit, kSecondLimit);
        DDX_Text(dx, IDC_THIRD, third);
        DDX_Check(dx, IDC_AUTO_CHECK, autoCheck);
    }
};

// The nested dialog's one field, with the first field's range.
class NestedDialog : public RecordingDialog {
public:
    NestedDialog(int templateId, ui::Dialog* parent) : RecordingDialog(templateId, parent) {}

    double value = 0;

protected:
    void ExchangeFields(CDataExchange* dx) override {
        DDX_Text(dx, IDC_FIRST, value);
        DDV_MinMaxDouble(dx, value, kFirstMinimum, kFirstMaximum);
    }
};

class UiDialogTest : public ::testing::Test {
protected:
    void SetUp() override { ux::Reset(); }
    void TearDown() override {
        if (!problemsExpected) {
            EXPECT_EQ(ux::StepProblems(), std::vector<std::string>{});
        }
        ux::Reset();
    }

    int Run(ui::Dialog& dialog) {
        const ui::ModuleStateScope scope(state);
        return dialog.DoModal();
    }

    // The active dialog as it looks when this step comes up.
    void Look() {
        ux::Inspect([this](const ux::DialogView& v) { views.push_back(v); });
    }

    // What `dialog` received since the last cut, taken when this step comes up.
    void Cut(RecordingDialog& dialog) {
        ux::Inspect([this, &dialog](const ux::DialogView&) {
            pieces.push_back(dialog.received);
            dialog.received.clear();
        });
    }

    static std::vector<ux::MessageBoxRecord> Boxes() { return ux::MessageBoxes(); }

    ui::ModuleState state{TestDialogResources()};
    std::vector<ux::DialogView> views;
    std::vector<std::vector<Received>> pieces;
    bool problemsExpected = false;
};

}  // namespace ui_fixture
