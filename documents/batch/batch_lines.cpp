/*
 * Builds the invoice lines of one customer at a time, with prices, discounts, taxes and running
 * totals, and moves the customer's billing date on. Begin comes first for each customer, since it
 * clears what the last one left, and the currency must be set before lines are added, because
 * their prices depend on it. Extra lines and charges both go through AddLine, which adds them to
 * the totals and puts them at the front of the list. Advances and the new billing record read
 * those totals, so they follow the lines.
 */
#include "documents/batch/batch_lines.h"


#include "core/kelvo_library.h"
#include "core/settings.h"
#include "documents/batch/charge_lines.h"

namespace {

Currency Round(Currency value) { return TruncDecimalAllow(true, value, 0, true); }

// Months are counted from year 0 so that the year carries by itself, and the day is cut to the
// length of the new month. 31 January 2023 plus 1 gives 2023 * 12 + 0 + 1 = 24277, which is year
// 2023, remainder 1, so February, and day 31 becomes 28.
TDateTime AddMonths(TDateTime date, int months) {
  int y = 0, m = 0, d = 0;
  DecodeDate(date, y, m, d);
  int index = y * 12 + (m - 1) + months;
  y = index / 12;
  m = index % 12 + 1;
  int last = DaysInMonth(y, m);
  return EncodeDate(y, m, d > last ? last : d);
}

// A quotient of money kept exact to four decimals.
Currency Ratio(Currency a, Currency b) { return b == Currency() ? Currency() : Currency::MulDiv(a, kUno, b); }

}  // namespace

TDateTime NextBillingDate(TDateTime date, int frequency) {
  switch (frequency) {
    case kSemanal:
      return date + 7;
    // The dates alternate between the 15th and the last day of the month: 15 June gives 30 June,
    // and 30 June gives 15 July. Going through the 15th before adding the month keeps the month's
    // length out of it. Other days simply move 15 days on.
    case kQuincenal: {
      int y = 0, m = 0, d = 0;
      DecodeDate(date, y, m, d);
      if (d == 15) return EncodeDate(y, m, DaysInMonth(y, m));
      if (d == DaysInMonth(y, m)) return AddMonths(EncodeDate(y, m, 15), 1);
      return date + 15;
    }
    case kMensual:
      return AddMonths(date, 1);
    case kTrimestral:
      return AddMonths(date, 3);
    case kSemestral:
      return AddMonths(date, 6);
    case kAnual:
      return AddMonths(date, 12);
    // An unknown frequency leaves the date where it is.
    default:
      return date;
  }
}

TBatchLineBuilder::TBatchLineBuilder(IBatchTables& tables, TBatchOptions options, TDateTime cut_off,
                                     TDateTime working_date)
    : tables_(tables), options_(std::move(options)), cut_off_(cut_off), working_date_(working_date) {}

void TBatchLineBuilder::Begin(const TBatchCustomer& customer) {
  customer_ = customer;
  lines_.clear();
  totals_ = {};
  ult_facturacion_ = {};
  importado_lote_ = importado_convenio_ = show_currency_ = false;
  moneda_venta_ = 0;
  factor_ = 1;
}

// When the options were shown and dates are not to be updated, the customer is due without a look
// at the tables. Otherwise a fixed record is required. A last cut of 0 means never billed and
// passes; a last cut on the cut-off day itself is still due, as only whole days are compared.
bool TBatchLineBuilder::IsDueForBilling() {
  ult_facturacion_ = {};
  if (options_.Shown && !options_.ActualizarFechas) return true;
  std::optional<TBatchFixed> fixed = tables_.Fixed(customer_.Codigo);
  if (!fixed) return false;
  if (fixed->UltimoCorte != 0 && DateOf(fixed->UltimoCorte) > DateOf(cut_off_)) return false;
  ult_facturacion_ = fixed->ComprasAno;
  return true;
}

