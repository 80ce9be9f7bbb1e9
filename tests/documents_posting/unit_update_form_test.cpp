// The progress window: it runs its posting once shown, refuses to close
// meanwhile, and closes itself afterwards.
#include <gtest/gtest.h>

#include <QLabel>
#include <QProgressBar>

#include "documents/posting/unit_update_form.h"
#include "tests/documents_posting/posting_fixture.h"

namespace {

// Checks the progress window from outside: a prepared run is handed over, and its outcome is read
// after exec returns. The run moves into the form, so from then on it is reached through Run().
// One case posts a pending purchase and follows its number, counter and stored header. The other
// uses a run whose posting fails, and expects the error text to be kept and the window to close as
// cancelled.
class UnitUpdateFormTest : public PostingTest {};

std::unique_ptr<TRecordingRun> PendingPurchaseRun(TKelvoDataModules& modules) {
  auto run = std::make_unique<TRecordingRun>(modules);
  run->TipoOperacion = _Compras;
  run->AumentaCorrelativo = true;
  run->EncabezadoOperacion.NameDocumento = "NO_COMPRAS";
  run->EncabezadoOperacion.StatusOp = StatusPendiente;
  auto item = std::make_shared<RegItemsProducto>();
  item->Code = item->RealCode = "P0001";
  item->Cantidad = Curr("2");
  item->CostoPrecio = Curr("1.2");
  // The list closes with an entry of empty code and null item, which is not counted as a product:
  // these two entries give a progress maximum of 1.
  run->ListUpdate = {{"P0001", item}, {"", nullptr}};
  return run;
}

TEST_F(UnitUpdateFormTest, PostsAStoredPurchaseAndCloses) {
  // The posting takes 9 as the document number, padded to eight digits, and leaves 10 in the
  // counter.
  SetCounter("NO_COMPRASPENDIENTE", 9);
  TKelvoUnitUpdateForm form(PendingPurchaseRun(*modules));
  EXPECT_EQ(form.windowTitle(), "Actualizando ...");
  EXPECT_EQ(form.LabelEspere->text(), "Espere Actualizando ...");
  form.close();  // not yet allowed
  EXPECT_FALSE(form.CloseFormUpdate);
  const int result = form.exec();
  EXPECT_EQ(result, mrOk);
  EXPECT_TRUE(form.CloseFormUpdate);
  EXPECT_FALSE(form.Error);
  ASSERT_TRUE(form.Run().OkUpdate);
  EXPECT_EQ(form.Run().EncabezadoOperacion.NumeroDocumento, "00000009");
  EXPECT_EQ(form.ProgressUpdate->maximum(), 1);
  EXPECT_EQ(form.ProgressUpdate->value(), 1);
  nuxtor::TNUXTORTable& h = LastHeader();
  EXPECT_EQ(h.FieldByName("FTI_DOCUMENTO")->AsString(), "00000009");
  EXPECT_EQ(h.FieldByName("FTI_STATUS")->AsInteger(), 2);
  // Quantity 2 at cost 1.2 gives 2.4.
  EXPECT_EQ(h.FieldByName("FTI_TOTALCOSTO")->AsCurrency(), Curr("2.4"));
  EXPECT_EQ(Counter("NO_COMPRASPENDIENTE"), 10);
}

TEST_F(UnitUpdateFormTest, AFailedRunIsKeptAndTheWindowCloses) {
  auto run = std::make_unique<TUnbuiltStepRun>(*modules);
  run->TipoOperacion = _Ventas;
  run->AumentaCorrelativo = true;
  run->EncabezadoOperacion.NameDocumento = "NO_FACTURA";
  run->EncabezadoOperacion.StatusOp = StatusPendiente;
  run->ListUpdate = {{"", nullptr}};
  TKelvoUnitUpdateForm form(std::move(run));
  EXPECT_EQ(form.exec(), mrCancel);
  EXPECT_TRUE(form.Error);
  EXPECT_EQ(form.ErrorText.toStdString(), PasoNoDisponibleText("UpdateRealCostoDeVentas"));
  EXPECT_FALSE(form.Run().OkUpdate);
}

}  // namespace
