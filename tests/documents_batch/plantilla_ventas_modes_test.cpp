// The templates window as the sales window opens it, on the demo company
// with a working date of 15/04/2024: the due charges by period (the
// "Items: … Monto :" label, the detail at each line's own level, the
// chronological rule of the ticked periods) and the selection of active
// templates; neither mode writes anything.
#include "documents/batch/plantilla_ventas_form.h"

#include <gtest/gtest.h>

#include <QLabel>
#include <QPushButton>
#include <QStackedWidget>
#include <QTest>
#include <QTreeWidget>

#include "core/prompt_service.h"
#include "tests/documents_batch/charges_seed.h"
#include "tests/documents_posting/posting_fixture.h"

namespace {

// Builds exact expected amounts from their decimal text.
Currency C(const char* text) { return Currency::Parse(text); }

// Unlike a plain run of the window, these tests seed their rows first, then build the form, load
// it with an Ok… call, set the mode flags and show it. The form is therefore not created in SetUp.
// The handler records each message and answers OK, and Snapshot, taken before and after, shows
// whether the window changed the tables.
class PlantillaVentasModesTest : public PostingTest {
 protected:
  void SetUp() override {
    PostingTest::SetUp();
    Settings().FechaSistema = "15/04/2024";
    Settings().DecimalAllowMto = 2;
    previous_ = SetMessageDlgHandler([this](const std::string& text, TMsgDlgType, TMsgDlgButtons) {
      messages_.push_back(text);
      return mrOk;
    });
    modules->SistemaFiles.SistemaOpenFiles();
    modules->InventarioFiles.InventarioOpenFiles();
    charges_seed::NoCharges(*modules);
  }
  // The form goes first, while its tables are open; reset does nothing if a test stopped before
  // creating one. The handler captures this and must be replaced before the fixture ends.
  void TearDown() override {
    form_.reset();
    SetMessageDlgHandler(previous_);
    modules->InventarioFiles.InventarioCloseFiles();
    modules->SistemaFiles.SistemaCloseFiles();
    PostingTest::TearDown();
  }
  // Holds the rows of five tables under their names, so one comparison covers charges, customers
  // and templates together.
  std::map<std::string, std::vector<std::string>> Snapshot() {
    std::map<std::string, std::vector<std::string>> all;
    for (const char* name : {"Scargosfijos", "SFixed", "Sclientes", "SPlantillaVentas", "SPlantillaVentasDetalle"})
      all[name] = TableRows(*modules, name);
    return all;
  }
  void Click(int button) { QTest::mouseClick(form_->Botones[button], Qt::LeftButton); }
  // Sets the check state directly, without a mouse click on the box.
  void Tick(int row, bool on = true) {
    form_->ListaSeleccion->topLevelItem(row)->setCheckState(0, on ? Qt::Checked : Qt::Unchecked);
  }

