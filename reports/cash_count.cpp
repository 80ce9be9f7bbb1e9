/*
 * Turns the records of a shift file into the lists and totals of a cash count. Loading indexes the
 * records that are cuts and shows the last one; showing a cut or consolidating puts one record
 * into transacciones_, and three steps then derive the summary and payment lines, the drawer
 * movements and the per-currency table from it and from records_. Those steps read shared members
 * instead of taking arguments, so transacciones_ and consolidando_ must be set before they run.
 * Currency index 0 is the national currency, 1 and 2 the foreign ones, in the lists and tables
 * alike.
 */
#include "reports/cash_count.h"

#include <algorithm>
#include <charconv>
#include <stdexcept>
#include <utility>

#include "core/kelvo_library.h"
#include "core/pascal_format.h"

namespace {

std::string Trimmed(std::string_view text) { return TrimI(text, false, '\0'); }

// An empty code marks a free slot in the payment and change lists. Loops over those lists must
// skip such slots, and Merge reuses them.
bool InUse(const RegOtrosPagos& entry) { return !entry.CodePago.empty(); }

// Adds `entry`'s amounts into the entry of `into` that `same` matches, or
// into a new one at the end: a consolidation keeps every code.
template <typename Same>
void Merge(std::vector<RegOtrosPagos>& into, const RegOtrosPagos& entry, bool with_third, Same same) {
  // Free slots are left out of the match, so `same` is asked only about entries that carry a code.
  auto found = std::find_if(into.begin(), into.end(), [&](const RegOtrosPagos& e) { return InUse(e) && same(e); });
  if (found == into.end()) {
    // A new code takes the first free slot, and the list grows only when none is left. The slot is
    // reset before its key is copied, so the sums below start from a default entry and not from
    // leftover amounts.
    found = std::find_if(into.begin(), into.end(), [](const RegOtrosPagos& e) { return !InUse(e); });
    if (found == into.end()) found = into.insert(into.end(), RegOtrosPagos{});
    *found = RegOtrosPagos{};
    found->CodePago = entry.CodePago;
    found->OrigenPago = entry.OrigenPago;
  }
  found->MontoPago += entry.MontoPago;
  found->MontoPagoBolivares += entry.MontoPagoBolivares;
  // The third amount is added only for change entries. For payment entries the rest of this class
  // reads MontoPago alone.
  if (with_third) found->MtoUltimoPago += entry.MtoUltimoPago;
}

void Add3(std::array<Currency, 3>& into, const std::array<Currency, 3>& from) {
  for (int c = 0; c < 3; ++c) into[c] += from[c];
}

// A counter of the shift file summed over the cuts: a damaged file's counts
// may pass the counter's range, as its amounts may pass an amount's.
void AddCount(int32_t& into, int32_t from) {
  // The builtin stores the wrapped result in `into` even when it reports overflow, so after the
  // throw the counter must be discarded. Consolidate does so by summing into a local record.
  if (__builtin_add_overflow(into, from, &into)) throw std::overflow_error("contador fuera de rango");
}

}  // namespace

// The format is built from context_, not from the moved-from parameter. This relies on context_
// being declared before format_numeros_ in the class. Two decimals give "%14.2n".
TCashCount::TCashCount(TCashCountContext context)
    : context_(std::move(context)), format_numeros_("%14." + std::to_string(context_.DecimalAllowMto) + "n") {}

std::string TCashCount::FormatMonto(Currency value) const { return Format(format_numeros_, {value}); }

// Kinds 1 and 2 map to ParamMoneda[0] and [1]. A kind outside 0 to 2, or an unknown item of a
// foreign currency, yields an empty string.
std::string TCashCount::GetMoneda(int kind, int item) const {
  if (kind == 0) return item == 3 ? context_.SimboloMonedaLocal : context_.MonedaLocal;
  if (kind != 1 && kind != 2) return {};
  const TParamMoneda& m = context_.ParamMoneda[kind - 1];
  switch (item) {
    case 1: return m.Code;
    case 2: return m.Name;
    case 3: return m.Symbol;
    default: return {};
  }
}

