// The picture editor: its start state, the groups' controls and ranges,
// the defaults of the first show, the number edits' keys, loading through
// the file chooser (filter without case) and the refused file.
#include "core/shell/image_load_form.h"

#include <gtest/gtest.h>

#include <fstream>

#include <QBuffer>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QSlider>
#include <QTest>
#include <QToolButton>

#include "core/shell/app_exception.h"
#include "core/widgets/kelvo_imager.h"
#include "tests/support/temp_dir.h"

namespace {

// Checks the picture editor by setting its widgets directly and reading the outcome from Options()
// and Picture(). Png supplies the input in memory, as an encoded 8 by 6 image of one colour, so
// only the loading test needs files. Pictures arrive by three routes: from a record's control with
// SetImager, as bytes with SetPicture, and from a file through the chooser or LoadFile. The file
// chooser is set for the whole class, so the test that replaces it also puts it back.
std::vector<uint8_t> Png(QColor color) {
  QImage image(8, 6, QImage::Format_RGB32);
  image.fill(color);
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  image.save(&buffer, "PNG");
  return {bytes.begin(), bytes.end()};
}

TEST(ImageLoadFormTest, StartsWithNothingToEditAndTheControlsOfItsGroups) {
  TImageLoadForm editor;
  EXPECT_EQ(editor.windowTitle(), "Editor de Imagenes");
  // The editor is not shown in this test, so isVisible would be false for every child; isVisibleTo
  // tells whether the label would appear along with its parent.
  EXPECT_TRUE(editor.LabelImagen->isVisibleTo(&editor));
  EXPECT_FALSE(editor.B_Borrar->isEnabled());
  EXPECT_FALSE(editor.B_Defecto->isEnabled());
  EXPECT_EQ(editor.B_Defecto->text(), "&Valores Defecto");
  for (QWidget* control : std::initializer_list<QWidget*>{
           editor.B_Apariencia, editor.B_Propiedades, editor.B_Avanzados, editor.Track_Lightness, editor.combo_Color,
           editor.combo_DrawStyle, editor.CheckListBox1, editor.edit_Rotation_Angle, editor.checkbox_Wave_Wrap})
    EXPECT_FALSE(control->isEnabled()) << control->objectName().toStdString();
  // Each entry gives minimum, maximum and start value. Saturation starts at its minimum of -1, the
  // others at 0.
  const std::tuple<QSlider*, int, int, int> ranges[] = {
      {editor.Track_Lightness, -100, 100, 0}, {editor.Track_Contrast, -255, 255, 0},
      {editor.Track_Saturation, -1, 1000, -1}, {editor.Track_Sharpen, 0, 10, 0},
      {editor.Track_GaussianBlur, 0, 5, 0},   {editor.Track_Sponge, 0, 10, 0}};
  for (const auto& [track, min, max, start] : ranges) {
    EXPECT_EQ(track->minimum(), min) << track->objectName().toStdString();
    EXPECT_EQ(track->maximum(), max) << track->objectName().toStdString();
    EXPECT_EQ(track->value(), start) << track->objectName().toStdString();
  }
  QStringList items;
  for (int i = 0; i < editor.CheckListBox1->count(); ++i) items << editor.CheckListBox1->item(i)->text();
  // The order counts as well as the texts: the tests below reach the entries by position, 1 for
  // "Escala de Gris" and 3 for "Invertir".
  EXPECT_EQ(items, (QStringList{"Relieve", "Escala de Gris", "Voltear Horizontalmente", "Invertir",
                                "Voltear Verticalmente"}));
  EXPECT_EQ(editor.combo_DrawStyle->itemText(4), "Proporcional");
  EXPECT_EQ(editor.combo_Color->currentIndex(), 0);
  EXPECT_EQ(editor.edit_Rotation_X->text(), "-1");
  EXPECT_EQ(editor.Options(), TImagerOptions());  // normal draw style, nothing applied
}

TEST(ImageLoadFormTest, DefaultsAreTheFirstShowsValuesNotThePictures) {
  TKelvoImager record;
  ASSERT_TRUE(record.SetPicture(Png(Qt::red), ".png"));
  TImagerOptions stored;
  stored.Lightness = 30;
  stored.Inverted = true;
  stored.DrawStyle = TImagerDrawStyle::dsStretch;
  record.SetOptions(stored);

  TImageLoadForm editor;
  editor.DesactivarEstilo = true;
  // Comes before show, so the stored options are already in the controls when the first show fixes
  // the defaults.
  editor.SetImager(record);
  EXPECT_EQ(editor.Options(), stored);
  EXPECT_EQ(editor.Track_Lightness->value(), 30);
  EXPECT_EQ(editor.CheckListBox1->item(3)->checkState(), Qt::Checked);
  EXPECT_EQ(editor.combo_DrawStyle->currentIndex(), 2);
  EXPECT_FALSE(editor.LabelImagen->isVisibleTo(&editor));
  EXPECT_TRUE(editor.B_Defecto->isEnabled());
  editor.show();

  // A slider, a combo, a check list entry and a number edit are changed in turn, so the reset
  // below has to bring back each kind of control.
  editor.Track_Lightness->setValue(80);
  editor.combo_Color->setCurrentIndex(3);
  editor.CheckListBox1->item(1)->setCheckState(Qt::Checked);
  editor.edit_Wave_Ratio->setText("7");
  EXPECT_EQ(editor.Options().Lightness, 80);
  EXPECT_TRUE(editor.Options().GrayScale);
  EXPECT_TRUE(editor.Options().Color.isValid());
  // Another picture loaded does not change what the defaults are.
  editor.SetPicture(Png(Qt::blue));
  editor.Track_Lightness->setValue(-20);
  editor.B_Defecto->click();
  // Lightness returns to the stored 30, neither to the -20 just set nor to the 0 of an empty
  // editor.
  EXPECT_EQ(editor.Options(), stored);
  EXPECT_EQ(editor.combo_Color->currentIndex(), 0);
  EXPECT_EQ(editor.edit_Wave_Ratio->text(), "0");
  EXPECT_FALSE(editor.combo_DrawStyle->isEnabled());  // DesactivarEstilo
  EXPECT_TRUE(editor.Track_Lightness->isEnabled());
  // The record's control is not the editor's.
  EXPECT_EQ(record.Options(), stored);
}

TEST(ImageLoadFormTest, NumberEditsTakeDigitsMinusAndBackspaceAndTheAngleGoesRound) {
  TImageLoadForm editor;
  editor.SetPicture(Png(Qt::green));
  editor.show();
  QLineEdit* angle = editor.edit_Rotation_Angle;
  angle->clear();
  // The letters are dropped key by key, which leaves "45".
  QTest::keyClicks(angle, "4x5b");
  EXPECT_EQ(angle->text(), "45");
  QTest::keyClick(angle, Qt::Key_Backspace);
  QTest::keyClicks(angle, "-");
  // Keys are filtered one at a time without regard to position, so a text like "4-" can arise, and
  // Options() must cope with it by giving 0.
  EXPECT_EQ(angle->text(), "4-");
  EXPECT_EQ(editor.Options().RotationAngle, 0);  // not a number
  angle->setText("350");
  // Up takes 350 to 0 and Down takes 0 back to 350, which fits steps of 10 around a full circle of
  // 360.
  QTest::keyClick(angle, Qt::Key_Up);
  EXPECT_EQ(angle->text(), "0");
  QTest::keyClick(angle, Qt::Key_Down);
  EXPECT_EQ(angle->text(), "350");
  EXPECT_EQ(editor.Options().RotationAngle, 350);
  editor.edit_Wave_Ratio->setText("100");
  // Unlike the angle, this edit does not go round: at 100 the Up key leaves it unchanged.
  QTest::keyClick(editor.edit_Wave_Ratio, Qt::Key_Up);
  EXPECT_EQ(editor.edit_Wave_Ratio->text(), "100");
}

TEST(ImageLoadFormTest, LoadsThroughTheChooserAndRefusesWhatIsNoPicture) {
  kelvo_test::TempDir dir;
  // The extension is in capitals on purpose: the filter lists only small letters, and
  // ActualExtension must keep ".JPG" as it is written.
  const std::string good = dir.File("foto.JPG");
  {
    QImage image(8, 6, QImage::Format_RGB32);
    image.fill(Qt::yellow);
    ASSERT_TRUE(image.save(QString::fromStdString(good), "JPG"));
  }
  QString filter;
  // The function captures locals of this test by reference, so it must be taken out again before
  // they go out of scope.
  TImageLoadForm::SetFileChooser([&](QWidget*, const QString& asked) {
    filter = asked;
    return QString::fromStdString(good);
  });
  TImageLoadForm editor;
  editor.CargarClick();
  TImageLoadForm::SetFileChooser(nullptr);
  EXPECT_EQ(filter, "Imágenes (*.bmp *.jpg *.gif *.ico *.png)");
  EXPECT_EQ(editor.ActualExtension, ".JPG");
  EXPECT_FALSE(editor.Picture().empty());
  EXPECT_TRUE(editor.B_Apariencia->isEnabled());
  EXPECT_TRUE(editor.B_Borrar->isEnabled());
  // A copy of the bytes, to compare with after the refused file.
  const std::vector<uint8_t> kept = editor.Picture();
  // The name ends in .png but the content is plain text, so the refusal has to come from the
  // content. The temporary stream closes the file before LoadFile reads it.
  std::ofstream(dir.File("roto.png")) << "no es una imagen";
  EXPECT_THROW(editor.LoadFile(QString::fromStdString(dir.File("roto.png"))), ErrorMessages);
  // A refused file must leave the picture loaded before it in place, not an empty editor.
  EXPECT_EQ(editor.Picture(), kept);
  // Deleting the picture leads back to the starting state: no bytes, the label visible and the
  // group buttons disabled.
  editor.BorrarClick();
  EXPECT_TRUE(editor.Picture().empty());
  EXPECT_TRUE(editor.LabelImagen->isVisibleTo(&editor));
  EXPECT_FALSE(editor.B_Apariencia->isEnabled());
}

}  // namespace
