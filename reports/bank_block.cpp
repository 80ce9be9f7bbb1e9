/*
 * Turns the bank launcher's state into what a report run reads: a small set of common fields and
 * the bank's own block fields. FillBankBlock reads the launcher model, its transaction filter and
 * the window's extras, and writes to the block alone. Values that hold in every mode go first,
 * then those that need a filter, then blanks for fields this launcher has no value for. Yes/no
 * choices are packed as strings of "1" and "0" in which the position tells the option.
 */
#include "reports/bank_block.h"

#include <QFileInfo>

#include "core/kelvo_library.h"
#include "core/pascal_format.h"

namespace {

std::string Digit(bool on) { return on ? "1" : "0"; }

// The amount box as the program writes numbers; a box that is not a number
// counts as 0.
std::string AmountText(const std::string& text) {
  Currency amount;
  if (text.empty() || !TryStrToCurr(text, amount)) amount = Currency();
  return CurrToStr(amount);
}

}  // namespace

TCommonFields BankCommonFields(const TBankLauncherModel& model, const std::string& export_name) {
  TCommonFields fields;
  fields.Title = model.Caption();
  // Only the file name is kept: "out/bancos.txt" becomes "bancos.txt".
  fields.ExportName = QFileInfo(QString::fromStdString(export_name)).fileName().toStdString();
  fields.Accounting = true;
  return fields;
}