// The index is always 0, 1 or 2, which lets PutTotalesCorte use it directly as a subscript. A code
// that is not found, a form whose origin is not 3, and a foreign form matching neither company
// currency all count as currency 0.
std::pair<int, std::string> TCashCount::GetIndexOtrasFormasPago(const std::string& code) const {
  const std::optional<TFormaPagoInfo> form = context_.FormaPago ? context_.FormaPago(code) : std::nullopt;
  if (!form) return {0, "Decripción No Disponible"};
  int index = 0;
  if (form->OrigenPago == 3) {
    if (form->Moneda == context_.ParamMoneda[0].Code) {
      index = 1;
    } else if (form->Moneda == context_.ParamMoneda[1].Code) {
      index = 2;
    }
  }
  return {index, form->Descripcion};
}

// The kind is a position in kNames, so the order of the names is fixed; a kind outside 0 to 8
// gives an empty name.
std::string TCashCount::GetNamePago(int kind) {
  static const char* const kNames[] = {"Efectivo",       "Cheque",    "T.Débito",  "T.Crédito",    "Retención",
                                       "Financiamiento", "Adelantos", "Apartados", "Transferencia"};
  return kind >= 0 && kind < 9 ? kNames[kind] : "";
}

Currency TCashCount::GetMto(const RegTurnosVentas& cut) {
  return cut.MontoBruto - cut.MontoDescuentos + cut.MontoImpuesto1 + cut.MontoFlete + cut.MontoImpuesto2;
}

// Change is stored as a positive amount and subtracted here. Opening 100, entries 50, exits 30,
// movements 500 and change 20 give 600. The index is not checked and must be 0 to 2.
Currency TCashCount::Total(int c) const {
  const auto& row = array_corte_[c];
  return row[kApertura] + row[kEntradas] - row[kSalidas] + row[kMovimientos] - row[kCambio];
}

std::string TCashCount::TotalManejoText(int c) const {
  return "Total " + GetMoneda(c, 2) + ": " + FormatMonto(total_manejo_[c]);
}

// Replaces the previous file's state, lists and totals before reading the new records. If the file
// has no cut, nothing is shown and Shown() stays false.
void TCashCount::Load(TShiftContents contents) {
  records_ = std::move(contents.Records);
  cut_records_.clear();
  cortes_.clear();
  resumen_.clear();
  pagos_.clear();
  manejo_.clear();
  array_corte_ = {};
  total_manejo_ = {};
  consolidando_ = false;
  shown_ = false;
  for (std::size_t i = 0; i < records_.size(); ++i) {
    const TShiftRecord& record = records_[i];
    // Type 0 marks a cut; the other records are drawer movements, picked up later by
    // LoadManejoCaja.
    if (record.Data.TipoRecord != 0) continue;
    TNodoListaArqueo node;
    node.Descripcion = Trimmed(record.Data.NameTurno + ": " + record.Data.MachineName);
    node.Status = record.Data.CierreHecho;
    node.Valor = Currency::FromInteger(record.Number + 1);
    // cut_records_ and cortes_ grow together, so an index into Cortes() also finds the cut's place
    // in records_.
    cut_records_.push_back(i);
    cortes_.push_back(std::move(node));
  }
  if (!cortes_.empty()) ShowCut(cortes_.size() - 1);
}

// An index out of range returns before anything changes, so a consolidation on show also stays.
void TCashCount::ShowCut(std::size_t index) {
  if (index >= cut_records_.size()) return;
  consolidando_ = false;
  transacciones_ = records_[cut_records_[index]].Data;
  LoadDetalleCorte();
  // A cut's movements are the records that follow it up to the next cut. With cuts at records 0
  // and 3, showing the first cut reads records 1 and 2.
  LoadManejoCaja(cut_records_[index] + 1, true);
  PutTotalesCorte();
  shown_ = true;
}

