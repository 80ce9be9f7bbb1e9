/*
 * Fills the components of a printed sales document with values from its header, lines and
 * payments. RegisterSalesVariables hooks the header and line routines into the shared registry;
 * for each call they build a short-lived TSalesVariables, whose two Assign methods turn a variable
 * index into a value. Amounts usually pass through a subtotal, then a currency conversion, and
 * then the value binder that writes them. State that must survive between calls lives in the job,
 * such as the current withholding, or in the component's hint, which keeps the "!" mark.
 */
#include "printing/sales_variables.h"

#include <exception>

#include "core/data/data_modules.h"
#include "core/data/table_state_guard.h"
#include "core/environment.h"
#include "core/even_rounding.h"
#include "core/kelvo_library.h"
#include "core/pascal_format.h"
#include "core/settings.h"
#include "core/whole_number.h"
#include "engine/dataset/nuxtor_table.h"
#include "printing/charges_matrix.h"
#include "printing/company_variables.h"
#include "printing/document_amounts.h"
#include "printing/engine_utilities.h"
#include "printing/print_job.h"
#include "printing/value_binder.h"
#include "core/qt_text.h"

namespace {

// Returns a reference to the one static pointer, so that Install can assign through it. It is null
// until something is installed, and nothing here deletes the object, so whoever installs it must
// clear it before destroying it.
TFinancingBills*& InstalledBills() {
  static TFinancingBills* bills = nullptr;
  return bills;
}

const Currency kHundred = Currency::FromInteger(100);

// a × b, and a × b ÷ c (0 when c is 0), exact before the one rounding.
Currency Times(Currency a, Currency b) { return MulEven(a, b); }
Currency TimesOver(Currency a, Currency b, Currency c) { return MulDivEven(a, b, c); }
// Inherits the zero result for a zero divisor, which callers rely on when a factor or a capacity
// is not set.
Currency Over(Currency a, Currency b) { return TimesOver(a, Currency::FromInteger(1), b); }

bool IsWholeNumber(const QString& text, int& value) {
  const std::optional<int32_t> number = WholeNumber(text.toStdString());
  // Text that is not a whole number leaves 0 in `value`, so the returned flag has to be checked to
  // tell it from a real 0.
  value = number.value_or(0);
  return number.has_value();
}

// A field of the row whose primary key is `code`; empty for an empty code,
// a closed table or a row not found.
QString Lookup(nuxtor::TNUXTORTable& table, const QString& code, const std::string& field) {
  if (code.trimmed().isEmpty() || !table.Active()) return {};
  int number = 0;
  const bool whole = IsWholeNumber(code, number);
  // Taken before the refresh and the index change below, because the table is shared and its
  // callers may be in the middle of reading it.
  TTableStateGuard restore(table);
  table.Refresh();
  // An empty index name selects the primary key, which FindKey then searches.
  table.SetIndexName("");
  const nuxtor::TField* key = table.IndexFieldCount() > 0 ? table.IndexFields(0) : nullptr;
  const bool numeric_key = key && key->DataType() != nuxtor::ftString;
  // A code such as "A12" cannot match a numeric key, so the search is skipped and the answer is
  // empty.
  if (numeric_key && !whole) return {};
  const bool found = numeric_key ? table.FindKey({nuxtor::Variant(static_cast<int32_t>(number))})
                                 : table.FindKey({nuxtor::Variant(code.trimmed().toStdString())});
  return found ? Q(table.FieldByName(field)->AsString()) : QString();
}

bool HasBandTagged(TPrintJob& job, int tag) {
  // Without a runner there is no layout to look through, so the answer is false.
  if (!job.Runner()) return false;
  for (const LayoutBand& band : job.Runner()->Document().Bands)
    if (band.Tag == tag) return true;
  return false;
}

}  // namespace

void TFinancingBills::Install(TFinancingBills* bills) { InstalledBills() = bills; }
TFinancingBills* TFinancingBills::Installed() { return InstalledBills(); }

// Conversions, discounts and taxes here round through this one call, so that they share the same
// arguments.
Currency RoundedAmount(Currency value) {
  return TruncDecimalAllow(true, value, 0, true);
}

// Adds the amount shown in a component's caption to the job's slot for the code in its hint.
// Captions of 100 and 50 under one hint leave 150 in that slot. Slots fill from the front, and the
// first empty one ends the search, so there must be no gap before a used slot. When the slots are
// full and none matches, the amount is dropped.
void InsertMontoTotal(TPrintJob& job, const LayoutComponent& component) {
  Currency value;
  const bool number = TryStrToCurr(Convert_Mask(component.Caption.toStdString(), 2), value);
  for (TRegCargos& cargo : job.NodoCargos) {
    if (cargo.Code.isEmpty()) {
      cargo.Code = component.Hint;
      // A caption that is not a number still claims the slot, with 0. For a code that already has
      // a slot it changes nothing.
      cargo.Monto = number ? value.ToDouble() : 0;
      return;
    }
    if (cargo.Code == component.Hint) {
      if (number) cargo.Monto += value.ToDouble();
      return;
    }
  }
}

TSalesVariables::TSalesVariables(TPrintJob& job, const RegEncOperacion& header, SettingsReader settings)
    : job_(job), enc_(header), settings_(std::move(settings)) {}

std::optional<std::string> TSalesVariables::Setting(const std::string& field) const {
  // A reader given to the constructor replaces the normal lookup completely: when it has no value,
  // the job's settings are not tried.
  if (settings_) return settings_(field);
  return TDocumentAmounts(job_).Setting(field);
}

bool TSalesVariables::AlwaysNacional() const { return job_.NodoLocal && job_.NodoLocal->DataFile.AlwaysMonedaNacional; }

// Positions count from 1, so position 1 is element 0. Outside the list the result is null, and an
// entry may itself hold no item, so callers must test it.
const RegItemsProducto* TSalesVariables::Line(int position) const {
  if (!job_.ArrayItems || position < 1 || position > static_cast<int>(job_.ArrayItems->size())) return nullptr;
  return (*job_.ArrayItems)[static_cast<std::size_t>(position - 1)].Item.get();
}

Currency TSalesVariables::SubTotal(int code, const LayoutComponent& component, Currency amount) const {
  // Subtotals need the layout held by the runner; without one the amount passes through unchanged.
  if (!job_.Runner()) return amount;
  return TDocumentAmounts(job_).GetSubTotal(code, job_.Runner()->Document(), component, amount);
}

void TSalesVariables::Amount(LayoutComponent& component, Currency value, bool es_moneda, QChar suffix) {
  TValueBinder(job_).ReviewMontoLetras(component, value, true, es_moneda, suffix, false);
}

