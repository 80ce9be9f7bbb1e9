// The reconversion window driven by a clerk's keys on the demo company
// (one foreign currency, so the currency page is shown).
#include "closing/reconversion_form.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRegularExpression>
#include <QRadioButton>
#include <QStackedWidget>
#include <QTest>
#include <QTreeWidget>

#include <fstream>

#include "core/data/data_modules.h"
#include "core/data/terminator.h"
#include "printing/report/printer_catalogue.h"
#include "tests/closing/reconversion_fixture.h"

namespace {

// Drives the reconversion window through focus, key presses and accelerators, then checks its
// pages, buttons and stored options. A test calls Show, moves on with Alt and TypeFactor, and
// reads the outcome from the form and from the recorded texts: prompts holds message boxes, inputs
// holds the boxes that ask for typed text. The replies must be put in answers and typed before the
// key that raises the question. The form works on the data modules, so these are built first and
// outlive it.
class ReconversionFormTest : public ReconversionTest {
 protected:
  void SetUp() override {
    ReconversionTest::SetUp();
    modules = std::make_unique<TKelvoDataModules>(terminator);
    modules->SistemaFiles.InitConexionesDatos(false);
  }
  void TearDown() override {
    // The form was given a reference to the modules, so it has to go before them; the base fixture
    // is torn down only when neither is left.
    form.reset();
    modules.reset();
    ReconversionTest::TearDown();
  }
  // An ASSERT in here ends only this helper, not the calling test. The window must be active
  // before keys are sent, because Alt looks up the application's focus widget.
  void Show() {
    form = std::make_unique<TqzReconversionForm>(*modules);
    form->show();
    QApplication::setActiveWindow(form.get());
    ASSERT_TRUE(QTest::qWaitForWindowActive(form.get()));
  }
  static void Key(QWidget* target, int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
    QTest::keyClick(target, static_cast<Qt::Key>(key), modifiers);
  }
  // Alt + the accelerator of a button, into whatever has the focus, as the
  // clerk presses it (the click follows its shown press).
  void Alt(int key) {
    // Falls back to the form itself when no widget has the focus, so the accelerator still reaches
    // the window.
    QWidget* focus = QApplication::focusWidget() != nullptr ? QApplication::focusWidget() : form.get();
    bool clicked = false;
    std::vector<QMetaObject::Connection> connections;
    // All six buttons are watched, so a click on any of them satisfies the wait; which button
    // answered has to be checked by the caller through its effect. The lambdas refer to the local
    // flag, hence the disconnect before returning, as the form lives on.
    for (QPushButton* b : {form->B_Incluir009, form->B_Atras032, form->B_Iniciar033, form->B_Imprimir004,
                           form->B_Salir016, form->B_Reanudar})
      connections.push_back(QObject::connect(b, &QPushButton::clicked, [&clicked] { clicked = true; }));
    QTest::keyClick(focus, static_cast<Qt::Key>(key), Qt::AltModifier);
    EXPECT_TRUE(QTest::qWaitFor([&] { return clicked; }, 2000)) << "Alt+" << char(key);
    for (const auto& c : connections) QObject::disconnect(c);
  }
  // Works on the first currency only. The first Return opens the editor, selecting all makes the
  // typed text replace the old factor, and the second Return stores it.
  void TypeFactor(const char* text) {
    form->ListaMonedas->setFocus();
    form->ListaMonedas->setCurrentItem(form->ListaMonedas->topLevelItem(0));
    Key(form->ListaMonedas, Qt::Key_Return);
    ASSERT_TRUE(form->EditorFactor->isVisible()) << "the editor over the row";
    form->EditorFactor->selectAll();
    QTest::keyClicks(form->EditorFactor, text);
    Key(form->EditorFactor, Qt::Key_Return);
  }
  // One digit per button, in the order Incluir, Atras, Iniciar, Imprimir, Salir, Reanudar:
  // "001010" means that just Iniciar and Salir are shown. A new button changes every expected
  // mask.
  std::string Visible() const {
    std::string mask;
    for (QPushButton* b : {form->B_Incluir009, form->B_Atras032, form->B_Iniciar033, form->B_Imprimir004,
                           form->B_Salir016, form->B_Reanudar})
      mask += b->isVisibleTo(form.get()) ? '1' : '0';
    return mask;
  }