// Sums the cuts into the local record z and touches the members only once the whole sum has
// succeeded. Calling it with fewer than two cuts, or while already consolidated, does nothing.
void TCashCount::Consolidate() {
  if (!CanConsolidate()) return;
  RegTurnosVentas z;
  z.TipoRecord = 0;
  bool first = true;
  try {
    for (std::size_t at : cut_records_) {
      const RegTurnosVentas& cut = records_[at].Data;
      // These plain assignments run for each cut, so the last cut's values remain in z.
      z.ActualRandom = cut.ActualRandom;
      z.ActualTurno = cut.ActualTurno;
      z.NameTurno = cut.NameTurno;
      z.MachineName = cut.MachineName;
      z.MachineUsersCode = cut.MachineUsersCode;
      z.MachineUsersName = cut.MachineUsersName;
      z.FechaInicio = cut.FechaInicio;
      z.FechaFinal = cut.FechaFinal;
      z.HoraInicio = cut.HoraInicio;
      z.HoraFinal = cut.HoraFinal;
      z.CierreHecho = cut.CierreHecho;
      // The first invoice number is taken from the first cut and the last one from the final cut,
      // so the range spans the whole file.
      if (first) z.FacturaInicio = cut.FacturaInicio;
      z.FacturaFinal = cut.FacturaFinal;
      first = false;
      Add3(z.MontoApertura, cut.MontoApertura);
      Add3(z.MontoEntradas, cut.MontoEntradas);
      Add3(z.MontoSalidas, cut.MontoSalidas);
      Add3(z.MontoAdelantos, cut.MontoAdelantos);
      Add3(z.MontoAbonoApartado, cut.MontoAbonoApartado);
      z.MontoBruto += cut.MontoBruto;
      z.MontoSaldo += cut.MontoSaldo;
      z.MontoFlete += cut.MontoFlete;
      z.MontoDescuentos += cut.MontoDescuentos;
      z.MontoGravable1 += cut.MontoGravable1;
      z.MontoGravable2 += cut.MontoGravable2;
      z.MontoExento1 += cut.MontoExento1;
      z.MontoExento2 += cut.MontoExento2;
      z.MontoImpuesto1 += cut.MontoImpuesto1;
      z.MontoImpuesto2 += cut.MontoImpuesto2;
      z.MontoEfectivo += cut.MontoEfectivo;
      z.MontoCheques += cut.MontoCheques;
      z.MontoTDebito += cut.MontoTDebito;
      z.MontoTCredito += cut.MontoTCredito;
      z.MontoCesta1 += cut.MontoCesta1;
      z.MontoCesta2 += cut.MontoCesta2;
      z.MontoCesta3 += cut.MontoCesta3;
      z.MontoCesta4 += cut.MontoCesta4;
      z.MontoApartados += cut.MontoApartados;
      AddCount(z.NFacturas, cut.NFacturas);
      AddCount(z.NDevoluciones, cut.NDevoluciones);
      z.NProductos += cut.NProductos;
      z.MtoApartados += cut.MtoApartados;
      AddCount(z.NApartados, cut.NApartados);
      z.AdelantosEmitidos += cut.AdelantosEmitidos;
      z.AdelantosAplicados += cut.AdelantosAplicados;
      AddCount(z.NAdelantosAplicados, cut.NAdelantosAplicados);
      AddCount(z.NAbonoApartados, cut.NAbonoApartados);
      AddCount(z.NAdelantos, cut.NAdelantos);
      z.MontoPagos += cut.MontoPagos;
      z.MtoRetenciones += cut.MtoRetenciones;
      z.MtoTransfer += cut.MtoTransfer;
      z.MtoNetCuracao += cut.MtoNetCuracao;
      z.MontoExcluido1 += cut.MontoExcluido1;
      z.MontoExcluido2 += cut.MontoExcluido2;
      for (const RegOtrosPagos& entry : cut.ArrayOtrosPagos) {
        if (!InUse(entry)) continue;
        // Payments merge by code alone: code "05" with 10 in one cut and 15 in another becomes one
        // entry of 25.
        Merge(z.ArrayOtrosPagos, entry, false, [&](const RegOtrosPagos& e) { return e.CodePago == entry.CodePago; });
      }
      for (const RegOtrosPagos& entry : cut.NodoVueltos) {
        if (!InUse(entry)) continue;
        // Change also needs the origin to match, because NombreCambio reads the same code as a
        // payment kind when the origin is 0 and as a payment form otherwise. Merging on the code
        // alone would mix the two.
        Merge(z.NodoVueltos, entry, true, [&](const RegOtrosPagos& e) {
          return e.OrigenPago == entry.OrigenPago && e.CodePago == entry.CodePago;
        });
      }
    }
  } catch (const std::overflow_error&) {
    // Nothing of the sum is kept: the cut shown stays.
    throw std::overflow_error("la suma de los cortes excede el rango de un monto o de un contador; "
                              "el archivo de turnos está dañado.");
  }
  // Set before LoadDetalleCorte, which prints "Z" or "X" from this flag. It also makes
  // CanConsolidate false until a cut is shown or a file loaded.
  consolidando_ = true;
  transacciones_ = std::move(z);
  LoadDetalleCorte();
  // Starts at record 0 and does not stop at cuts, so the movements of the whole file are listed.
  LoadManejoCaja(0, false);
  PutTotalesCorte();
  shown_ = true;
}