void TSalesVariables::Text(LayoutComponent& component, const QString& text) {
  TValueBinder(job_).ReviewBarCode(component, text);
}

void TSalesVariables::Quantity(LayoutComponent& component, Currency value, bool decimal) {
  TValueBinder(job_).ReviewMontoLetras(component, value, decimal, false, u' ', decimal);
}

// ---- Currency conversion.

Currency TSalesVariables::ConvertCambio(LayoutComponent& component, Currency amount) const {
  // A factor of 0 means that no conversion applies. With a factor of 36, an amount of 10 becomes
  // 360 when the format uses national currency throughout or the label carries "!", and stays 10
  // otherwise.
  const Currency factor = enc_.Total_FactorCambio;
  if (factor == Currency()) return amount;
  if (AlwaysNacional()) return Times(amount, factor);
  if (component.Class == ComponentClass::Label &&
      (component.Caption.contains(u'!') || component.Hint.contains(u'!'))) {
    // The mark is kept in the hint, so a later call on the same label still finds it once the
    // caption has been replaced by a value. The rest of the hint is lost.
    component.Hint = QStringLiteral("!");
    return Times(amount, factor);
  }
  return amount;
}

// Handles the financing amounts, where the "!" mark works the other way round from ConvertCambio:
// a marked label keeps the amount, and an unmarked one is divided by the factor if the payment
// currency differs. With a factor of 36, 360 prints as 10.
Currency TSalesVariables::ConvertCambioInteres(LayoutComponent& component, Currency amount) const {
  const Currency factor = enc_.Total_FactorCambio;
  const bool other_currency = enc_.MonedaOp != enc_.Total_MonedaPago;
  // National formats multiply by the factor only if document and payment share a currency;
  // otherwise the amount is used as it stands.
  if (AlwaysNacional()) return factor != Currency() && !other_currency ? Times(amount, factor) : amount;
  if (component.Class != ComponentClass::Label) return amount;
  if (component.Caption.contains(u'!') || component.Hint.contains(u'!')) {
    component.Hint = QStringLiteral("!");
    return amount;
  }
  // Without a factor the amount cannot be converted, so 0 is returned instead of a figure in the
  // wrong currency.
  if (other_currency) return factor == Currency() ? Currency() : RoundedAmount(Over(amount, factor));
  return amount;
}

// ---- Lookups.

QString TSalesVariables::FindMonedas(int32_t code) const {
  TKelvoDataModules* data = job_.Data();
  if (!data) return {};
  try {
    // Must stay in scope until the lookup is done, since Lookup returns nothing for a closed
    // table.
    const TMonedasAbiertas open(data->BancosFiles);
    return Lookup(data->BancosFiles.FM_MONEDAS, QString::number(code), "FM_DESCRIPCION");
  } catch (const std::exception&) {
    return {};  // a currency table that cannot be read names no currency
  }
}

QString TSalesVariables::FindInstitucion(int selector, const QString& code, const QString& detail) const {
  // The detail is the fallback: with no data modules, no code or no matching row, it comes back
  // alone.
  QString result = detail;
  TKelvoDataModules* data = job_.Data();
  if (!data) return result;
  if (selector == 0 || selector == 1) {
    const int kind = job_.SourceOpePrint;
    // Kind 20 and the purchase kinds read the bank table; other kinds read the institutions. This
    // choice has no effect for selector 1, which reads the card table.
    const bool banks = kind == 20 || TransaccionesdeCompras.Contains(static_cast<TOpInventario>(kind));
    nuxtor::TNUXTORTable& table = selector == 1 ? data->ClientesFiles.FTJ_TARJETA
                                  : banks        ? data->BancosFiles.FB_BANCO
                                                 : data->BancosFiles.FIF_INSTITUCION;
    const std::string field = selector == 1 ? "FTJ_DESCRIPCION" : banks ? "FB_DESCRIPCION" : "FIF_DESCRIPCION";
    if (code.isEmpty()) return result;
    const QString name = Lookup(table, code, field);
    // Ends in a blank because GetCancelado appends several of these to one text: "Alfa" with
    // detail "0123" gives "Alfa:0123 ".
    if (!name.isEmpty()) result = name + u':' + detail + u' ';
    return result;
  }
  if (selector == 2) {
    // The classifications are opened for the call when nobody holds them.
    nuxtor::TNUXTORTable own;
    const TKelvoSettings& s = Settings();
    data->SistemaFiles.Openfiles(own, "Sclasificacion" + s.EXTDATOS, s.DATABASEPATH + s.DATAPATH,
                                 &data->SistemaFiles.qzDataBaseI, true);
    const QString name = Lookup(own, code, "FCL_NOMBRE");
    // The name has already been copied out, so the table can be closed before the result is used.
    own.Close();
    if (!name.isEmpty()) result = name;
  }
  return result;
}

Currency TSalesVariables::FindCapacidad() const {
  TKelvoDataModules* data = job_.Data();
  // Reads whichever product row is current and does not search for one. A closed table or a
  // missing field gives 0.
  if (!data || !data->DataModuleTrans.FSOURCE_INV.Active()) return Currency();
  nuxtor::TField* field = data->DataModuleTrans.FSOURCE_INV.FindField("FI_CAPACIDAD");
  return field ? field->AsCurrency() : Currency();
}

// ---- Payments.

Currency TSalesVariables::ReviewFactor(Currency value, bool apply_factor, Currency& g) const {
  // Converts in one of two ways. National formats leave the value alone and hand the factor back
  // in `g` for the caller to multiply: 10 with factor 36 prints as 360. Other formats with payment
  // window 1 divide the value here, so 360 becomes 10, and `g` stays 1. Callers must therefore
  // apply `g` themselves.
  const Currency factor = enc_.Total_FactorCambio;
  g = Currency::FromInteger(1);
  if (AlwaysNacional()) {
    // Window 1, or window 0 with two different currencies, suppresses the factor, so `g` stays 1.
    const bool own_window = enc_.Total_VtanaPago == 1 || (enc_.Total_VtanaPago == 0 && enc_.MonedaOp != enc_.Total_MonedaPago);
    if (factor != Currency() && !own_window) g = factor;
  } else if (enc_.Total_VtanaPago == 1 && factor != Currency() && apply_factor) {
    value = RoundedAmount(Over(value, factor));
  }
  return value;
}

