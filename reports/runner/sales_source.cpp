/*
 * Reads the sales or purchase history that the reports share, filtered by the block and converted
 * to local currency where the block asks for it. ReadDocuments fills Documents with the headers
 * that pass, sorted; ReadLines must follow it, since it matches detail rows to those headers by
 * key and stores their places in Documents. Names, products and supplier links come from master
 * tables that LoadMasters reads on first need. FilterLines needs no source object: it turns block
 * fields into the captions printed with a report, so a change to a filter usually touches both
 * sides.
 */
#include "reports/runner/sales_source.h"

#include "core/tax_of_base.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <tuple>
#include <unordered_map>
#include <vector>

#include "core/text_codec.h"
#include "engine/dataset/nuxtor_table.h"
#include "inquiry/history/history_rows.h"
#include "reports/runner/report_rows.h"
#include "reports/runner/report_tables.h"

namespace {

using namespace dll_block;

// Minutes of the day of "hh:mmA.M." (12-hour); -1 when unreadable.
int Minutes(const std::string& text) {
  if (text.size() < 5 || text[2] != ':') return -1;
  // The remainder turns 12 into 0, so 12:30A.M. is minute 30 and 12:30P.M. is 750.
  const int hours = std::atoi(text.substr(0, 2).c_str()) % 12;
  const int minutes = std::atoi(text.substr(3, 2).c_str());
  const bool pm = text.find("P.M.") != std::string::npos;
  // "02:15P.M." gives (12 + 2) * 60 + 15 = 855.
  return (pm ? 12 + hours : hours) * 60 + minutes;
}

// The hours of the block ("@hh:mmA.M.-hh:mmP.M."), or {-1, -1}.
std::pair<int, int> Hours(const TReportBlock& b) {
  const std::string text = b.Text(Dll_FechaVencimiento);
  // The leading '@' marks the field as holding hours; any other text means no hour filter.
  if (text.empty() || text[0] != '@') return {-1, -1};
  const std::size_t dash = text.find('-');
  if (dash == std::string::npos) return {-1, -1};
  const int from = Minutes(text.substr(1, dash - 1)), to = Minutes(text.substr(dash + 1));
  // The boxes as the launcher opens them (00:00 A.M. both) ask for no hours.
  if (from == 0 && to == 0) return {-1, -1};
  // "@08:00A.M.-05:30P.M." gives {480, 1050}. An unreadable half stays -1, and ReadDocuments
  // filters only when both are zero or more.
  return {from, to};
}


// Callers append their own colon, so one at the end of the block's caption is dropped first:
// "Cliente:" and "Cliente" print alike. A blank caption gives the fallback.
std::string Caption(const TReportBlock& b, std::size_t field, const char* fallback) {
  std::string text = TrimmedText(b.Text(field));
  if (!text.empty() && text.back() == ':') text = TrimmedText(text.substr(0, text.size() - 1));
  return text.empty() ? fallback : text;
}

// "Todas" and a blank field both mean no series filter, so both return an empty string.
std::string Serie(const TReportBlock& b) {
  const std::string serie = TrimmedText(b.Text(Dll_TitleField1));
  return serie == "Todas" ? std::string() : serie;
}

// Returns 0 to 3, the index FilterLines uses into its condition names. Any other character becomes
// 2, which filters nothing and prints no caption.
int Condition(const TReportBlock& b) {
  const char digit = b.Digit(Dll_StatusOperaciones, 1);
  return digit >= '0' && digit <= '3' ? digit - '0' : 2;
}

// Leading zeros do not matter: "0012" gives 12. Text that does not start with a number gives 0, so
// callers test for an empty filter before comparing.
int IntegerOf(const std::string& text) { return text.empty() ? 0 : std::atoi(text.c_str()); }

}  // namespace

// Box positions count from 1 and the order table from 0. The result follows the boxes, not the
// numeric value of the kinds, and is empty when nothing is ticked.
std::vector<int> SalesKindsTicked(const TReportBlock& block) {
  std::vector<int> kinds;
  for (int i = 0; i < 7; ++i)
    if (block.DigitOn(Dll_Operaciones, i + 1)) kinds.push_back(kSalesKindOrder[i]);
  return kinds;
}

// Works as SalesKindsTicked does, but purchases have five boxes with an order table of their own;
// the same block field means other kinds on each side.
std::vector<int> PurchaseKindsTicked(const TReportBlock& block) {
  std::vector<int> kinds;
  for (int i = 0; i < 5; ++i)
    if (block.DigitOn(Dll_Operaciones, i + 1)) kinds.push_back(kPurchaseKindOrder[i]);
  return kinds;
}