void TCashCount::AddResumen(const std::string& titulo, const std::string& texto) {
  TNodoListaArqueo node;
  node.Titulo = titulo;
  node.Descripcion = texto;
  resumen_.push_back(std::move(node));
}

// Zero amounts leave no line. The currency index is stored as text in Descripcion because Key()
// joins it to the kind for sorting, and the ticket reads it back to choose the symbol.
void TCashCount::AddPago(int kind, const std::string& titulo, int currency, Currency amount, bool status) {
  if (amount == Currency()) return;
  TNodoListaArqueo node;
  node.EsCambio = kind;
  node.Titulo = Trimmed(titulo);
  node.Descripcion = std::to_string(currency);
  node.Valor = amount;
  node.Status = status;
  pagos_.push_back(std::move(node));
}

// With origin 0 the code is a number for GetNamePago: "1" gives "Cheque". A code such as "1a" is
// not consumed to its end and is returned as written, as is a blank one. A number outside the
// known kinds, such as "12", gives an empty name.
std::string TCashCount::NombreCambio(const RegOtrosPagos& entry) const {
  if (entry.OrigenPago != 0) return GetIndexOtrasFormasPago(entry.CodePago).second;
  // A kind written as anything but a number is named as written.
  int kind = 0;
  const std::string code = Trimmed(entry.CodePago);
  const auto [end, error] = std::from_chars(code.data(), code.data() + code.size(), kind);
  if (error != std::errc() || end != code.data() + code.size()) return entry.CodePago;
  return GetNamePago(kind);
}