// Goes once through the payment slots, and `mode` decides which of them count and whether they are
// summed, counted or named. With a component, the result is printed and 0 is returned; to get the
// sum itself, a caller passes null.
Currency TSalesVariables::GetCancelado(int mode, int kind_code, bool review_factor, bool apply_factor, bool es_numero,
                                       LayoutComponent* component) {
  Currency value;
  QString text;
  QChar suffix = u' ';
  int count = 0;
  const bool local_currency = QString::number(enc_.MonedaOp) == Q(Settings().CodigoMonedaLocal);
  const auto institution = [&](int selector, const RegFormadePago& slot) {
    // Appends, so several payments of one type print one after the other.
    text += FindInstitucion(selector, Q(slot.BancoTarjeta.str()), Q(slot.Detalle.str()));
  };
  for (const RegFormadePago& slot : enc_.Total_RegistroCancelado) {
    // Takes slots of origin 0 with a positive amount. Slots of origin 1 are handled by
    // GetCanceladoOtroMontos.
    if (slot.OrigenPago != 0 || slot.MontoPago <= Currency()) continue;
    const int type = slot.TipoPago;
    const std::string bank = slot.BancoTarjeta.str();
    switch (mode) {
      case 0: if (type == 0) value += slot.MontoPago; break;
      case 1: if (type == 1) value += slot.MontoPago; break;
      case 2: if (type == kind_code) institution(0, slot); break;
      case 3: if (type == 3) value += slot.MontoPago; break;
      case 4: if (type == 3) institution(1, slot); break;
      case 5: if (type == 2) value += slot.MontoPago; break;
      case 6: if (type == 2) institution(0, slot); break;
      case 7:
      case 9:
      case 10: if (type == kind_code) value += slot.MontoPago; break;
      case 8:
        if (type == kind_code)
          value = TimesOver(slot.MontoPago, kHundred, enc_.Total_Neto - enc_.Total_Imp1Moneda - enc_.Total_Imp2Moneda);
        suffix = u'%';
        break;
      case 11: if (type == 7) value += slot.MontoPago; break;
      case 12: if (type == kind_code) ++count; break;
      // Modes 13 and 14 split the type 0 payments by their bank code, and both give 0 unless the
      // document is in the local currency. Mode 14 sums MontoBsViejos instead of the paid amount.
      case 13: if (type == 0 && (bank == "0" || bank.empty()) && local_currency) value += slot.MontoPago; break;
      case 14: if (type == 0 && bank == "1" && local_currency) value += slot.MontoBsViejos; break;
      case 15:
      case 16:
      // Modes 15, 16 and 17 stand for payment types 80, 81 and 82.
      case 17: if (type == mode + 65) value += slot.MontoPago; break;
      case 18: if (type == 8) value += slot.MontoPago; break;
      case 19: if (type == 8) institution(0, slot); break;
      default: break;
    }
  }
  // Set again after the loop so that the sign also prints when no slot matched.
  if (mode == 8) suffix = u'%';
  if (mode == 12) value = Currency::FromInteger(count);
  if (!es_numero) {
    if (component) Text(*component, text);
    return Currency();
  }
  Currency g = Currency::FromInteger(1);
  // Kept from before the factor, because the branch without a factor below must print the plain
  // value. The payment count of mode 12 is such a case.
  const Currency raw = value;
  if (review_factor) value = ReviewFactor(value, apply_factor, g);
  if (component) {
    if (apply_factor) {
      TValueBinder(job_).ReviewMontoLetras(*component, Times(value, g), true, true, suffix, false);
    } else {
      TValueBinder(job_).ReviewMontoLetras(*component, raw, false, false, suffix, false);
    }
    return Currency();
  }
  // A caller that passes no component gets the amount with the factor already applied and must not
  // multiply again.
  return apply_factor ? Times(value, g) : value;
}

void TSalesVariables::GetCanceladoOtroMontos(int mode, LayoutComponent& component, bool review_factor,
                                             bool apply_factor) {
  const QString hint = component.Hint.trimmed();
  int form = 0;
  // The hint names the payment type to take. An empty one accepts every type, and one that is not
  // a whole number leaves the component untouched.
  if (!hint.isEmpty() && !IsWholeNumber(hint, form)) return;
  const RegEncOperacion& enc = job_.FormatEnc;
  if (mode == 1) {
    TKelvoDataModules* data = job_.Data();
    Text(component, data ? Lookup(data->SistemaFiles.F_FormasPago, hint, "PG_DESCRIPCION") : QString());
    return;
  }
  Currency sum;
  QString detail;
  for (const RegFormadePago& slot : enc.Total_RegistroCancelado) {
    // The counterpart of the filter in GetCancelado: these are the positive slots of origin 1.
    if (slot.OrigenPago != 1 || slot.MontoPago <= Currency()) continue;
    if (!hint.isEmpty() && slot.TipoPago != form) continue;
    sum += slot.MontoPago;
    // Overwritten by each match, so mode 3 prints the detail of the last slot, while mode 2 prints
    // the sum of them.
    detail = Q(slot.Detalle.str());
  }
  if (mode == 3) {
    Text(component, detail);
  } else if (mode == 2) {
    // Stays 1 without a factor review, so the product below leaves the sum as it is.
    Currency g = Currency::FromInteger(1);
    if (review_factor) sum = ReviewFactor(sum, apply_factor, g);
    Amount(component, Times(sum, g));
  }
}

// Prints one aspect of the withholding that job_.IxActRetencion points at. The position lives in
// the job, so several components can show the same withholding; the one that passes a non-zero
// `advance` moves on to the next and has to be filled last.
void TSalesVariables::GetDetalleRetencion(LayoutComponent& component, int what, int advance) {
  // Cleared first, so a layout with more places than withholdings leaves the extra labels and
  // images blank.
  if (component.Class == ComponentClass::Label) component.Caption.clear();
  else if (component.Class == ComponentClass::Image) TValueBinder(job_).ElaborarCodigoBarra(component, QString());
  const RegFormadePago* current = nullptr;
  int seen = 0;
  for (const RegFormadePago& slot : enc_.Total_RegistroCancelado)
    if (slot.TipoPago == 4 && ++seen == job_.IxActRetencion) {
      current = &slot;
      break;
    }
  // Past the last withholding the position stays where it is, since the advance at the end is not
  // reached.
  if (!current) return;
  const Currency factor = enc_.Total_FactorCambio;
  const bool other_currency = enc_.MonedaOp != enc_.Total_MonedaPago;
  switch (what) {
    case 1: {
      // The payment is brought into the document's currency first, because the amounts it is
      // compared with are in that currency.
      const Currency a = other_currency ? Over(current->MontoPago, factor) : current->MontoPago;
      const std::optional<std::string> modo = Setting("MODO_IVA");
      // With MODO_IVA at "0" the first tax alone is the base; with another value, or none, both
      // taxes are added.
      const Currency taxes =
          modo && *modo == "0" ? enc_.Total_Imp1Moneda : enc_.Total_Imp1Moneda + enc_.Total_Imp2Moneda;
      // A tax withholding is a percentage of the tax, another one of the net without taxes. So 75
      // withheld from a tax of 100 prints as 75%.
      const Currency over = current->RetencionIVA ? taxes
                                                  : enc_.Total_Neto - enc_.Total_Imp1Moneda - enc_.Total_Imp2Moneda;
      Amount(component, TimesOver(a, kHundred, over), true, u'%');
      break;
    }
    case 2:
      Text(component, FindInstitucion(2, Q(current->BancoTarjeta.str()), Q(current->Detalle.str())));
      break;
    case 3: Text(component, Q(current->Detalle.str())); break;
    case 4: {
      Currency p = Currency::FromInteger(1);
      // The factor applies once, and not when the payment is in another currency than the
      // document.
      if (AlwaysNacional() && factor != Currency() && !other_currency) p = factor;
      Amount(component, Times(current->MontoPago, p));
      break;
    }
    default: break;
  }
  job_.IxActRetencion += advance;
}

