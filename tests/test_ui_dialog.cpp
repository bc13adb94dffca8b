// Dialogs driven by a scripted user: start and focus, the keys and clicks,
// the controls, nested dialogs and paints.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "ui_fixture.h"

namespace {

using namespace ui_fixture;

// --- Start and focus -------------------------------------------------------------

TEST_F(UiDialogTest, StartShowsTheFieldsAndFocusesTheFirstTabStop) {
    // The ux calls queue steps that play inside Run, so the fields set here are in place before
    // the first step.
    FieldsDialog dialog;
    dialog.first = 1.0 / 3.0;
    dialog.autoCheck = 1;
    Cut(dialog);
    Look();
    ux::PressEnter();
    EXPECT_EQ(Run(dialog), ui::kIdOk);

    // ASSERT leaves the test here if no look was taken, which keeps the indexing below within
    // bounds.
    ASSERT_EQ(views.size(), 1u);
    const ux::DialogView& v = views[0];
    EXPECT_EQ(v[IDC_FIRST].text, "0.333333333333333");
    EXPECT_EQ(v[IDC_SECOND].text, "-2");
    EXPECT_EQ(v[IDC_THIRD].text, "3");
    EXPECT_EQ(v[IDC_AUTO_CHECK].check, kChecked);
    EXPECT_EQ(v.focus, IDC_FIRST);
    // The exchange's writes into the edits are not the user's changes.
    ASSERT_EQ(pieces.size(), 1u);
    // This piece was cut before Enter, so it holds just the start: the focus notice, then the
    // first paint, and no Update.
    EXPECT_THAT(pieces[0], ElementsAre(Received{IDC_FIRST, Notification::SetFocus}, kPaint));
    EXPECT_EQ(dialog.writes, 1);
    // What the dialog shows is what OK reads back: 15 digits.
    EXPECT_EQ(dialog.reads, 1);
    // The exact comparison is intended: the value is no longer 1.0 / 3.0 but the double nearest to
    // the 15 digits shown.
    EXPECT_EQ(dialog.first, 0.333333333333333);
}

TEST_F(UiDialogTest, FirstTabStopSkipsDisabledControlsAndOthersInTabOrder) {
    FieldsDialog dialog(IDD_FOCUS_ORDER);
    constexpr int kTabStops = 4;  // Apply, the third field, Go and Cancel
    Look();
    // One look before the loop and one after each Tab make five, so the last one shows the focus
    // wrapping round to Apply.
    for (int n = 0; n < kTabStops; ++n) {
        ux::PressTab();
        Look();
    }
    ux::PressEscape();
    Run(dialog);
    std::vector<int> focus;
    for (const ux::DialogView& v : views)
        focus.push_back(v.focus);
    EXPECT_THAT(focus, ElementsAre(IDC_APPLY, IDC_THIRD, IDC_GO, ui::kIdCancel, IDC_APPLY));
}

// With focusFirst off, the dialog does not move the focus to the first tab stop. It stays where
// the init handler put it, or nowhere, which the view reports as 0.
TEST_F(UiDialogTest, InitDialogReturningFalseKeepsItsOwnFocus) {
    FieldsDialog unfocused;
    unfocused.focusFirst = false;
    Look();
    // The script holds a single look; when it runs out, the dialog is cancelled and Run returns,
    // leaving the second look for the second dialog.
    Run(unfocused);
    FieldsDialog chosen;
    chosen.focusFirst = false;
    chosen.onInit = [&] { chosen.GotoDlgCtrl(IDC_THIRD); };
    Look();
    Run(chosen);
    ASSERT_EQ(views.size(), 2u);
    EXPECT_EQ(views[0].focus, 0);
    EXPECT_EQ(views[1].focus, IDC_THIRD);
}

// Each Cut closes a piece of the received notices, so pieces[n] holds what the step between two
// cuts caused. Leaving a field has to be reported before the next one is entered.
TEST_F(UiDialogTest, LeavingAFieldSendsItsKillFocusFirst) {
    FieldsDialog dialog;
    Cut(dialog);
    ux::PressTab();
    Cut(dialog);
    ux::TypeText(IDC_THIRD, "12");
    Cut(dialog);
    ux::Click(IDC_APPLY);
    Cut(dialog);
    ux::SelectItem(IDC_UNSORTED, 0);
    Cut(dialog);
    // Setting the handler after queuing the steps is fine, as nothing plays before Run. The list
    // needs an entry, or the pick of entry 0 would fail.
    dialog.onInit = [&] { dialog.GetDlgItem(IDC_UNSORTED)->AddString("only"); };
    ux::PressEscape();
    Run(dialog);

    ASSERT_EQ(pieces.size(), 5u);
    EXPECT_THAT(pieces[1], ElementsAre(Received{IDC_FIRST, Notification::KillFocus},
                                       Received{IDC_SECOND, Notification::SetFocus}));
    // Typing moves the focus to the field first and then sends one Update per character, so "12"
    // gives two.
    EXPECT_THAT(pieces[2], ElementsAre(Received{IDC_SECOND, Notification::KillFocus},
                                       Received{IDC_THIRD, Notification::SetFocus},
                                       Received{IDC_THIRD, Notification::Update},
                                       Received{IDC_THIRD, Notification::Update}));
    // A button takes the focus before its click; buttons send no focus news.
    EXPECT_THAT(pieces[3], ElementsAre(Received{IDC_THIRD, Notification::KillFocus},
                                       Received{IDC_APPLY, Notification::Clicked}));
    // The focus was on the Apply button, so no KillFocus comes before the list's SetFocus.
    EXPECT_THAT(pieces[4], ElementsAre(Received{IDC_UNSORTED, Notification::SetFocus},
                                       Received{IDC_UNSORTED, Notification::SelChange}));
}

// A click first moves the focus to the button. If the KillFocus handler of the field being left
// sends the focus somewhere else, the button does not get its Clicked.
TEST_F(UiDialogTest, KillFocusHandlerThatMovesTheFocusSwallowsTheClick) {
    FieldsDialog dialog;
    int applied = 0;
    // The handler holds this by reference, so a change made while the script plays alters where it
    // sends the focus.
    int target = IDC_FIRST;
    dialog.On(IDC_FIRST, Notification::KillFocus, [&] { dialog.GotoDlgCtrl(target); });
    dialog.On(IDC_APPLY, Notification::Clicked, [&] { ++applied; });
    Cut(dialog);
    ux::Click(IDC_APPLY);  // the handler puts the focus back
    Look();
    ux::Click(ui::kIdOk);  // swallowed too: the dialog stays open
    Look();
    // The change of target has to be a step of its own. A plain assignment here would run before
    // the script starts and apply to the first two clicks too.
    ux::Inspect([&](const ux::DialogView&) { target = IDC_THIRD; });
    ux::Click(IDC_APPLY);  // the handler sends the focus elsewhere
    Look();
    ux::Click(IDC_APPLY);  // from the third field the click gets through
    ux::PressEscape();
    EXPECT_EQ(Run(dialog), ui::kIdCancel);

    EXPECT_EQ(applied, 1);
    // The swallowed click on OK started no exchange.
    EXPECT_EQ(dialog.reads, 0);
    ASSERT_EQ(views.size(), 3u);
    EXPECT_EQ(views[0].focus, IDC_FIRST);
    EXPECT_EQ(views[1].focus, IDC_FIRST);
    EXPECT_EQ(views[2].focus, IDC_THIRD);
    // Four button clicks were scripted and three of them were swallowed; the Escape arrives as a
    // click on Cancel.
    EXPECT_EQ(CountOf(dialog.received, Notification::Clicked), 2u);  // Apply and Cancel
}

// Enter goes to the button that has the focus. From an edit it goes to the template's default
// button, which is Go here, so the dialog ends with kGoResult and no exchange takes place.
TEST_F(UiDialogTest, EnterPressesTheFocusedOrElseTheDefaultButton) {
    FieldsDialog dialog(IDD_FOCUS_ORDER);
    std::vector<int> clicked;
    dialog.On(IDC_APPLY, Notification::Clicked, [&] { clicked.push_back(IDC_APPLY); });
    dialog.On(IDC_GO, Notification::Clicked, [&] { dialog.EndDialog(kGoResult); });
    ux::PressEnter();  // the focus starts on Apply
    ux::PressTab();    // to the third field
    ux::PressEnter();  // the default button is Go, not OK
    EXPECT_EQ(Run(dialog), kGoResult);
    EXPECT_EQ(clicked, std::vector<int>{IDC_APPLY});
    EXPECT_EQ(dialog.reads, 0);
    EXPECT_EQ(dialog.received.back(), (Received{IDC_GO, Notification::Clicked}));
}

// A disabled default button takes no press, and Enter does not fall through to another button. The
// Escape is what closes the dialog.
TEST_F(UiDialogTest, EnterDoesNothingWhenTheDefaultButtonIsDisabled) {
    FieldsDialog dialog;
    dialog.onInit = [&] { dialog.GetDlgItem(ui::kIdOk)->Enable(false); };
    ux::PressEnter();
    ux::PressEscape();
    EXPECT_EQ(Run(dialog), ui::kIdCancel);
    EXPECT_EQ(dialog.reads, 0);
    EXPECT_EQ(CountOf(dialog.received, Notification::Clicked), 1u);  // Cancel
}

TEST_F(UiDialogTest, EnterInAnEditClosesWithOkAndTheKillFocusNeverArrives) {
    FieldsDialog dialog;
    int killFocusAfterEnd = 0;
    // Counts just the notices that come after the end, since a KillFocus while the dialog is open
    // would be ordinary.
    dialog.On(IDC_FIRST, Notification::KillFocus, [&] {
        if (dialog.HasEnded())
            ++killFocusAfterEnd;
    });
    ux::TypeText(IDC_FIRST, "7");
    ux::PressEnter();
    EXPECT_EQ(Run(dialog), ui::kIdOk);
    EXPECT_EQ(dialog.first, 7.0);
    EXPECT_EQ(killFocusAfterEnd, 0);
    // Enter presses OK without moving the focus there, so no KillFocus stands before or after this
    // click.
    EXPECT_EQ(dialog.received.back(), (Received{ui::kIdOk, Notification::Clicked}));
    // The last look still has the focus in the field.
    EXPECT_EQ(ux::ClosedDialogs().at(0).focus, IDC_FIRST);
}

TEST_F(UiDialogTest, EscapeAndCloseBoxCancelWithoutAnExchange) {
    // Both ways out arrive as a click on Cancel. A fresh dialog per pass keeps the edits of the
    // first from reaching the second.
    for (const auto& closeStep : {ux::PressEscape, ux::CloseWindow}) {
        FieldsDialog dialog;
        ux::TypeText(IDC_FIRST, "50");
        ux::Click(IDC_AUTO_CHECK);
        closeStep();
        EXPECT_EQ(Run(dialog), ui::kIdCancel);
        EXPECT_EQ(dialog.reads, 0);
        // The record still has its starting values although the edit and the check box were
        // changed, because Cancel reads nothing back.
        EXPECT_EQ(dialog.first, 1.5);
        EXPECT_EQ(dialog.autoCheck, 0);
        EXPECT_EQ(dialog.received.back(), (Received{ui::kIdCancel, Notification::Clicked}));
        // A leftover step would play in the next pass and upset it.
        EXPECT_EQ(ux::PendingSteps(), 0u);
    }
}

// Ending a dialog stops its notices at once, but its controls stay usable until the handler
// returns. Later writes and focus moves take effect without telling the handlers, and a second
// EndDialog does not replace the result.
TEST_F(UiDialogTest, NothingReachesTheHandlersAfterEndDialog) {
    FieldsDialog dialog;
    dialog.On(IDC_APPLY, Notification::Clicked, [&] {
        dialog.EndDialog(kApplyResult);
        dialog.SetDlgItemText(IDC_FIRST, "changed after the end");
        dialog.GotoDlgCtrl(IDC_SECOND);
        dialog.EndDialog(ui::kIdOk);  // the first result stands
    });
    ux::Click(IDC_APPLY);
    Look();  // left for whoever plays next
    EXPECT_EQ(Run(dialog), kApplyResult);
    EXPECT_EQ(dialog.received.back(), (Received{IDC_APPLY, Notification::Clicked}));
    // The look was queued behind the click that ended the dialog, so it is still waiting and no
    // view was taken.
    EXPECT_EQ(ux::PendingSteps(), 1u);
    EXPECT_TRUE(views.empty());
    // The record of the closed dialog shows its final state, including what the handler did after
    // EndDialog.
    const ux::DialogView closed = ux::ClosedDialogs().at(0);
    EXPECT_EQ(closed[IDC_FIRST].text, "changed after the end");
    EXPECT_EQ(closed.focus, IDC_SECOND);
}

// Update is sent after each character, so the handler sees "1" and ends the dialog; the "2" and
// "3" are dropped.
TEST_F(UiDialogTest, TypingStopsWhenTheDialogEnds) {
    FieldsDialog dialog;
    dialog.On(IDC_FIRST, Notification::Update, [&] { dialog.EndDialog(kApplyResult); });
    ux::TypeText(IDC_FIRST, "123");
    EXPECT_EQ(Run(dialog), kApplyResult);
    EXPECT_EQ(CountOf(dialog.received, Notification::Update), 1u);
    EXPECT_EQ(ux::ClosedDialogs().at(0)[IDC_FIRST].text, "1");
}

// --- Controls --------------------------------------------------------------------

TEST_F(UiDialogTest, AutoCheckBoxesToggleAndPlainOnesOnlyTell) {
    FieldsDialog dialog;
    ux::Click(IDC_AUTO_CHECK);
    ux::Click(IDC_PLAIN_CHECK);
    Look();
    ux::Click(IDC_AUTO_CHECK);
    Look();
    ux::Click(IDC_AUTO_CHECK);
    // The focus is on a check box, which Enter does not press; the default OK gets it instead.
    ux::PressEnter();
    Run(dialog);
    ASSERT_EQ(views.size(), 2u);
    EXPECT_EQ(views[0][IDC_AUTO_CHECK].check, kChecked);
    // The plain box sent its click but kept its state, since changing it is left to the handler.
    EXPECT_EQ(views[0][IDC_PLAIN_CHECK].check, kUnchecked);
    EXPECT_EQ(views[1][IDC_AUTO_CHECK].check, kUnchecked);
    // Three clicks on a box that starts unchecked leave it checked, and OK reads that back.
    EXPECT_EQ(dialog.autoCheck, 1);
    EXPECT_EQ(views[0].focus, IDC_PLAIN_CHECK);                      // clicking takes the focus
    EXPECT_EQ(CountOf(dialog.received, Notification::Clicked), 5u);  // with OK
}

TEST_F(UiDialogTest, AutoRadioButtonsClearTheRestOfTheirGroup) {
    FieldsDialog dialog;
    // The manual radio starts checked so that the looks show which clicks clear it. Red and Green
    // leave it alone, while Large clears it, so it belongs to the second group.
    dialog.onInit = [&] { dialog.GetDlgItem(IDC_MANUAL_RADIO)->SetCheck(kChecked); };
    const std::vector<int> radios = {IDC_RED,   IDC_GREEN, IDC_BLUE,
                                     IDC_SMALL, IDC_LARGE, IDC_MANUAL_RADIO};
    const std::vector<int> clicks = {IDC_RED, IDC_GREEN, IDC_LARGE, IDC_SMALL, IDC_MANUAL_RADIO};
    for (int id : clicks) {
        ux::Click(id);
        Look();
    }
    Run(dialog);
    std::vector<std::vector<int>> checked;
    for (const ux::DialogView& v : views) {
        std::vector<int> on;
        for (int id : radios)
            if (v[id].check == kChecked)
                on.push_back(id);
        checked.push_back(on);
    }
    // Each row is the state after one click. The last click changes nothing: Small stays checked
    // and the manual radio stays clear.
    EXPECT_THAT(checked, ElementsAre(std::vector<int>{IDC_RED, IDC_MANUAL_RADIO},
                                     std::vector<int>{IDC_GREEN, IDC_MANUAL_RADIO},
                                     std::vector<int>{IDC_GREEN, IDC_LARGE},
                                     std::vector<int>{IDC_GREEN, IDC_SMALL},
                                     // a plain radio button does not check itself
                                     std::vector<int>{IDC_GREEN, IDC_SMALL}));
    // The extra click is the Cancel sent when the script runs out, as no step closes this dialog.
    EXPECT_EQ(CountOf(dialog.received, Notification::Clicked), clicks.size() + 1);
}

// Checks that the sorted list keeps text and data together while later inserts shift the entries,
// and that the unsorted list keeps the order of insertion.
TEST_F(UiDialogTest, SortedListInsertsInOrderLetterCaseAsideWithItsData) {
    FieldsDialog dialog;
    const std::vector<std::string> names = {"banana", "Cherry", "apple", "Date", "Apricot"};
    std::vector<int> sortedAt;
    std::vector<int> unsortedAt;
    int notAList = 0;
    dialog.onInit = [&] {
        ui::Control* sorted = dialog.GetDlgItem(IDC_SORTED);
        ui::Control* unsorted = dialog.GetDlgItem(IDC_UNSORTED);
        for (const std::string& name : names) {
            // AddString returns where the entry landed, and the data must be attached there right
            // away, because the next insert may move the entry. "apple", for example, goes to 0
            // and pushes "banana" and "Cherry" up by one.
            const int at = sorted->AddString(name);
            sortedAt.push_back(at);
            // The data is a plain pointer into names, which outlives the dialog and does not
            // change size. The cast drops const just to fit the parameter; the test reads it back
            // as const.
            sorted->SetItemData(at, const_cast<std::string*>(&name));
            unsortedAt.push_back(unsorted->AddString(name));
        }
        notAList = dialog.GetDlgItem(IDC_FIRST)->AddString("x");
    };
    std::vector<std::string> picked;
    // The handler asks for the current selection, so the list has to update it before it sends
    // SelChange.
    dialog.On(IDC_SORTED, Notification::SelChange, [&] {
        const ui::Control* sorted = dialog.GetDlgItem(IDC_SORTED);
        const int at = sorted->GetCurSel();
        picked.push_back(sorted->GetItemText(at) + "=" +
                         *static_cast<const std::string*>(sorted->GetItemData(at)));
    });
    Look();
    ux::SelectItem(IDC_SORTED, 2);
    ux::SelectItem(IDC_SORTED, 0);
    Look();
    ux::PressEscape();
    Run(dialog);

    // "Apricot" goes to 1, after "apple" and before "banana". An order that minded letter case
    // would put the capitals first.
    EXPECT_EQ(sortedAt, (std::vector<int>{0, 1, 0, 3, 1}));
    EXPECT_EQ(unsortedAt, (std::vector<int>{0, 1, 2, 3, 4}));
    // An edit is not a list, so AddString fails there and returns -1.
    EXPECT_EQ(notAList, -1);
    ASSERT_EQ(views.size(), 2u);
    const ux::ControlView& list = views[0][IDC_SORTED];
    EXPECT_EQ(list.items,
              (std::vector<std::string>{"apple", "Apricot", "banana", "Cherry", "Date"}));
    ASSERT_EQ(list.itemData.size(), list.items.size());
    for (std::size_t i = 0; i < list.items.size(); ++i)
        EXPECT_EQ(*static_cast<const std::string*>(list.itemData[i]), list.items[i]) << i;
    // Filling the list selects nothing, which reads as -1.
    EXPECT_EQ(list.selected, -1);
    EXPECT_EQ(views[0][IDC_UNSORTED].items, names);
    EXPECT_EQ(picked, (std::vector<std::string>{"banana=banana", "apple=apple"}));
    EXPECT_EQ(views[1][IDC_SORTED].selected, 0);
    EXPECT_EQ(CountOf(dialog.received, Notification::SelChange), 2u);
}

// The selection sticks to the entry, not to the index: "m" is picked at 0, "a" goes in ahead of it
// and moves it to 1, and "z" behind it changes nothing.
TEST_F(UiDialogTest, SelectionFollowsItsEntryWhenOthersAreInserted) {
    FieldsDialog dialog;
    int selectedAfter = -1;
    dialog.onInit = [&] {
        ui::Control* sorted = dialog.GetDlgItem(IDC_SORTED);
        sorted->AddString("m");
        sorted->SetCurSel(0);
        sorted->AddString("a");
        sorted->AddString("z");
        selectedAfter = sorted->GetCurSel();
        // Three entries make 0 to 2 the valid range, so 3 is the first index that is refused.
        EXPECT_FALSE(sorted->SetCurSel(3));
    };
    // No step is queued: the init handler does its work and the empty script then cancels the
    // dialog.
    Run(dialog);
    EXPECT_EQ(selectedAfter, 1);
}

// A person who wants a box checked looks first: a click only when it is not.
TEST_F(UiDialogTest, SetCheckClicksOnlyToChangeTheState) {
    FieldsDialog dialog;
    ux::SetCheck(IDC_AUTO_CHECK, true);
    Look();
    // The box is already checked, so no click is sent. A plain click here would clear it.
    ux::SetCheck(IDC_AUTO_CHECK, true);
    Look();
    ux::SetCheck(IDC_AUTO_CHECK, false);
    Look();
    ux::PressEscape();
    Run(dialog);
    ASSERT_EQ(views.size(), 3u);
    EXPECT_EQ(views[0][IDC_AUTO_CHECK].check, kChecked);
    EXPECT_EQ(views[1][IDC_AUTO_CHECK].check, kChecked);
    EXPECT_EQ(views[2][IDC_AUTO_CHECK].check, kUnchecked);
    EXPECT_EQ(CountOf(dialog.received, Notification::Clicked), 3u);  // two and the Escape
}

// The text is looked up among the entries in their sorted order, alpha, beta, gamma, so "gamma"
// selects index 2 and sends a single SelChange.
TEST_F(UiDialogTest, SelectItemByItsText) {
    FieldsDialog dialog;
    dialog.onInit = [&] {
        for (const char* name : {"beta", "alpha", "gamma"})
            dialog.GetDlgItem(IDC_SORTED)->AddString(name);
    };
    ux::SelectItem(IDC_SORTED, "gamma");
    Look();
    ux::PressEscape();
    Run(dialog);
    ASSERT_EQ(views.size(), 1u);
    EXPECT_EQ(views[0][IDC_SORTED].selected, 2);
    EXPECT_EQ(CountOf(dialog.received, Notification::SelChange), 1u);
}

// A step that cannot be done adds a line to StepProblems and the script goes on, so the Escape at
// the end still closes the dialog.
TEST_F(UiDialogTest, TextStepsThatCannotBeDoneAreListed) {
    problemsExpected = true;
    FieldsDialog dialog;
    dialog.onInit = [&] { dialog.GetDlgItem(IDC_SORTED)->AddString("only"); };
    ux::SelectItem(IDC_SORTED, "Only");  // the text must match exactly
    ux::SelectItem(IDC_STATUS, "ready");
    ux::SetCheck(IDC_FIRST, true);
    // The control's kind is checked before its state: this button is disabled too, but the problem
    // reported is that it is not a check box.
    ux::SetCheck(IDC_DISABLED_BUTTON, true);
    ux::PressEscape();
    Run(dialog);
    EXPECT_THAT(ux::StepProblems(),
                ElementsAre(HasSubstr("no such entry"), HasSubstr("not a list"),
                            HasSubstr("not a check box"), HasSubstr("not a check box")));
    EXPECT_EQ(CountOf(dialog.received, Notification::SelChange), 0u);
}

// What a dialog dumps of its record travels with each look of it.
class DumpingDialog : public FieldsDialog {
public:
    // Adds one entry per kind of value, and the entries keep the order of these calls. The cast
    // and the explicit std::string settle which kind is stored, which matters because the
    // comparisons below expect exactly that kind.
    void Dump(ui::DumpContext& context) const override {
        context.Add("first", first);
        context.Add("autoCheck", static_cast<long long>(autoCheck));
        context.Add("owner", std::string("nobody"));
        context.Add("nothing", std::monostate{});
    }
};

TEST_F(UiDialogTest, DumpTravelsWithTheDialogsLooks) {
    DumpingDialog dialog;
    ux::Click(IDC_AUTO_CHECK);
    Look();
    ux::PressEnter();
    Run(dialog);
    ASSERT_EQ(views.size(), 1u);
    using Values = std::vector<std::pair<std::string, ui::DumpValue>>;
    // The dump shows the record, not the controls: the box is already checked on screen, yet
    // autoCheck is still 0 until OK reads it back.
    EXPECT_EQ(views[0].dump, (Values{{"first", 1.5},
                                     {"autoCheck", 0LL},
                                     {"owner", std::string("nobody")},
                                     {"nothing", std::monostate{}}}));
    // OK read the check box back before the dialog closed.
    EXPECT_EQ(ux::ClosedDialogs().back().dump.at(1).second, ui::DumpValue(1LL));
}

// The same rule for the steps that address a control by number: each failure is listed, and the
// control named keeps its text, state and selection.
TEST_F(UiDialogTest, StepsThatCannotBeDoneAreListed) {
    problemsExpected = true;
    FieldsDialog dialog;
    dialog.onInit = [&] {
        ui::Control* sorted = dialog.GetDlgItem(IDC_SORTED);
        for (const char* name : {"a", "b", "c"})
            sorted->AddString(name);
        // A selection other than the default shows whether the failed pick of entry 3 disturbs it.
        sorted->SetCurSel(1);
    };
    ux::Click(IDC_DISABLED_BUTTON);
    ux::TypeText(IDC_AUTO_CHECK, "x");
    ux::TypeText(IDC_STATUS, "x");
    ux::SelectItem(IDC_SORTED, 3);
    ux::SelectItem(IDC_STATUS, 0);
    ux::Click(kMissingControl);
    Look();
    ux::PressEscape();
    Run(dialog);

    // The problems come in the order of the steps, so each text can be matched to the step that
    // caused it.
    EXPECT_THAT(
        ux::StepProblems(),
        ElementsAre(HasSubstr("disabled"), HasSubstr("not an edit"), HasSubstr("not an edit"),
                    HasSubstr("entry 3"), HasSubstr("not a list"), HasSubstr("does not have")));
    ASSERT_EQ(views.size(), 1u);
    const ux::DialogView& v = views[0];
    EXPECT_EQ(v[IDC_STATUS].text, "ready");
    EXPECT_EQ(v[IDC_AUTO_CHECK].text, "auto check");
    EXPECT_EQ(v[IDC_AUTO_CHECK].check, kUnchecked);
    EXPECT_EQ(v[IDC_SORTED].selected, 1);  // a failed pick changes nothing
    EXPECT_EQ(CountOf(dialog.received, Notification::Clicked), 1u);  // the Escape
    EXPECT_EQ(CountOf(dialog.received, Notification::SelChange), 0u);
    EXPECT_EQ(CountOf(dialog.received, Notification::Update), 0u);
}

// --- Nested dialogs --------------------------------------------------------------------

TEST_F(UiDialogTest, NestedDialogPlaysTheSameScriptOverItsParent) {
    FieldsDialog dialog;
    int nestedResult = 0;
    double nestedValue = 0;
    std::size_t nestedPaints = 0;
    // The nested Run plays on from the same script, inside the parent's click handler, and returns
    // when the nested dialog closes. The results are copied out because nested is destroyed at the
    // end of the handler.
    dialog.On(IDC_OPEN_NESTED, Notification::Clicked, [&] {
        NestedDialog nested(IDD_NESTED, &dialog);
        nestedResult = Run(nested);
        nestedValue = nested.value;
        nestedPaints = CountOf(nested.received, Notification::Paint);
    });
    Cut(dialog);
    ux::Click(IDC_OPEN_NESTED);
    Look();  // the nested dialog
    // Both dialogs have a control IDC_FIRST; steps go to the dialog on top, so this types into the
    // nested one.
    ux::TypeText(IDC_FIRST, "500");
    ux::PressEnter();  // refused by the nested dialog
    ux::TypeText(IDC_FIRST, "7");
    ux::PressEnter();
    // Plays after the nested dialog has closed, so the second piece covers the parent's notices
    // for the whole nested run.
    Cut(dialog);
    Look();  // the parent again
    ux::PressEscape();
    EXPECT_EQ(Run(dialog), ui::kIdCancel);

    EXPECT_EQ(nestedResult, ui::kIdOk);
    EXPECT_EQ(nestedValue, 7.0);
    ASSERT_EQ(views.size(), 2u);
    EXPECT_EQ(views[0].templateId, IDD_NESTED);
    EXPECT_EQ(views[0].caption, "Nested");
    // The nested dialog's owner is compared with the handle in the later look, which shows the
    // parent.
    EXPECT_EQ(views[0].owner, views[1].handle);
    EXPECT_EQ(views[1].templateId, IDD_FIELDS);
    EXPECT_EQ(views[1][IDC_FIRST].text, "1.5");  // the nested typing stayed there

    const std::vector<ux::MessageBoxRecord> boxes = Boxes();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].caption, "Nested");
    EXPECT_EQ(boxes[0].owner, views[0].handle);

    const std::vector<ux::DialogView> closed = ux::ClosedDialogs();
    ASSERT_EQ(closed.size(), 2u);
    // Dialogs are recorded as they close, so the nested one comes before its parent.
    EXPECT_EQ(closed[0].templateId, IDD_NESTED);
    EXPECT_EQ(closed[0].owner, closed[1].handle);
    EXPECT_EQ(closed[0][IDC_FIRST].text, "7");
    EXPECT_EQ(closed[1].templateId, IDD_FIELDS);

    // Shown, and uncovered by its refusal box.
    EXPECT_EQ(nestedPaints, 2u);
    // The parent saw the click and its repaint once the nested dialog closed.
    ASSERT_EQ(pieces.size(), 2u);
    // The click is recorded before its handler runs, so it precedes the paint that follows the
    // closing of the nested dialog.
    EXPECT_THAT(pieces[1], ElementsAre(Received{IDC_FIRST, Notification::KillFocus},
                                       Received{IDC_OPEN_NESTED, Notification::Clicked}, kPaint));
}