// The statuses come from Dll_FiltroOrden, in the box order that FilterLines names them.
std::vector<int> SalesStatusesTicked(const TReportBlock& block) {
  std::vector<int> statuses;
  for (int i = 0; i < 4; ++i)
    if (block.DigitOn(Dll_FiltroOrden, i + 1)) statuses.push_back(kSalesStatusOrder[i]);
  return statuses;
}

std::string SalesDateText(TDateTime date) {
  int y = 0, m = 0, d = 0;
  DecodeDate(date, y, m, d);
  // A four-digit year takes ten characters and the terminator; snprintf cuts anything longer
  // instead of overrunning.
  char text[16];
  std::snprintf(text, sizeof text, "%02d/%02d/%04d", d, m, y);
  return text;
}

// QDate's Julian day of 30/12/1899, day 0 of a date.
TDateTime SalesDay(int64_t julian) { return static_cast<TDateTime>(julian - 2415019); }

// Kind 15, the batch invoice, shows the same "FAC" whatever the history names it; other kinds take
// the history's own name.
std::string SalesKindAbbreviation(int kind) {
  if (kind == 15) return "FAC";
  return THistoryRows::GetNameDocumento(kind);
}

TSalesDocumentSource::TSalesDocumentSource(const TReportBlock& block, const TReportDates& dates, TDocumentSide side)
    : block_(block), dates_(dates), side_(side) {}