// ---- Sums over the lines.

Currency TSalesVariables::AplicarLosDescuentos(Currency amount) const {
  // The second discount applies to what the first leaves. For 100 with 10% and 5%, d is 10, then
  // 10 + 4.5 = 14.5, and 85.5 goes to the rounding. A percentage of 0 or below is ignored.
  const RegEncOperacion& enc = job_.FormatEnc;
  Currency d;
  if (enc.Total_Dcto1Porcent > Currency()) d = TimesOver(amount, enc.Total_Dcto1Porcent, kHundred);
  if (enc.Total_Dcto2Porcent > Currency()) d += TimesOver(amount - d, enc.Total_Dcto2Porcent, kHundred);
  return RoundedAmount(amount - d);
}

// Recomputes a base or a tax from the lines for the rate written in a label's hint, and returns
// `fallback`, the header's own figure, when the hint gives no usable rate. With hint "16", mode 8
// and a line of 2 at 50 taxed at 16, the sum is 100 and the result is 16, before discounts or
// freight.
Currency TSalesVariables::GetIndexIVA(bool apply_flete, int mode, Currency fallback,
                                      const LayoutComponent& component) {
  if (component.Class != ComponentClass::Label) return fallback;
  const QString hint = component.Hint.trimmed();
  // These modes add up exempt lines, so they work without a rate in the hint. A hint that is
  // present must still be a number.
  const bool exempt_mode = mode == 1 || mode == 5 || mode == 7 || mode == 10;
  if (hint.isEmpty() && !exempt_mode) return fallback;
  Currency rate;
  if (!hint.isEmpty() && !TryStrToCurr(hint.toStdString(), rate)) return fallback;
  Currency sum;
  // RealTotalItems limits the lines when it is positive, and the size of the list caps it, so the
  // index below stays in bounds.
  const int count = job_.ArrayItems ? std::min<int>(job_.RealTotalItems > 0 ? job_.RealTotalItems
                                                                            : static_cast<int>(job_.ArrayItems->size()),
                                                    static_cast<int>(job_.ArrayItems->size()))
                                    : 0;
  const bool tax2_mode = mode == 3 || mode == 4 || mode == 5 || mode == 9 || mode == 10 || mode == 11;
  for (int n = 0; n < count; ++n) {
    const RegItemsProducto* line = (*job_.ArrayItems)[static_cast<std::size_t>(n)].Item.get();
    if (!line) continue;
    bool taken = false;
    if (exempt_mode) {
      taken = tax2_mode ? line->IVA2EXENTO : line->IVA1EXENTO;
    } else if (tax2_mode) {
      taken = !line->IVA2EXENTO && line->IVA2 == rate;
    } else {
      // At rate 0, a line that carries an amount of the second tax is left out.
      taken = !line->IVA1EXENTO && line->IVA1 == rate && !(rate == Currency() && line->MontoImpuesto2 > Currency());
    }
    if (!taken) continue;
    // Modes up to 5 work with CostoPrecio, the higher ones with the discounted price.
    const Currency price = mode <= 5 ? line->CostoPrecio : line->PrecioConDescuento;
    sum += Times(price, line->Cantidad);
  }
  const TKelvoSettings& s = Settings();
  Currency freight;
  if (apply_flete && enc_.Total_FleteMoneda > Currency() && !exempt_mode) {
    // Freight goes to the base whose rate equals the configured one, so among labels of different
    // rates it is counted once.
    if (!tax2_mode && rate == s.MtoIva1) freight = enc_.Total_FleteMoneda;
    if (tax2_mode && rate == s.MtoIva2) freight = enc_.Total_FleteMoneda;
  }
  // The document discounts reduce the lines but not the freight, which is added afterwards.
  const Currency base = AplicarLosDescuentos(sum) + freight;
  // These four modes ask for the tax; the others return the base itself.
  if (mode == 2 || mode == 4 || mode == 8 || mode == 11) return RoundedAmount(TimesOver(base, rate, kHundred));
  return base;
}

Currency TSalesVariables::GetTotalPeso(bool one_line, int line_index) const {
  // Kind 27 takes the weight stored in its header and does not look at the lines.
  if (job_.SourceOpePrint == 27) return job_.FacturaEncabezado.Total_PesoDocumento;
  Currency total;
  if (!job_.ArrayItems) return total;
  for (std::size_t n = 0; n < job_.ArrayItems->size(); ++n) {
    // `line_index` counts from 0, unlike the line positions elsewhere, so the caller passes
    // position - 1.
    if (one_line && static_cast<int>(n) != line_index) continue;
    const RegItemsProducto* line = (*job_.ArrayItems)[n].Item.get();
    // Lines already processed are left out of the total, but a request for one line still gets its
    // weight.
    if (!line || (!one_line && line->RecordYaProcesado)) continue;
    Currency weight = Times(Times(line->PesoUnitario, line->Cantidad), line->CantDescarga);
    // A line sold in detail is counted in parts of a package. With unit weight 5, quantity 3 and
    // CantDescarga 1, the 15 is divided by a capacity of 10 to give 1.5; a capacity of 0 gives 0.
    if (line->VentaDetallada) weight = Over(weight, line->Capacity);
    total += weight;
  }
  return total;
}