// Starts from the local currency at factor 1 and changes to the customer's only when
// importado_lote_ ends up set. With the options shown and charges switched off, the option decides
// that instead of the customer. A currency code that cannot be read gives currency 0, and a
// missing factor leaves 1.
void TBatchLineBuilder::ChooseCurrency() {
  moneda_venta_ = WholeNumberOf(Settings().CodigoMonedaLocal).value_or(0);
  factor_ = 1;
  importado_lote_ = customer_.MonedaCargosFijo && !options_.DesactivarCargos;
  importado_convenio_ = customer_.MonedaConvenio;
  show_currency_ = false;
  if (options_.Shown && options_.DesactivarCargos) importado_lote_ = options_.Extranjera;
  if (!importado_lote_) return;
  show_currency_ = true;
  std::optional<int32_t> code = WholeNumberOf(customer_.Moneda);
  moneda_venta_ = code.value_or(0);
  if (!code) return;
  if (std::optional<double> factor = tables_.CurrencyFactor(*code)) factor_ = *factor;
}

// Only a person who is found can refuse; a code without a record is let through.
bool TBatchLineBuilder::PersonAllows(int32_t code, bool check_customer) {
  std::optional<TBatchPerson> person = tables_.Person(code);
  if (!person) return true;
  return person->Status && (!check_customer || person->Cliente == customer_.Codigo);
}

// Extra lines are passed on with an empty customer, which makes ApplyAgreement return at once, so
// no agreement changes their price.
bool TBatchLineBuilder::AddExtraLines() {
  bool added = false;
  for (const TBatchExtraLine& extra : options_.Extra) {
    std::optional<TBatchProduct> product = tables_.Product(extra.Code);
    if (!product || !product->Status) continue;
    if (!extra.LocalCliente.empty() && extra.LocalCliente != customer_.Codigo) continue;
    if (extra.AutoIncr > 0 && !PersonAllows(extra.AutoIncr, true)) continue;
    // A random identity finds no charge when instalments are counted, and
    // the line is no instalment of any charge.
    AddLine(*product, "", extra.Cantidad, extra.AutoIncr, extra.ActivePrice, 0, &extra, RandomAllow(0, 2147483647),
            false);
    added = true;
  }
  return added;
}

bool TBatchLineBuilder::AddChargeLines() {
  if (options_.Shown && options_.DesactivarCargos) return false;
  bool added = false;
  for (const TBatchCharge& charge : tables_.Charges(customer_.Codigo)) {
    if (!charge.Visible || !charge.Status) continue;
    // A positive Cuotas makes the charge an instalment plan: with 12, it gives no more lines once
    // CuotasAplicadas reaches 12. Other charges have no such limit.
    bool cuota = charge.Cuotas > 0;
    if (cuota && charge.CuotasAplicadas >= charge.Cuotas) continue;
    std::optional<TBatchProduct> product = tables_.Product(charge.Producto);
    if (!product || !product->Status) continue;
    // When Autorizado holds no whole number there is no person to check, and the line carries 0.
    std::optional<int32_t> person = WholeNumberOf(charge.Autorizado);
    if (person && !PersonAllows(*person, false)) continue;
    AddLine(*product, customer_.Codigo, charge.Cantidad, person.value_or(0), charge.Precio, charge.Descuento, nullptr,
            charge.AutoIncrement, cuota);
    added = true;
  }
  return added;
}

// Setting 1 compares only the day of the month and setting 2 only the month number, so with 2 an
// agreement ending in March holds in March of whatever year. Other values, or none, compare whole
// dates, and the end date itself still counts.
bool TBatchLineBuilder::AgreementValid(TDateTime end) {
  int wy = 0, wm = 0, wd = 0, ey = 0, em = 0, ed = 0;
  DecodeDate(working_date_, wy, wm, wd);
  DecodeDate(end, ey, em, ed);
  switch (tables_.ConvenioValida().value_or(0)) {
    case 1:
      return wd <= ed;
    case 2:
      return wm == em;
    default:
      return DateOf(end) >= DateOf(working_date_);
  }
}

