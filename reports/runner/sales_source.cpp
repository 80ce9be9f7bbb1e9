#include "reports/runner/sales_source.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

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
  const int hours = std::atoi(text.substr(0, 2).c_str()) % 12;
  const int minutes = std::atoi(text.substr(3, 2).c_str());
  const bool pm = text.find("P.M.") != std::string::npos;
  return (pm ? 12 + hours : hours) * 60 + minutes;
}

// The hours of the block ("@hh:mmA.M.-hh:mmP.M."), or {-1, -1}.
std::pair<int, int> Hours(const TReportBlock& b) {
  const std::string text = b.Text(Dll_FechaVencimiento);
  if (text.empty() || text[0] != '@') return {-1, -1};
  const std::size_t dash = text.find('-');
  if (dash == std::string::npos) return {-1, -1};
  const int from = Minutes(text.substr(1, dash - 1)), to = Minutes(text.substr(dash + 1));
  // The boxes as the launcher opens them (00:00 A.M. both) ask for no hours.
  if (from == 0 && to == 0) return {-1, -1};
  return {from, to};
}


std::string Caption(const TReportBlock& b, std::size_t field, const char* fallback) {
  std::string text = TrimmedText(b.Text(field));
  if (!text.empty() && text.back() == ':') text = TrimmedText(text.substr(0, text.size() - 1));
  return text.empty() ? fallback : text;
}

std::string Serie(const TReportBlock& b) {
  const std::string serie = TrimmedText(b.Text(Dll_TitleField1));
  return serie == "Todas" ? std::string() : serie;
}

int Condition(const TReportBlock& b) {
  const char digit = b.Digit(Dll_StatusOperaciones, 1);
  return digit >= '0' && digit <= '3' ? digit - '0' : 2;
}

int IntegerOf(const std::string& text) { return text.empty() ? 0 : std::atoi(text.c_str()); }

}  // namespace

std::vector<int> SalesKindsTicked(const TReportBlock& block) {
  std::vector<int> kinds;
  for (int i = 0; i < 7; ++i)
    if (block.DigitOn(Dll_Operaciones, i + 1)) kinds.push_back(kSalesKindOrder[i]);
  return kinds;
}

std::vector<int> PurchaseKindsTicked(const TReportBlock& block) {
  std::vector<int> kinds;
  for (int i = 0; i < 5; ++i)
    if (block.DigitOn(Dll_Operaciones, i + 1)) kinds.push_back(kPurchaseKindOrder[i]);
  return kinds;
}

std::vector<int> SalesStatusesTicked(const TReportBlock& block) {
  std::vector<int> statuses;
  for (int i = 0; i < 4; ++i)
    if (block.DigitOn(Dll_FiltroOrden, i + 1)) statuses.push_back(kSalesStatusOrder[i]);
  return statuses;
}

std::string SalesDateText(TDateTime date) {
  int y = 0, m = 0, d = 0;
  DecodeDate(date, y, m, d);
  char text[16];
  std::snprintf(text, sizeof text, "%02d/%02d/%04d", d, m, y);
  return text;
}

// QDate's Julian day of 30/12/1899, day 0 of a date.
TDateTime SalesDay(int64_t julian) { return static_cast<TDateTime>(julian - 2415019); }

std::string SalesKindAbbreviation(int kind) {
  if (kind == 15) return "FAC";
  return THistoryRows::GetNameDocumento(kind);
}

