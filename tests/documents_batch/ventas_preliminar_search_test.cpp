// The search buttons of the review's line panel, offscreen with a clerk's
// keys (Tab to the button, Space): "Código :" takes the product chosen in
// the product window while a line is inserted (and is off while one is
// modified); the authorised person's button takes an active person of the
// customer into the line, and refuses an inactive one with its warning.
// The rows written are read back from the preliminary's item table.
#include "documents/batch/ventas_preliminar_form.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QFrame>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QToolButton>
#include <QTreeWidget>

#include "core/shell/record_chooser.h"
#include "core/shell/window_factory.h"
#include "documents/batch/batch_run.h"
#include "engine/dataset/fields.h"
#include "tests/inventory_editors/editors_fixture.h"

namespace {

// The authorised-persons browser: answers the person it is given.
class TFakePersonsLeaf : public QDialog {
 public:
  TFakePersonsLeaf(QString chosen, std::vector<std::string>& asked) : chosen_(std::move(chosen)), asked_(asked) {}
  int exec() override {
    asked_.push_back(property("CodeClient").toString().toStdString());
    setProperty("RecFile", chosen_);
    return Accepted;
  }

 private:
  QString chosen_;
  std::vector<std::string>& asked_;
};

class PreliminarySearchTest : public EditorsTest {
 protected:
  void SetUp() override {
    EditorsTest::SetUp();
    nuxtor::TNUXTORTable& persons = Open("Sautorizados");
    for (const auto& [name, active] : {std::pair{"MARIA PEREZ", true}, std::pair{"JOSE RUIZ", false}}) {
      Add(persons, [&](nuxtor::TNUXTORTable& t) {
        t.FieldByName("FCA_DESCRIPCION")->SetAsString(name);
        t.FieldByName("FCA_STATUS")->SetAsBoolean(active);
        t.FieldByName("FCA_CODIGOCLIENTE")->SetAsString("C0002");
      });
      (active ? activo : inactivo) = persons.FieldByName("FCA_CODIGOAUTORIZADO")->AsString();
    }
    TWindowClass leaf;
    leaf.Subsystem = 16;
    leaf.Create = [this](const TWindowRequest&) -> QDialog* { return new TFakePersonsLeaf(chosen, asked); };
    RegisterWindowClass("TKelvoInfoAutorizadosForm", leaf);
    SetRecordChooser([this](QWidget*, const TRecordChoice& choice) {
      searched.push_back(choice.SourceName.toStdString());
      return std::string("P0002");
    });
    // A preliminary of the demo's due customers, C0002 first.
    int year = 0, month = 0, day = 0;
    DecodeDate(Date(), year, month, day);
    settings.CutOff = settings.WorkingDate = EncodeDate(year, month, 1) + 10;
    preliminary = std::make_unique<TBatchPreliminary>(*modules);
    ASSERT_TRUE(preliminary->Take());
    settings.Preliminary = preliminary.get();
    const TBatchOutcome outcome = TBatchRun(*modules, settings).Run();
    ASSERT_EQ(outcome.Review.size(), 2u);
    review = std::make_unique<TKelvoVentasPreliminarForm>(*modules, *preliminary, outcome.Review, settings);
    review->show();
    QApplication::setActiveWindow(review.get());
    ASSERT_TRUE(QTest::qWaitForWindowActive(review.get()));
  }
  void TearDown() override {
    review.reset();
    if (preliminary) preliminary->Release();
    preliminary.reset();
    SetRecordChooser(nullptr);
    UnregisterWindowClass("TKelvoInfoAutorizadosForm");
    EditorsTest::TearDown();
  }
  // Tab from `from` to `button`, Space presses it.
  void Press(QWidget* from, QToolButton* button) {
    from->setFocus();
    Key(Qt::Key_Tab);
    ASSERT_EQ(QApplication::focusWidget(), button);
    Key(Qt::Key_Space);
  }
  // C0002's rows of the preliminary (its tables are taken: read through
  // them): code, authorised person.
  std::vector<std::string> Rows() {
    std::vector<std::string> out;
    nuxtor::TNUXTORTable& d = preliminary->Lines();
    d.SetIndexName("");
    for (d.First(); !d.Eof(); d.Next())
      if (d.FieldByName("FDI_CLIENTEPROVEEDOR")->AsString() == "C0002")
        out.push_back(d.FieldByName("FDI_CODIGO")->AsString() + " " + d.FieldByName("FDI_AUTORIZADO")->AsString());
    return out;
  }

