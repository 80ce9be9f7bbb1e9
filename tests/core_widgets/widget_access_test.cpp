// The value side of the master-screen controls over their widgets, and the
// imager that keeps a picture's stored bytes.
#include "core/widgets/widget_access.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QCheckBox>
#include <QComboBox>
#include <QImage>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QSignalSpy>
#include <QTabWidget>
#include <QTest>

#include "core/widgets/kelvo_edit.h"
#include "core/widgets/kelvo_imager.h"
#include "core/widgets/kelvo_prop.h"
#include "core/widgets/kelvo_radio_group.h"
#include "core/widgets/memo_kelvo.h"
#include "core/widgets/new_control.h"

namespace {

std::vector<uint8_t> PngBytes() {
  QImage image(4, 3, QImage::Format_RGB32);
  image.fill(Qt::red);
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  image.save(&buffer, "PNG");
  return {bytes.begin(), bytes.end()};
}

TEST(WidgetAccessTest, EachKindReadsAndWritesItsOwnValue) {
  TKelvoEdit edit;
  TWidgetAccess text(&edit, kControlText);
  text.SetText("Código");
  EXPECT_EQ(edit.text(), "Código");
  EXPECT_EQ(text.Text(), "Código");
  EXPECT_EQ(text.ItemIndex(), -1);  // what the kind lacks reads empty
  SetComponentTag(&edit, 1);
  EXPECT_EQ(text.Tag(), 1);
  text.SetEnabled(false);
  EXPECT_FALSE(edit.isEnabled());

  QComboBox combo;
  combo.addItems({"Contado", "Crédito"});
  TWidgetAccess items(&combo, kControlItems);
  items.SetItemIndex(1);
  EXPECT_EQ(items.Text(), "Crédito");
  items.SetItemIndex(5);  // past the list: nothing chosen
  EXPECT_EQ(items.ItemIndex(), -1);

  TKelvoRadioGroup group;
  group.SetItems({"Uno", "Dos"});
  TWidgetAccess radio(&group, kControlRadio);
  radio.SetItemIndex(0);
  EXPECT_EQ(group.ItemIndex(), 0);

  TMemoKelvo memo;
  TWidgetAccess lines(&memo, kControlMemo);
  EXPECT_TRUE(lines.Lines().empty());
  lines.SetLines({"una", "", "tres"});
  EXPECT_EQ(lines.Lines(), (std::vector<std::string>{"una", "", "tres"}));

  QCheckBox box;
  TWidgetAccess check(&box, kControlCheck);
  check.SetChecked(true);
  EXPECT_TRUE(box.isChecked());
}

TEST(WidgetAccessTest, TheImagerKeepsWhatIsStored) {
  TKelvoImager imager;
  TWidgetAccess picture(&imager, kControlPanel);
  picture.SetPicture(PngBytes(), ".jpg");
  EXPECT_EQ(imager.Picture().size(), QSize(4, 3));
  EXPECT_EQ(picture.Picture(), PngBytes());
  EXPECT_EQ(picture.Extension(), ".jpg");
  // Bytes that are no picture are kept (nothing stored is lost), not shown.
  const std::vector<uint8_t> damaged = {1, 2, 3};
  EXPECT_FALSE(imager.SetPicture(damaged, ".Bmp"));
  EXPECT_TRUE(imager.Picture().isNull());
  EXPECT_EQ(picture.Picture(), damaged);
  picture.SetPicture({}, {});
  EXPECT_TRUE(imager.Empty());

  QSignalSpy clicks(&imager, &TKelvoImager::DoubleClicked);
  QTest::mouseDClick(&imager, Qt::LeftButton);
  EXPECT_EQ(clicks.count(), 1);
}

// Writing a control leaves it as Qt's own setText and setPlainText do,
// whatever the control held before: the same text untouched, typed, or
// selected, and another text.
TEST(WidgetAccessTest, WritingAControlLeavesItAsQtsOwnWriteDoes) {
  struct TCase {
    const char* name;
    const char* shown;  // set first
    const char* typed;  // then typed at the end
    bool select;        // then the first two characters selected
    const char* written;
  };
  const TCase cases[] = {
      {"same text untouched", "Ana", "", false, "Ana"},
      {"same text typed", "An", "a", false, "Ana"},
      {"same text selected", "Ana", "", true, "Ana"},
      {"same text typed back", "Ana", "x\b", false, "Ana"},
      {"another text", "Ana", "", true, "Luis"},
      {"emptied", "Ana", "", false, ""},
      {"from empty", "", "", false, "Calle 3\nPiso 2"},
      {"fewer lines", "Calle 1\nPiso 2\nLocal 5", "", false, "Calle 3"},
      {"more lines", "Calle 1", "", false, "Calle 3\nPiso 2\n"},
  };
  const auto prepare_edit = [](QLineEdit& edit, const TCase& c) {
    edit.setText(c.shown);
    edit.setCursorPosition(static_cast<int>(edit.text().size()));
    QTest::keyClicks(&edit, c.typed);
    if (c.select) edit.setSelection(0, 2);
  };
  const auto prepare_memo = [](QPlainTextEdit& memo, const TCase& c) {
    memo.setPlainText(c.shown);
    QTextCursor end = memo.textCursor();
    end.movePosition(QTextCursor::End);
    memo.setTextCursor(end);
    QTest::keyClicks(&memo, c.typed);
    if (c.select) {
      QTextCursor first = memo.textCursor();
      first.setPosition(0);
      first.setPosition(2, QTextCursor::KeepAnchor);
      memo.setTextCursor(first);
    }
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.name);
    QLineEdit expected, edit;
    prepare_edit(expected, c);
    prepare_edit(edit, c);
    expected.setText(c.written);
    SetEditText(&edit, c.written);
    EXPECT_EQ(edit.text(), expected.text());
    EXPECT_EQ(edit.cursorPosition(), expected.cursorPosition());
    EXPECT_EQ(edit.hasSelectedText(), expected.hasSelectedText());
    EXPECT_EQ(edit.isModified(), expected.isModified());
    EXPECT_EQ(edit.isUndoAvailable(), expected.isUndoAvailable());

    QPlainTextEdit expected_memo, memo;
    prepare_memo(expected_memo, c);
    prepare_memo(memo, c);
    expected_memo.setPlainText(c.written);
    SetMemoText(&memo, c.written);
    EXPECT_EQ(memo.toPlainText(), expected_memo.toPlainText());
    EXPECT_EQ(memo.textCursor().position(), expected_memo.textCursor().position());
    EXPECT_EQ(memo.textCursor().hasSelection(), expected_memo.textCursor().hasSelection());
    EXPECT_EQ(memo.document()->isModified(), expected_memo.document()->isModified());
    EXPECT_EQ(memo.document()->isUndoAvailable(), expected_memo.document()->isUndoAvailable());
    EXPECT_EQ(memo.document()->blockCount(), expected_memo.document()->blockCount());
    // Typing afterwards is undone back to the text written, not beyond it.
    QTest::keyClicks(&memo, "z");
    memo.undo();
    EXPECT_EQ(memo.toPlainText(), expected_memo.toPlainText());
  }
}