// Adds up unit amounts times quantity over the lines not yet processed. Kind 0 takes the line
// discounts; 1 and 2 take product types 0, 2 and 3 at discounted and at sale price; 3 and 4 do the
// same for type 1. Another kind gives 0.
Currency TSalesVariables::GetDescuentoParcial(int kind) const {
  Currency total;
  if (job_.SourceOpePrint == 27 || !job_.ArrayItems) return total;
  for (const TDocumentEntry& entry : *job_.ArrayItems) {
    const RegItemsProducto* line = entry.Item.get();
    if (!line || line->RecordYaProcesado) continue;
    const bool sold = line->TipoProducto == 0 || line->TipoProducto == 2 || line->TipoProducto == 3;
    const bool service = line->TipoProducto == 1;
    switch (kind) {
      case 0: total += Times(line->Cantidad, line->DescuentoParcialMonto); break;
      case 1: if (sold) total += Times(line->Cantidad, line->PrecioConDescuento); break;
      case 2: if (sold) total += Times(line->Cantidad, line->PrecioDeVenta); break;
      case 3: if (service) total += Times(line->Cantidad, line->PrecioConDescuento); break;
      case 4: if (service) total += Times(line->Cantidad, line->PrecioDeVenta); break;
      default: break;
    }
  }
  return total;
}

Currency TSalesVariables::GetTotalProductos() const {
  // Kind 27 has no line quantities to add, so its serial entries are counted instead.
  if (job_.SourceOpePrint == 27) return Currency::FromInteger(job_.ArraySeriales ? static_cast<int64_t>(job_.ArraySeriales->size()) : 0);
  Currency total;
  if (!job_.ArrayItems) return total;
  for (const TDocumentEntry& entry : *job_.ArrayItems)
    if (entry.Item && !entry.Item->RecordYaProcesado) total += entry.Item->Cantidad;
  return total;
}

// Derives the exempt amount as what remains of the gross: 1000 less a base of 600 and discounts of
// 50 leaves 350. With MODO_IVA at "1" the second tax's base is taken off too. A negative remainder
// becomes 0.
Currency TSalesVariables::GetMontoExento() {
  Currency exempt = enc_.Total_Bruto - enc_.Total_BaseImponible - enc_.Total_Dcto1Moneda - enc_.Total_Dcto2Moneda;
  const std::optional<std::string> modo = Setting("MODO_IVA");
  if (modo && *modo == "1") exempt -= enc_.Total_BaseImponibleImp2;
  return exempt < Currency() ? Currency() : exempt;
}

// Gives 0 unless the document has a first tax and a discount rate, both positive. A rate of 2 on a
// base of 500 gives 10.
Currency TSalesVariables::GetMtoDctoIVA() const {
  if (enc_.Total_Imp1Moneda <= Currency() || enc_.Total_DctoIVA_Alicuota <= Currency()) return Currency();
  return RoundedAmount(TimesOver(enc_.Total_DctoIVA_Alicuota, enc_.Total_BaseImponible, kHundred));
}

// ---- Memos.

void TSalesVariables::PrepararDetalleGiros(LayoutComponent& memo) {
  // Lines are appended below, so without this a second fill of the same memo would repeat them.
  memo.Lines.clear();
  std::vector<TFinancingBill> bills;
  // A reprint reads the bills back from the customer's ledger, since no financing window holds
  // them any more. Otherwise they come from the installed window, and without either source the
  // memo stays empty.
  if (job_.FromReimpresion) {
    TKelvoDataModules* data = job_.Data();
    if (data && data->ClientesFiles.FCC_CLIENTE.Active()) {
      nuxtor::TNUXTORTable& ledger = data->ClientesFiles.FCC_CLIENTE;
      // The ledger is shared, so its state is recorded before the index and range are changed for
      // this read.
      TTableStateGuard restore(ledger);
      ledger.SetIndexName("FCC_KEYNUMERO2");
      const std::vector<nuxtor::Variant> key = {nuxtor::Variant(enc_.Responsable),
                                                nuxtor::Variant(job_.FormatEnc.NumeroDocumento.str())};
      // Both ends are the same customer and document number, which limits the loop to that
      // document's entries.
      ledger.SetRange(key, key);
      for (ledger.First(); !ledger.Eof(); ledger.Next()) {
        // Of the document's ledger entries, those of transaction type 3 are its bills.
        if (ledger.FieldByName("FCC_TIPOTRANSACCION")->AsInteger() != 3) continue;
        bills.push_back({ledger.FieldByName("FCC_FECHAVENCIMIENTO")->AsDateTime(),
                         ledger.FieldByName("FCC_MONTOORIGINAL")->AsCurrency(),
                         Q(ledger.FieldByName("FCC_NUMERO")->AsString())});
      }
    }
  } else if (TFinancingBills* window = TFinancingBills::Installed()) {
    bills = window->Bills();
  }
  int n = 0;
  for (const TFinancingBill& bill : bills) {
    ++n;
    // The running number is padded to three digits, so the first bill starts with "001" and the
    // columns line up.
    memo.Lines << Q(Format("%3.3d", {n}) + "   " + DateToStr(bill.Vencimiento) + "   " +
                    Format("%15.2N", {bill.MontoCuota}) + "   ") +
                      bill.Documento;
  }
}

void TSalesVariables::PrepararDetalleRetenciones(LayoutComponent& memo) {
  memo.Lines.clear();
  for (const RegFormadePago& slot : job_.FormatEnc.Total_RegistroCancelado) {
    if (slot.TipoPago != 4) continue;
    // For these slots MontoBsViejos is printed as the percentage, unless the comparison with the
    // paid amount turns it into 0.
    const Currency percent = CompareNumber(slot.MontoBsViejos, slot.MontoPago, 0) ? Currency() : slot.MontoBsViejos;
    memo.Lines << Q(Format("%8.2N", {percent}) + "% " + Format("%15.2N", {slot.MontoPago}) + "  " +
                    slot.Detalle.str() + "  ") +
                      FindInstitucion(2, Q(slot.BancoTarjeta.str()), QString());
  }
}

// ---- Header variables.

void TSalesVariables::Payment(int mode, int kind_code, LayoutComponent& component, bool review, bool apply,
                              bool number) {
  // The component is passed on, so GetCancelado prints the value itself and its returned 0 can be
  // ignored.
  GetCancelado(mode, kind_code, review, apply, number, &component);
}