// Scans the history once, testing each row against the filters before the amounts are read, then
// sorts what was kept. Kinds, Statuses and WithPayments must be set beforehand. Returns false when
// progress asks to stop; Documents then holds an unsorted part and should not be reported on. Rows
// are appended to whatever Documents already has.
bool TSalesDocumentSource::ReadDocuments(TReportProgress& progress) {
  const TReportBlock& b = block_;
  const bool sales = !Purchases();
  // The sales-only filters read nothing on purchases, whose block holds
  // other values in those fields.
  const auto filter = [&b](std::size_t field) { return AnsiUpperCase(TrimmedText(b.Text(field))); };
  const auto sales_filter = [&](std::size_t field) { return sales ? filter(field) : std::string(); };
  const std::string customer = filter(sales ? Dll_FilterCliente : Dll_FilterProveedor),
                    seller = sales_filter(Dll_FilterVendedor), zone = sales_filter(Dll_FilterMarca),
                    centre = filter(Dll_Field0), station = sales_filter(Dll_Field1),
                    authorised = sales_filter(Dll_FilterCodeUnidad), warehouse = filter(Dll_FilterDepositoCode),
                    card = sales_filter(Dll_FilterCodeTarjetas), user = filter(Dll_FilterCodeMarca),
                    document = filter(Dll_Documento), serie = sales ? AnsiUpperCase(Serie(b)) : std::string();
  // Both the text and the code must be filled; FilterLines prints the classification under the
  // same two conditions.
  const bool by_class = !TrimmedText(b.Text(Dll_Clasificacion)).empty() && b.Integer(Dll_CodeClasificacion) != 0;
  const int currency = b.Integer(Dll_FilterCodeMoneda);
  // Amounts go to local currency when no currency is chosen, or when the flag asks for it even
  // with one chosen. Otherwise they stay as stored.
  const bool in_local = currency == 0 || b.Flag(Dll_SinExistencia);
  const int local = IntegerOf(TrimmedText(b.Text(Dll_MonedaLocal)));
  const int condition = Condition(b);
  // On purchases this field holds the supplier caption, so it must not be parsed as hours.
  const auto [from_minute, to_minute] = sales ? Hours(b) : std::pair{-1, -1};
  // The upper bound is the day after Hasta and is excluded, so a document with a time of day on
  // the last date still counts: for day 45000, 45000.9 passes and 45001 does not.
  const TDateTime from = SalesDay(dates_.Desde), to = SalesDay(dates_.Hasta) + 1;
  const auto up = [](const std::string& text) { return AnsiUpperCase(TrimmedText(text)); };

  nuxtor::TNUXTORTable table;
  OpenReportHistory(table, b, "SOperacionInv");
  // The fields are looked up once: a year of documents reads them row after
  // row.
  const auto field = [&table](const char* name) { return table.FieldByName(name); };
  nuxtor::TField *const f_visible = field("FTI_VISIBLE"), *const f_tipo = field("FTI_TIPO"),
                 *const f_status = field("FTI_STATUS"), *const f_fecha = field("FTI_FECHAEMISION"),
                 *const f_responsable = field("FTI_RESPONSABLE"), *const f_vendedor = field("FTI_VENDEDORASIGNADO"),
                 *const f_zona = field("FTI_ZONAVENTA"), *const f_centro = field("FTI_CTOCOSTO"),
                 *const f_estacion = field("FTI_MACHINENAME"), *const f_serie = field("FTI_SERIE"),
                 *const f_maquina = field("FTI_MAQUINAFISCAL"), *const f_deposito = field("FTI_DEPOSITOSOURCE"),
                 *const f_user = field("FTI_USER"), *const f_clase = field("FTI_CLASIFICACION"),
                 *const f_moneda = field("FTI_MONEDA"), *const f_key = field("FTI_AUTOINCREMENT"),
                 *const f_hora = field("FTI_HORA"), *const f_autorizados = field("FTI_AUTORIZADOS"),
                 *const f_saldo = field("FTI_SALDOOPERACION"), *const f_pagos = field("FTI_FORMADEPAGO"),
                 *const f_documento = field("FTI_DOCUMENTO"), *const f_control = field("FTI_NUMEROCONTROL"),
                 *const f_vence = field("FTI_FECHAVENCIDO"), *const f_libro = field("FTI_FECHALIBRO"),
                 *const f_factor = field("FTI_FACTORCAMBIO"), *const f_bruto = field("FTI_TOTALBRUTO"),
                 *const f_descuento1 = field("FTI_DESCUENTO1MONTO"), *const f_descuento2 = field("FTI_DESCUENTO2MONTO"),
                 *const f_parcial = field("FTI_DESCUENTOPARCIAL"), *const f_flete = field("FTI_FLETEMONEDA"),
                 *const f_base1 = field("FTI_BASEIMPONIBLE"), *const f_base2 = field("FTI_BASEIMPONIBLE2"),
                 *const f_impuesto1 = field("FTI_IMPUESTO1MONTO"), *const f_impuesto2 = field("FTI_IMPUESTO2MONTO"),
                 *const f_neto = field("FTI_TOTALNETO"), *const f_costo = field("FTI_TOTALCOSTOREAL"),
                 *const f_vuelto = field("FTI_VUELTO"), *const f_origen = field("FTI_DOCUMENTOORIGEN"),
                 *const f_lote = field("FTI_FACTURASLOTERANDOM"), *const f_cobros = field("FTI_COMISIONCOBROS"),
                 *const f_tasa1 = field("FTI_IMPUESTO1PORCENT"), *const f_tasa2 = field("FTI_IMPUESTO2PORCENT"),
                 *const f_porcentaje1 = field("FTI_DESCUENTO1PORCENT"),
                 *const f_porcentaje2 = field("FTI_DESCUENTO2PORCENT");
  // The payment block is a BLOB of its own: read only when asked for or
  // filtered on.
  const bool payments_read = WithPayments || !card.empty();
  const int64_t total = table.RecordCount();
  int64_t done = 0;
  for (table.First(); !table.Eof(); table.Next()) {
    if (!progress.Step(++done, total)) return false;
    if (!f_visible->AsBoolean()) continue;
    TSalesDocument d;
    d.Kind = f_tipo->AsInteger();
    d.Status = f_status->AsInteger();
    // Tested before the text fields are read, since these integers already rule out the unwanted
    // kinds and statuses.
    if (!Kinds.contains(d.Kind) || !Statuses.contains(d.Status)) continue;
    d.Date = f_fecha->AsDateTime();
    if (d.Date < from || d.Date >= to) continue;
    d.Customer = TrimmedText(f_responsable->AsString());
    d.Seller = TrimmedText(f_vendedor->AsString());
    d.Zone = TrimmedText(f_zona->AsString());
    d.CostCentre = TrimmedText(f_centro->AsString());
    d.Station = TrimmedText(f_estacion->AsString());
    d.Serie = TrimmedText(f_serie->AsString());
    d.Machine = TrimmedText(f_maquina->AsString());
    d.Warehouse = f_deposito->AsInteger();
    d.User = f_user->AsInteger();
    d.Clasificacion = f_clase->AsInteger();
    d.Currency_ = f_moneda->AsInteger();
    d.Key = f_key->AsInteger();
    d.Hour = f_hora->AsDateTime();
    // Both sides are trimmed and in upper case, so the match ignores case and padding; d.Customer
    // itself keeps its case for display. An empty filter lets every row through.
    if (!customer.empty() && up(d.Customer) != customer) continue;
    if (!seller.empty() && up(d.Seller) != seller) continue;
    if (!zone.empty() && up(d.Zone) != zone) continue;
    if (!centre.empty() && up(d.CostCentre) != centre) continue;
    if (!station.empty() && up(d.Station) != station) continue;
    if (!authorised.empty() && f_autorizados->AsInteger() != IntegerOf(authorised)) continue;
    if (!warehouse.empty() && d.Warehouse != IntegerOf(warehouse)) continue;
    if (!user.empty() && d.User != IntegerOf(user)) continue;
    if (!document.empty() && d.Key != IntegerOf(document)) continue;
    if (!serie.empty() && up(d.Serie) != serie) continue;
    if (by_class && d.Clasificacion != b.Integer(Dll_CodeClasificacion)) continue;
    if (currency != 0 && d.Currency_ != currency) continue;
    if (from_minute >= 0 && to_minute >= 0) {
      // The fraction of the value is the time of day, whatever date it may carry.
      const double day_part = d.Hour - std::floor(d.Hour);
      // The small addition keeps a time such as 08:20, stored as a rounded fraction, from falling
      // to minute 499 instead of 500. Both ends of the range are included.
      const int minute = static_cast<int>(std::floor(day_part * 24 * 60 + 1e-6));
      if (minute < from_minute || minute > to_minute) continue;
    }
    d.Balance = f_saldo->AsCurrency();
    // Condition 0 keeps documents with nothing owed, 1 those with a positive balance and 3 those
    // with a fiscal machine. The balance is still in its stored currency here, which is enough to
    // compare with zero.
    if (condition == 0 && d.Balance != Currency()) continue;
    if (condition == 1 && d.Balance <= Currency()) continue;
    if (condition == 3 && d.Machine.empty()) continue;
    if (payments_read) {
      const AFormadePago lines = DecodeFormasdePago(f_pagos->AsBytes());  // a null BLOB reads empty
      d.Payments.assign(lines.begin(), lines.end());
    }
    if (!card.empty()) {
      // One payment line is enough: it must be of type 3, carry an amount and name the card asked
      // for. This is why a card filter forces the payments to be read.
      const bool found = std::any_of(d.Payments.begin(), d.Payments.end(), [&](const RegFormadePago& p) {
        return p.TipoPago == 3 && p.MontoPago != Currency() && up(p.BancoTarjeta.str()) == card;
      });
      if (!found) continue;
    }
    d.Number = TrimmedText(f_documento->AsString());
    d.ControlNumber = TrimmedText(f_control->AsString());
    d.DueDate = f_vence->AsDateTime();
    d.BookDate = f_libro->AsDateTime();
    d.Factor = f_factor->AsCurrency();
    // A document already in local currency, or without a positive factor, keeps its stored
    // amounts; multiplying by a zero factor would wipe them out.
    const bool convert = in_local && d.Currency_ != local && d.Factor > Currency();
    const auto amount = [&](nuxtor::TField* f) {
      const Currency stored = f->AsCurrency();
      return convert ? stored * d.Factor : stored;
    };
    d.Gross = amount(f_bruto);
    d.Discounts = amount(f_descuento1) + amount(f_descuento2);
    d.PartialDiscounts = amount(f_parcial);
    d.Freight = amount(f_flete);
    d.Base1 = amount(f_base1);
    d.Base2 = amount(f_base2);
    d.Base = d.Base1 + d.Base2;
    d.Tax1 = amount(f_impuesto1);
    d.Tax2 = amount(f_impuesto2);
    d.Tax = d.Tax1 + d.Tax2;
    d.Total = amount(f_neto);
    // Read before the conversion was decided, for the condition filter, so it is converted apart
    // from the other amounts.
    if (convert) d.Balance = d.Balance * d.Factor;
    d.Cost = amount(f_costo);
    d.Change = amount(f_vuelto);
    d.Origin = TrimmedText(f_origen->AsString());
    d.Batch = !TrimmedText(f_lote->AsString()).empty();
    d.CollectionCommission = amount(f_cobros);
    d.Tax1Percent = f_tasa1->AsCurrency();
    d.Tax2Percent = f_tasa2->AsCurrency();
    d.Discount1Percent = f_porcentaje1->AsCurrency();
    d.Discount2Percent = f_porcentaje2->AsCurrency();
    // Payments were decoded as stored, so their amounts are brought to the same currency as the
    // totals.
    if (convert)
      for (RegFormadePago& p : d.Payments) p.MontoPago = p.MontoPago * d.Factor;
    Documents.push_back(std::move(d));
  }
  // Sorted through their places: a document is too large to move about.
  std::vector<std::size_t> order(Documents.size());
  for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
  // Orders by date, then kind, then number as text. Being stable, it keeps table order among
  // documents equal in all three.
  std::stable_sort(order.begin(), order.end(), [this](std::size_t x, std::size_t y) {
    const TSalesDocument &a = Documents[x], &c = Documents[y];
    return std::tie(a.Date, a.Kind, a.Number) < std::tie(c.Date, c.Kind, c.Number);
  });
  std::vector<TSalesDocument> sorted;
  sorted.reserve(Documents.size());
  for (const std::size_t i : order) sorted.push_back(std::move(Documents[i]));
  // From here on the places must not change: ReadLines stores them in its lines.
  Documents = std::move(sorted);
  return true;
}