TEST(WidgetAccessTest, AControlOnAPageNotShownKeepsItsEnabledStateUntilSettled) {
  QTabWidget pages;
  auto* first = new QWidget;
  auto* second = new QWidget;
  pages.addTab(first, "1");
  pages.addTab(second, "2");
  auto* shown = new QLineEdit(first);
  auto* other = new QLineEdit(second);
  auto* touched = new QLineEdit(second);
  for (QLineEdit* edit : {shown, other, touched}) edit->setEnabled(false);
  TWidgetAccess shown_access(shown, kControlText);
  TWidgetAccess other_access(other, kControlText);
  TWidgetAccess touched_access(touched, kControlText);
  ASSERT_EQ(pages.currentIndex(), 0);
  for (TWidgetAccess* access : {&shown_access, &other_access, &touched_access}) access->SetEnabled(true);
  EXPECT_TRUE(shown->isEnabled());
  EXPECT_FALSE(shown_access.Kept());
  // Read through the access the state is the one given.
  EXPECT_TRUE(other_access.Enabled());
  EXPECT_TRUE(other_access.Kept());
  EXPECT_FALSE(other->isEnabled());  // the widget itself as it was, until settled
  other_access.Settle();
  EXPECT_TRUE(other->isEnabled());
  EXPECT_FALSE(other_access.Kept());
  // Taken back while kept, then enabled directly: the direct change stays.
  touched_access.SetEnabled(false);
  touched->setEnabled(true);
  touched_access.Settle();
  EXPECT_TRUE(touched->isEnabled());
  // Once its page shows, a control takes what it is given at once.
  pages.setCurrentIndex(1);
  other_access.SetEnabled(false);
  EXPECT_FALSE(other->isEnabled());
  EXPECT_FALSE(other_access.Kept());
}

}  // namespace