// Maps a header variable's index to its value and writes it to the component. The lambdas are the
// usual routes: `conv` applies the exchange factor, `fin` the financing rule, `sub_conv` a
// subtotal before the factor, and `rate` a figure recomputed by tax rate. An unknown index leaves
// the component as it is.
void TSalesVariables::AssignVariablesOperacionesVenta(int index, LayoutComponent& component) {
  const TKelvoSettings& s = Settings();
  const RegEncOperacion& e = enc_;
  TValueBinder binder(job_);
  const auto text = [&](const std::string& value) { Text(component, Q(value)); };
  const auto conv = [&](Currency value, bool es_moneda = true) {
    Amount(component, ConvertCambio(component, value), es_moneda);
  };
  const auto fin = [&](Currency value) { Amount(component, ConvertCambioInteres(component, value)); };
  const auto sub_conv = [&](int code, Currency value, bool es_moneda = true) {
    // The subtotal comes first and the result is converted once; converting before it would mix
    // currencies if the subtotal replaces the amount.
    conv(SubTotal(code, component, value), es_moneda);
  };
  const auto rate = [&](int mode, int code, Currency value, bool tax2) {
    // The freight setting follows the tax being asked for, and `value` is what prints when the
    // label names no rate.
    const Currency by_rate = GetIndexIVA(tax2 ? s.FleteSVentas2 : s.FleteSVentas1, mode, value, component);
    sub_conv(code, by_rate);
  };
  const auto integer = [&](Currency value) {
    binder.ReviewMontoLetras(component, value, false, false, u' ', false);
  };
  try {
    switch (index) {
      case 0: text(e.NumeroDocumento.str()); break;
      case 1: text(e.Total_OrdenCompra.str()); break;
      case 2: binder.ReviewBarDate(component, e.TotalF_Emision); break;
      case 3: binder.ReviewBarDate(component, e.TotalF_Vencimiento); break;
      case 4: integer(Currency::FromInteger(e.Total_DiasVcto)); break;
      case 5: Text(component, FindMonedas(e.MonedaOp)); break;
      case 6: Amount(component, e.Total_FactorCambio); break;
      case 7: text(e.Dep_SourceName); break;
      case 8: text(e.Total_PersonaContacto); break;
      case 9: text(e.Total_RifCliente.str()); break;
      case 10: text(e.Total_NitCliente.str()); break;
      case 11: text(e.Total_TelefonoContacto); break;
      case 12: binder.AddMemoToComponent(false, component, e.Total_DireccionDespacho); break;
      case 13:
        Text(component, e.Total_Autorizado.empty() || !job_.Data()
                            ? QString()
                            : Lookup(job_.Data()->DataModuleTrans.FSOURCE_AUTO, Q(e.Total_Autorizado),
                                     "FCA_DESCRIPCION"));
        break;
      case 14:
        Text(component, job_.Data() ? Lookup(job_.Data()->DataModuleTrans.FSOURCE_VEN,
                                             Q(e.Total_VendedorActivo.str()), "FV_DESCRIPCION")
                                    : QString());
        break;
      case 15: text(e.AutorizadoPor); break;
      case 16: {
        // A level outside the list prints nothing, never a name read past it.
        const int level = e.Total_IndexPrice;
        text(level >= 0 && level < static_cast<int>(s.PreciosInv.size()) ? s.PreciosInv[static_cast<std::size_t>(level)]
                                                                         : std::string());
        break;
      }
      case 17: integer(SubTotal(0, component, Currency::FromInteger(e.TotalItems))); break;
      case 18: binder.AddMemoToComponent(false, component, e.Total_DetalleComentario); break;
      case 19: text(e.DescripClasify); break;
      case 20:
        // The authorised subtotal needs three things together: a band tagged 7 in the layout, a
        // label, and "TOTAL" in its hint in upper or lower case. Otherwise the document's gross
        // prints.
        if (HasBandTagged(job_, 7) && component.Class == ComponentClass::Label &&
            component.Hint.toUpper().contains(QLatin1String("TOTAL")))
          conv(Currency::FromDouble(TDocumentAmounts(job_).GetSubTotalAutorizado(component.Hint)));
        else
          sub_conv(40, e.Total_Bruto);
        break;
      case 21: conv(e.Total_Dcto1Moneda); break;
      case 22: Amount(component, e.Total_Dcto1Porcent, false); break;
      case 23: conv(e.Total_Dcto2Moneda); break;
      case 24: Amount(component, e.Total_Dcto2Porcent, false); break;
      case 25: sub_conv(41, GetDescuentoParcial(0), false); break;
      case 26: conv(e.Total_DescuentoCuadre, false); break;
      case 27: conv(e.Total_FleteMoneda); break;
      case 28: rate(6, 42, e.Total_BaseImponible, false); break;
      case 29: rate(7, 43, GetMontoExento(), false); break;
      case 30: rate(9, 44, e.Total_BaseImponibleImp2, true); break;
      case 31: rate(10, 45, e.Total_Bruto - e.Total_BaseImponibleImp2, true); break;
      case 32: rate(8, 46, e.Total_Imp1Moneda, false); break;
      case 33: rate(11, 47, e.Total_Imp2Moneda, true); break;
      case 34: conv(e.Total_Bruto - e.Total_Dcto1Moneda - e.Total_Dcto2Moneda + e.Total_FleteMoneda); break;
      case 35: conv(e.Total_Neto); break;
      case 36:
      case 37:
      case 38:
      // Indexes 36 to 39 pair subtotal codes 48 to 51 with kinds 1 to 4 of GetDescuentoParcial.
      case 39: sub_conv(48 + index - 36, GetDescuentoParcial(index - 35), false); break;
      // What was paid is the net less the open balance plus the change: 100 with 30 open and no
      // change gives 70.
      case 40: conv(e.Total_Neto - e.Total_SaldoOperacion + e.Total_Vuelto); break;
      case 41:
        // Window 0 prefers the ready-made text over the amount. With a window other than 0 or 1
        // the component is left alone.
        if (e.Total_VtanaPago == 0) {
          if (!e.Total_VueltoST.empty()) text(e.Total_VueltoST);
          else conv(e.Total_Vuelto);
        } else if (e.Total_VtanaPago == 1) {
          Amount(component, e.Total_CambioMonto);
        }
        break;
      case 42: conv(e.Total_SaldoOperacion); break;
      case 43: Payment(0, 0, component); break;
      case 44: Payment(1, 0, component); break;
      case 45: Payment(2, 1, component, true, true, false); break;
      case 46: Payment(3, 0, component); break;
      case 47: Payment(4, 0, component, true, true, false); break;
      case 48: Payment(5, 0, component); break;
      case 49: Payment(6, 0, component, true, true, false); break;
      case 50: Payment(7, 4, component); break;
      case 51: Payment(8, 4, component); break;
      case 52: Payment(9, 6, component); break;
      case 53: Payment(11, 7, component); break;
      // Passed without the factor, because the value is a number of payments and must not be
      // converted.
      case 54: Payment(10, 5, component); break;
      case 55: Payment(12, 5, component, true, false); break;
      case 56: Text(component, FindMonedas(e.Total_MonedaPago)); break;
      case 57: conv(e.Total_CostoDeVenta); break;
      case 58:
        conv(e.Total_Bruto - e.Total_Dcto1Moneda - e.Total_Dcto2Moneda - e.Total_DescuentoCuadre -
             e.Total_CostoDeVenta);
        break;
      case 59: text(e.Total_NumeroFactLote); break;
      case 60: text(e.Total_Serie); break;
      case 61: Amount(component, SubTotal(52, component, GetTotalPeso(false, 0)), false); break;
      case 62: {
        // Null components make GetCancelado return the two sums instead of printing them. They are
        // then taken off the paid amount of case 40.
        const Currency advances = GetCancelado(9, 6, true, true, true, nullptr);
        const Currency others = GetCancelado(11, 7, true, true, true, nullptr);
        conv(e.Total_Neto - e.Total_SaldoOperacion - advances - others + e.Total_Vuelto);
        break;
      }
      case 63: text(e.Total_ReciboCaja); break;
      case 64:
      case 65:
      case 66:
      case 67:
      case 68:
      case 69: {
        static const int kSelection[] = {1, 1, 0, 0, 2, 2};
        // The six indexes form three pairs: the table gives the selection, and slot % 2 the last
        // argument. Index 64 passes 1 and 0, index 65 passes 1 and 1, and index 69 passes 2 and 1.
        const int slot = index - 64;
        Amount(component, Currency::FromDouble(TDocumentAmounts(job_).GetSaldoCuenta(e.Responsable, 1,
                                                                                     kSelection[slot], slot % 2)));
        break;
      }
      case 70: text(e.Total_CentroCosto); break;
      case 71: text(e.Total_NumeroControl.str()); break;
      case 72: GetDetalleRetencion(component, 1, 0); break;
      case 73: GetDetalleRetencion(component, 2, 0); break;
      case 74: GetDetalleRetencion(component, 3, 0); break;
      // The one withholding variable that advances, so it has to come after 72, 73 and 74 in the
      // layout for them to show the same withholding.
      case 75: GetDetalleRetencion(component, 4, 1); break;
      case 76:
      case 77: conv(GetPuntosIVA(e, index - 76)); break;
      // A header without a stored time prints the current one.
      case 78: text(e.Total_HoraEmision.empty() ? TimeToStr(Now()) : e.Total_HoraEmision); break;
      case 79: fin(e.Total_Inicial); break;
      case 80: fin(e.Total_Intereses); break;
      case 81: Amount(component, e.Total_InteresPorcent); break;
      case 82: fin(e.Total_Manejo); break;
      case 83: Amount(component, e.Total_ManejoPorcent); break;
      case 84: fin(e.Total_CuotasExtras); break;
      case 85: Amount(component, Currency::FromInteger(e.Total_NumeroCuotasExtra)); break;
      case 86: fin(e.Total_InteresesExtas); break;
      case 87: fin(e.Total_MontoCuota); break;
      case 88: Amount(component, Currency::FromInteger(e.Total_NumeroCuotas)); break;
      case 89: fin(e.Total_MontoCobranza); break;
      case 90: fin(e.Total_Financiamiento); break;
      case 91: fin(e.Total_SaldoAFinanciar); break;
      case 92: binder.ReviewBarDate(component, e.Total_PrimeraCuota.ToDouble()); break;
      case 93: break;
      case 94: Amount(component, GetTotalProductos()); break;
      case 95: Payment(13, 0, component, false); break;
      case 96: Payment(14, 0, component, false); break;
      case 97:
      case 98:
      // Index 97 becomes mode 15 and so payment type 80; 98 and 99 follow with 81 and 82.
      case 99: Payment(index - 82, 0, component, false); break;
      case 100: PrepararDetalleGiros(component); break;
      case 101: PrepararDetalleRetenciones(component); break;
      case 102: GetCanceladoOtroMontos(1, component, true, true); break;
      case 103: GetCanceladoOtroMontos(2, component, true, true); break;
      case 104: GetCanceladoOtroMontos(3, component, true, true); break;
      case 105: fin(e.Total_IvaIntereses); break;
      case 106: Payment(18, 0, component); break;
      case 107: Payment(19, 0, component, true, true, false); break;
      case 108: Amount(component, e.Total_DctoIVA_Alicuota, false); break;
      case 109: conv(GetMtoDctoIVA()); break;
      case 110: {
        // Adds the discount back to the first tax, which gives the tax before the discount. It
        // prints as 0 when the document has no discount rate.
        const Currency value = ConvertCambio(component, GetMtoDctoIVA() + e.Total_Imp1Moneda);
        Amount(component, e.Total_DctoIVA_Alicuota > Currency() ? value : Currency());
        break;
      }
      default: break;
    }
  } catch (const std::exception&) {
    // A value that cannot be computed leaves the component as far as it got.
  }
}