// Reads every master in one go on the first request. Each lookup calls it, so no caller has to
// load anything beforehand.
void TSalesDocumentSource::LoadMasters() {
  if (masters_loaded_) return;
  // Keeps later lookups from reading the tables again.
  masters_loaded_ = true;
  const std::string prefix = block_.Text(Dll_PREFIXINVENTARIO);
  const auto read = [this](const std::string& name, const char* key, const char* value,
                           std::map<std::string, std::string>& into) {
    nuxtor::TNUXTORTable table;
    OpenReportMaster(table, block_, name);
    for (table.First(); !table.Eof(); table.Next())
      into[TrimmedText(table.FieldByName(key)->AsString())] = TrimmedText(table.FieldByName(value)->AsString());
  };
  // customers_ holds whichever party the side has, so CustomerName serves both suppliers and
  // customers.
  if (Purchases()) {
    nuxtor::TNUXTORTable suppliers;
    OpenReportMaster(suppliers, block_, "Sproveedor");
    for (suppliers.First(); !suppliers.Eof(); suppliers.Next()) {
      const std::string code = TrimmedText(suppliers.FieldByName("FP_CODIGO")->AsString());
      customers_[code] = TrimmedText(suppliers.FieldByName("FP_DESCRIPCION")->AsString());
      // The order of the pair is fixed by SupplierIdentification: index 0 is FP_NIT, index 1 is
      // FP_RIF.
      identifications_[code] = {TrimmedText(suppliers.FieldByName("FP_NIT")->AsString()),
                                TrimmedText(suppliers.FieldByName("FP_RIF")->AsString())};
    }
  } else {
    read("Sclientes", "FC_CODIGO", "FC_DESCRIPCION", customers_);
  }
  read("Svendedores", "FV_CODIGO", "FV_DESCRIPCION", sellers_);
  read("Scategoria" + prefix, "FD_CODIGO", "FD_DESCRIPCION", departments_);
  nuxtor::TNUXTORTable inventory;
  OpenReportMaster(inventory, block_, "Sinventario" + prefix);
  for (inventory.First(); !inventory.Eof(); inventory.Next()) {
    TProduct& p = products_[TrimmedText(inventory.FieldByName("FI_CODIGO")->AsString())];
    p.Description = TrimmedText(inventory.FieldByName("FI_DESCRIPCION")->AsString());
    p.Unit = TrimmedText(inventory.FieldByName("FI_UNIDAD")->AsString());
    p.Department = TrimmedText(inventory.FieldByName("FI_CATEGORIA")->AsString());
    p.Kind = inventory.FieldByName("FI_CLASIFICACION")->AsInteger();
    // Tells a product of the inventory from an empty entry that a lookup of an unknown code
    // creates.
    p.Found = true;
  }
  // The supplier of a sales report is a product's; of a purchase, the
  // header's.
  const std::string supplier = Purchases() ? std::string() : AnsiUpperCase(TrimmedText(block_.Text(Dll_FilterProveedor)));
  if (!supplier.empty()) {
    nuxtor::TNUXTORTable links;
    OpenReportMaster(links, block_, "Sprovinvent");
    for (links.First(); !links.Eof(); links.Next())
      if (AnsiUpperCase(TrimmedText(links.FieldByName("FTP_CODPROVEEDOR")->AsString())) == supplier)
        supplier_products_.insert(TrimmedText(links.FieldByName("FTP_CODEPRODUCTO")->AsString()));
  }
}

