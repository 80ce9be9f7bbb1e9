/*
 * Copies a snapshot of the launcher and one of its filter into the fields of a report block.
 * FillCustomerBlock drives the work: it builds the withholding list first, since that step can
 * throw, then writes field after field with the help of the small formatting functions. Several
 * choices are packed into strings of digits where the position of a digit tells which option it
 * stands for. Nothing is kept between calls. Some fields are written only under a condition and
 * are otherwise left untouched.
 */
#include "reports/customer_block.h"

#include <QFileInfo>
#include <algorithm>
#include <stdexcept>

#include "core/kelvo_library.h"
#include "core/pascal_format.h"

namespace {

std::string Trimmed(std::string text) {
  while (!text.empty() && text.back() == ' ') text.pop_back();
  return text;
}

// Without "&" and with exactly one trailing blank.
std::string Titled(const std::string& caption) { return SinAmpersand(Trimmed(caption), false); }

// The first trim leaves no blanks behind the last character that SinPuntos gets; the second drops
// the blanks that stood before what it removed.
std::string Without(const std::string& title) { return Trimmed(SinPuntos(Trimmed(title))); }

char Digit(bool on) { return on ? '1' : '0'; }

// A decimal as the program writes it; an empty or unreadable text is 0.
std::string Decimal(const std::string& text) {
  double value = 0;
  std::string trimmed = text;
  while (!trimmed.empty() && trimmed.front() == ' ') trimmed.erase(trimmed.begin());
  // The reset to 0 after a failed conversion means the result never depends on what TryStrToFloat
  // left in value.
  if (trimmed.empty() || !TryStrToFloat(trimmed, value)) value = 0;
  return FloatToStr(value);
}

}  // namespace

TTooManyWithholdings::TTooManyWithholdings()
    : std::runtime_error("Hay demasiados tipos de retención marcados; desmarque algunos o márquelos todos.") {}

std::string CustomerReportTitle(const TCustomerLauncherState& launcher) {
  return launcher.Mode == 6 && !launcher.TipoImpresion.empty() ? launcher.TipoImpresion : launcher.Caption;
}

std::vector<std::string> WithholdingFields(const TCustomerFilterState& filter) {
  // Three results are possible: an empty vector for no restriction, one empty string when the list
  // is loaded but nothing is ticked, and otherwise one to four filled fields.
  if (!filter.RetencionesLoaded) return {};
  bool all = true;
  for (const auto& [code, ticked] : filter.Retenciones) all = all && ticked;
  // A loaded list without entries also ends here, because all starts as true.
  if (all) return {};
  std::vector<std::string> fields(1);
  for (const auto& [code, ticked] : filter.Retenciones) {
    if (!ticked) continue;
    // With codes of 4 characters each piece takes 5, so 48 pieces give 240 and a 49th still fits
    // the test, giving 245; the next ticked code then opens a new field. The exception is raised
    // only when a further code needs a fifth field.
    if (fields.back().size() > 240) {
      if (fields.size() == 4) throw TTooManyWithholdings();
      fields.emplace_back();
    }
    const std::string piece = code + "/";
    // A code cut at the end of a field would be read as another kind.
    if (fields.back().size() + piece.size() > 255) {
      // A field of 238 characters passes the test above, but a piece of 21 would bring it to 259,
      // so the whole piece goes to the next field.
      if (fields.size() == 4) throw TTooManyWithholdings();
      fields.emplace_back();
    }
    fields.back() += piece;
  }
  return fields;
}