// Rebuilds the summary and payment lists from transacciones_, for a single cut and for the
// consolidation alike. Both lists are cleared first, since the helpers only append. Most summary
// lines depend on a count or amount not being zero.
void TCashCount::LoadDetalleCorte() {
  const RegTurnosVentas& t = transacciones_;
  resumen_.clear();
  const auto monto = [this](Currency value) { return FormatMonto(value); };
  AddResumen("Corte : ", consolidando_ ? "Z" : "X");
  AddResumen("Estatus : ", t.CierreHecho ? "Cerrado" : "Activo");
  AddResumen("Usuario :", t.MachineUsersName);
  AddResumen("Equipo  :", t.MachineName);
  if (!Trimmed(context_.SerialPrinterFiscal).empty()) AddResumen("Serial Equipo  :", context_.SerialPrinterFiscal);
  if (context_.NoEstacion > 0) AddResumen("No.Estación:", std::to_string(context_.NoEstacion));
  if (!t.NameTurno.empty()) AddResumen("Turno   :", t.NameTurno);
  std::string fecha = FormatDateTime("dd/mm/yy", t.FechaInicio);
  std::string hora = FormatDateTime(FormatSettings().ShortTimeFormat, t.HoraInicio);
  // An end date above zero turns both date and time into ranges; otherwise only the start is
  // shown.
  if (t.FechaFinal > 0) {
    fecha += " al " + FormatDateTime("dd/mm/yy", t.FechaFinal);
    hora += " al " + FormatDateTime(FormatSettings().ShortTimeFormat, t.HoraFinal);
  }
  AddResumen("Fecha   :", fecha);
  AddResumen("Hora    :", hora);
  if (t.NFacturas > 0) AddResumen("No.Facturas :", std::to_string(t.NFacturas));
  if (t.NDevoluciones > 0) AddResumen("No.Devoluciones : ", std::to_string(t.NDevoluciones));
  if (t.NApartados > 0) AddResumen("No." + context_.TituloApartados, std::to_string(t.NApartados));
  if (t.MtoApartados != Currency()) AddResumen("Monto." + context_.TituloApartados, monto(t.MtoApartados));
  if (t.NProductos > Currency()) {
    // Quantities with a fraction get two decimals and whole ones none: 12.5 differs from its
    // truncated value 12, while 12 does not.
    const bool fraction = t.NProductos.TruncTo(0) != t.NProductos;
    AddResumen("Cantidad Productos : ", Format(fraction ? "%8.2n" : "%8.0n", {t.NProductos}));
  }
  AddResumen("Ventas Brutas :", monto(t.MontoBruto));
  if (t.MontoDescuentos != Currency()) AddResumen("Descuentos:", monto(t.MontoDescuentos));
  if (t.MontoImpuesto1 != Currency()) AddResumen("I.V.A. : ", monto(t.MontoImpuesto1));
  if (t.MontoFlete != Currency()) AddResumen(context_.NameFleteVenta + ":", monto(t.MontoFlete));
  if (GetMto(t) != Currency()) AddResumen("Monto Neto : ", monto(GetMto(t)));
  for (int c = 0; c < 3; ++c) {
    const std::string name = c == 0 ? "" : GetMoneda(c, 2);
    if (t.MontoAdelantos[c] != Currency()) AddResumen("Adelantos Recibidos " + name, monto(t.MontoAdelantos[c]));
  }
  for (int c = 0; c < 3; ++c) {
    const std::string name = c == 0 ? "" : GetMoneda(c, 2);
    if (t.MontoAbonoApartado[c] != Currency()) AddResumen("Abono Apartados " + name, monto(t.MontoAbonoApartado[c]));
  }
  if (t.MontoPagos != Currency()) AddResumen("Pagos : ", monto(t.MontoPagos));

  pagos_.clear();
  for (int c = 0; c < 3; ++c) AddPago(0, "Monto Apertura", c, t.MontoApertura[c], false);
  AddPago(1, "Efectivo", 0, t.MontoEfectivo, t.CierreHecho);
  AddPago(1, "Transferencias", 0, t.MtoTransfer, t.CierreHecho);
  AddPago(1, "Cheques", 0, t.MontoCheques, t.CierreHecho);
  AddPago(1, "Tarjeta Débito", 0, t.MontoTDebito, t.CierreHecho);
  AddPago(1, "Tarjeta Crédito", 0, t.MontoTCredito, t.CierreHecho);
  AddPago(1, "Ventas Crédito", 0, t.MontoSaldo, false);
  AddPago(1, "Adelantos Aplicados", 0, t.AdelantosAplicados, false);
  AddPago(1, "Retenciones", 0, t.MtoRetenciones, false);
  AddPago(1, "Adelantos Emitidos", 0, t.AdelantosEmitidos, false);
  AddPago(1, context_.NoMonetaria[0], 0, t.MontoCesta1, false);
  AddPago(1, context_.NoMonetaria[1], 0, t.MontoCesta2, false);
  for (const RegOtrosPagos& entry : t.ArrayOtrosPagos) {
    if (!InUse(entry)) continue;
    // MontoPago is in the form's own currency here, so the index that comes with the title decides
    // under which currency the line is listed.
    const auto [index, title] = GetIndexOtrasFormasPago(entry.CodePago);
    AddPago(1, title, index, entry.MontoPago, t.CierreHecho);
  }
  // One change entry holds an amount for each of the three currencies and can give up to three
  // lines. They are negated, so change given lists as a negative amount, while PutTotalesCorte
  // adds the same fields unsigned.
  for (const RegOtrosPagos& entry : t.NodoVueltos) {
    if (!InUse(entry)) continue;
    const std::string title = "Cambio " + NombreCambio(entry);
    AddPago(2, title, 0, -entry.MontoPagoBolivares, false);
    AddPago(2, title, 1, -entry.MontoPago, false);
    AddPago(2, title, 2, -entry.MtoUltimoPago, false);
  }
  // Keys are two digits, kind then currency, so text order is enough: "00" opening, "10" and "12"
  // payments, "20" change. The stable sort keeps lines with equal keys in the order they were
  // added above.
  std::stable_sort(pagos_.begin(), pagos_.end(),
                   [](const TNodoListaArqueo& a, const TNodoListaArqueo& b) { return a.Key() < b.Key(); });
}