TSalesDocumentSource::TSalesDocumentSource(const TReportBlock& block, const TReportDates& dates, TDocumentSide side)
    : block_(block), dates_(dates), side_(side) {}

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
  const bool by_class = !TrimmedText(b.Text(Dll_Clasificacion)).empty() && b.Integer(Dll_CodeClasificacion) != 0;
  const int currency = b.Integer(Dll_FilterCodeMoneda);
  const bool in_local = currency == 0 || b.Flag(Dll_SinExistencia);
  const int local = IntegerOf(TrimmedText(b.Text(Dll_MonedaLocal)));
  const int condition = Condition(b);
  const auto [from_minute, to_minute] = sales ? Hours(b) : std::pair{-1, -1};
  const TDateTime from = SalesDay(dates_.Desde), to = SalesDay(dates_.Hasta) + 1;
  const auto up = [](const std::string& text) { return AnsiUpperCase(TrimmedText(text)); };

  nuxtor::TNUXTORTable table;
  OpenReportHistory(table, b, "SOperacionInv");
  const int64_t total = table.RecordCount();
  int64_t done = 0;
  for (table.First(); !table.Eof(); table.Next()) {
    if (!progress.Step(++done, total)) return false;
    const auto field = [&table](const char* name) { return table.FieldByName(name); };
    if (!field("FTI_VISIBLE")->AsBoolean()) continue;
    TSalesDocument d;
    d.Kind = field("FTI_TIPO")->AsInteger();
    d.Status = field("FTI_STATUS")->AsInteger();
    if (!Kinds.contains(d.Kind) || !Statuses.contains(d.Status)) continue;
    d.Date = field("FTI_FECHAEMISION")->AsDateTime();
    if (d.Date < from || d.Date >= to) continue;
    d.Customer = TrimmedText(field("FTI_RESPONSABLE")->AsString());
    d.Seller = TrimmedText(field("FTI_VENDEDORASIGNADO")->AsString());
    d.Zone = TrimmedText(field("FTI_ZONAVENTA")->AsString());
    d.CostCentre = TrimmedText(field("FTI_CTOCOSTO")->AsString());
    d.Station = TrimmedText(field("FTI_MACHINENAME")->AsString());
    d.Serie = TrimmedText(field("FTI_SERIE")->AsString());
    d.Machine = TrimmedText(field("FTI_MAQUINAFISCAL")->AsString());
    d.Warehouse = field("FTI_DEPOSITOSOURCE")->AsInteger();
    d.User = field("FTI_USER")->AsInteger();
    d.Clasificacion = field("FTI_CLASIFICACION")->AsInteger();
    d.Currency_ = field("FTI_MONEDA")->AsInteger();
    d.Key = field("FTI_AUTOINCREMENT")->AsInteger();
    d.Hour = field("FTI_HORA")->AsDateTime();
    if (!customer.empty() && up(d.Customer) != customer) continue;
    if (!seller.empty() && up(d.Seller) != seller) continue;
    if (!zone.empty() && up(d.Zone) != zone) continue;
    if (!centre.empty() && up(d.CostCentre) != centre) continue;
    if (!station.empty() && up(d.Station) != station) continue;
    if (!authorised.empty() && field("FTI_AUTORIZADOS")->AsInteger() != IntegerOf(authorised)) continue;
    if (!warehouse.empty() && d.Warehouse != IntegerOf(warehouse)) continue;
    if (!user.empty() && d.User != IntegerOf(user)) continue;
    if (!document.empty() && d.Key != IntegerOf(document)) continue;
    if (!serie.empty() && up(d.Serie) != serie) continue;
    if (by_class && d.Clasificacion != b.Integer(Dll_CodeClasificacion)) continue;
    if (currency != 0 && d.Currency_ != currency) continue;
    if (from_minute >= 0 && to_minute >= 0) {
      const double day_part = d.Hour - std::floor(d.Hour);
      const int minute = static_cast<int>(std::floor(day_part * 24 * 60 + 1e-6));
      if (minute < from_minute || minute > to_minute) continue;
    }
    d.Balance = field("FTI_SALDOOPERACION")->AsCurrency();
    if (condition == 0 && d.Balance != Currency()) continue;
    if (condition == 1 && d.Balance <= Currency()) continue;
    if (condition == 3 && d.Machine.empty()) continue;
    nuxtor::TField* payments = field("FTI_FORMADEPAGO");
    const std::vector<uint8_t> image = payments->IsNull() ? std::vector<uint8_t>() : payments->AsBytes();
    d.Payments = DecodeFormasdePago(image);
    if (!card.empty()) {
      const bool found = std::any_of(d.Payments.begin(), d.Payments.end(), [&](const RegFormadePago& p) {
        return p.TipoPago == 3 && p.MontoPago != Currency() && up(p.BancoTarjeta.str()) == card;
      });
      if (!found) continue;
    }
    d.Number = TrimmedText(field("FTI_DOCUMENTO")->AsString());
    d.ControlNumber = TrimmedText(field("FTI_NUMEROCONTROL")->AsString());
    d.DueDate = field("FTI_FECHAVENCIDO")->AsDateTime();
    d.BookDate = field("FTI_FECHALIBRO")->AsDateTime();
    d.Factor = field("FTI_FACTORCAMBIO")->AsCurrency();
    const bool convert = in_local && d.Currency_ != local && d.Factor > Currency();
    const auto amount = [&](const char* name) {
      const Currency stored = field(name)->AsCurrency();
      return convert ? stored * d.Factor : stored;
    };
    d.Gross = amount("FTI_TOTALBRUTO");
    d.Discounts = amount("FTI_DESCUENTO1MONTO") + amount("FTI_DESCUENTO2MONTO");
    d.PartialDiscounts = amount("FTI_DESCUENTOPARCIAL");
    d.Freight = amount("FTI_FLETEMONEDA");
    d.Base1 = amount("FTI_BASEIMPONIBLE");
    d.Base2 = amount("FTI_BASEIMPONIBLE2");
    d.Base = d.Base1 + d.Base2;
    d.Tax1 = amount("FTI_IMPUESTO1MONTO");
    d.Tax2 = amount("FTI_IMPUESTO2MONTO");
    d.Tax = d.Tax1 + d.Tax2;
    d.Total = amount("FTI_TOTALNETO");
    if (convert) d.Balance = d.Balance * d.Factor;
    d.Cost = amount("FTI_TOTALCOSTOREAL");
    d.Change = amount("FTI_VUELTO");
    d.Origin = TrimmedText(field("FTI_DOCUMENTOORIGEN")->AsString());
    d.Batch = !TrimmedText(field("FTI_FACTURASLOTERANDOM")->AsString()).empty();
    d.CollectionCommission = amount("FTI_COMISIONCOBROS");
    d.Tax1Percent = field("FTI_IMPUESTO1PORCENT")->AsCurrency();
    d.Tax2Percent = field("FTI_IMPUESTO2PORCENT")->AsCurrency();
    d.Discount1Percent = field("FTI_DESCUENTO1PORCENT")->AsCurrency();
    d.Discount2Percent = field("FTI_DESCUENTO2PORCENT")->AsCurrency();
    if (convert)
      for (RegFormadePago& p : d.Payments) p.MontoPago = p.MontoPago * d.Factor;
    Documents.push_back(std::move(d));
  }
  std::stable_sort(Documents.begin(), Documents.end(), [](const TSalesDocument& x, const TSalesDocument& y) {
    return std::tie(x.Date, x.Kind, x.Number) < std::tie(y.Date, y.Kind, y.Number);
  });
  return true;
}