// Returns the price to use and changes `discount` in place when the agreement is a discount. The
// general agreement is looked for first, then the product's, then the category's. The first one
// found decides: if it is not visible or no longer valid, the price stays and the later ones are
// not tried.
Currency TBatchLineBuilder::ApplyAgreement(int mode, const std::string& customer, const std::string& product,
                                           const std::string& category, Currency price, double& discount) {
  if (customer.empty()) return price;
  std::optional<TBatchAgreement> found = tables_.Agreement(kConvenioGeneral, customer, "0");
  if (!found) found = tables_.Agreement(kConvenioProducto, customer, product);
  if (!found) found = tables_.Agreement(kConvenioCategoria, customer, category);
  if (!found || !found->Visible || !AgreementValid(found->FechaFin)) return price;
  const TBatchAgreement& a = *found;
  // The sign carries the kind of discount to AddLine: 10 percent becomes -10, an amount of 10
  // stays 10.
  auto set_discount = [&] { discount = a.EsPorcent ? -a.Valor : a.Valor; };
  Currency value = Currency::FromDouble(a.Valor);
  // The mode says how AddLine got the price. An agreed price replaces it in mode 0 as it stands,
  // in mode 1 only with importado_convenio_ set, and in mode 2 only without it, divided by the
  // factor.
  switch (mode) {
    case 0:
      if (a.PrecioDescuento == 0) return value;
      set_discount();
      return price;
    case 1:
      if (a.PrecioDescuento == 1) set_discount();
      else if (importado_convenio_) return value;
      return price;
    default:
      if (a.PrecioDescuento == 1) set_discount();
      else if (!importado_convenio_)
        return factor_ == 0 ? Currency() : Round(Currency::MulDiv(value, kUno, Currency::FromDouble(factor_)));
      return price;
  }
}