// An unknown code comes back as itself, so a report shows the code rather than a blank; sellers
// and departments do the same.
std::string TSalesDocumentSource::CustomerName(const std::string& code) {
  LoadMasters();
  const auto found = customers_.find(code);
  return found == customers_.end() ? code : found->second;
}

// Filled on purchases only; on sales, for an unknown supplier or for an index other than 0 and 1
// the result is empty.
std::string TSalesDocumentSource::SupplierIdentification(const std::string& code, int index) {
  LoadMasters();
  const auto found = identifications_.find(code);
  if (found == identifications_.end() || index < 0 || index > 1) return {};
  return index == 1 ? found->second.second : found->second.first;
}

std::string TSalesDocumentSource::SellerName(const std::string& code) {
  LoadMasters();
  const auto found = sellers_.find(code);
  return found == sellers_.end() ? code : found->second;
}

std::string TSalesDocumentSource::DepartmentName(const std::string& code) {
  LoadMasters();
  const auto found = departments_.find(code);
  return found == departments_.end() ? code : found->second;
}

// The lookup adds an empty entry for an unknown code, so callers must check Found before relying
// on the description.
const TSalesDocumentSource::TProduct& TSalesDocumentSource::Product(const std::string& code) {
  LoadMasters();
  return products_[code];
}