// Many block fields carry bank data that their names do not suggest: Dll_FechaVencimiento takes
// the history path and Dll_FilterMarca the start date. Go by the value written here when changing
// one.
void FillBankBlock(TReportBlock& b, const TBankLauncherModel& m, const TBankBlockExtras& x) {
  using namespace dll_block;
  const TBankLauncherContext& c = m.Context();
  const TBankFilterModel* f = m.Filter();
  // The model makes a filter from mode 1 up, so mode 0 has none; the pointer test guards the reads
  // through f below.
  const bool filtered = m.Mode() > 0 && f;

  b.SetText(Dll_FechaVencimiento, x.HistoricoPath);
  b.SetText(Dll_FileNameExport, QFileInfo(QString::fromStdString(x.ExportName)).fileName().toStdString());
  b.SetText(Dll_TitleCode, SinAmpersand(m.OrdenCodigo(), false));
  b.SetText(Dll_TitleDescripcion, SinAmpersand(m.OrdenNombre(), false));
  b.SetText(Dll_TitleUnidad, c.KeyTelefono);
  b.SetText(Dll_TitleMoneda, m.MonedasVisible() ? "Monedas :" : "");
  b.SetByte(Dll_IndexName, static_cast<uint8_t>(m.ActiveIndexSort()));
  b.SetText(Dll_TitleActivo, SinPuntos(c.TitleStatus));
  // Ordering by description also needs the name of the dictionary field to sort on, which depends
  // on what is listed: concepts in mode 3, payees when grouped by them, otherwise bank accounts.
  // In the other orders this function leaves the field alone.
  if (m.ActiveIndexSort() == 1) {
    const char* key = m.Mode() == 3 ? "FBC_KEYDESCRIPCION" : m.Grouping() == 1 ? "FBB_KEYDESCRIPCION" : "FB_KEYNOMBRE";
    b.SetText(Dll_FiltroOrden, key);
  }
  b.SetText(Dll_FiltroDesde, m.Desde());
  b.SetText(Dll_FiltroHasta, m.Hasta());
  // One digit per option, with a single "1" at the chosen index. The model starts at index 2,
  // which gives "001".
  std::string activos;
  for (int i = 0; i < 3; ++i) activos += Digit(m.Activo() == i);
  b.SetText(Dll_FiltroActivo, activos);
  // A currency counts only when its group is offered, the clerk switched it on and the table has
  // rows. Otherwise 0 and an empty name are written, so an earlier choice cannot linger in the
  // block.
  const bool currency = m.MonedasVisible() && m.ActivarMonedas() && x.CurrencyRows;
  b.SetInteger(Dll_FilterCodeMoneda, currency ? x.CurrencyCode : 0);
  b.SetText(Dll_FilterMoneda, currency ? x.CurrencyName : "");
  b.SetFlag(Dll_SinExistencia, m.Expresar());
  b.SetFlag(Dll_IncludeVencimiento, c.AllowSaldos);

  if (filtered) {
    // Six digits in the order of TBankKind, not in the order of the boxes on screen. With only
    // deposits unticked the text is "110111". A hidden bank debit box still gives its own digit.
    std::string kinds;
    for (const bool on : f->Kinds) kinds += Digit(on);
    b.SetText(Dll_Operaciones, kinds);
    // Mode 3 has its dates in the launcher dialog, so they come from the model; the other modes
    // take them from the filter.
    b.SetText(Dll_FilterMarca, m.Mode() == 3 ? m.FechaDesde : f->FechaDesde);
    b.SetText(Dll_FilterUnidad, m.Mode() == 3 ? m.FechaHasta : f->FechaHasta);
    // User, payee and concept are written only when their box has text; otherwise the block keeps
    // what it held in those fields.
    if (!f->Usuario().empty()) {
      b.SetText(Dll_TitleClasifica, f->Usuario());
      b.SetText(Dll_FiltroClasifica, f->ActualKeyUsuario());
    }
    b.SetText(Dll_StatusOperaciones, std::to_string(f->Status));
    b.SetText(Dll_Documento, f->Documento);
    b.SetText(Dll_Precios1, AmountText(f->Monto));
    b.SetInteger(Dll_CodeClasificacion, f->TipoMonto);
    if (!f->BeneficiarioText().empty()) {
      b.SetText(Dll_TitleVendedor, f->BeneficiarioText());
      b.SetText(Dll_FilterVendedor, f->CodeBeneficiario());
    }
    // The box's text decides, not the code: a concept typed by hand goes out with its text and an
    // empty code.
    if (!f->ConceptoText().empty()) {
      b.SetText(Dll_TitleMarca, f->ConceptoText());
      b.SetText(Dll_FilterCodeMarca, f->CodeConcepto());
    }
    b.SetText(Dll_PreciosIncluidos, std::to_string(m.Grouping()));
    b.SetText(Dll_Precios2, Digit(m.CheckConceptos().Checked) + Digit(m.CheckDetalle().Checked));
    b.SetText(Dll_TitleField1, "");
    b.SetText(Dll_Precios3, "");
    const std::vector<std::string> tipos = m.Tipos();
    // The last item is "<Todas>", which must not restrict the report, hence Tipo + 1. With three
    // types the list has four items: indexes 0 to 2 are written, while 3 and the initial -1 leave
    // both fields blank.
    if (m.TipoVisible() && m.TipoEnabled() && m.Tipo >= 0 && m.Tipo + 1 < static_cast<int>(tipos.size())) {
      b.SetText(Dll_TitleField1, tipos[m.Tipo]);
      b.SetText(Dll_Precios3, std::to_string(m.Tipo));
    }
    b.SetText(Dll_Precios4, m.Mode() == 3 ? m.Categoria : "");
  }
  b.SetText(Dll_TitleDeposito, Digit(m.ByDate()));
  b.SetText(Dll_FilterDepositoName, std::to_string(m.ActualConcilia()));
  b.SetText(Dll_FilterDepositoCode, Digit(c.ConceptosDelBanco) + Digit(c.BeneficiariosDelBanco));
  b.SetText(Dll_TitleField3, m.ProveedoresLabel());
  if (filtered) {
    b.SetText(Dll_TitleField2, f->Proveedor);
    b.SetText(Dll_TitleField4, f->CentroCosto);
    if (f->ActivarClasificacion && f->ClasificacionEnabled) {
      b.SetText(Dll_TitleField6, x.NameClasificacion);
      b.SetText(Dll_Clasificacion, f->ClasificacionCode);
      b.SetText(Dll_TitleField5, f->ClasificacionName);
    }
  }
  for (const std::size_t text : {Dll_TitleProveedor, Dll_TitleCategoria, Dll_Precios5, Dll_Precios6, Dll_NameOferta,
                                 Dll_TitleCliente, Dll_FilterCliente, Dll_FilterCategoria, Dll_FilterProveedor,
                                 Dll_FilterCodeUnidad, Dll_ConfigOferta, Dll_NameCriterio, Dll_DocumentoOrigen})
    b.SetText(text, "");
  for (const std::size_t flag : {Dll_IncludeLotes, Dll_IncludeTallas, Dll_IncludeSeriales, Dll_IncludePartes,
                                 Dll_IncludeCosto, Dll_IncludeExistencia})
    b.SetFlag(flag, false);
  // The bank book runs on the date order, which the library reads as 0.
  if (m.ReportCode() == 5) b.SetByte(Dll_IndexName, 0);
}