// ---- Line variables.

void TSalesVariables::AssignVariablesDetalleVentas(int position, int index, LayoutComponent& component) {
  // Positions count from 1, and Line returns null for one outside the list. In these cases the
  // component keeps its content.
  if (!job_.ArrayItems || job_.ArrayItems->empty() || index > 51) return;
  const RegItemsProducto* line = Line(position);
  if (!line) return;
  TValueBinder binder(job_);
  const RegEncOperacion& enc = job_.FormatEnc;
  const auto text = [&](const QString& value) { Text(component, value); };
  const auto conv = [&](Currency value) { Amount(component, ConvertCambio(component, value)); };
  // The line's own _Decimal flag decides how its quantities are printed.
  const auto quantity = [&](Currency value) { Quantity(component, value, line->_Decimal); };
  // GetExistenciasActuales leaves its figures in job_.RegOtros, so the cases below must call this
  // before reading that record, and print nothing when it returns false.
  const auto stock = [&](int selector) {
    TKelvoDataModules* data = job_.Data();
    return data && GetExistenciasActuales(job_, data->InventarioFiles.FT_INVDEPO, position, selector);
  };
  try {
    if (index >= 37 && index <= 48) {
      // Price levels 1–6 before and with taxes, in dollars unless the factor is 1.
      const bool with_taxes = index >= 43;
      // Indexes 37 to 42 give levels 1 to 6, and 43 to 48 give 1 to 6 again, this time with taxes.
      const int level = (index - 37) % 6 + 1;
      const bool dollars = enc.Total_FactorCambio != Currency::FromInteger(1);
      const double price =
          TDocumentAmounts(job_).ReadRegistroBlob(true, with_taxes ? 3 : 2, level, position - 1, dollars);
      Amount(component, Currency::FromDouble(price), false);
      return;
    }
    switch (index) {
      case 0: text(Q(line->Code.str())); break;
      case 1: {
        // The plain description is used if the layout has a band tagged 10 and there is a size
        // list to print; otherwise the detailed one.
        const bool sizes = HasBandTagged(job_, 10) && !job_.ListaDeTallas.isEmpty();
        text(SinInterrogacion(Q(sizes ? line->Descripcion.str() : line->DetalleDescr.str())));
        break;
      }
      case 2:
        AddMemoDetalle(job_, position, Q(line->DetalleDescr.str()).left(1), line->DetalleMemo, component);
        break;
      case 3: text(Q(line->NloteMatriz.str())); break;
      case 4: quantity(line->Cantidad); break;
      case 5: quantity(line->CantDescarga); break;
      case 6: quantity(Times(line->Cantidad, line->CantDescarga)); break;
      case 7: quantity(line->CantOrigen); break;
      case 8: text(QString::number(position)); break;
      case 9: conv(line->PrecioSinDescuento); break;
      case 10: conv(line->DescuentoParcialMonto); break;
      case 11: Amount(component, line->DescuentoParcial); break;
      case 12: conv(line->PrecioConDescuento); break;
      case 13: conv(line->MontoImpuesto1 - GetDescuentoIVA(1, enc, *line)); break;
      case 14: {
        // The document's tax discount lowers the printed rate, so 16 with a discount of 2 prints
        // 14%. A result below 0 prints as 0.
        const Currency rate = line->IVA1 - enc.Total_DctoIVA_Alicuota;
        Amount(component, rate < Currency() ? Currency() : rate, false, u'%');
        break;
      }
      case 15: conv(line->MontoImpuesto2); break;
      case 16: Amount(component, line->IVA2, false, u'%'); break;
      case 17: conv(line->PrecioDeVenta); break;
      // The line total is rounded before the conversion, so the factor applies to the rounded
      // figure.
      case 18: conv(RoundedAmount(Times(line->PrecioConDescuento, line->Cantidad))); break;
      case 19: conv(RoundedAmount(Times(line->PrecioDeVenta, line->Cantidad))); break;
      case 20: conv(line->RealCostoEnVentas); break;
      case 21: conv(Times(line->RealCostoEnVentas, line->Cantidad)); break;
      case 22:
        text(job_.Data() ? Lookup(job_.Data()->DataModuleTrans.FSOURCE_VEN, Q(line->VendedorAsignado.str()),
                                  "FV_DESCRIPCION")
                         : QString());
        break;
      case 23:
        text(job_.Data() ? GetDepositoDestino(job_, job_.Data()->InventarioFiles.FDP_DEPOSITO, line->DepositoUpdateS)
                         : QString());
        break;
      case 24:
        if (stock(2)) text(job_.RegOtros.PuestoDep1);
        break;
      case 25:
        if (stock(0)) quantity(job_.RegOtros.ExistDep1);
        break;
      case 26:
        if (stock(1)) quantity(job_.RegOtros.ExistDetDep1);
        break;
      case 27:
        if (stock(6)) quantity(job_.RegOtros.ExistTotal);
        break;
      case 28: conv(line->MontoComision); break;
      case 29: text(job_.StringSeriales); break;
      case 30: text(job_.NodoCompuesto ? Q(job_.NodoCompuesto->SubProducto) : QString()); break;
      case 31: {
        QString name;
        if (job_.NodoCompuesto && job_.Data())
          name = Lookup(job_.Data()->DataModuleTrans.FSOURCE_INV, Q(job_.NodoCompuesto->SubProducto), "FI_DESCRIPCION");
        text(name);
        break;
      }
      case 32: {
        if (!job_.NodoCompuesto) {
          text(QString());
          break;
        }
        const Currency parts = job_.NodoCompuesto->ParteXcantidad;
        const Currency fraction = parts - parts.TruncTo(0);
        // Decimals print if the part uses them or the fraction is larger than 0.01 either way: 2.5
        // leaves 0.5 and shows decimals, while 2.01 leaves exactly 0.01 and does not.
        const bool decimal = job_.NodoCompuesto->PUsaDecimal || fraction > Curr("0.01") || fraction < Curr("-0.01");
        Quantity(component, parts, decimal);
        break;
      }
      case 33: text(Q(line->NombreOferta.str())); break;
      // GetTotalPeso counts lines from 0, hence the subtraction.
      case 34: Amount(component, GetTotalPeso(true, position - 1), false); break;
      case 35:
        // The size list goes in as a single entry that replaces the memo's lines; components of
        // another class stay as they are.
        if (component.Class == ComponentClass::Memo) component.Lines = QStringList{job_.ListaDeTallas};
        break;
      case 36: text(Q(line->CentroDeCosto.str())); break;
      case 49: text(TDocumentAmounts(job_).GetNameDetalladas(line->VentaDetallada)); break;
      case 50:
        if (job_.Data())
          binder.ReviewBarDate(component, GetFechaVencimientoLote(job_.Data()->InventarioFiles.FL_INVLOTES,
                                                                  line->RealCode.str(), line->NloteMatriz.str(),
                                                                  line->_SourceItem, line->RandomLote));
        break;
      case 51: {
        // FindCapacidad reads the current product row, and a capacity of 0 makes the quotient 0
        // instead of failing.
        const Currency value = Over(Times(line->Cantidad, line->CantDescarga), FindCapacidad());
        binder.ReviewMontoLetras(component, value, line->_Decimal, false, u' ', false);
        break;
      }
      default: break;
    }
  } catch (const std::exception&) {
    // A value that cannot be computed leaves the component as far as it got.
  }
}