  TBatchRunSettings settings;
  std::unique_ptr<TBatchPreliminary> preliminary;
  std::unique_ptr<TKelvoVentasPreliminarForm> review;
  std::string activo, inactivo;
  QString chosen;
  std::vector<std::string> asked, searched;
};

TEST_F(PreliminarySearchTest, TheProductSearchInsertsTheChosenProductWithThePersonChosen) {
  TKelvoVentasPreliminarForm& w = *review;
  ASSERT_EQ(w.Customers()[0].Codigo, "C0002");
  w.ListClientes->setFocus();
  Alt(w.B_Insertar, Qt::Key_I);
  ASSERT_TRUE(w.PanelEdicion->isVisible());
  EXPECT_FALSE(w.B_BuscarAutorizado->isEnabled()) << "no product yet";
  Press(w.EditCode, w.B_BuscarProducto);
  ASSERT_EQ(searched.size(), 1u) << "the product window was asked";
  EXPECT_EQ(w.EditCode->text(), "P0002");
  EXPECT_TRUE(w.B_Aceptar->isEnabled()) << "the chosen product was taken";

  chosen = QString::fromStdString(activo);
  Press(w.EditAutorizado, w.B_BuscarAutorizado);
  EXPECT_EQ(asked, std::vector<std::string>{"C0002"}) << "the selected customer's persons";
  EXPECT_EQ(w.EditAutorizado->text(), "MARIA PEREZ");
  EXPECT_TRUE(prompts.empty());
  Alt(w.B_Aceptar, Qt::Key_A);
  EXPECT_FALSE(w.PanelEdicion->isVisible());
  EXPECT_EQ(Rows(), (std::vector<std::string>{"P0004 ", "P0002 " + activo}));
}

TEST_F(PreliminarySearchTest, AModifiedLineTakesAnActivePersonAndRefusesAnInactiveOne) {
  TKelvoVentasPreliminarForm& w = *review;
  w.ListItems->setFocus();
  Alt(w.B_Modificar, Qt::Key_M);
  ASSERT_TRUE(w.PanelEdicion->isVisible());
  EXPECT_FALSE(w.B_BuscarProducto->isEnabled()) << "a modified line keeps its product";
  EXPECT_TRUE(w.EditAutorizado->isVisibleTo(w.PanelEdicion)) << "the company keeps authorised persons";
  EXPECT_EQ(w.EditAutorizado->text(), "");

  chosen = QString::fromStdString(inactivo);
  Press(w.EditAutorizado, w.B_BuscarAutorizado);
  EXPECT_EQ(prompts, std::vector<std::string>{"Autorizadosinactivos no pueden ser incluidos en esta transacción."});
  EXPECT_EQ(w.EditAutorizado->text(), "");

  chosen = QString::fromStdString(activo);
  Press(w.EditAutorizado, w.B_BuscarAutorizado);
  EXPECT_EQ(w.EditAutorizado->text(), "MARIA PEREZ");
  w.grab().save(KELVO_SCREENSHOT_DIR "/preliminar_autorizado.png");
  Alt(w.B_Aceptar, Qt::Key_A);
  EXPECT_EQ(Rows(), std::vector<std::string>{"P0004 " + activo});

  // Opened again, the line shows its person.
  w.ListItems->setFocus();
  Alt(w.B_Modificar, Qt::Key_M);
  EXPECT_EQ(w.EditAutorizado->text(), "MARIA PEREZ");
  Alt(w.B_Cancelar, Qt::Key_C);
}

}  // namespace
