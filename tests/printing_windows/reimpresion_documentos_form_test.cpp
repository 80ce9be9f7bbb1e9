// The reprint window driven offscreen: its kind list after the visible menu,
// the status list per kind, the document look-ups and what a cancel or a
// Backspace leaves, the default dates.
#include "printing/windows/reimpresion_documentos_form.h"

#include <gtest/gtest.h>

#include <QComboBox>
#include <QLineEdit>
#include <QTest>
#include <QToolButton>

#include "core/live_menu.h"
#include "core/widgets/kelvo_date_edit.h"
#include "core/shell/document_browser.h"
#include "tests/core/installed_company.h"

namespace {

class ReimpresionFormTest : public InstalledCompanyTest {
 protected:
  void SetUp() override {
    InstalledCompanyTest::SetUp();
    modules->SistemaFiles.InitConexionesDatos(false);
  }
  void TearDown() override {
    SetLiveMenuSource(nullptr);
    SetDocumentBrowser(nullptr);
    SetSalesDocumentBrowser(nullptr);
    InstalledCompanyTest::TearDown();
  }
  std::unique_ptr<TKelvoReimpresionDocumentosForm> Show(int mode) {
    auto form = std::make_unique<TKelvoReimpresionDocumentosForm>(*modules);
    form->setProperty("SourceOperacion", mode);
    form->show();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(form.get()));
    return form;
  }
  static QStringList Items(const QComboBox* box) {
    QStringList items;
    for (int i = 0; i < box->count(); ++i) items << box->itemText(i);
    return items;
  }
};

TEST_F(ReimpresionFormTest, TheKindsFollowTheVisibleMenuAndTheStatusListTheKind) {
  // Invoices hidden from this user: layaways come first.
  SetLiveMenuSource([](const std::string& name) -> std::optional<TLiveMenuItem> {
    return TLiveMenuItem{name == "Menu_Facturas" ? "&Facturas" : name == "Menu_Apartados" ? "&Apartados" : "&Otro",
                         name != "Menu_Facturas"};
  });
  auto sales = Show(1);
  ASSERT_GT(sales->DbTipo->count(), 0);
  EXPECT_EQ(sales->DbTipo->itemText(0), "Apartados ");
  EXPECT_EQ(sales->DbTipo->count(), 5);
  EXPECT_EQ(sales->Selection().Kind, 14);
  EXPECT_EQ(Items(sales->DbStatus), (QStringList{"Procesada", "Pendiente", "Tránsito"}));
  EXPECT_FALSE(sales->ComboEmail->isVisible());
  EXPECT_FALSE(sales->DbTipoImpresion->isVisible());
  EXPECT_EQ(sales->FechaDesde->text(), QString::fromStdString(Settings().FechaSistema));
  sales->close();
  SetLiveMenuSource(nullptr);

  auto purchases = Show(0);
  const int order = purchases->DbTipo->findData(QString::fromStdString(ReprintSelection::KindEntries(0)[2]));
  ASSERT_GE(order, 0);
  purchases->DbTipo->setCurrentIndex(order);  // purchase orders (5)
  EXPECT_EQ(purchases->Selection().Kind, 5);
  EXPECT_EQ(Items(purchases->DbStatus), (QStringList{"Procesada", "Pendiente", "Tránsito"}));
  purchases->DbStatus->setCurrentIndex(2);
  purchases->DbTipo->setCurrentIndex(0);  // purchases (6)
  EXPECT_EQ(Items(purchases->DbStatus), (QStringList{"Procesada", "Pendiente"}));
  EXPECT_EQ(purchases->DbStatus->currentIndex(), 0);
  purchases->close();
}

TEST_F(ReimpresionFormTest, LookupsFillTheNumbersACancelAndBackspaceEmptyThem) {
  RegUnicoOperacion chosen;
  chosen.NAutoInc = 77;
  chosen.U_Code = "00000042";
  chosen.FEmision = EncodeDate(2026, 2, 3);
  bool answer = true;
  std::vector<TDocumentBrowserRequest> requests;
  const TDocumentBrowserOpener opener = [&](QWidget*, const TDocumentBrowserRequest& request) {
    requests.push_back(request);
    TDocumentBrowserResult result;
    if (answer) result.Chosen = chosen;
    return result;
  };
  SetSalesDocumentBrowser(opener);
  SetDocumentBrowser(opener);

  auto sales = Show(1);
  QTest::mouseClick(sales->B_Desde, Qt::LeftButton);
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].SourceName, "Información de Ventas");
  EXPECT_TRUE(requests[0].CheckedOpt.Contains(static_cast<TOpInventario>(11)));
  EXPECT_TRUE(requests[0].CheckedStatus.Contains(2));  // the browser's "Procesadas"
  EXPECT_FALSE(requests[0].CheckedStatus.Contains(1));
  EXPECT_EQ(sales->EditDesde->text(), "00000042");
  EXPECT_EQ(sales->EditHasta->text(), "00000042");
  EXPECT_EQ(sales->FechaHasta->text(), "03/02/2026");
  TReprintRange range = ReprintSelection(sales->Selection()).Range();
  EXPECT_EQ(range.Index, "");
  // Backspace empties the field; without both numbers the keys are not used.
  sales->EditDesde->setFocus();
  QTest::keyClick(sales->EditDesde, Qt::Key_Backspace);
  EXPECT_EQ(sales->EditDesde->text(), "");
  range = ReprintSelection(sales->Selection()).Range();
  EXPECT_EQ(range.Index, "FTI_KEYFECHA");
  // A cancelled sales look-up leaves the field empty.
  answer = false;
  QTest::mouseClick(sales->B_Hasta, Qt::LeftButton);
  EXPECT_EQ(sales->EditHasta->text(), "");
  sales->close();

  // A cancelled purchases look-up leaves it as it was.
  answer = true;
  auto purchases = Show(0);
  QTest::mouseClick(purchases->B_Desde, Qt::LeftButton);
  EXPECT_EQ(purchases->EditDesde->text(), "00000042");
  answer = false;
  QTest::mouseClick(purchases->B_Desde, Qt::LeftButton);
  EXPECT_EQ(purchases->EditDesde->text(), "00000042");
  purchases->close();
}

}  // namespace