// ---- Registration.

namespace {

// Kind 27 keeps its header in a separate record, so the choice is made here for the header
// variables.
const RegEncOperacion& HeaderOf(TPrintJob& job) {
  return job.SourceOpePrint == 27 ? job.FacturaEncabezado : job.FormatEnc;
}

}  // namespace

void RegisterSalesVariables() {
  TVariableRegistry& registry = TVariableRegistry::Shared();
  for (const int kind : {9, 10, 11, 12, 13, 14, 15, 27}) {
    TVariableRoutines routines;
    // Starts from the routines already registered for the kind, so that replacing some of them
    // does not drop the rest.
    if (const TVariableRoutines* known = registry.Find(kind)) routines = *known;
    routines.Header = [](TPrintJob& job, const TVariableCall& call, LayoutComponent& component) {
      // A new object is made for each variable, so nothing stored in it lasts until the next call;
      // counters have to live in the job.
      TSalesVariables(job, HeaderOf(job)).AssignVariablesOperacionesVenta(call.Index, component);
    };
    // Kind 27 gets the header routine alone, and its line and charges routines stay as they were
    // registered before.
    if (kind != 27) {
      routines.Line = [](TPrintJob& job, const TVariableCall& call, LayoutComponent& component) {
        TSalesVariables(job, job.FormatEnc).AssignVariablesDetalleVentas(job.PosItem, call.Index, component);
      };
      routines.Charges = AssignChargesMatrix;
    }
    registry.Register(kind, std::move(routines));
  }
}
