// Message boxes as the scripted user answers them, inside a dialog and out,
// and a script that runs out.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "ui_fixture.h"

namespace {

using namespace ui_fixture;

// --- Message boxes -------------------------------------------------------------------

TEST_F(UiDialogTest, MessageBoxesAreRecordedWithTheirAnswers) {
    constexpr int kAloneId = 77;  // the string the text came from
    FieldsDialog dialog;
    HWND handle = nullptr;
    // The script plays only inside Run, so handle stays null until then; taken by reference, it
    // can be compared with the first box's owner once the dialog has closed.
    ux::Inspect([&](const ux::DialogView& v) { handle = v.handle; });
    std::vector<int> answers;
    dialog.On(IDC_APPLY, Notification::Clicked, [&] {
        answers.push_back(
            ui::MessageBox(&dialog, "Save?", "Question", ui::kYesNo | ui::kIconQuestion));
        answers.push_back(
            ui::MessageBox(&dialog, "Again?", "Question", ui::kYesNo | ui::kIconQuestion));
        answers.push_back(
            ui::MessageBox(&dialog, "Go on?", "Info", ui::kOkCancel | ui::kIconInformation));
        answers.push_back(
            ui::MessageBox(nullptr, "Alone", "Error", ui::kOk | ui::kIconError, kAloneId));
    });
    ux::Click(IDC_APPLY);
    // One answer is queued for four boxes. The first box takes it and the rest fall back on a
    // default, Yes for kYesNo and OK for kOkCancel and kOk, which gives No, Yes, OK, OK.
    ux::AnswerMessageBox(ui::kIdNo);
    ux::PressEscape();
    Run(dialog);

    EXPECT_EQ(answers, (std::vector<int>{ui::kIdNo, ui::kIdYes, ui::kIdOk, ui::kIdOk}));
    const std::vector<ux::MessageBoxRecord> boxes = Boxes();
    // Asserted rather than expected, since the indexing below would run past the end of a shorter
    // vector.
    ASSERT_EQ(boxes.size(), 4u);
    EXPECT_EQ(boxes[0].text, "Save?");
    EXPECT_EQ(boxes[0].caption, "Question");
    EXPECT_EQ(boxes[0].flags, ui::kYesNo | ui::kIconQuestion);
    EXPECT_EQ(boxes[0].Icon(), ui::kIconQuestion);
    EXPECT_EQ(boxes[0].owner, handle);
    EXPECT_EQ(boxes[0].answer, ui::kIdNo);
    EXPECT_EQ(boxes[0].textId, 0);  // a text of no string
    EXPECT_EQ(boxes[1].answer, ui::kIdYes);
    EXPECT_EQ(boxes[2].Icon(), ui::kIconInformation);
    EXPECT_EQ(boxes[2].answer, ui::kIdOk);
    EXPECT_EQ(boxes[3].text, "Alone");
    EXPECT_EQ(boxes[3].Icon(), ui::kIconError);
    EXPECT_EQ(boxes[3].owner, nullptr);
    EXPECT_EQ(boxes[3].textId, kAloneId);
}

TEST_F(UiDialogTest, MessageBoxOutsideAnyDialogTakesTheQueuedAnswer) {
    ux::AnswerMessageBox(ui::kIdCancel);
    EXPECT_EQ(ui::MessageBox(nullptr, "Continue?", "Vibrel", ui::kOkCancel), ui::kIdCancel);
    // The one queued answer is spent, so the same box now gets its default, OK.
    EXPECT_EQ(ui::MessageBox(nullptr, "Continue?", "Vibrel", ui::kOkCancel), ui::kIdOk);
    EXPECT_EQ(ux::PendingSteps(), 0u);
    ASSERT_EQ(Boxes().size(), 2u);
    EXPECT_EQ(Boxes()[0].owner, nullptr);
}

TEST_F(UiDialogTest, AnswerWithoutABoxIsAStepProblem) {
    problemsExpected = true;
    FieldsDialog dialog;
    // No box comes up to take this answer, so it ends as a step problem; the Escape after it is
    // still played and closes the dialog.
    ux::AnswerMessageBox(ui::kIdOk);
    ux::PressEscape();
    EXPECT_EQ(Run(dialog), ui::kIdCancel);
    EXPECT_THAT(ux::StepProblems(), ElementsAre(HasSubstr("message box")));
    EXPECT_TRUE(Boxes().empty());
}

TEST_F(UiDialogTest, ScriptThatRunsOutCancels) {
    FieldsDialog dialog;
    // Nothing follows the typing, neither OK nor Escape, yet Run has to return, and does so as a
    // cancel.
    ux::TypeText(IDC_FIRST, "50");
    EXPECT_EQ(Run(dialog), ui::kIdCancel);
    EXPECT_EQ(dialog.reads, 0);
    EXPECT_EQ(dialog.received.back(), (Received{ui::kIdCancel, Notification::Clicked}));
    // The same dialog opens again and cancels again.
    EXPECT_EQ(Run(dialog), ui::kIdCancel);
    EXPECT_EQ(ux::ClosedDialogs().size(), 2u);
    // Entry 1 is the second run: the field shows 1.5 again, because the 50 typed before the first
    // cancel was not read back.
    EXPECT_EQ(ux::ClosedDialogs()[1][IDC_FIRST].text, "1.5");
}

}  // namespace