// Turns the detail rows of the documents already read into Lines, applying the product filters,
// discounts, taxes and conversion. Call it after ReadDocuments succeeds; with no documents it
// yields no lines. It returns false when progress asks to stop, leaving Lines incomplete.
bool TSalesDocumentSource::ReadLines(TReportProgress& progress) {
  // The product filters below read products_ and supplier_products_ directly, so both must be
  // loaded first.
  LoadMasters();
  const TReportBlock& b = block_;
  const std::string department = AnsiUpperCase(TrimmedText(b.Text(Dll_FilterCategoria)));
  const std::string product = AnsiUpperCase(TrimmedText(b.Text(Dll_PreciosIncluidos)));
  const bool sales = !Purchases();
  const bool by_supplier = sales && !TrimmedText(b.Text(Dll_FilterProveedor)).empty();
  std::set<int> kinds;
  // Positions 8, 9 and 10 stand for product kinds 0, 1 and 2, and position 23 for kind 3. With
  // none ticked the set stays empty and no kind is filtered out.
  for (const int position : {8, 9, 10, 23})
    if (sales && b.DigitOn(Dll_StatusOperaciones, position)) kinds.insert(position == 23 ? 3 : position - 8);
  const int currency = b.Integer(Dll_FilterCodeMoneda);
  const bool in_local = currency == 0 || b.Flag(Dll_SinExistencia);
  const int local = IntegerOf(TrimmedText(b.Text(Dll_MonedaLocal)));

  // Finds a line's header without searching the list for each detail row.
  std::unordered_map<int32_t, std::size_t> by_key;
  for (std::size_t i = 0; i < Documents.size(); ++i) by_key[Documents[i].Key] = i;
  nuxtor::TNUXTORTable table;
  OpenReportHistory(table, b, sales ? "SDetalleVenta" : "SDetalleCompra");
  // The fields are looked up once, as for the documents.
  const auto field = [&table](const char* name) { return table.FieldByName(name); };
  nuxtor::TField *const f_key = field("FDI_OPERACION_AUTOINCREMENT"), *const f_codigo = field("FDI_CODIGO"),
                 *const f_factor = field("FDI_FACTORCAMBIO"), *const f_cantidad = field("FDI_CANTIDAD"),
                 *const f_impuesto1 = field("FDI_MONTOIMPUESTO1"), *const f_impuesto2 = field("FDI_MONTOIMPUESTO2"),
                 *const f_tasa1 = field("FDI_IMPUESTO1"), *const f_tasa2 = field("FDI_IMPUESTO2"),
                 *const f_porcent1 = field("FDI_PORCENTIMPUESTO1"), *const f_porcent2 = field("FDI_PORCENTIMPUESTO2");
  nuxtor::TField *const f_precio = sales ? field("FDI_PRECIOCONDESCUENTO") : field("FDI_COSTO"),
                 *const f_costo = sales ? field("FDI_COSTODEVENTAS") : nullptr,
                 *const f_comision = sales ? field("FDI_MONTOCOMISION") : nullptr,
                 *const f_pagada = sales ? field("FDI_COMISIONYAPAGADA") : nullptr;
  const int64_t total = table.RecordCount();
  int64_t done = 0;
  for (table.First(); !table.Eof(); table.Next()) {
    if (!progress.Step(++done, total)) return false;
    const auto found = by_key.find(f_key->AsInteger());
    // The detail table also holds lines of documents that the filters left out; they are dropped
    // here.
    if (found == by_key.end()) continue;
    const TSalesDocument& d = Documents[found->second];
    TSalesLine line;
    line.Document = found->second;
    line.Product = TrimmedText(f_codigo->AsString());
    const TProduct& p = products_[line.Product];
    if (!product.empty() && AnsiUpperCase(line.Product) != product) continue;
    if (!department.empty() && AnsiUpperCase(p.Department) != department) continue;
    // A supplier without linked products leaves the set empty, and then no line passes.
    if (by_supplier && !supplier_products_.contains(line.Product)) continue;
    if (!kinds.empty() && !kinds.contains(p.Kind)) continue;
    const Currency factor_stored = f_factor->AsCurrency();
    // The factor is the line's own, while the currency compared is the document's.
    const bool convert = in_local && d.Currency_ != local && factor_stored > Currency();
    // With kUno the same formulas serve lines that need no conversion.
    const Currency factor = convert ? factor_stored : kUno;
    line.Quantity = Currency::FromDouble(f_cantidad->AsFloat());
    Currency price = f_precio->AsCurrency();
    if (sales) {
      // The two global discounts, one after the other.
      price = price - Currency::MulDiv(price, d.Discount1Percent, kCien);
      price = price - Currency::MulDiv(price, d.Discount2Percent, kCien);
    }
    line.Price = price * factor;
    // The price variable stays in stored currency, so the factor goes in once here and once in
    // line.Price. Two units at 85.5 with factor 3 give a price of 256.5 and an amount of 513.
    line.Amount = line.Quantity * price * factor;
    // A purchase line costs what was paid for it, so its amount serves as its cost.
    line.Cost = sales ? line.Quantity * f_costo->AsCurrency() * factor : line.Amount;
    // A rate taxes the line's amount after the header's discounts, rounded
    // as the document rounds its tax; a fixed tax goes by the units.
    const auto tax = [&line, &price](nuxtor::TField* rate, nuxtor::TField* percent, nuxtor::TField* unit) {
      // Needs both the percent flag and a positive rate; failing either, the stored figure is
      // taken as a tax per unit and the discounts do not touch it.
      if (percent->AsBoolean() && rate->AsCurrency() > Currency()) return TaxOfBase(line.Quantity * price, rate->AsCurrency());
      return line.Quantity * unit->AsCurrency();
    };
    // Each tax is worked out in the stored currency first, and only their sum is converted.
    line.Tax = (tax(f_tasa1, f_porcent1, f_impuesto1) + tax(f_tasa2, f_porcent2, f_impuesto2)) * factor;
    // The commission fields are null pointers on purchases and must not be read there.
    if (sales) {
      line.Commission = f_comision->AsCurrency() * factor;
      line.CommissionPaid = f_pagada->AsBoolean();
    }
    Lines.push_back(std::move(line));
  }
  return true;
}

