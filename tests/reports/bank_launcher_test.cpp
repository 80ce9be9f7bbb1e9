/*
 * Checks the rules of the bank launcher without a window: what each mode shows, how choices change
 * the range and the report code, and which fields of the report block result. A context with mode,
 * captions and options builds a model; the test makes its choices on it and FillBankBlock turns
 * the model into a block. The filter model is reached through the model's Filter(), so a change
 * made there shows in the next Fill. Each Fill starts from a zeroed block, so nothing carries over
 * from an earlier one.
 */
#include <gtest/gtest.h>

#include <array>
#include <vector>

#include "core/pascal_format.h"
#include "reports/bank_block.h"
#include "reports/bank_filter_model.h"
#include "reports/bank_launcher_model.h"

namespace {

using namespace dll_block;

// The context the tests start from. Options not set here keep their defaults, and a test changes
// them before building the model. The mode is the index into the captions, so it must be from 0 to
// 4.
TBankLauncherContext Context(int mode) {
  TBankLauncherContext c;
  c.Mode = mode;
  const char* captions[] = {"&General de Bancos", "&Transacciones", "&Resumen de Movimientos",
                            "Transacciones por Conceptos", "&Conciliaciones"};
  // Menu captions with their access key mark. The model drops the "&", puts the text in capitals
  // and adds a blank: "&Transacciones" becomes "TRANSACCIONES ".
  c.MenuCaption = captions[mode];
  c.KeyCodeBanco = "No. Cuenta";
  c.KeyDescBanco = "Descripción";
  c.KeyTelefono = "Teléfonos";
  c.TitleStatus = "Status:";
  c.KeyCodeBeneficiario = "Código";
  c.KeyDescBeneficiario = "Beneficiario";
  c.KeyCodeConcepto = "Concepto";
  c.KeyDescConcepto = "Nombre";
  c.TitleTipo = "Tipo";
  c.TiposConcepto = {"Ingreso", "Egreso"};
  c.PeriodStart = "01/01/2024";
  c.PeriodEnd = "31/12/2024";
  return c;
}

// A block as the library hands it out: every byte zero, the filter's fields
// then show what was written.
struct TBlock {
  // Must stay above block: members are initialised in the order they are declared, and block is
  // built on these bytes.
  std::vector<uint8_t> bytes = std::vector<uint8_t>(kSize, 0);
  TReportBlock block{bytes};
};

// Default extras mean no currency and no history path.
TBlock Fill(const TBankLauncherModel& model, const TBankBlockExtras& extras = {}) {
  TBlock b;
  FillBankBlock(b.block, model, extras);
  return b;
}

TEST(BankLauncherModel, CaptionHelpAndLayoutPerMode) {
  // One row per mode. Filter says that the model has a filter, Filtrar that its button shows;
  // modes 3 and 4 have the first without the second.
  struct TCase {
    int Mode;
    const char* Caption;
    int Help;
    bool Filter, Filtrar, Grouping, Dates, Fecha;
  } cases[] = {
      {0, "GENERAL DE BANCOS ", 53250, false, false, false, false, false},
      {1, "TRANSACCIONES ", 53500, true, true, true, false, true},
      {2, "RESUMEN DE MOVIMIENTOS ", 53750, true, true, true, false, false},
      {3, "TRANSACCIONES POR CONCEPTOS ", 54000, true, false, false, true, false},
      {4, "CONCILIACIONES ", 53500, true, false, false, false, false},
  };
  for (const TCase& t : cases) {
    // Adds the mode to any failure message, since the same checks run for each row.
    SCOPED_TRACE(t.Mode);
    const TBankLauncherModel m(Context(t.Mode));
    EXPECT_EQ(m.Caption(), t.Caption);
    EXPECT_EQ(m.HelpContext(), t.Help);
    EXPECT_EQ(m.Filter() != nullptr, t.Filter);
    EXPECT_EQ(m.FiltrarVisible(), t.Filtrar);
    EXPECT_EQ(m.GroupingVisible(), t.Grouping);
    EXPECT_EQ(m.DatesVisible(), t.Dates);
    EXPECT_EQ(m.FechaOrderVisible(), t.Fecha);
  }
  // Mode 4 is laid out by itself: its range is a bank and one of its reconciliations, so it has no
  // order and no active option, and the boxes are filled by choosing, not by typing.
  const TBankLauncherModel m4(Context(4));
  EXPECT_EQ(m4.DesdeLabel(), "Bancos :");
  EXPECT_EQ(m4.HastaLabel(), "Conciliación :");
  EXPECT_FALSE(m4.OrderVisible());
  EXPECT_FALSE(m4.ActivosVisible());
  EXPECT_TRUE(m4.RangeReadOnly());
  EXPECT_EQ(TBankLauncherModel(Context(1)).ExportName(), "TRANSACCIONES");
  // Mode 3 gives the two check boxes its own captions and takes its first date from the start of
  // the period.
  const TBankLauncherModel m3(Context(3));
  EXPECT_EQ(m3.CheckConceptos().Caption, "Detallar Transacciones");
  EXPECT_EQ(m3.CheckDetalle().Caption, "Agrupar por Categoria");
  EXPECT_TRUE(m3.CheckDetalle().Checked);
  EXPECT_EQ(m3.OrdenCodigo(), "Concepto");
  EXPECT_EQ(m3.FechaDesde, "01/01/2024");
}

TEST(BankLauncherModel, ReportCodeByOrder) {
  // Button 0 orders by code, 1 by name and 2 by date. Only the date changes the report code, to 5;
  // the name is told apart by the index byte and the date by the "1" in Dll_TitleDeposito.
  for (const auto& [button, code] : std::vector<std::pair<int, int>>{{0, 1}, {1, 1}, {2, 5}}) {
    TBankLauncherModel m(Context(1));
    m.ChooseOrder(button);
    EXPECT_EQ(m.ReportCode(), code) << button;
    const TBlock b = Fill(m);
    EXPECT_EQ(b.block.Byte(Dll_IndexName), button == 1 ? 1 : 0);
    EXPECT_EQ(b.block.Text(Dll_TitleDeposito), button == 2 ? "1" : "0");
  }
  // Mode 2 has no date order: the code stays the mode's.
  TBankLauncherModel m(Context(2));
  // The date button is hidden in this mode, so choosing it must not lead to report 5.
  m.ChooseOrder(2);
  EXPECT_EQ(m.ReportCode(), 2);
}

// A payee's code switches the grouping to payees, an account's number keeps it on banks; both fill
// the two ends of the range with the same value.
TEST(BankLauncherModel, PresetsOfTheCallers) {
  TBankLauncherModel payee(Context(1));
  payee.Preset("", "B-07");
  EXPECT_EQ(payee.Grouping(), 1);
  EXPECT_EQ(payee.Desde(), "B-07");
  EXPECT_EQ(payee.Hasta(), "B-07");
  EXPECT_EQ(payee.OrdenNombre(), "Beneficiario");
  // The argument is the end of the range: 0 for "Desde", 1 for "Hasta".
  EXPECT_EQ(payee.RangeTable(0), TBankRange::Beneficiarios);
  EXPECT_EQ(Fill(payee).block.Text(Dll_PreciosIncluidos), "1");

  TBankLauncherModel bank(Context(1));
  bank.Preset("0102-0000-00-0000000001", "");
  EXPECT_EQ(bank.Grouping(), 0);
  EXPECT_EQ(bank.Desde(), "0102-0000-00-0000000001");
  EXPECT_EQ(bank.Hasta(), "0102-0000-00-0000000001");
  EXPECT_EQ(bank.RangeTable(1), TBankRange::Bancos);
}

TEST(BankLauncherModel, RangeChoicesAndGrouping) {
  TBankLauncherModel m(Context(1));
  m.RangeChosen(0, "0102", "Banco Uno");
  EXPECT_EQ(m.Hasta(), "0102");  // an empty "Hasta" follows "Desde"
  // "Hasta" already has a value, so it stays at 0102 even though "Desde" has moved on to 0105.
  m.RangeChosen(0, "0105", "Banco Dos");
  EXPECT_EQ(m.Desde(), "0105");
  EXPECT_EQ(m.Hasta(), "0102");
  // From here on the range takes descriptions, not codes, which is why a choice without one can't
  // be entered.
  m.ChooseOrder(1);
  m.RangeChosen(1, "0109", "");  // not found by its code: the box keeps its text
  EXPECT_EQ(m.Hasta(), "0102");
  m.RangeChosen(1, "0109", "Banco Tres");
  EXPECT_EQ(m.Hasta(), "Banco Tres");
  // The range held banks and now means payees, so both ends are emptied.
  m.SetGrouping(1);
  EXPECT_EQ(m.Desde(), "");
  EXPECT_EQ(m.Hasta(), "");
  // The order by name is still on after the change of grouping, so the sort field is now the
  // payees' description.
  const TBlock b = Fill(m);
  EXPECT_EQ(b.block.Text(Dll_FiltroOrden), "FBB_KEYDESCRIPCION");
  EXPECT_EQ(b.block.Text(Dll_TitleCode), "Código ");
}

// The two ends come from different tables here, so a chosen bank is not copied to "Hasta" as in
// the other modes.
TEST(BankLauncherModel, ReconciliationMode) {
  TBankLauncherModel m(Context(4));
  EXPECT_EQ(m.RangeTable(0), TBankRange::Bancos);
  EXPECT_EQ(m.RangeTable(1), TBankRange::Conciliaciones);
  m.RangeChosen(0, "0102", "Banco Uno");
  EXPECT_EQ(m.Hasta(), "");
  // The text is for the box and the number for the report: 7 arrives in the block as "7".
  m.ConciliacionChosen("31/03/2024 Marzo", 7);
  // An empty result means that the run may go ahead; otherwise it holds the message to show.
  EXPECT_FALSE(m.RunRefusal());
  EXPECT_EQ(Fill(m).block.Text(Dll_FilterDepositoName), "7");
  // A new bank: the reconciliation goes, and the run is refused.
  m.RangeChosen(0, "0105", "Banco Dos");
  EXPECT_EQ(m.Hasta(), "");
  EXPECT_EQ(m.ActualConcilia(), 0);
  ASSERT_TRUE(m.RunRefusal());
  EXPECT_EQ(*m.RunRefusal(), "Debe seleccionar una conciliación para elaborar el reporte.");
}

TEST(BankLauncherModel, ConceptRangesFollowTheAccountingOption) {
  // The ledger accounts take the place of the concepts only when a chart of accounts exists and
  // the bank's own concepts are off.
  struct TCase {
    bool Chart, Flag28;
    TBankRange Range;
  } cases[] = {{true, true, TBankRange::Conceptos},
               {true, false, TBankRange::CuentasContables},
               {false, false, TBankRange::Conceptos}};
  for (const TCase& t : cases) {
    TBankLauncherContext c = Context(3);
    c.ChartExists = t.Chart;
    c.ConceptosDelBanco = t.Flag28;
    const TBankLauncherModel m(c);
    EXPECT_EQ(m.RangeTable(0), t.Range) << t.Chart << t.Flag28;
    EXPECT_EQ(m.OkIntegracion(), t.Range == TBankRange::CuentasContables);
    // The accounting route hides the category grouping and the type row.
    EXPECT_EQ(m.CheckDetalle().Visible, !m.OkIntegracion());
    EXPECT_EQ(m.TipoVisible(), !m.OkIntegracion());
  }
}

// Expresar can be changed only while the currencies are active. Switching them off ticks it again,
// whatever was chosen before.
TEST(BankLauncherModel, CurrencyOptions) {
  TBankLauncherContext c = Context(1);
  c.ManageMonedas = true;
  TBankLauncherModel m(c);
  EXPECT_FALSE(m.ExpresarEnabled());
  EXPECT_TRUE(m.Expresar());
  m.SetExpresar(false);  // disabled: stays ticked
  EXPECT_TRUE(m.Expresar());
  m.SetActivarMonedas(true);
  m.SetExpresar(false);
  EXPECT_FALSE(m.Expresar());
  // The caller passes the chosen currency in any case; the model decides whether it is written.
  TBankBlockExtras currency;
  currency.CurrencyRows = true;
  currency.CurrencyCode = 2;
  currency.CurrencyName = "Dólar";
  TBlock b = Fill(m, currency);
  EXPECT_EQ(b.block.Integer(Dll_FilterCodeMoneda), 2);
  EXPECT_EQ(b.block.Text(Dll_FilterMoneda), "Dólar");
  EXPECT_FALSE(b.block.Flag(Dll_SinExistencia));
  EXPECT_EQ(b.block.Text(Dll_TitleMoneda), "Monedas :");
  m.SetActivarMonedas(false);  // disabled again: ticked again
  EXPECT_TRUE(m.Expresar());
  // The same extras as before, but with the currencies off the code is 0 and the name empty.
  b = Fill(m, currency);
  EXPECT_EQ(b.block.Integer(Dll_FilterCodeMoneda), 0);
  EXPECT_EQ(b.block.Text(Dll_FilterMoneda), "");
  // Mode 3 shows no currency group.
  TBankLauncherContext c3 = Context(3);
  // The option is on, as in mode 1, so it is the mode that hides the group.
  c3.ManageMonedas = true;
  EXPECT_FALSE(TBankLauncherModel(c3).MonedasVisible());
}

// In a zeroed block an unwritten text and one written as empty look alike. The "keep" put in two
// fields beforehand shows that those really are left untouched.
TEST(BankBlock, ModeZeroLeavesTheFilterFields) {
  TBankLauncherModel m(Context(0));
  ASSERT_EQ(m.Filter(), nullptr);
  TBlock b;
  b.block.SetText(Dll_Operaciones, "keep");
  b.block.SetText(Dll_Precios1, "keep");
  FillBankBlock(b.block, m, {});
  EXPECT_EQ(b.block.Text(Dll_Operaciones), "keep");
  EXPECT_EQ(b.block.Text(Dll_Precios1), "keep");
  for (const std::size_t field : {Dll_FilterMarca, Dll_FilterUnidad, Dll_StatusOperaciones, Dll_Documento,
                                  Dll_PreciosIncluidos, Dll_Precios2, Dll_TitleField2, Dll_TitleField4})
    EXPECT_EQ(b.block.Text(field), "") << field;
  EXPECT_EQ(b.block.Integer(Dll_CodeClasificacion), 0);
  // The fields every mode writes.
  EXPECT_EQ(b.block.Text(Dll_FiltroActivo), "001");
  // "Status:" in the context loses its colon on the way into the block.
  EXPECT_EQ(b.block.Text(Dll_TitleActivo), "Status");
  EXPECT_EQ(b.block.Text(Dll_TitleUnidad), "Teléfonos");
  // No reconciliation has been chosen, so its number is sent as 0.
  EXPECT_EQ(b.block.Text(Dll_FilterDepositoName), "0");
  EXPECT_EQ(b.block.Text(Dll_TitleField3), "Proveedores :");
}

// The kinds are sent as six characters, 1 for ticked, whether the box is visible or not.
TEST(BankBlock, KindsFromTheFilter) {
  TBankLauncherModel m(Context(1));
  TBankFilterModel& f = *m.Filter();
  f.ActiveDebitoBancario = false;  // the box is hidden, not unticked
  EXPECT_EQ(f.VisibleKinds().size(), 5u);
  EXPECT_EQ(Fill(m).block.Text(Dll_Operaciones), "111111");
  // Clears the hidden bank debit box as well, hence six zeros.
  f.MarcarTodas(false);
  EXPECT_EQ(Fill(m).block.Text(Dll_Operaciones), "000000");
  f.SetKind(TBankKind::Cheques, true);
  f.SetKind(TBankKind::DebitoBancario, true);
  // Cheques is the first character and bank debits the fifth. That is not the order on screen,
  // where bank debits comes third once it is visible.
  EXPECT_EQ(Fill(m).block.Text(Dll_Operaciones), "100010");
  f.ActiveDebitoBancario = true;
  EXPECT_EQ(f.VisibleKinds()[2], TBankKind::DebitoBancario);
}

TEST(BankBlock, FilterValues) {
  // The format settings are shared by the whole program, so the point is put back at the end of
  // this test for those that follow.
  FormatSettings().DecimalSeparator = ',';
  TBankLauncherContext c = Context(1);
  c.BeneficiariosDelBanco = true;
  TBankLauncherModel m(c);
  TBankFilterModel& f = *m.Filter();
  f.Monto = "100";
  f.TipoMonto = 1;  // ">= (Mayor o Igual a )"
  f.Status = 1;
  f.Documento = "CH-1";
  f.ChooseUsuario("SUPERVISOR", "1");
  f.ChooseConcepto("ALQ", "Alquiler");
  f.ChooseBeneficiario("B-07", "Inmobiliaria");
  f.Proveedor = "P-01";
  f.CentroCosto = "CC1";
  f.FechaDesde = "01/03/2024";
  f.FechaHasta = "31/03/2024";
  TBlock b;
  // Written beforehand to show that the order by code leaves the library's own sort field alone.
  b.block.SetText(Dll_FiltroOrden, "library's");
  TBankBlockExtras extras;
  extras.HistoricoPath = "Empre001\\Historia\\";
  FillBankBlock(b.block, m, extras);
  // The comparison goes as its index, 1 for "greater or equal", and apart from the amount.
  EXPECT_EQ(b.block.Integer(Dll_CodeClasificacion), 1);
  EXPECT_EQ(b.block.Text(Dll_Precios1), "100");
  EXPECT_EQ(b.block.Text(Dll_FiltroOrden), "library's");  // ordered by code
  EXPECT_EQ(b.block.Text(Dll_FilterDepositoCode), "01");
  EXPECT_EQ(b.block.Text(Dll_StatusOperaciones), "1");
  EXPECT_EQ(b.block.Text(Dll_Documento), "CH-1");
  EXPECT_EQ(b.block.Text(Dll_TitleClasifica), "SUPERVISOR");
  EXPECT_EQ(b.block.Text(Dll_FiltroClasifica), "1");
  // Each choice is sent twice: the description for the report to show and the code for it to
  // select by, as "Alquiler" and "ALQ" here.
  EXPECT_EQ(b.block.Text(Dll_TitleMarca), "Alquiler");
  EXPECT_EQ(b.block.Text(Dll_FilterCodeMarca), "ALQ");
  EXPECT_EQ(b.block.Text(Dll_TitleVendedor), "Inmobiliaria");
  EXPECT_EQ(b.block.Text(Dll_FilterVendedor), "B-07");
  EXPECT_EQ(b.block.Text(Dll_TitleField2), "P-01");
  EXPECT_EQ(b.block.Text(Dll_TitleField4), "CC1");
  // The filter's dates replace the period of the context.
  EXPECT_EQ(b.block.Text(Dll_FilterMarca), "01/03/2024");
  EXPECT_EQ(b.block.Text(Dll_FilterUnidad), "31/03/2024");
  EXPECT_EQ(b.block.Text(Dll_FechaVencimiento), "Empre001\\Historia\\");
  EXPECT_EQ(b.block.Text(Dll_Precios2), "00");
  EXPECT_EQ(b.block.Text(Dll_Precios5), "");
  EXPECT_EQ(b.block.Text(Dll_TitleField6), "");  // no classification asked
  // A decimal amount in the program's number format; a classification on.
  f.Monto = "1234,5";
  // Both switches are turned on together; before, with no classification asked for, the title
  // field stayed empty.
  f.ActivarClasificacion = f.ClasificacionEnabled = true;
  f.ClasificacionCode = "03";
  f.ClasificacionName = "Gastos";
  b = Fill(m);
  // The amount keeps the decimal comma of the format settings.
  EXPECT_EQ(b.block.Text(Dll_Precios1), "1234,5");
  EXPECT_EQ(b.block.Text(Dll_TitleField6), "Clasificación");
  EXPECT_EQ(b.block.Text(Dll_Clasificacion), "03");
  EXPECT_EQ(b.block.Text(Dll_TitleField5), "Gastos");
  FormatSettings().DecimalSeparator = '.';
}

// Mode 3 has dates of its own in the launcher. The filter is given an earlier start date to show
// that it isn't the one used.
TEST(BankBlock, ConceptModeTakesItsOwnDatesAndType) {
  TBankLauncherModel m(Context(3));
  m.Filter()->FechaDesde = "01/01/2024";
  m.FechaDesde = "01/03/2024";
  m.FechaHasta = "31/03/2024";
  m.Categoria = "Gastos fijos";
  TBlock b = Fill(m);  // "<Todas>"
  EXPECT_EQ(b.block.Text(Dll_FilterMarca), "01/03/2024");
  EXPECT_EQ(b.block.Text(Dll_FilterUnidad), "31/03/2024");
  EXPECT_EQ(b.block.Text(Dll_TitleField1), "");
  EXPECT_EQ(b.block.Text(Dll_Precios3), "");
  EXPECT_EQ(b.block.Text(Dll_Precios4), "Gastos fijos");
  EXPECT_EQ(b.block.Text(Dll_Precios2), "01");  // grouped by category at first
  // The type is an index into TiposConcepto: 1 gives the name "Egreso" and the code "1". Before
  // this, with no single type chosen, both fields were empty.
  m.Tipo = 1;
  b = Fill(m);
  EXPECT_EQ(b.block.Text(Dll_TitleField1), "Egreso");
  EXPECT_EQ(b.block.Text(Dll_Precios3), "1");
  m.ChooseOrder(1);
  // Concepts have their own description field for the order by name, other than the payees'
  // FBB_KEYDESCRIPCION.
  EXPECT_EQ(Fill(m).block.Text(Dll_FiltroOrden), "FBC_KEYDESCRIPCION");
}

// Each choice keeps a text and its code side by side, and the two must not drift apart: clearing
// or retyping the text also takes the code.
TEST(BankFilterModel, ChoicesAndTheirCodes) {
  TBankFilterModel f;
  f.ChooseConcepto("ALQ", "Alquiler");
  EXPECT_EQ(f.ConceptoText(), "Alquiler");
  EXPECT_EQ(f.CodeConcepto(), "ALQ");
  f.SetConceptoText("Alquile");  // typing drops the code
  EXPECT_EQ(f.CodeConcepto(), "");
  f.ChooseBeneficiario("B-07", "Inmobiliaria");
  f.Proveedor = "P-01";  // the supplier box leaves the payee alone
  EXPECT_EQ(f.CodeBeneficiario(), "B-07");
  EXPECT_EQ(f.BeneficiarioText(), "Inmobiliaria");
  f.ChooseUsuario("SUPERVISOR", "1");
  f.ClearUsuario();
  EXPECT_EQ(f.Usuario(), "");
  EXPECT_EQ(f.ActualKeyUsuario(), "");
  // Cost centres: a non-movement one is refused and the earlier one stays.
  EXPECT_TRUE(f.ChooseCentro("CC1", true, true));
  // The second argument says whether the table has the MOVIMIENTO field, the third is its value.
  // Without the field the value doesn't count, so CC2 is accepted below with the same false that
  // refuses CC0.
  EXPECT_FALSE(f.ChooseCentro("CC0", true, false));
  EXPECT_EQ(f.CentroCosto, "CC1");
  EXPECT_TRUE(f.ChooseCentro("CC2", false, false));  // a table without MOVIMIENTO
  EXPECT_EQ(f.CentroCosto, "CC2");
  // First the chart of accounts, then the bank's own concepts: the same rule that picks the range
  // table in mode 3.
  EXPECT_TRUE(TBankFilterModel::AccountingRoute(true, false));
  EXPECT_FALSE(TBankFilterModel::AccountingRoute(true, true));
  EXPECT_FALSE(TBankFilterModel::AccountingRoute(false, false));
}

// The optional rows close up from the top. With the first at 100 and a height of 21 each row takes
// 31, so two put the buttons at 162 and one at 131. A hidden row gets -1, and Shrink is the height
// saved: 31 for each row left out.
TEST(BankFilterModel, AlinearComponentesDelFiltro) {
  struct TCase {
    bool Clasificacion, Centro;
    int ClasificacionTop, CentroTop, ButtonsTop, Shrink;
  } cases[] = {{true, true, 100, 131, 162, 0},
               {false, true, -1, 100, 131, 31},
               {true, false, 100, -1, 131, 31},
               {false, false, -1, -1, 100, 62}};
  for (const TCase& t : cases) {
    const TBankFilterRows rows = TBankFilterModel::AlinearComponentesDelFiltro(100, 21, t.Clasificacion, t.Centro);
    EXPECT_EQ(rows.ClasificacionTop, t.ClasificacionTop);
    EXPECT_EQ(rows.CentroTop, t.CentroTop);
    EXPECT_EQ(rows.ButtonsTop, t.ButtonsTop);
    EXPECT_EQ(rows.Shrink, t.Shrink);
  }
}

}  // namespace