  // Members are destroyed in reverse order, so the terminator stays alive for the modules built on
  // it, and the modules for the form.
  TRecordingTerminator terminator;
  std::unique_ptr<TKelvoDataModules> modules;
  std::unique_ptr<TqzReconversionForm> form;
};

TEST_F(ReconversionFormTest, TwoZerosNeedExactlySiAndTheFactorEditorStoresTheTypedValue) {
  Show();
  EXPECT_EQ(Visible(), "001010");
  EXPECT_EQ(form->ComboConversion->currentText().toStdString(), "000       (TRES)");
  // Entry 1 is the two-zeros choice, the one whose confirmation text is checked further down.
  form->ComboConversion->setCurrentIndex(1);
  // With the points of sale left unchecked, page 1 is skipped and Iniciar leads straight to page
  // 2.
  Alt(Qt::Key_I);
  ASSERT_EQ(form->Pages->currentIndex(), 2) << "the currency page";
  EXPECT_EQ(Visible(), "011000");
  EXPECT_EQ(form->ListaMonedas->topLevelItem(0)->text(1).toStdString(), "36.5000");
  TypeFactor("0.0365");
  EXPECT_DOUBLE_EQ(form->Run().Options.Monedas[0].NewFactor, 0.0365);
  QTreeWidgetItem* row = form->ListaMonedas->topLevelItem(0);
  EXPECT_EQ(row->text(2).toStdString(), "0.0365");
  // Reopened, the editor shows the four decimals; Esc leaves them stored.
  Key(form->ListaMonedas, Qt::Key_Return);
  ASSERT_TRUE(form->EditorFactor->isVisible());
  EXPECT_EQ(form->EditorFactor->text().toStdString(), "0.0365");
  Key(form->EditorFactor, Qt::Key_Escape);
  EXPECT_FALSE(form->EditorFactor->isVisible());
  EXPECT_DOUBLE_EQ(form->Run().Options.Monedas[0].NewFactor, 0.0365);
  EXPECT_EQ(row->text(2).toStdString(), "0.0365");
  // A fifth decimal typed is rounded to the four that are stored.
  TypeFactor("0.03655");
  EXPECT_DOUBLE_EQ(form->Run().Options.Monedas[0].NewFactor, 0.0366);
  EXPECT_EQ(row->text(2).toStdString(), "0.0366");
  TypeFactor("0.0365");
  // The word is compared with its case, so the lower-case reply leaves the page as it was.
  typed = {"si"};
  Alt(Qt::Key_I);
  EXPECT_EQ(form->Pages->currentIndex(), 2) << "\"si\" is refused";
  ASSERT_EQ(inputs.size(), 1u);
  EXPECT_EQ(inputs[0], "Eliminar <00         (DOS) >. Para Confirmar escriba la palabra SI");
  // Just one reply is queued: it passes the zeros question, and the second box, finding none left,
  // counts as cancelled.
  typed = {"SI"};
  Alt(Qt::Key_I);
  EXPECT_TRUE(prompts.back().starts_with("El proceso de simulación hará una copia de los datos"))
      << "a simulation asks its own question";
  EXPECT_EQ(inputs.back(), "Escriba SI para confirmar la reconversión.") << "its box closed: cancelled";
  EXPECT_FALSE(std::filesystem::exists(DataDir() / "SIMULACION")) << "nothing copied";
  EXPECT_FALSE(form->PanelProgreso->isVisible());
}

TEST_F(ReconversionFormTest, AConversionOnTheLastDayOf2007AsksThe2008QuestionAndAnUnchangedFactorAsksFirst) {
  // The day before 01/01/2008, the date named in the question expected at the end.
  Settings().FechaSistema = "31/12/2007";
  Show();
  form->RadioConversion->setFocus();
  Key(form->RadioConversion, Qt::Key_Space);
  ASSERT_TRUE(form->RadioConversion->isChecked());
  EXPECT_TRUE(form->CheckHistorico->isEnabled());
  EXPECT_TRUE(form->PanelOtros->isEnabled());
  Alt(Qt::Key_I);
  ASSERT_EQ(form->Pages->currentIndex(), 2);
  // The factor has not been touched, which is what raises the multi-currency question. The single
  // prompt counted below also shows that moving to this page asked nothing.
  answers = {mrNo};
  Alt(Qt::Key_I);
  EXPECT_EQ(form->Pages->currentIndex(), 2) << "No keeps the user on the currency page";
  ASSERT_EQ(prompts.size(), 1u);
  EXPECT_TRUE(prompts[0].starts_with("Si existen operaciones multimonedas")) << prompts[0];
  // Yes accepts the unchanged factor and No declines the 2008 question. The prompts add up over
  // the test: one from the earlier try and two from this one, so the date question is prompts[2].
  answers = {mrYes, mrNo};
  Alt(Qt::Key_I);
  ASSERT_EQ(prompts.size(), 3u);
  EXPECT_TRUE(prompts[2].starts_with("La reconversión monetaria entra en vigencia el 01/01/2008")) << prompts[2];
  EXPECT_FALSE(std::filesystem::exists(DataDir() / kJournalName)) << "No stops before anything";
}

TEST_F(ReconversionFormTest, AConversionWithItsSummaryShowsTheFiveRowsAndPrintsThem) {
  Show();
  form->RadioConversion->setChecked(true);
  ASSERT_TRUE(form->CheckReporte->isChecked()) << "the summary is asked for by default";
  Alt(Qt::Key_I);
  TypeFactor("0.0365");
  form->EditSimboloMoneda->setText("Bs.D");
  // One SI is enough with the default three zeros, whereas the two-zeros test meets two such
  // boxes.
  typed = {"SI"};
  answers = {mrYes, mrYes, mrYes};  // both confirmations, then "visualizar resumen"
  Alt(Qt::Key_I);
  ASSERT_EQ(form->Pages->currentIndex(), 3) << (prompts.empty() ? "" : prompts.back());
  EXPECT_EQ(Visible(), "000110");
  QTreeWidgetItem* header = form->ListaResumen->headerItem();
  EXPECT_EQ(header->text(0).toStdString(), "Descripción");
  EXPECT_EQ(header->text(1).toStdString(), "Monto " + Settings().SimboloMonedaLocal);
  EXPECT_EQ(header->text(2).toStdString(), "Monto Bs.D");
  EXPECT_EQ(header->text(3).toStdString(), "Diferencia Bs.D");
  ASSERT_EQ(form->ListaResumen->topLevelItemCount(), 5);
  EXPECT_EQ(form->ListaResumen->topLevelItem(1)->text(0).toStdString(), "Inventario");
  // The alignment is a set of flags that may also hold a vertical one, so only the right-hand flag
  // is compared.
  EXPECT_EQ(form->ListaResumen->topLevelItem(1)->textAlignment(2) & Qt::AlignRight, Qt::AlignRight);
  // Each difference needs exactly two decimals, with an optional minus and commas: "-1,234.50"
  // passes, "12.5" does not.
  for (int row = 0; row < 5; ++row)
    EXPECT_TRUE(QRegularExpression(R"(^-?[\d,]+\.\d\d$)").match(form->ListaResumen->topLevelItem(row)->text(3)).hasMatch())
        << row;

  // No printer at all: system message 93, and the window stays.
  struct TNone : TPrinterSource {
    QStringList Printers() const override { return {}; }
    QString DefaultPrinter() const override { return {}; }
  };
  // The catalogue is shared beyond this form, so the empty one is dropped again at the end of the
  // test.
  TPrinterCatalogue::SetShared(std::make_unique<TPrinterCatalogue>(std::make_unique<TNone>()));
  // The run has already recorded its own questions, so the printer message is counted from here.
  const size_t before = prompts.size();
  Alt(Qt::Key_M);
  ASSERT_EQ(prompts.size(), before + 1);
  EXPECT_EQ(form->Pages->currentIndex(), 3);
  TPrinterCatalogue::SetShared(nullptr);
}

TEST_F(ReconversionFormTest, AnRmaFolderWithoutItsConfigurationIsRefused) {
  Show();
  form->RadioConversion->setChecked(true);
  Alt(Qt::Key_I);
  TypeFactor("0.0365");
  form->E_DirectorioRMA->setFocus();
  // The folder is only named, never created by this test, so no configuration can be found in it.
  QTest::keyClicks(form->E_DirectorioRMA, QString::fromStdString(dir.File("SINRMA")));
  Alt(Qt::Key_I);
  EXPECT_EQ(prompts.back(), "Directorio de RMA no válido.");
  EXPECT_EQ(form->Pages->currentIndex(), 2);
}

TEST_F(ReconversionFormTest, ThePointOfSalePageTakesOnlyInstalledFoldersOnceAndBorrarRemovesOne) {
  const std::filesystem::path caja = dir.File("caja1");
  std::filesystem::create_directories(caja);
  // A one-byte file of this name is enough for the folder to be taken as an installed point of
  // sale.
  std::ofstream(caja / "vuzazu.exe") << "x";
  // The chooser stands in for the folder dialog and refers to a local path, so it has to be
  // removed before the test returns.
  SetReconversionFolderChooser([&](QWidget*, const QString& title) {
    EXPECT_EQ(title, "Seleccione Directorio de Origen");
    return QString::fromStdString(caja.string());
  });
  Show();
  form->RadioConversion->setChecked(true);
  form->CheckPuntos->setChecked(true);
  Alt(Qt::Key_I);
  ASSERT_EQ(form->Pages->currentIndex(), 1);
  EXPECT_FALSE(form->B_Incluir009->isEnabled()) << "nothing typed";
  form->EditPunto->setFocus();
  QTest::keyClicks(form->EditPunto, QString::fromStdString(dir.File("nada")));
  EXPECT_EQ(form->EditPunto->text(), QString::fromStdString(dir.File("nada")).toUpper());
  // "&Incluir" and "S&iguiente" share their letter on this page: the button
  // is reached with Tab and pressed with the space bar.
  form->B_Incluir009->setFocus();
  Key(form->B_Incluir009, Qt::Key_Space);
  ASSERT_FALSE(prompts.empty());
  EXPECT_EQ(prompts.back(), "No existe un punto de Venta instalado en el directorio especificado.");
  EXPECT_EQ(form->ListaPuntos->count(), 0);
  // The same folder is offered twice and the second offer must not add a row. Choosing a folder
  // also moves the focus to Incluir, ready for the space bar.
  for (int i = 0; i < 2; ++i) {
    form->EditPunto->clear();
    QTest::keyClick(form->B_DirectorioPunto, Qt::Key_Space);
    EXPECT_TRUE(form->B_Incluir009->hasFocus());
    QTest::keyClick(form->B_Incluir009, Qt::Key_Space);
  }
  ASSERT_EQ(form->ListaPuntos->count(), 1) << "listed once";
  // The entry is kept in upper case with one closing backslash, although the chooser returned
  // "caja1" without it.
  EXPECT_TRUE(form->ListaPuntos->item(0)->text().endsWith("CAJA1\\"));
  EXPECT_TRUE(form->ListaPuntos->isEnabled());
  form->ListaPuntos->setFocus();
  form->ListaPuntos->setCurrentRow(0);
  QTest::keyClick(form->ListaPuntos, Qt::Key_Delete);
  EXPECT_EQ(form->ListaPuntos->count(), 0);
  EXPECT_FALSE(form->ListaPuntos->isEnabled());
  SetReconversionFolderChooser(nullptr);
}

TEST_F(ReconversionFormTest, TheMarkerWarnsWithItsDateAndAJournalLeavesOnlyReanudar) {
  std::ofstream(DataDir() / kMarkerName, std::ios::binary) << MarkerRecord("02/01/2008");
  Show();
  bool found = false;
  // Called by name through Qt's meta-object system, so the argument types must match the declared
  // signature exactly; a mismatch shows up only at run time, with found left false. The direct
  // connection fills found before the call returns.
  QMetaObject::invokeMethod(form.get(), "MarcarConversion", Qt::DirectConnection, Q_RETURN_ARG(bool, found),
                            Q_ARG(bool, false), Q_ARG(bool, true), Q_ARG(int, 0),
                            Q_ARG(QString, QString::fromStdString(Data())));
  EXPECT_TRUE(found);
  EXPECT_EQ(prompts.back(), "El proceso de reconversión fue ejecutada el 02/01/2008");

  TReconversionOptions options;
  options.Conversion = true;
  options.Zeros = 4;
  TReconversionJournal(Data()).Create(options, "X", {});
  // The old window is closed first, so that the new one meets the journal as it opens. Show alone
  // would build the new form before destroying the old.
  form.reset();
  Show();
  bool pending = false;
  QMetaObject::invokeMethod(form.get(), "ReanudacionPendiente", Qt::DirectConnection, Q_RETURN_ARG(bool, pending));
  EXPECT_TRUE(pending);
  EXPECT_EQ(Visible(), "000011") << "only Reanudar and Salir";
  // The journal was created with four zeros, which is entry 3 of the list; the default would have
  // been entry 0.
  EXPECT_EQ(form->ComboConversion->currentIndex(), 3) << "the journal's options";
  EXPECT_FALSE(form->ComboConversion->isEnabled());
  EXPECT_TRUE(form->RadioConversion->isChecked());
}

}  // namespace
