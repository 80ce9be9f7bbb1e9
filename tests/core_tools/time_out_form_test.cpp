/*
 * Drives the inactivity countdown by calling Tick directly, so no real seconds pass, and follows
 * the one window held in TimeOutForm until it is deleted.
 */
#include "core/tools/time_out_form.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QPushButton>

#include "core/settings.h"

namespace {

// No event loop runs here, so deferred deletes must be delivered by hand before TimeOutForm can
// become null.
void FreeClosed() { QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); }

TEST(TimeOutFormTest, CountsDownAndExpiresOnceUnlessCancelled) {
  ResetSettings();
  Settings()._MASTERTIMEREMAIN = 30;
  int expired = 0;
  TTimeOutForm* form = ShowTimeOut([&] { ++expired; });
  ASSERT_EQ(TimeOutForm, form);
  EXPECT_EQ(form->windowTitle(), "Aplicación inactiva");
  EXPECT_EQ(form->LabelRemain->text(), " 30");
  form->Tick();
  EXPECT_EQ(form->LabelRemain->text(), " 29");
  // A second inactivity signal starts no second countdown.
  EXPECT_EQ(ShowTimeOut([&] { expired += 100; }), form);
  // One tick has gone, and 28 more leave 1 of the 30.
  for (int i = 0; i < 28; ++i) form->Tick();
  EXPECT_EQ(expired, 0);
  form->Tick();
  EXPECT_EQ(expired, 1);
  EXPECT_FALSE(form->isVisible());
  FreeClosed();
  EXPECT_EQ(TimeOutForm, nullptr);

  TTimeOutForm* cancelled = ShowTimeOut([&] { ++expired; });
  cancelled->B_Cancelar->click();
  FreeClosed();
  EXPECT_EQ(TimeOutForm, nullptr);
  EXPECT_EQ(expired, 1);
  ResetSettings();
}

}  // namespace