// Each step works on the result of the one before: list price, agreement, discount, then tax on
// the discounted price. Changing the order changes the amounts.
void TBatchLineBuilder::AddLine(const TBatchProduct& product, const std::string& customer, Currency quantity,
                                int32_t autorizado, int32_t level, double discount, const TBatchExtraLine* extra,
                                int32_t row_id, bool cuota) {
  const TKelvoSettings& s = Settings();
  const RegCostos& c = product.Costos;
  // A level outside the price table falls back to the first price.
  int index = level < 0 || level >= kPriceLevels ? 0 : level;
  const RegUnPrecio& p = c.Precios[static_cast<size_t>(index)];

  int mode = 0;
  Currency price;
  if (!importado_lote_) {
    price = p.SinImpuesto;
  } else if (product.Moneda == std::to_string(moneda_venta_)) {
    price = p.TotalPrecioEx;
    mode = 1;
  } else {
    // The local price is divided by the factor: 100 at factor 4 gives 25. A zero factor gives a
    // zero price instead of a division by zero.
    price = factor_ == 0 ? Currency() : Round(Currency::MulDiv(p.SinImpuesto, kUno, Currency::FromDouble(factor_)));
    mode = 2;
  }
  price = ApplyAgreement(mode, customer, product.Codigo, product.Categoria, price, discount);

  RegItemsProducto line;
  line.Code = product.Codigo;
  line.RealCode = product.Codigo;
  line.Descripcion = product.Descripcion;
  line.DetalleDescr = product.Descripcion;
  line.DetalleMemo[0] = product.Descripcion;
  line.CostoReal = c.CostoPromedioBs;
  line.RealCostoEnVentas = c.CostoPromedioBs;
  line.Cantidad = quantity;
  line._Decimal = product.ExistDecimal;
  line._SourceItem = product.ManejoInventario;
  line.UsaSeriales = product.Seriales;
  line.UsaDepositos = product.Depositos;
  line.RandomPosTran = row_id;
  line.TipoProducto = product.Clasificacion;
  line.IVA1 = c.MImpuesto1;
  line.IVA2 = c.MImpuesto2;
  line.IVA1PORCENT = c.PorcentImp1;
  line.IVA2PORCENT = c.PorcentImp2;
  line.CostoPrecio = price;
  line.PrecioSinDescuento = price;
  if (std::optional<int32_t> local = WholeNumberOf(s.CodigoMonedaLocal)) {
    line.MonedaOriginalProd = *local;
    line.MonedaTransaccion = *local;
  }
  line.OrigenPrice = 3;

  // The discount per unit: an amount, or a percentage of the price.
  Currency monto, porcent;
  auto by_amount = [&](Currency amount) {
    monto = amount;
    porcent = price == Currency() ? Currency() : Round(Ratio(amount, price)) * 100;
  };
  auto by_percent = [&](Currency percent) {
    monto = Round(Currency::MulDiv(price, percent, kCien));
    porcent = percent;
  };
  // An extra line takes its discount from Comision, as a percentage when EnPresenta is set. For
  // other lines the sign decides: at a price of 200, -10 takes off 20 and 10 takes off 10.
  if (extra) {
    if (extra->Comision > Currency()) extra->EnPresenta ? by_percent(extra->Comision) : by_amount(extra->Comision);
  } else if (discount > 0) {
    by_amount(Currency::FromDouble(discount));
  } else if (discount < 0) {
    by_percent(Currency::FromDouble(-discount));
  }
  // Never more than the price: a larger discount makes the line free.
  if (monto > price) {
    monto = price;
    porcent = kCien;
  }
  line.DescuentoParcial = porcent;
  line.DescuentoParcialMonto = monto;
  line.PrecioConDescuento = price - monto;

  // A percentage is taken of the discounted price, so 16 on 50 gives 8; the base is zero when the
  // tax is not in use or the product or customer is exempt. A rate that is no percentage is
  // returned as an amount per unit.
  auto tax = [&](bool in_use, bool percent, bool exempt, Currency rate) {
    if (!percent) return rate;
    Currency base = in_use && !exempt && !customer_.Exento ? line.PrecioConDescuento : Currency();
    return Round(Currency::MulDiv(rate, base, kCien));
  };
  line.MontoImpuesto1 = tax(s.Impuesto1, c.PorcentImp1, c.Excento1, c.MImpuesto1);
  line.MontoImpuesto2 = tax(s.Impuesto2, c.PorcentImp2, c.Excento2, c.MImpuesto2);
  line.PrecioDeVenta = line.PrecioConDescuento + line.MontoImpuesto1 + line.MontoImpuesto2;
  line.Capacity = product.Capacidad;
  line.CantDescarga = kUno;
  line.RealUpdateCantidad = kUno;
  line.PartesUsanSeriales = product.CompuestoSeriales;
  line.CostoActualMonedaBs = c.CostoActualBs;
  line.CostoActualMonedaUS = c.CostoActualEx;
  if (product.SujetoAComision) {
    line.Comision_Fija = product.MontoComision;
    line.Comision_FijaP = product.MontoComisionP;
  }
  if (product.VendedorFijoActivo) line.VendedorAsignado = product.VendedorFijo;
  line.PriceForComision = index + 1;
  line.CategoriaProducto = product.Categoria;
  line.EsCuota = cuota;
  line.KeyAutorizado = autorizado;
  line.UltimaFechaCorte = 0;

  // The totals must be taken before the line is moved into the list.
  Accumulate(line);
  lines_.push_front(std::move(line));
}