// The parent has not been run when nested is constructed, so the owner has to be looked up when
// nested opens, not when it is made.
TEST_F(UiDialogTest, NestedDialogMadeBeforeItsParentOpensIsStillOwnedByIt) {
    FieldsDialog dialog;
    NestedDialog nested(IDD_NESTED, &dialog);
    dialog.On(IDC_OPEN_NESTED, Notification::Clicked, [&] { Run(nested); });
    ux::Click(IDC_OPEN_NESTED);
    // The first Escape closes the nested dialog, the second its parent.
    ux::PressEscape();
    ux::PressEscape();
    Run(dialog);
    const std::vector<ux::DialogView> closed = ux::ClosedDialogs();
    ASSERT_EQ(closed.size(), 2u);
    EXPECT_EQ(closed[0].templateId, IDD_NESTED);
    EXPECT_EQ(closed[0].owner, closed[1].handle);
}

// With no steps left, the nested dialog is cancelled, the parent's handler returns, and the parent
// is cancelled the same way. Neither Run can hang waiting for input.
TEST_F(UiDialogTest, ScriptRunningOutInANestedDialogCancelsBoth) {
    FieldsDialog dialog;
    int nestedResult = 0;
    dialog.On(IDC_OPEN_NESTED, Notification::Clicked, [&] {
        NestedDialog nested(IDD_NESTED, &dialog);
        nestedResult = Run(nested);
    });
    ux::Click(IDC_OPEN_NESTED);
    EXPECT_EQ(Run(dialog), ui::kIdCancel);
    EXPECT_EQ(nestedResult, ui::kIdCancel);
    EXPECT_EQ(ux::ClosedDialogs().size(), 2u);
}

