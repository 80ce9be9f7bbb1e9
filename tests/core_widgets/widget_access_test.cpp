// The value side of the master-screen controls over their widgets, and the
// imager that keeps a picture's stored bytes.
#include "core/widgets/widget_access.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QCheckBox>
#include <QComboBox>
#include <QImage>
#include <QSignalSpy>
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

}  // namespace