// The amounts of a line are per unit, so each is multiplied by the quantity. A discounted price of
// 50 with 8 of tax and quantity 3 adds 150 before tax, 24 of tax and 174 net.
void TBatchLineBuilder::Accumulate(const RegItemsProducto& line) {
  const Currency quantity = line.Cantidad;
  totals_.MtoFactura += line.PrecioConDescuento * quantity;
  totals_.MtoBrutoCliente += line.PrecioConDescuento * quantity;
  totals_.MtoCostoVenta += line.CostoReal * quantity;
  totals_.MtoNetoCliente += line.PrecioDeVenta * quantity;
  totals_.MtoImpuesto1Clie += line.MontoImpuesto1 * quantity;
  totals_.MtoImpuesto2Clie += line.MontoImpuesto2 * quantity;
}

// Takes a finished line with the amounts it already has; nothing is priced again, but it joins the
// totals.
void TBatchLineBuilder::AddStoredLine(RegItemsProducto line) {
  Accumulate(line);
  lines_.push_front(std::move(line));
}

// Sets the currency directly, where ChooseCurrency takes it from the customer. Without a local
// currency code the sale counts as local.
void TBatchLineBuilder::SetCurrency(int32_t moneda, double factor) {
  moneda_venta_ = moneda;
  factor_ = factor;
  const std::string& local = Settings().CodigoMonedaLocal;
  importado_lote_ = !local.empty() && local != std::to_string(moneda);
}

// A foreign sale adds up the foreign balances; a local one takes only advances that have none. The
// sum is held to the customer's net total, so 120 of advances against 100 gives 100, which is why
// the lines must be in place first. It also sets show_currency_ again, unless advances are
// switched off.
Currency TBatchLineBuilder::Advances() {
  if (!options_.AplicarAdelantos) return {};
  const std::string& local = Settings().CodigoMonedaLocal;
  bool foreign = !local.empty() && local != std::to_string(moneda_venta_);
  Currency sum;
  for (const TBatchAdvance& a : tables_.Advances(customer_.Codigo)) {
    if (foreign) sum += a.SaldoExt;
    else if (a.SaldoExt == Currency()) sum += a.Saldo;
  }
  show_currency_ = foreign;
  if (Round(sum) > Round(totals_.MtoNetoCliente)) sum = totals_.MtoNetoCliente;
  return sum;
}

// The date moves one step from the last cut, not from the cut-off: a monthly customer last cut on
// 1 May goes to 1 June even in a run for 10 July, and so is still due. ComprasAno is replaced by
// this net total, not added to.
void TBatchLineBuilder::AdvanceBillingDate() {
  std::optional<TBatchFixed> fixed = tables_.Fixed(customer_.Codigo);
  if (!fixed) return;
  fixed->ComprasAno = totals_.MtoNetoCliente;
  // Never billed: the first unbilled period starts one step after the
  // cut-off, so a second run with the same cut-off does not bill it again.
  fixed->UltimoCorte = NextBillingDate(fixed->UltimoCorte != 0 ? fixed->UltimoCorte : DateOf(cut_off_),
                                       customer_.Frecuencia);
  tables_.WriteFixed(customer_.Codigo, *fixed);
  tables_.WriteUltCorte(customer_.Codigo, fixed->UltimoCorte);
}

// For lines made from charges, RandomPosTran holds the charge's AutoIncrement, so the instalment
// is counted on the charge that produced the line.
void TBatchLineBuilder::CountInstalments() {
  for (const RegItemsProducto& line : lines_)
    if (line.EsCuota) tables_.AddInstalment(customer_.Codigo, line.Code.str(), line.RandomPosTran);
}

// The original foreign amount tells the two kinds apart, not the balance, so a foreign advance
// already used up is not taken for a local one.
Currency PendingAdvances(const std::vector<TBatchAdvance>& advances, bool foreign) {
  Currency total;
  for (const TBatchAdvance& a : advances) {
    if (foreign && a.MontoExt > Currency()) total += a.SaldoExt;
    if (!foreign && a.MontoExt == Currency()) total += a.Saldo;
  }
  return total;
}