// Profit as a percentage, over cost when Dll_Field6 is "1" and over price otherwise. A price of 80
// with a cost of 60 gives 33.33 over cost and 25 over price.
Currency TSalesDocumentSource::Margin(Currency price, Currency cost) const {
  const bool over_cost = TrimmedText(block_.Text(Dll_Field6)) == "1";
  if (over_cost) {
    // A zero divisor gives a margin of zero; the other branch guards the price the same way.
    if (cost == Currency()) return Currency();
    return (Currency::MulDiv(price, kCien, cost) - kCien).RoundTo(2);
  }
  if (price == Currency()) return Currency();
  return (kCien - Currency::MulDiv(cost, kCien, price)).RoundTo(2);
}

// Lists the filters in print order. Being static in use, it takes the side as an argument and
// reads only the block. With ticked_statuses false the report counts processed documents, and the
// status caption says so whatever the boxes hold.
std::vector<std::string> TSalesDocumentSource::FilterLines(const TReportBlock& b, bool ticked_statuses,
                                                           TDocumentSide side) {
  const bool sales = side == TDocumentSide::Ventas;
  std::vector<std::string> lines;
  // Drops blank values, so the calls below can pass every filter without testing whether it is
  // set.
  const auto add = [&lines](const std::string& caption, const std::string& value) {
    if (!TrimmedText(value).empty()) lines.push_back(caption + " " + TrimmedText(value));
  };
  add("Desde:", b.Text(Dll_FiltroDesde));
  add("Hasta:", b.Text(Dll_FiltroHasta));
  // Kinds by their captions (Dll_TitleProveedor holds them tab-separated in
  // the filter's own order: invoices, returns, layaways, quotes, orders,
  // batch invoices, delivery notes; purchases: orders, purchases, delivery
  // notes, returns, service orders).
  {
    std::vector<std::string> titles;
    std::string title;
    for (const char c : b.Text(Dll_TitleProveedor)) {
      if (c == '\t') {
        titles.push_back(TrimmedText(title));
        title.clear();
      } else {
        title += c;
      }
    }
    // Dll_Operaciones position → title position.
    constexpr int kTitleOf[] = {0, 1, 2, 3, 5, 6, 4};
    constexpr const char* kFallback[] = {"Facturas", "Devoluciones", "Apartados", "Presupuestos",
                                         "Facturas por lote", "Notas de entrega", "Pedidos"};
    constexpr int kPurchaseTitleOf[] = {0, 3, 2, 1, 4};
    constexpr const char* kPurchaseFallback[] = {"Ordenes de Compra", "Devoluciones", "Notas de Entrega", "Compras",
                                                 "Ordenes de Servicio"};
    std::string kinds;
    for (int i = 0; i < (sales ? 7 : 5); ++i) {
      if (!b.DigitOn(Dll_Operaciones, i + 1)) continue;
      // The boxes and the captions are in different orders: on sales the fifth box, batch
      // invoices, takes title 5, and the seventh, orders, takes title 4.
      const std::size_t t = static_cast<std::size_t>(sales ? kTitleOf[i] : kPurchaseTitleOf[i]);
      // A title that is absent or blank falls back to the fixed name of the same box.
      const std::string name =
          t < titles.size() && !titles[t].empty() ? titles[t] : (sales ? kFallback[i] : kPurchaseFallback[i]);
      kinds += (kinds.empty() ? "" : ", ") + name;
    }
    add("Tipos:", kinds);
  }
  {
    constexpr const char* kNames[] = {"Tránsito", "Pendientes", "Procesadas", "Anuladas"};
    std::string statuses;
    for (int i = 0; i < 4; ++i)
      if (b.DigitOn(Dll_FiltroOrden, i + 1)) statuses += (statuses.empty() ? "" : ", ") + std::string(kNames[i]);
    add("Status:", ticked_statuses ? statuses : std::string("Procesadas"));
  }
  if (sales) {
    add(Caption(b, Dll_TitleCliente, "Cliente") + ":", b.Text(Dll_FilterCliente));
    add(Caption(b, Dll_TitleVendedor, "Vendedor") + ":", b.Text(Dll_FilterVendedor));
    add("Zona:", b.Text(Dll_FilterMarca));
    // The readable name is preferred, with the code as a substitute; the warehouse, card, cost
    // centre and document captions choose in the same way.
    add("Autorizado:", b.Text(Dll_FilterUnidad).empty() ? b.Text(Dll_FilterCodeUnidad) : b.Text(Dll_FilterUnidad));
  } else {
    // On purchases the field that holds the hours of a sales block carries the supplier caption.
    add(Caption(b, Dll_FechaVencimiento, "Proveedor") + ":", b.Text(Dll_FilterProveedor));
  }
  add(Caption(b, Dll_TitleDeposito, "Depósito") + ":",
      b.Text(Dll_FilterDepositoName).empty() ? b.Text(Dll_FilterDepositoCode) : b.Text(Dll_FilterDepositoName));
  if (sales)
    add(Caption(b, Dll_TitleTarjeta, "Tarjeta") + ":",
        b.Text(Dll_FilterTarjetas).empty() ? b.Text(Dll_FilterCodeTarjetas) : b.Text(Dll_FilterTarjetas));
  if (!TrimmedText(b.Text(Dll_FilterCodeMarca)).empty()) {
    const std::string name = TrimmedText(b.Text(Dll_FiltroActivo));
    add(Caption(b, Dll_TitleActivo, "Usuario") + ":",
        (name.empty() ? b.Text(Dll_FilterCodeMarca) : name) + (b.Flag(Dll_IncludeTallas) ? " (grupo)" : ""));
  }
  add("Centro de costo:", b.Text(Dll_Puesto).empty() ? b.Text(Dll_Field0) : b.Text(Dll_Puesto));
  if (sales) {
    add("Estación:", b.Text(Dll_Field1));
    const std::string hours = b.Text(Dll_FechaVencimiento);
    // Cuts the '@' that marks the field, leaving just the range.
    if (Hours(b).first >= 0) add("Horas:", hours.substr(1));
  }
  if (b.Integer(Dll_CodeClasificacion) != 0) add("Clasificación:", b.Text(Dll_Clasificacion));
  if (b.Integer(Dll_FilterCodeMoneda) != 0) add(Caption(b, Dll_TitleMoneda, "Moneda") + ":", b.Text(Dll_FilterMoneda));
  if (sales) add("Serie:", Serie(b));
  add("Documento:", b.Text(Dll_DocumentoOrigen).empty() ? b.Text(Dll_Documento) : b.Text(Dll_DocumentoOrigen));
  {
    constexpr const char* kConditions[] = {"Contado", "Crédito", "", "Cortes Z"};
    // Condition 2 has an empty name, which add drops, so no line is printed when the condition
    // filters nothing.
    add("Condiciones:", kConditions[Condition(b)]);
  }
  add(Caption(b, Dll_TitleCategoria, "Departamento") + ":", b.Text(Dll_FilterCategoria));
  add(Caption(b, Dll_ConfigOferta, "Producto") + ":", b.Text(Dll_PreciosIncluidos));
  // The captions below read fields that filter products on sales only; on purchases the supplier
  // has already been listed.
  if (!sales) return lines;
  add("Proveedor:", b.Text(Dll_FilterProveedor));
  {
    constexpr const char* kProductKinds[] = {"Productos", "Servicios", "Compuestos", "Ensamblados"};
    std::string kinds;
    int ticked = 0;
    for (int i = 0; i < 4; ++i) {
      if (!b.DigitOn(Dll_StatusOperaciones, i == 3 ? 23 : 8 + i)) continue;
      kinds += (kinds.empty() ? "" : ", ") + std::string(kProductKinds[i]);
      ++ticked;
    }
    // Ticking all four names no restriction worth printing, just as ticking none does.
    if (ticked > 0 && ticked < 4) add("Tipos de producto:", kinds);
  }
  return lines;
}