// Lists drawer movements from first_record on and sums them per currency. The flag decides what a
// cut record does: end the list for a single cut, or be passed over for the consolidation.
void TCashCount::LoadManejoCaja(std::size_t first_record, bool stop_at_next_cut) {
  manejo_.clear();
  total_manejo_ = {};
  for (std::size_t i = first_record; i < records_.size(); ++i) {
    const RegTurnosVentas& r = records_[i].Data;
    if (r.TipoRecord == 0) {
      if (stop_at_next_cut) break;
      continue;
    }
    for (int c = 0; c < 3; ++c) {
      // A movement carries its signed amounts in MontoApertura, the field that holds the opening
      // amounts in a cut. Each currency that is not zero gets its own line, so one record can give
      // up to three.
      const Currency amount = r.MontoApertura[c];
      if (amount == Currency()) continue;
      TNodoListaArqueo node;
      node.Titulo = Trimmed(r.DetalleVale[0]);
      node.Descripcion = std::to_string(c);
      node.Valor = amount;
      // The sign sets the direction: a positive amount is an entry, a negative one an exit. Valor
      // keeps its sign, so the total below is net.
      node.Status = amount > Currency();
      manejo_.push_back(std::move(node));
      total_manejo_[c] += amount;
    }
  }
}

// Fills the drawer table that Total() reads. It is reset first because payments and change are
// accumulated with +=, and amounts from the cut shown before would otherwise remain.
void TCashCount::PutTotalesCorte() {
  const RegTurnosVentas& t = transacciones_;
  array_corte_ = {};
  for (int c = 0; c < 3; ++c) {
    array_corte_[c][kApertura] = t.MontoApertura[c];
    array_corte_[c][kEntradas] = t.MontoEntradas[c];
    array_corte_[c][kSalidas] = t.MontoSalidas[c];
  }
  // Only these five payment kinds enter the national movements directly. Credit sales,
  // withholdings and advances appear in the payment list but are not added here.
  array_corte_[0][kMovimientos] = t.MontoEfectivo + t.MtoTransfer + t.MontoCheques + t.MontoTDebito + t.MontoTCredito;
  for (const RegOtrosPagos& entry : t.ArrayOtrosPagos) {
    if (!InUse(entry)) continue;
    // A foreign form adds to its own currency's row. Forms that resolve to index 0 join the
    // national sum above, so this must come after that assignment.
    array_corte_[GetIndexOtrasFormasPago(entry.CodePago).first][kMovimientos] += entry.MontoPago;
  }
  for (const RegOtrosPagos& entry : t.NodoVueltos) {
    if (!InUse(entry)) continue;
    array_corte_[0][kCambio] += entry.MontoPagoBolivares;
    array_corte_[1][kCambio] += entry.MontoPago;
    array_corte_[2][kCambio] += entry.MtoUltimoPago;
  }
}
