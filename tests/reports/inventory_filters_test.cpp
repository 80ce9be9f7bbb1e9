// The inventory report filter and the operation-kind filter offscreen: the
// options each switch and table allow, their stacking, the radio options,
// the rows a dictionary hides, the lookups' keys and Backspace.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QTest>

#include "core/live_menu.h"
#include "reports/filtro_operaciones_form.h"
#include "reports/reportes_filter_inventario_form.h"

namespace {

using ::testing::ElementsAre;

// The common starting point: a company with serial numbers and a tax but no lots. Tests change
// single fields of it. A field without a title has its row hidden, and the menu captions carry an
// ampersand and a trailing blank on purpose, as the option texts must drop both.
TInventoryFilterContext Context() {
  TInventoryFilterContext c;
  c.Title = [](const std::string& field) -> std::string {
    if (field == "FI_CATEGORIA") return "Departamento";
    if (field == "FI_MODELO") return "Modelo";
    if (field == "FI_MARCA") return "Marca";
    if (field == "FI_UNIDAD") return "Unidad";
    if (field == "FI_VENDEDORFIJO") return "Vendedor";
    return "";
  };
  c.Menu = [](const std::string& item) -> std::string {
    if (item == "Menu_Depositos") return "&Depositos ";
    if (item == "Menu_Proveedores") return "&Proveedores ";
    if (item == "Menu_Clientes") return "C&lientes ";
    return "";
  };
  c.HasLotes = false;
  c.HasSeriales = true;
  c.Impuesto1 = true;
  c.FechaSistema = "15/04/2024";
  return c;
}

// Holds the form with the callback that answers its lookups. The callback captures this object, so
// a copy's form would still report to the original. The form is made in the constructor body, when
// the list and the answer already exist.
struct TFilter {
  explicit TFilter(TInventoryFilterContext context = Context()) {
    form = std::make_unique<TKelvoReportesFilterInventarioForm>(std::move(context), [this](TLookupKind kind) {
      asked.push_back(kind);
      return answer;
    });
  }
  void Show() {
    form->show();
    QApplication::processEvents();
  }
  std::unique_ptr<TKelvoReportesFilterInventarioForm> form;
  std::vector<TLookupKind> asked;
  TLookupChoice answer;
};

// Object names instead of pointers, so that a failed comparison prints something readable.
std::vector<std::string> Names(const std::vector<QWidget*>& widgets) {
  std::vector<std::string> names;
  for (const QWidget* w : widgets) names.push_back(w->objectName().toStdString());
  return names;
}

TEST(ReportesFilterInventarioTest, LotsWithoutRowsAreDroppedAndSevenOptionsStackFiveAndTwo) {
  TInventoryFilterContext context = Context();
  context.HasCompuestos = true;
  TFilter f(context);
  // The caller asks for lots although the company has none. Showing the form must take the switch
  // back, and State must report the same.
  f.form->ActivarLotes = true;
  f.Show();
  EXPECT_FALSE(f.form->DetallarLotes->isVisible());
  EXPECT_FALSE(f.form->CheckVencimientos->isVisible());
  EXPECT_FALSE(f.form->EditVencimientos->isVisible());
  EXPECT_FALSE(f.form->ActivarLotes);
  EXPECT_FALSE(f.form->State().DetallarLotes);
  const std::vector<QWidget*> stacked = f.form->StackedOptions();
  EXPECT_THAT(Names(stacked), ElementsAre("CheckExistencias", "DetallarExistencia", "CheckSeriales", "CheckCompuestos",
                                          "CheckDetallarDepositos", "DetallarProveedores", "CheckFallaSeriales"));
  // Options are stacked 24 apart from y = 16. Five fill the column at x = 16, down to 112, and the
  // sixth starts again at the top of the column at x = 248.
  std::vector<std::pair<int, int>> places;
  for (const QWidget* w : stacked) places.emplace_back(w->x(), w->y());
  EXPECT_THAT(places, ElementsAre(std::pair{16, 16}, std::pair{16, 40}, std::pair{16, 64}, std::pair{16, 88},
                                  std::pair{16, 112}, std::pair{248, 16}, std::pair{248, 40}));
  // "&Proveedores " from the menu becomes "Detallar Proveedores": the ampersand and the trailing
  // blank are gone.
  EXPECT_EQ(f.form->DetallarProveedores->text(), "Detallar Proveedores");
  EXPECT_EQ(f.form->CheckDetallarDepositos->text(), "Detallar Depositos");
}

TEST(ReportesFilterInventarioTest, OneRadioOptionAtMostAndADoubleClickLeavesNone) {
  TInventoryFilterContext context = Context();
  context.HasLotes = true;
  TFilter f(context);
  f.Show();
  // The click aims at the left end, where the round mark is, because a radio button ignores clicks
  // beside its mark and text.
  QTest::mouseClick(f.form->CheckSeriales, Qt::LeftButton, {}, QPoint(6, 10));
  QTest::mouseClick(f.form->DetallarLotes, Qt::LeftButton, {}, QPoint(6, 10));
  EXPECT_FALSE(f.form->CheckSeriales->isChecked());
  EXPECT_TRUE(f.form->DetallarLotes->isChecked());
  // In an exclusive group a click cannot untick a Qt radio button, so the form itself has to
  // handle the double click. The loop then covers every radio button of the group.
  QTest::mouseDClick(f.form->DetallarLotes, Qt::LeftButton, {}, QPoint(6, 10));
  for (const QRadioButton* radio : f.form->GroupOpciones->findChildren<QRadioButton*>())
    EXPECT_FALSE(radio->isChecked()) << radio->objectName().toStdString();
  // "Activar Vencimientos" fills the working date, unticking empties it.
  f.form->CheckVencimientos->setChecked(true);
  EXPECT_EQ(f.form->EditVencimientos->text(), "15/04/2024");
  f.form->CheckVencimientos->setChecked(false);
  EXPECT_EQ(f.form->EditVencimientos->text(), "");
}

TEST(ReportesFilterInventarioTest, WithoutTaxesTheOptionsTakeTheTaxGroupsPlace) {
  TFilter taxed;
  taxed.Show();
  TInventoryFilterContext context = Context();
  context.Impuesto1 = false;
  TFilter untaxed(context);
  untaxed.Show();
  // Two forms that differ only in the tax are compared, so the expected position is read from the
  // taxed form and not written as a fixed number.
  EXPECT_TRUE(taxed.form->RadioImpuestos->isVisible());
  EXPECT_FALSE(untaxed.form->RadioImpuestos->isVisible());
  EXPECT_EQ(untaxed.form->GroupOpciones->y(), taxed.form->RadioImpuestos->y());
}

TEST(ReportesFilterInventarioTest, AFieldWithoutTitleHidesItsRowAndShortensTheWindow) {
  TFilter with_model;
  with_model.Show();
  TInventoryFilterContext context = Context();
  // The old function is copied first because its replacement calls it for every field except
  // FI_MODELO.
  const auto titles = context.Title;
  context.Title = [titles](const std::string& field) { return field == "FI_MODELO" ? std::string() : titles(field); };
  TFilter without(context);
  without.Show();
  EXPECT_TRUE(with_model.form->RowShown(with_model.form->Edit_Modelo));
  EXPECT_FALSE(without.form->RowShown(without.form->Edit_Modelo));
  // Measured against the form with the full set, so rows missing from both cancel out. A hidden
  // row takes 25 from the window's height, while the rows themselves stand 29 apart.
  EXPECT_EQ(without.form->SizeReduce, with_model.form->SizeReduce + 25);
  EXPECT_EQ(without.form->Client->height(), with_model.form->Client->height() - 25);
  // The row below moves up one pitch.
  EXPECT_EQ(without.form->Edit_Marca->y(), with_model.form->Edit_Marca->y() - 29);
  // The title from the context gets " : " appended.
  EXPECT_EQ(with_model.form->RowCaption(with_model.form->Edit_Modelo), "Modelo : ");
}

TEST(ReportesFilterInventarioTest, TheWarehouseLookupKeepsItsCodeAndBackspaceClearsBoth) {
  TFilter f;
  f.Show();
  f.answer = {"2", "Depósito Este"};
  // The edit shows the name while Filter_Deposito keeps the code, and the options handed to the
  // report carry the code.
  f.form->LookupClick(5);
  EXPECT_EQ(f.form->Filter_Deposito, "2");
  EXPECT_EQ(f.form->Edit_Depositos->text(), "Depósito Este");
  EXPECT_EQ(f.form->ToOptions().Filter_Deposito, "2");
  f.form->Edit_Depositos->setFocus();
  QTest::keyClick(f.form->Edit_Depositos, Qt::Key_Backspace);
  EXPECT_EQ(f.form->Edit_Depositos->text(), "");
  EXPECT_EQ(f.form->Filter_Deposito, "");
  // Text and code must go together; a code left behind would still filter the report under an
  // empty edit.
  EXPECT_EQ(f.form->State().FilterDeposito, "");
}

TEST(ReportesFilterInventarioTest, RangeLookupsFollowTheOwnersOrder) {
  TFilter f;
  f.form->GroupRango->show();  // the worksheets' filter shows its range
  f.Show();
  f.answer = {"P0003", "Harina de maíz 1 kg"};
  f.form->ActiveIndexFilter = 1;
  // With index 1 the range takes the product's name, not its code P0003. Both ends were empty, and
  // the one lookup fills both.
  f.form->LookupClick(3);
  EXPECT_EQ(f.form->Edit_Desde->text(), "Harina de maíz 1 kg");
  EXPECT_EQ(f.form->Edit_Hasta->text(), "Harina de maíz 1 kg");
  f.form->Edit_Desde->clear();
  f.form->Edit_Hasta->clear();
  f.form->ActiveIndexFilter = 4;
  // The count is remembered so that the last check can show that, under index 4, neither button
  // even asks for a record.
  const std::size_t asked = f.asked.size();
  f.form->LookupClick(3);
  f.form->LookupClick(4);
  EXPECT_EQ(f.form->Edit_Desde->text(), "");
  EXPECT_EQ(f.form->Edit_Hasta->text(), "");
  EXPECT_EQ(f.asked.size(), asked);
}

// The menu of a user without purchase orders.
std::optional<TLiveMenuItem> Menu(const std::string& item) {
  // The false makes Layout hide the entry, which is box 4 of the model. Any other item comes back
  // with an empty caption and counts as visible.
  if (item == "Menu_OrdenesCompra") return TLiveMenuItem{"&Ordenes de compra", false};
  return TLiveMenuItem{"", true};
}

TEST(OperationKindFilterTest, AHiddenEntryStaysUntickedUnlessTheGroupIsMarked) {
  TOperationKindFilterModel model;
  model.Layout(Menu);
  EXPECT_FALSE(model.Boxes[4].Shown);
  EXPECT_FALSE(model.Boxes[4].Ticked);
  // One character stands for each box in order, 1 for ticked. The hidden box 4 is the 0 after the
  // first four ones.
  EXPECT_EQ(model.ReadOut().Operaciones, "111101110011100");
  EXPECT_EQ(model.ReadOut().Status, "0010");
  // Marking the purchase group ticks boxes 4 to 7 and 14, including the hidden one, so positions 4
  // and 14 turn to 1. Unmarking clears the same five and leaves the other groups as they were.
  model.MarkGroup(kOperacionesCompras, true);
  EXPECT_TRUE(model.Boxes[4].Ticked);
  EXPECT_EQ(model.ReadOut().Operaciones, "111111110011101");
  model.MarkGroup(kOperacionesCompras, false);
  EXPECT_EQ(model.ReadOut().Operaciones, "111100000011100");
}

TEST(OperationKindFilterTest, OptionsCountOnlyWhileShown) {
  TOperationKindFilterModel model;
  model.Layout(Menu);
  // The values are set while their options are not shown. ReadOut must leave them out, yet the
  // model must keep them for the second half of the test.
  model.CheckDestino = true;
  model.CheckClasificacion = true;
  model.Clasificacion = "Contado";
  model.ClasificacionCode = "3";
  model.IncludeCentrosDeCosto = true;  // asked, but no accounting data
  model.ChooseCentro("01-Ventas", "01");
  EXPECT_FALSE(model.CentroShown());
  TOperationKindReadOut out = model.ReadOut();
  EXPECT_FALSE(out.Destino);
  EXPECT_FALSE(out.ConClasificacion);
  EXPECT_EQ(out.KeyCentro, "");
  // Now the options are shown, and the values stored earlier count without being entered again.
  // The cost centre needs both the request and the accounting data.
  model.ActivarDestino = true;
  model.HasClasificaciones = true;
  model.AccountingExists = true;
  // Unticking "Transferencias" disables the option and keeps its tick.
  model.Boxes[0].Ticked = false;
  EXPECT_FALSE(model.DestinoEnabled());
  out = model.ReadOut();
  // ReadOut goes by whether the option is shown, not by whether it is enabled, so the tick still
  // counts.
  EXPECT_TRUE(out.Destino);
  EXPECT_EQ(out.CodeClasificacion, "3");
  EXPECT_EQ(out.KeyCentro, "01");
}

TEST(OperationKindFilterTest, TheWindowFollowsTheMenuAndBackspaceClearsTheKeys) {
  // The form reads its menu from this global source, so it must be set before the form is created.
  // The last line of the test clears it for the tests that follow.
  SetLiveMenuSource([](const std::string& item) { return Menu(item); });
  TOperationKindFilterModel model;
  model.IncludeCentrosDeCosto = true;
  model.AccountingExists = true;
  // Captured by reference in the lookup callback, so assigning a new answer further down changes
  // what the next lookup returns.
  TLookupChoice answer{"01", "Ventas"};
  TKelvoFiltroOperacionesForm form(model, [&](TLookupKind) { return answer; }, {});
  form.show();
  QApplication::processEvents();
  EXPECT_FALSE(form.Kinds[4]->isVisible());
  EXPECT_FALSE(form.Kinds[4]->isChecked());
  EXPECT_FALSE(form.ComboOperacion->isVisible());  // no classifications
  form.Kinds[0]->setChecked(false);
  // The same rule as DestinoEnabled in the model, here reached by unticking the box in the window.
  EXPECT_FALSE(form.CheckDestino->isEnabled());
  form.LookupClick(10);
  // The edit shows code and name joined by a dash, but only the code 01 is read out as the key.
  EXPECT_EQ(form.Edit_CentroDeCosto->text(), "01-Ventas");
  EXPECT_EQ(form.ReadOut().KeyCentro, "01");
  form.Edit_CentroDeCosto->setFocus();
  QTest::keyClick(form.Edit_CentroDeCosto, Qt::Key_Backspace);
  EXPECT_EQ(form.ReadOut().KeyCentro, "");
  answer = {"2", "Ana Pérez"};
  form.LookupClick(5);
  EXPECT_EQ(form.ReadOut().KeyUsuario, "2");
  form.EditUsuario->setFocus();
  QTest::keyClick(form.EditUsuario, Qt::Key_Backspace);
  // Backspace must empty the key and the name alike, so that the read-out no longer filters by
  // user.
  EXPECT_EQ(form.ReadOut().KeyUsuario, "");
  EXPECT_EQ(form.ReadOut().Usuario, "");
  SetLiveMenuSource({});
}

}  // namespace