// --- Paint -------------------------------------------------------------------------------

TEST_F(UiDialogTest, PaintWhenShownAndWhenItsOwnBoxCloses) {
    FieldsDialog dialog;
    // Of the three boxes, the two owned by the dialog cause a repaint when they close; the one
    // without an owner does not.
    dialog.On(IDC_APPLY, Notification::Clicked, [&] {
        ui::MessageBox(&dialog, "Owned", "Fields", ui::kOk);
        ui::MessageBox(nullptr, "Not owned", "Fields", ui::kOk);
        ui::MessageBox(&dialog, "Owned again", "Fields", ui::kOk);
    });
    Cut(dialog);
    ux::Click(IDC_APPLY);
    Cut(dialog);
    ux::PressEscape();
    Run(dialog);
    ASSERT_EQ(pieces.size(), 2u);
    // The first piece ends before the click and holds the paint from showing the dialog.
    EXPECT_EQ(CountOf(pieces[0], Notification::Paint), 1u);
    EXPECT_EQ(CountOf(pieces[1], Notification::Paint), 2u);
}

// OK cannot read "x" as the second field's number, so a box refuses it and the dialog stays open.
TEST_F(UiDialogTest, RefusalBoxRepaintsTheDialog) {
    FieldsDialog dialog;
    ux::TypeText(IDC_SECOND, "x");
    Cut(dialog);
    ux::PressEnter();
    Cut(dialog);
    ux::PressEscape();
    Run(dialog);
    ASSERT_EQ(Boxes().size(), 1u);
    ASSERT_EQ(pieces.size(), 2u);
    // The focus was already in the refused field, so there is no focus notice between the click
    // and the repaint.
    EXPECT_THAT(pieces[1], ElementsAre(Received{ui::kIdOk, Notification::Clicked}, kPaint));
}

}  // namespace
