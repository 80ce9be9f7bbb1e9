/*
 * Tests the printer selection window and the progress strip, each driven through its own widgets.
 * The selection windows work on a catalogue fed by a fixed list of three printers, so nothing
 * depends on the machine's own. Accepting writes copies and page range to the form and the chosen
 * printer to the catalogue, where the next window finds it.
 */
#include "printing/windows/select_printer.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>

#include "printing/windows/reportes_progress_form.h"
#include "printing/report/printer_catalogue.h"
#include "tests/core_widgets/widget_fixture.h"

namespace {

class FakePrinters : public TPrinterSource {
 public:
  QStringList Printers() const override { return {"Epson FX-890", "EPSON LX-350", "HP LaserJet"}; }
  QString DefaultPrinter() const override { return "Epson FX-890"; }
};

class SelectPrinterTest : public WidgetTest {
 protected:
  TPrinterCatalogue catalogue{std::make_unique<FakePrinters>()};
};

TEST_F(SelectPrinterTest, TheCopiesEditKeepsItsOwnKeyRule) {
  TSelectPrinter form(catalogue);
  form.MaxCopies = 31;
  form.NumCopies = 1;
  Activate(form);
  const struct {
    const char* keys;
    const char* expected;
  } cases[] = {{"45", "4"}, {"31", "31"}, {"4a5", "4"}, {"123", "12"}, {"32", "3"}};
  // A key that would take the number above 31 is dropped and the text so far stays: "45" leaves 4,
  // "123" leaves 12, while "31" passes whole.
  for (const auto& c : cases) {
    form.NCopies->clear();
    form.NCopies->setFocus();
    for (const char* key = c.keys; *key != '\0'; ++key) Type(*key);
    EXPECT_EQ(form.NCopies->text(), c.expected) << c.keys;
  }
  form.NCopies->clear();
  // The field is disabled until a page range is chosen, and a disabled widget cannot take the
  // focus that the empty copies edit has to lose.
  form.FromEdt->setEnabled(true);
  form.FromEdt->setFocus();
  EXPECT_EQ(form.NCopies->text(), "1");
}

TEST_F(SelectPrinterTest, AceptarGivesCopiesRangeAndTheApplicationPrinter) {
  TSelectPrinter form(catalogue);
  form.MaxCopies = 5;
  form.NumCopies = 2;
  Activate(form);
  EXPECT_EQ(form.windowTitle(), "Seleccionar Impresora");
  EXPECT_EQ(form.NCopies->text(), "2");
  EXPECT_FALSE(form.FromEdt->isEnabled());
  form.Paginas->click();
  EXPECT_TRUE(form.FromEdt->isEnabled());
  EXPECT_TRUE(form.ToEdt->isEnabled());
  form.FromEdt->setText("2");
  form.ToEdt->setText("3");
  // setText() bypasses the key rule, so the limit is applied again on accept: 9 becomes 5.
  form.NCopies->setText("9");
  form.PrinterComboBox->setCurrentIndex(1);
  form.B_Aceptar->click();
  EXPECT_EQ(form.NumCopies, 5);  // within MaxCopies
  EXPECT_EQ(form.FromPage, 2);
  EXPECT_EQ(form.ToPage, 3);
  EXPECT_EQ(catalogue.ApplicationPrinter(), "EPSON LX-350");

  TSelectPrinter all(catalogue);
  Activate(all);
  EXPECT_EQ(all.PrinterComboBox->currentText(), "EPSON LX-350");
  all.B_Aceptar->click();
  // Zero in both ends means that no page range was chosen.
  EXPECT_EQ(all.FromPage, 0);
  EXPECT_EQ(all.ToPage, 0);
}

TEST_F(SelectPrinterTest, TheProgressStripClosesOnlyWhenAllowed) {
  TKelvoReportesProgressForm strip;
  Activate(strip);
  EXPECT_EQ(strip.size(), QSize(457, 51));
  EXPECT_EQ(strip.LabelCaption->text(), "Leyendo ...");
  strip.close();
  QTest::keyClick(&strip, Qt::Key_F4, Qt::AltModifier);
  QTest::keyClick(&strip, Qt::Key_Escape);
  EXPECT_TRUE(strip.isVisible());
  strip.CloseFormProgress = true;
  strip.close();
  EXPECT_FALSE(strip.isVisible());
}

}  // namespace
