// The program's icon set: every image of the button list has a picture,
// the images it leaves out and indexes past it are empty, a window's numbered
// buttons take their glyph once the set is installed, and the padlocks are
// pictured.
#include "core/widgets/kelvo_icons.h"

#include <algorithm>

#include <QHBoxLayout>
#include <QImage>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

#include "tests/core_widgets/widget_fixture.h"

namespace {

bool HasOpaquePixels(const QImage& image) {
  for (int y = 0; y < image.height(); ++y) {
    for (int x = 0; x < image.width(); ++x) {
      if (qAlpha(image.pixel(x, y)) > 128) return true;
    }
  }
  return false;
}

class KelvoIconsTest : public WidgetTest {
 protected:
  void TearDown() override {
    SetButtonGlyphSource(nullptr);
    WidgetTest::TearDown();
  }
};

TEST_F(KelvoIconsTest, EveryImageHasAPictureAndTheGapsAreEmpty) {
  const int gaps[] = {19, 26, 28, 33, 34};
  for (int image = 0; image < kButtonImageCount; ++image) {
    SCOPED_TRACE(image);
    const QIcon icon = ButtonGlyph(image);
    const bool gap = std::find(std::begin(gaps), std::end(gaps), image) != std::end(gaps);
    EXPECT_EQ(icon.isNull(), gap);
    if (!gap) {
      EXPECT_TRUE(HasOpaquePixels(icon.pixmap(16, 16).toImage()));
    }
  }
  EXPECT_TRUE(ButtonGlyph(-1).isNull());
  EXPECT_TRUE(ButtonGlyph(kButtonImageCount).isNull());
  for (TKelvoPicture picture : {TKelvoPicture::Locked, TKelvoPicture::Unlocked}) {
    const QPixmap pixmap = KelvoPicture(picture, 48);
    EXPECT_EQ(pixmap.size(), QSize(48, 48));
    EXPECT_TRUE(HasOpaquePixels(pixmap.toImage()));
  }
  EXPECT_NE(KelvoPicture(TKelvoPicture::Locked, 32).toImage(), KelvoPicture(TKelvoPicture::Unlocked, 32).toImage());
}

TEST_F(KelvoIconsTest, NumberedButtonsTakeTheirGlyphOnceTheSetIsInstalled) {
  auto glyphs_of = [] {
    TEForm form;
    auto* row = new QHBoxLayout(&form);
    for (const char* name : {"B_Aceptar001", "B_Cancelar002", "B_Sin020", "Salir"}) {
      auto* button = new QPushButton(QString::fromLatin1(name), &form);
      button->setObjectName(QString::fromLatin1(name));
      row->addWidget(button);
    }
    form.FormCreate();
    QList<bool> shown;
    for (const char* name : {"B_Aceptar001", "B_Cancelar002", "B_Sin020", "Salir"}) {
      shown << !form.findChild<QPushButton*>(QString::fromLatin1(name))->icon().isNull();
    }
    return shown;
  };
  EXPECT_EQ(glyphs_of(), (QList<bool>{false, false, false, false}));
  InstallButtonGlyphs();
  // Glyph 20 is image 19, which the set leaves out; "Salir" has no number.
  EXPECT_EQ(glyphs_of(), (QList<bool>{true, true, false, false}));
}

TEST_F(KelvoIconsTest, TheCommandButtonHasAStripOfItsOwn) {
  // A control in the window's top-right corner, where the button sits.
  TEForm form;
  auto* column = new QVBoxLayout(&form);
  column->setContentsMargins(0, 0, 0, 0);
  auto* row = new QHBoxLayout;
  auto* right = new QPushButton(QStringLiteral("Derecha"), &form);
  row->addStretch();
  row->addWidget(right);
  column->addLayout(row);
  column->addStretch();
  form.resize(300, 80);
  form.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
  const QRect button(form.CommandButton()->pos(), form.CommandButton()->size());
  EXPECT_FALSE(button.intersects(right->geometry()));
  EXPECT_EQ(button.right(), form.width() - 2);
  EXPECT_GT(right->geometry().top(), button.bottom());
}

}  // namespace