void FillCustomerBlock(TReportBlock& b, const TCustomerLauncherState& l, const TCustomerFilterState& f) {
  using namespace dll_block;
  // Checked before anything is written, so a refused list leaves the block as it was.
  const std::vector<std::string> withholdings = WithholdingFields(f);
  const bool C = l.Clientes;
  b.SetFlag(Dll_ManageMonedas, l.ManageMonedas);
  b.SetText(Dll_TitleReport, CustomerReportTitle(l));
  b.SetText(Dll_FiltroOrden, l.ByDescription ? (C ? "FC_KEYDESCRIPCION" : "FP_KEYDESCRIPCION") : "");
  b.SetByte(Dll_IndexName, l.ByDescription ? 1 : 0);
  b.SetText(Dll_FiltroDesde, l.Desde);
  b.SetText(Dll_FiltroHasta, l.Hasta);
  std::string status;
  // One digit per entry in array order; the default state gives "001".
  for (const bool on : l.Status) status += Digit(on);
  b.SetText(Dll_FiltroActivo, status);
  // Only the last part of the path is stored: "out/list.txt" becomes "list.txt".
  b.SetText(Dll_FileNameExport, QFileInfo(QString::fromStdString(l.ExportName)).fileName().toStdString());

  b.SetText(Dll_TitleCode, Titled(l.OrdenCodigo));
  b.SetText(Dll_TitleDescripcion, Titled(l.OrdenNombre));
  b.SetText(Dll_TitleMoneda, l.CurrencyGroupVisible ? "Monedas :" : "");
  b.SetText(Dll_TitleVendedor, f.TitleVendedor);
  b.SetText(Dll_TitleMarca, f.TitleAutorizado);
  b.SetText(Dll_TitleUnidad, f.TitleZona);
  b.SetText(Dll_TitleDeposito, f.TitleUsuario);
  // An empty title means the user row is hidden, so its name and key are not written.
  if (!f.TitleUsuario.empty()) {
    b.SetText(Dll_FilterDepositoName, f.UsuarioName);
    b.SetText(Dll_FilterDepositoCode, f.KeyUsuario);
  }
  b.SetText(Dll_FechaVencimiento, f.FechaNacimiento);
  b.SetFlag(Dll_IncludeVencimiento, f.Meses);
  b.SetText(Dll_TitleActivo, Without(l.TitleStatus));
  const std::size_t titles[] = {Dll_TitleField1, Dll_TitleField2, Dll_TitleField3, Dll_TitleField4, Dll_TitleField5};
  for (std::size_t i = 0; i < 5; ++i) b.SetText(titles[i], Without(l.TitleFields[i]));
  if (C) {
    b.SetText(Dll_TitleField6, l.TitleNacimiento);
    b.SetText(Dll_TitleProveedor, l.TitleProductCode);
    b.SetText(Dll_TitleCategoria, l.TitleProductName);
  }
  // Code and name are decided together. A currency left chosen while the group is hidden or not
  // activated is written as 0 and an empty text.
  const bool moneda = l.CurrencyGroupVisible && l.ActivarMonedas && !l.Moneda.empty();
  b.SetInteger(Dll_FilterCodeMoneda, moneda ? l.MonedaCode : 0);
  b.SetText(Dll_FilterMoneda, moneda ? l.Moneda : "");
  b.SetText(Dll_FilterVendedor, f.Vendedor);
  b.SetText(Dll_FilterMarca, f.Autorizado);
  b.SetText(Dll_FilterUnidad, f.Zona);
  if (!f.Autorizado.empty()) b.SetText(Dll_FilterCodeMarca, f.KeyAutorizado);
  // Cleared first so that a block filled before does not keep an earlier classification when this
  // one is off.
  b.SetText(Dll_Clasificacion, "");
  b.SetInteger(Dll_CodeClasificacion, 0);
  if (f.ClasificacionOn) {
    b.SetText(Dll_Clasificacion, f.Clasificacion);
    b.SetInteger(Dll_CodeClasificacion, f.CodeClasificacion);
  }
  b.SetFlag(Dll_IncludeLotes, l.Autorizados);
  b.SetFlag(Dll_IncludeTallas, l.CargosAutomaticos);
  b.SetFlag(Dll_IncludeSeriales, l.Convenios);
  b.SetFlag(Dll_SinExistencia, C);
  b.SetText(Dll_NameOferta, l.NameAutorizados);

  // Positions count here: eight kinds, the two combo indexes, then three switches. The default
  // filter gives "1111111000000". A combo without a choice (-1) becomes 0, and each index must
  // stay below 10, or the digits after it would shift.
  std::string operaciones;
  for (const bool on : f.Kinds) operaciones += Digit(on);
  operaciones += std::to_string(std::max(0, f.TipoFactura));
  operaciones += std::to_string(std::max(0, f.Agrupado));
  operaciones += Digit(f.DetalleMov);
  operaciones += Digit(f.Cuentas);
  operaciones += Digit(f.FechaLibro);
  b.SetText(Dll_Operaciones, operaciones);
  // Another positional string, with the last digit taken from the filter and the rest from the
  // launcher; the defaults give "10000001". Retencion must also stay a single digit.
  std::string s;
  s += Digit(l.Expresar);
  s += Digit(l.FactorCambio);
  s += Digit(l.Consolida);
  s += std::to_string(std::max(0, l.Retencion));
  s += Digit(l.SaldoAnterior);
  s += Digit(l.Cargos);
  s += Digit(l.Header);
  s += Digit(f.OtrasRetenciones);
  b.SetText(Dll_StatusOperaciones, s);
  b.SetText(Dll_TitleCliente, f.FechaDesde);
  b.SetText(Dll_FilterCliente, f.FechaHasta);
  b.SetFlag(Dll_IncludePartes, l.Pagos);
  b.SetFlag(Dll_IncludeCosto, l.Analisis == 1);
  b.SetText(Dll_TitleClasifica, f.TitleCobrador);
  b.SetText(Dll_FilterCodeUnidad, f.Cobrador);
  b.SetText(Dll_ConfigOferta, f.CentroCosto);
  b.SetText(Dll_NameCriterio, f.NameCentro);
  b.SetText(Dll_PreciosIncluidos, SinAmpersand(Trimmed(l.MenuClientes), true));
  b.SetText(Dll_Documento, f.Documento);
  b.SetText(Dll_FilterCategoria, Decimal(f.Monto));
  b.SetText(Dll_FiltroClasifica, f.Brackets);
  b.SetText(Dll_Field0, l.AbreDebito);
  b.SetText(Dll_Field1, l.AbreCredito);
  b.SetFlag(Dll_IncludeExistencia, false);
  b.SetText(Dll_FilterProveedor, "");
  b.SetText(Dll_DocumentoOrigen, "");
  const std::size_t fields[] = {Dll_Field4, Dll_Field5, Dll_Field6, Dll_Field7};
  // WithholdingFields returns at most four strings, which keeps the index inside fields. Raising
  // its limit requires more entries here.
  for (std::size_t i = 0; i < withholdings.size(); ++i) b.SetText(fields[i], withholdings[i]);
}