  TMessageDlgHandler previous_;
  std::vector<std::string> messages_;
  std::unique_ptr<TqzPlantillaVentasForm> form_;
};

// Follows one customer's charges from the list of periods through the detail to the accepted
// result. The periods differ in amount because one charge runs out of instalments.
TEST_F(PlantillaVentasModesTest, DueChargesByPeriodTheOldestFirst) {
  // Monthly from 31/01/2024: P0004 with 3 instalments (1 billed), P0001 unlimited.
  charges_seed::Charge(*modules, "C0002", "P0004", 3, 1);
  charges_seed::Charge(*modules, "C0002", "P0001", 0, 0);
  charges_seed::Billing(*modules, "C0002", EncodeDate(2024, 1, 31), 2);
  // Taken after seeding, so the test's own rows do not count as changes.
  const auto before = Snapshot();
  form_ = std::make_unique<TqzPlantillaVentasForm>(*modules);
  ASSERT_TRUE(form_->OkCargosAutomaticos("C0002"));
  EXPECT_FALSE(form_->OkCargosAutomaticos("C0003")) << "never billed";
  // Asked again for C0002, so that the window shown below is loaded for this customer and not for
  // the one just refused.
  ASSERT_TRUE(form_->OkCargosAutomaticos("C0002"));
  // Both flags are set before show(), so the window comes up with the title, columns and buttons
  // of this mode.
  form_->FromCargosAut = form_->SelectPlantilla = true;
  form_->show();
  EXPECT_EQ(form_->windowTitle(), "Cargos Automáticos");
  EXPECT_EQ(form_->ButtonPattern(), "00000000001011");
  EXPECT_EQ(form_->ListaSeleccion->headerItem()->text(0), "Descripción");
  EXPECT_EQ(form_->ListaSeleccion->headerItem()->text(1), "Monto");
  ASSERT_GE(form_->ListaSeleccion->topLevelItemCount(), 3);
  // A month after 31/01 there is no day 31, so the next billing date falls on 29/02 in the leap
  // year 2024, and the period ends the day before.
  EXPECT_EQ(form_->ListaSeleccion->topLevelItem(0)->text(0), "PERIODO DEL 31/01/2024 AL 28/02/2024");
  // P0004 at 5.60 + 16 % = 6.50 and P0001 at 1.50 + 16 % = 1.74 in the
  // first two periods, P0001 alone from the third.
  EXPECT_EQ(form_->ListaSeleccion->topLevelItem(0)->text(1), "8.24");
  // With 1 of its 3 instalments billed, P0004 has two left and fills the first two periods; the
  // third holds P0001's 1.74 by itself.
  EXPECT_EQ(form_->ListaSeleccion->topLevelItem(2)->text(1), "1.74");
  EXPECT_EQ(form_->LabelItems->text(), "Items: 0 Monto :0.00");

  // The detail of the first period, read-only, each line at its own level.
  form_->ListaSeleccion->setCurrentItem(form_->ListaSeleccion->topLevelItem(0));
  // The detail opens for the current row; nothing has been ticked yet.
  Click(12);  // &Detalle
  ASSERT_EQ(form_->MainPage->currentWidget(), form_->TabProductos);
  EXPECT_EQ(form_->ButtonPattern(), "00100000000000");
  ASSERT_EQ(form_->ListaPartes->topLevelItemCount(), 2);
  EXPECT_EQ(form_->ListaPartes->topLevelItem(0)->text(0), "P0004");
  EXPECT_EQ(form_->ListaPartes->topLevelItem(0)->text(3), "5.60");
  // 5.60 + 1.50, before tax, whereas the list showed the same period with tax as 8.24.
  EXPECT_EQ(form_->TotalPrecio->text(), "7.10");
  const Currency qty = form_->Lineas()[0].Cantidad;
  form_->ListaPartes->setCurrentItem(form_->ListaPartes->topLevelItem(0));
  // On an editable list these keys would give 5 and then 6.
  QTest::keyClicks(form_->ListaPartes, "5+");
  EXPECT_EQ(form_->Lineas()[0].Cantidad, qty) << "read-only";
  Click(2);  // &Atrás
  ASSERT_EQ(form_->MainPage->currentWidget(), form_->TabSeleccion);
  EXPECT_EQ(form_->ButtonPattern(), "00000000001011");

  // The second and third without the first: refused, the window stays.
  Tick(1);
  Tick(2);
  // 8.24 for the second period plus 1.74 for the third.
  EXPECT_EQ(form_->LabelItems->text(), "Items: 2 Monto :9.98");
  Click(10);  // A&ceptar
  EXPECT_EQ(messages_, std::vector<std::string>{kMsgCargosCronologicos});
  EXPECT_TRUE(form_->isVisible());
  EXPECT_FALSE(form_->OkLoad);
  // Leaves the first and second ticked: an unbroken run from the oldest, which is what the rule
  // asks for.
  Tick(2, false);
  Tick(0);
  Click(10);
  EXPECT_TRUE(form_->OkLoad);
  EXPECT_FALSE(form_->isVisible());
  // The choices are read after the window has closed, so they must outlive its being hidden.
  const auto periods = form_->Marcados();
  ASSERT_EQ(periods.size(), 2u);
  // In this mode OrigenAutoInc carries the period's position counted from 0, so the second period
  // gives 1.
  EXPECT_EQ(periods[1].OrigenAutoInc, 1);
  EXPECT_EQ(periods[1].Texto, "PERIODO DEL 29/02/2024 AL 28/03/2024");
  const auto lines = form_->CargosDebidos();
  // Two periods with two charges each make at least four lines, the oldest period first.
  ASSERT_GE(lines.size(), 4u);
  EXPECT_EQ(lines[0].Codigo, "P0004");
  // The line carries 29/02, the day after its period ends, and not the 31/01 on which it starts.
  EXPECT_EQ(lines[0].FechaCorte, EncodeDate(2024, 2, 29)) << "the next billing date";
  EXPECT_EQ(lines[0].OldNodo, 1);
  EXPECT_EQ(Snapshot(), before) << "nothing written";
}

// In the charges mode accepting with nothing ticked still closes with OkLoad true, so a caller has
// to look at Marcados too. The template selection below behaves differently: it stays open and
// leaves OkLoad false.
TEST_F(PlantillaVentasModesTest, NoPeriodTickedClosesWithNothingToTake) {
  charges_seed::Charge(*modules, "C0002", "P0001", 0, 0);
  charges_seed::Billing(*modules, "C0002", EncodeDate(2024, 4, 1), 2);
  form_ = std::make_unique<TqzPlantillaVentasForm>(*modules);
  ASSERT_TRUE(form_->OkCargosAutomaticos("C0002"));
  form_->FromCargosAut = form_->SelectPlantilla = true;
  form_->show();
  Click(10);
  EXPECT_TRUE(form_->OkLoad);
  EXPECT_TRUE(form_->Marcados().empty());
  EXPECT_TRUE(messages_.empty());
}

// Three templates are stored and one qualifies: HOY ends today and still counts, MANANA starts
// tomorrow and OFF is inactive. A date of 0 sets no limit on that side.
TEST_F(PlantillaVentasModesTest, SelectionOffersTheActiveTemplatesValidToday) {
  TDateTime today = EncodeDate(2024, 4, 15);
  {
    TTemplateStore store(*modules);
    TTemplateTables source(*modules);
    TTemplatePrices prices(TTemplateTaxRules::FromSettings(false));
    for (const auto& [code, start, end, active] : std::vector<std::tuple<const char*, TDateTime, TDateTime, bool>>{
             {"HOY", 0, today, true}, {"MANANA", today + 1, 0, true}, {"OFF", 0, 0, false}}) {
      TTemplateHeader h;
      h.Codigo = code;
      h.Descripcion = std::string("Plantilla ") + code;
      h.FechaInicio = start;
      h.FechaFinal = end;
      h.Status = active;
      h.TipoUpdate = 1;
      h.Comision = C("3");
      const std::vector<TTemplateLine> lines = {prices.NewLine(*source.Product("P0003"), C("2"))};
      // The header's prices are worked out from the lines before saving, so the two agree.
      h.Costos = prices.UpgradePrecioPlantilla(lines);
      ASSERT_EQ(store.Save(h, lines, true), "");
    }
  }
  const auto before = Snapshot();
  form_ = std::make_unique<TqzPlantillaVentasForm>(*modules);
  ASSERT_TRUE(form_->OkPlantillasDeVenta());
  form_->SelectPlantilla = true;
  // Counted from 0 and set before show(); the detail's price column must then bear the name of
  // level index 1.
  form_->ActivePrice = 1;  // the sales window's level 2
  form_->show();
  EXPECT_EQ(form_->windowTitle(), "Plantilla de Ventas -  Selección");
  EXPECT_EQ(form_->ButtonPattern(), "00000000001011");
  ASSERT_EQ(form_->ListaSeleccion->topLevelItemCount(), 1) << "the one valid today";
  EXPECT_EQ(form_->ListaSeleccion->topLevelItem(0)->text(0), "HOY");
  Click(10);
  EXPECT_FALSE(form_->OkLoad) << "nothing ticked: nothing happens";
  EXPECT_TRUE(form_->isVisible());

  form_->ListaSeleccion->setCurrentItem(form_->ListaSeleccion->topLevelItem(0));
  Click(12);  // &Detalle
  EXPECT_EQ(form_->windowTitle(), "HOY-Plantilla HOY");
  ASSERT_EQ(form_->ListaPartes->topLevelItemCount(), 1);
  EXPECT_EQ(form_->ListaPartes->headerItem()->text(3).toStdString(), PriceLevelName(1));
  // Back to the list first, since the tick and A&ceptar belong to that page.
  Click(2);
  Tick(0);
  Click(10);
  ASSERT_TRUE(form_->OkLoad);
  const auto chosen = form_->Marcados();
  ASSERT_EQ(chosen.size(), 1u);
  EXPECT_EQ(chosen[0].Codigo, "HOY");
  // Here OrigenAutoInc carries the template's TipoUpdate, not a position as in the charges mode.
  EXPECT_EQ(chosen[0].OrigenAutoInc, 1) << "manual prices";
  // The 3 saved in the header comes back as -3: the sign is what tells the caller how to read the
  // commission.
  EXPECT_EQ(chosen[0].ComisionVTA, -C("3")) << "an amount";
  const auto rows = form_->Detalle("HOY");
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0].CodeProducto, "P0003");
  EXPECT_EQ(rows[0].Costos.size(), kPriceSetSize);
  EXPECT_EQ(Snapshot(), before) << "nothing written";

  // Without any valid template there is nothing to offer.
  TTemplateStore store(*modules);
  // Deleted after the last snapshot comparison, because this does write. MANANA and OFF remain
  // stored, so the refusal below comes from the validity rules and not from an empty table.
  store.Delete({"HOY"});
  auto other = std::make_unique<TqzPlantillaVentasForm>(*modules);
  EXPECT_FALSE(other->OkPlantillasDeVenta());
}

}  // namespace
