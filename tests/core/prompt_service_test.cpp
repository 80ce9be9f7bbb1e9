/*
 * Checks which button answers a message dialog: the most cautious one offered when no handler is
 * installed, otherwise whatever the handler returns.
 */
#include "core/prompt_service.h"

#include <gtest/gtest.h>

#include "tests/core/core_fixture.h"

class PromptServiceTest : public CoreTest {};

TEST_F(PromptServiceTest, WithoutAWindowTheCautiousButtonAnswers) {
  EXPECT_EQ(MessageDlg("¿Borrar?", mtConfirmation, mbYes | mbNo | mbCancel), mrCancel);
  EXPECT_EQ(MessageDlg("¿Borrar?", mtConfirmation, mbYes | mbNo), mrNo);
  EXPECT_EQ(MessageDlg("Listo", mtInformation, mbOK), mrOk);
}

TEST_F(PromptServiceTest, AnInstalledHandlerAnswersUntilRemoved) {
  SetMessageDlgHandler([](const std::string&, TMsgDlgType, TMsgDlgButtons) { return mrYes; });
  EXPECT_EQ(MessageDlg("¿Borrar?", mtConfirmation, mbYes | mbNo), mrYes);
  // The handler is global, so clearing it restores the default answers and keeps it from reaching
  // later tests.
  SetMessageDlgHandler(nullptr);
  EXPECT_EQ(MessageDlg("¿Borrar?", mtConfirmation, mbYes | mbNo), mrNo);
}
