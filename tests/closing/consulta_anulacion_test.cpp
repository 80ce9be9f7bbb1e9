// The annulled-documents viewer on documents annulled through the run: the
// labels with the amounts the document had (gross always, zero lines
// skipped), the reason, the payments with "Total Cancelado : ", the items
// (cost plus taxes on purchases), the padded number, a deleted product, and
// a copy whose annulment did not commit never shown.
#include "closing/consulta_anulacion.h"

#include <gtest/gtest.h>

#include <memory>

#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QTest>
#include <QTreeWidget>

#include "closing/consultar_anulacion_form.h"
#include "core/widgets/kelvo_radio_group.h"
#include "tests/closing/anulacion_fixture.h"

namespace {

using nuxtor::Variant;

class ConsultaAnulacionTest : public AnulacionTest {
 protected:
  // Document 00000012 of `lado` with two lines and payments, annulled.
  int32_t Annulled(int lado) {
    TDoc doc;
    doc.Lado = lado;
    doc.Numero = "00000012";
    doc.Responsable = lado < 2 ? "C0001" : "PR001";
    doc.Lines = {TDocLine{.Code = "P0001", .Cantidad = "2", .Costo = "10"},
                 TDocLine{.Code = "ZZGONE", .Cantidad = "1", .Costo = "4"}};
    const int32_t row = AddDocument(doc);
    EXPECT_TRUE(header.FindKey({Variant(row)}));
    AFormadePago pagos{};
    pagos[0].TipoPago = 0;
    pagos[0].MontoPago = Curr("100");
    pagos[1].TipoPago = 5;
    pagos[1].MontoPago = Curr("16");
    pagos[2].TipoPago = 1;
    pagos[2].MontoPago = Currency();  // not listed
    header.Edit();
    header.FieldByName("FTI_TOTALBRUTO")->SetAsCurrency(Curr("100"));
    header.FieldByName("FTI_FORMADEPAGO")->SetAsBytes(EncodeFormasdePago(pagos));
    header.Post();
    nuxtor::TNUXTORTable& items = lado < 2 ? ventas : compras;
    items.SetIndexName("FDI_KEYDELETE");
    items.SetRange({Variant(row)}, {Variant(row)});
    for (items.First(); !items.Eof(); items.Next()) {
      items.Edit();
      items.FieldByName("FDI_PRECIODEVENTA")->SetAsCurrency(Curr("58"));
      items.FieldByName("FDI_MONTOIMPUESTO1")->SetAsCurrency(Curr("1.6"));
      items.Post();
    }
    items.CancelRange();
    TStandInRun run(*modules);
    run.SetLado(lado);
    EXPECT_TRUE(run.CheckDocumento("", row));
    EXPECT_EQ(run.AnularTransaccion("Cliente equivocado").Fin, TAnulacionFin::Anulado);
    return row;
  }
};

TEST_F(ConsultaAnulacionTest, SalesLabelsPaymentsAndItems) {
  Annulled(0);
  TConsultaAnulacion c(*modules, 1);
  EXPECT_EQ(c.FillCeros("12"), "00000012");
  const std::optional<int32_t> key = c.Buscar(0, c.FillCeros("12"));
  ASSERT_TRUE(key);
  EXPECT_FALSE(c.Buscar(1, "00000012"));  // not a return
  const auto labels = c.Labels(*key);
  EXPECT_EQ(labels[0].rfind("Fecha   : 10/03/2026", 0), 0u) << labels[0];
  EXPECT_EQ(labels[3], "Contacto: C0001-" + c.GetUser("Sclientes", "", "C0001", "FC_DESCRIPCION"));
  EXPECT_EQ(labels[4], "R.I.F.: V-12345678");
  EXPECT_EQ(labels[5], "");
  EXPECT_EQ(labels[7], "Monto Bruto : " + c.Monto(100));
  EXPECT_EQ(labels[8], "I.V.A.: " + c.Monto(16));  // no discounts, no freight: skipped
  EXPECT_EQ(labels[9], "Total Neto : " + c.Monto(116));
  EXPECT_EQ(labels[10], "");
  EXPECT_EQ(c.Motivo(*key), "Cliente equivocado");
  std::string total;
  const auto pagos = c.Pagos(*key, total);
  ASSERT_EQ(pagos.size(), 2u);
  EXPECT_EQ(pagos[0].NamePago, "Efectivo");
  EXPECT_EQ(pagos[1].NamePago, "");  // kind 5
  EXPECT_EQ(total, "Total Cancelado : 116.00");
  const auto items = c.Items(*key);
  ASSERT_EQ(items.size(), 2u);
  EXPECT_EQ(items[0].Descripcion, c.GetUser("Sinventario", "", "P0001", "FI_DESCRIPCION"));
  EXPECT_FALSE(items[0].Descripcion.empty());
  EXPECT_EQ(items[1].Descripcion, "");  // not in the master
  EXPECT_DOUBLE_EQ(items[0].PrecioUnitario, 58);
}

TEST_F(ConsultaAnulacionTest, PurchaseItemsCarryTheirTaxesAndInvisibleCopiesAreNotShown) {
  Annulled(2);
  TConsultaAnulacion c(*modules, 0);
  EXPECT_EQ(c.FillCeros("12"), "12");
  const std::optional<int32_t> key = c.Buscar(0, "00000012");
  ASSERT_TRUE(key);
  const auto items = c.Items(*key);
  ASSERT_EQ(items.size(), 2u);
  EXPECT_DOUBLE_EQ(items[0].PrecioUnitario, 11.6);  // cost + the tax the document carried
  // A copy left invisible (its run stopped before the commit).
  TDoc doc;
  doc.Lado = 2;
  doc.Numero = "00000013";
  doc.Responsable = "PR001";
  const int32_t row = AddDocument(doc);
  TAnulacionCopia copia(*modules);
  ASSERT_TRUE(header.FindKey({Variant(row)}));
  copia.Respaldar(header, compras, serials, parts, "Motivo", "15/03/2026");
  EXPECT_FALSE(c.Buscar(0, "00000013"));
}

TEST_F(ConsultaAnulacionTest, WindowFindsSalesNumber12ByKeysAndAnotherTypeClearsIt) {
  Annulled(0);
  const std::string folder = Settings().HISTORIADATAPATH;
  auto owned = std::make_unique<TKelvoConsultarAnulacionForm>(*modules);
  TKelvoConsultarAnulacionForm& form = *owned;
  form.SourceTipo = 1;
  form.show();
  form.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&form));
  form.EditDocumento->setFocus();
  QTest::keyClicks(form.EditDocumento, "12");
  QTest::keyClick(form.EditDocumento, Qt::Key_Return);
  EXPECT_EQ(form.EditDocumento->text(), "00000012");
  EXPECT_TRUE(form.Labels[7]->text().startsWith("Monto Bruto : "));
  EXPECT_EQ(form.ItemList->topLevelItemCount(), 2);
  EXPECT_EQ(form.ListaPagos->topLevelItemCount(), 2);
  EXPECT_TRUE(prompts.empty()) << (prompts.empty() ? "" : prompts.front());
  // A click on the other type of document clears what was shown; the same
  // number is then looked for among the returns, where it is not.
  const QList<QRadioButton*> types = form.RadioTipo->findChildren<QRadioButton*>();
  ASSERT_EQ(types.size(), 2);
  EXPECT_EQ(types[1]->text(), "Devoluciones");
  QTest::mouseClick(types[1], Qt::LeftButton, {}, QPoint(8, types[1]->height() / 2));  // on its circle
  EXPECT_EQ(form.RadioTipo->ItemIndex(), 1);
  EXPECT_TRUE(form.Labels[7]->text().isEmpty());
  EXPECT_EQ(form.ItemList->topLevelItemCount(), 0);
  EXPECT_EQ(form.ListaPagos->topLevelItemCount(), 0);
  EXPECT_FALSE(form.ItemList->isEnabled());
  form.EditDocumento->setFocus();
  QTest::keyClick(form.EditDocumento, Qt::Key_Return);
  EXPECT_TRUE(form.Labels[0]->text().isEmpty());
  EXPECT_EQ(form.ItemList->topLevelItemCount(), 0);
  // Gone however it was closed, it leaves the documents on the company's folder.
  EXPECT_NE(Settings().HISTORIADATAPATH, folder);
  owned.reset();
  EXPECT_EQ(Settings().HISTORIADATAPATH, Settings().DATAPATH);
}

}  // namespace