void TSalesDocumentSource::LoadMasters() {
  if (masters_loaded_) return;
  masters_loaded_ = true;
  const std::string prefix = block_.Text(Dll_PREFIXINVENTARIO);
  const auto read = [this](const std::string& name, const char* key, const char* value,
                           std::map<std::string, std::string>& into) {
    nuxtor::TNUXTORTable table;
    OpenReportMaster(table, block_, name);
    for (table.First(); !table.Eof(); table.Next())
      into[TrimmedText(table.FieldByName(key)->AsString())] = TrimmedText(table.FieldByName(value)->AsString());
  };
  if (Purchases()) {
    nuxtor::TNUXTORTable suppliers;
    OpenReportMaster(suppliers, block_, "Sproveedor");
    for (suppliers.First(); !suppliers.Eof(); suppliers.Next()) {
      const std::string code = TrimmedText(suppliers.FieldByName("FP_CODIGO")->AsString());
      customers_[code] = TrimmedText(suppliers.FieldByName("FP_DESCRIPCION")->AsString());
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

std::string TSalesDocumentSource::CustomerName(const std::string& code) {
  LoadMasters();
  const auto found = customers_.find(code);
  return found == customers_.end() ? code : found->second;
}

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

const TSalesDocumentSource::TProduct& TSalesDocumentSource::Product(const std::string& code) {
  LoadMasters();
  return products_[code];
}

bool TSalesDocumentSource::ReadLines(TReportProgress& progress) {
  LoadMasters();
  const TReportBlock& b = block_;
  const std::string department = AnsiUpperCase(TrimmedText(b.Text(Dll_FilterCategoria)));
  const std::string product = AnsiUpperCase(TrimmedText(b.Text(Dll_PreciosIncluidos)));
  const bool sales = !Purchases();
  const bool by_supplier = sales && !TrimmedText(b.Text(Dll_FilterProveedor)).empty();
  std::set<int> kinds;
  for (const int position : {8, 9, 10, 23})
    if (sales && b.DigitOn(Dll_StatusOperaciones, position)) kinds.insert(position == 23 ? 3 : position - 8);
  const int currency = b.Integer(Dll_FilterCodeMoneda);
  const bool in_local = currency == 0 || b.Flag(Dll_SinExistencia);
  const int local = IntegerOf(TrimmedText(b.Text(Dll_MonedaLocal)));

  std::map<int32_t, std::size_t> by_key;
  for (std::size_t i = 0; i < Documents.size(); ++i) by_key[Documents[i].Key] = i;
  nuxtor::TNUXTORTable table;
  OpenReportHistory(table, b, sales ? "SDetalleVenta" : "SDetalleCompra");
  const int64_t total = table.RecordCount();
  int64_t done = 0;
  for (table.First(); !table.Eof(); table.Next()) {
    if (!progress.Step(++done, total)) return false;
    const auto found = by_key.find(table.FieldByName("FDI_OPERACION_AUTOINCREMENT")->AsInteger());
    if (found == by_key.end()) continue;
    const TSalesDocument& d = Documents[found->second];
    TSalesLine line;
    line.Document = found->second;
    line.Product = TrimmedText(table.FieldByName("FDI_CODIGO")->AsString());
    const TProduct& p = products_[line.Product];
    if (!product.empty() && AnsiUpperCase(line.Product) != product) continue;
    if (!department.empty() && AnsiUpperCase(p.Department) != department) continue;
    if (by_supplier && !supplier_products_.contains(line.Product)) continue;
    if (!kinds.empty() && !kinds.contains(p.Kind)) continue;
    const Currency factor_stored = table.FieldByName("FDI_FACTORCAMBIO")->AsCurrency();
    const bool convert = in_local && d.Currency_ != local && factor_stored > Currency();
    const Currency factor = convert ? factor_stored : kUno;
    line.Quantity = Currency::FromDouble(table.FieldByName("FDI_CANTIDAD")->AsFloat());
    Currency price;
    if (sales) {
      // The two global discounts, one after the other.
      price = table.FieldByName("FDI_PRECIOCONDESCUENTO")->AsCurrency();
      price = price - Currency::MulDiv(price, d.Discount1Percent, kCien);
      price = price - Currency::MulDiv(price, d.Discount2Percent, kCien);
    } else {
      price = table.FieldByName("FDI_COSTO")->AsCurrency();
    }
    line.Price = price * factor;
    line.Amount = line.Quantity * price * factor;
    line.Cost = sales ? line.Quantity * table.FieldByName("FDI_COSTODEVENTAS")->AsCurrency() * factor : line.Amount;
    line.Tax = line.Quantity *
               (table.FieldByName("FDI_MONTOIMPUESTO1")->AsCurrency() +
                table.FieldByName("FDI_MONTOIMPUESTO2")->AsCurrency()) *
               factor;
    if (sales) {
      line.Commission = table.FieldByName("FDI_MONTOCOMISION")->AsCurrency() * factor;
      line.CommissionPaid = table.FieldByName("FDI_COMISIONYAPAGADA")->AsBoolean();
    }
    Lines.push_back(std::move(line));
  }
  return true;
}

Currency TSalesDocumentSource::Margin(Currency price, Currency cost) const {
  const bool over_cost = TrimmedText(block_.Text(Dll_Field6)) == "1";
  if (over_cost) {
    if (cost == Currency()) return Currency();
    return (Currency::MulDiv(price, kCien, cost) - kCien).RoundTo(2);
  }
  if (price == Currency()) return Currency();
  return (kCien - Currency::MulDiv(cost, kCien, price)).RoundTo(2);
}

std::vector<std::string> TSalesDocumentSource::FilterLines(const TReportBlock& b, bool ticked_statuses,
                                                           TDocumentSide side) {
  const bool sales = side == TDocumentSide::Ventas;
  std::vector<std::string> lines;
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
      const std::size_t t = static_cast<std::size_t>(sales ? kTitleOf[i] : kPurchaseTitleOf[i]);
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
    add("Autorizado:", b.Text(Dll_FilterUnidad).empty() ? b.Text(Dll_FilterCodeUnidad) : b.Text(Dll_FilterUnidad));
  } else {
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
    if (Hours(b).first >= 0) add("Horas:", hours.substr(1));
  }
  if (b.Integer(Dll_CodeClasificacion) != 0) add("Clasificación:", b.Text(Dll_Clasificacion));
  if (b.Integer(Dll_FilterCodeMoneda) != 0) add(Caption(b, Dll_TitleMoneda, "Moneda") + ":", b.Text(Dll_FilterMoneda));
  if (sales) add("Serie:", Serie(b));
  add("Documento:", b.Text(Dll_DocumentoOrigen).empty() ? b.Text(Dll_Documento) : b.Text(Dll_DocumentoOrigen));
  {
    constexpr const char* kConditions[] = {"Contado", "Crédito", "", "Cortes Z"};
    add("Condiciones:", kConditions[Condition(b)]);
  }
  add(Caption(b, Dll_TitleCategoria, "Departamento") + ":", b.Text(Dll_FilterCategoria));
  add(Caption(b, Dll_ConfigOferta, "Producto") + ":", b.Text(Dll_PreciosIncluidos));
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
    if (ticked > 0 && ticked < 4) add("Tipos de producto:", kinds);
  }
  return lines;
}
