// The history query dialog opened through the window factory the way the
// supplier screen asks for it: the origin's boxes and rows, and "&Salir".
#include "inquiry/history/consulta_historico_form.h"

#include <filesystem>

#include <QCheckBox>
#include <QGroupBox>
#include <QLineEdit>
#include <QPointer>
#include <QTest>
#include <QTimer>

#include "core/settings.h"
#include "core/shell/window_factory.h"
#include "tests/core/core_fixture.h"
#include "tests/support/temp_dir.h"

namespace {

class ConsultaHistoricoTest : public CoreTest {
 protected:
  void SetUp() override {
    CoreTest::SetUp();
    Settings().EXECPATH = dir.path() + "/";
    std::filesystem::create_directory(dir.File("Metrics"));
    ResetWindowFactory();
    RegisterHistoryWindows();
  }
  void TearDown() override {
    ResetWindowFactory();
    CoreTest::TearDown();
  }
  kelvo_test::TempDir dir;
};

TEST_F(ConsultaHistoricoTest, TheSupplierScreensRequestShowsPurchasesAndStatusWithoutCustomerOrSellerRows) {
  const TWindowClass* window_class = FindWindowClass("TKelvoConsultaHistoricoForm");
  ASSERT_NE(window_class, nullptr);
  TWindowRequest request;
  request.ClassName = "TKelvoConsultaHistoricoForm";
  request.Caption = "PR001 Proveedor Uno";
  QPointer<QDialog> created = window_class->Create(request);
  ASSERT_TRUE(created);
  created->setProperty("OrigenModulo", 1);
  created->setProperty("SourceCode", "PR001");
  auto* dialog = qobject_cast<TKelvoConsultaHistoricoForm*>(created.data());
  ASSERT_NE(dialog, nullptr);
  dialog->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(dialog));

  EXPECT_EQ(dialog->windowTitle(), "PR001 Proveedor Uno");
  EXPECT_EQ(dialog->SourceCode, "PR001");
  EXPECT_TRUE(dialog->Grupos[kGrupoVentas]->isHidden());
  EXPECT_FALSE(dialog->Grupos[kGrupoCompras]->isHidden());
  EXPECT_TRUE(dialog->Grupos[kGrupoInventario]->isHidden());
  EXPECT_FALSE(dialog->Grupos[kGrupoStatus]->isHidden());
  // The boxes say what the choices say, box by box.
  for (int g = 0; g < 4; ++g) {
    ASSERT_EQ(dialog->Casillas[g].size(), dialog->Choices.Groups[g].size());
    for (std::size_t b = 0; b < dialog->Casillas[g].size(); ++b)
      EXPECT_EQ(dialog->Casillas[g][b]->isChecked(), dialog->Choices.Groups[g][b].Box.Checked) << g << "/" << b;
  }
  EXPECT_TRUE(dialog->Choices.Checked(kGrupoCompras, 6));
  EXPECT_TRUE(dialog->Filas[kFilaCliente]->isHidden());
  EXPECT_TRUE(dialog->Filas[kFilaVendedor]->isHidden());
  EXPECT_FALSE(dialog->Filas[kFilaOtro]->isHidden());
  EXPECT_TRUE(dialog->Filas[kFilaCentro]->isHidden());  // no accounting

  QTest::mouseClick(dialog->B_Salir, Qt::LeftButton);
  EXPECT_FALSE(dialog->isVisible());
  delete created.data();
}

TEST_F(ConsultaHistoricoTest, SpaceTogglesABoxAndMarkAllChecksAHiddenOneIntoTheFilter) {
  TKelvoConsultaHistoricoForm dialog;
  dialog.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
  dialog.Choices.HideBox(kGrupoVentas, 10);  // the user's menu hides orders
  dialog.Casillas[kGrupoVentas][1]->setVisible(false);

  QCheckBox* facturas = dialog.Casillas[kGrupoVentas][2];
  facturas->setFocus();
  QTest::keyClick(facturas, Qt::Key_Space);
  EXPECT_FALSE(dialog.Choices.Checked(kGrupoVentas, 11));
  THistoryQuery query;
  dialog.Choices.InitFilter(query);
  EXPECT_EQ(query.RFilterVentas[0], 13);
  EXPECT_EQ(query.RFilterVentas[1], 12);
  EXPECT_EQ(query.RFilterVentas[2], 255);

  dialog.MarcarGrupo(kGrupoVentas, true);
  EXPECT_TRUE(dialog.Casillas[kGrupoVentas][1]->isChecked());
  EXPECT_TRUE(dialog.Casillas[kGrupoVentas][1]->isHidden());
  dialog.Choices.InitFilter(query);
  EXPECT_EQ(query.RFilterVentas[1], 10);  // "Pedidos" in control order
  EXPECT_EQ(query.RFilterVentas[6], 255);
}

}  // namespace
