/*
 * Loads the tables behind a product's detail lines into maps once, then answers lookups from
 * memory. The constructor does all the reading, with each flag in `what` deciding which groups of
 * maps get filled. The accessors are const and touch no table, so a group that was not asked for
 * looks the same as one with no rows: an empty list, or a bare code instead of a name. Most of the
 * accessors go through Found, which turns a missing key into an empty value.
 */
#include "reports/runner/product_details.h"

#include <algorithm>

#include "engine/dataset/nuxtor_table.h"
#include "reports/runner/product_source.h"
#include "reports/runner/report_rows.h"
#include "reports/runner/report_tables.h"

namespace {

using namespace dll_block;

// The \x01 between the pieces keeps different lots apart: code "A1" with lot "2" and code "A" with
// lot "12" would otherwise both give "A123" for number 3.
std::string LotKey(const std::string& code, const std::string& lot, int32_t number) {
  return code + '\x01' + lot + '\x01' + std::to_string(number);
}

// Looks a key up without inserting it, which operator[] would do and a const map forbids. The
// result is a reference into the map, or to the shared empty value, so it must not outlive the
// map.
template <class Map>
const typename Map::mapped_type& Found(const Map& map, const typename Map::key_type& key) {
  // Static, so the reference returned for a missing key stays valid after the call; each map type
  // gets its own.
  static const typename Map::mapped_type none{};
  const auto found = map.find(key);
  return found == map.end() ? none : found->second;
}

}  // namespace

std::map<std::string, std::vector<TCompositePart>> CompositeParts(const TReportBlock& b) {
  std::map<std::string, std::vector<TCompositePart>> parts;
  nuxtor::TNUXTORTable table;
  if (!TryOpenReportMaster(table, b, "Scompuesto")) return parts;
  for (table.First(); !table.Eof(); table.Next()) {
    if (!RowVisible(table, "FC_VISIBLE")) continue;
    // A part listed twice under one composite stays as two entries; quantities are not added up
    // here.
    parts[RowText(table, "FC_CODIGOC")].push_back({RowText(table, "FC_CODIGOP"), RowAmount(table, "FC_CANTIDAD")});
  }
  return parts;
}

// Each block below opens its own tables and depends on no other block, so the flags can be
// combined freely. A table that does not open leaves its maps empty and the run goes on.
TProductDetails::TProductDetails(const TReportBlock& b, TWhat what) {
  const std::string prefix = b.Text(Dll_PREFIXINVENTARIO);
  if (what.Stock) {
    nuxtor::TNUXTORTable rows;
    // Stock rows come from the period's folder, through OpenPeriodTable; the other tables here are
    // masters.
    if (OpenPeriodTable(rows, b, "SinvDep" + prefix)) {
      for (rows.First(); !rows.Eof(); rows.Next()) {
        if (rows.FieldByName("FT_TIPO")->AsInteger() != 4 || !RowVisible(rows, "FT_VISIBLE")) continue;
        TStockDetail d;
        d.Deposito = rows.FieldByName("FT_CODIGODEPOSITO")->AsInteger();
        d.Lote = RowText(rows, "FT_LOTE");
        d.LoteNumero = rows.FieldByName("FT_LOTEAUTOINCREMENT")->AsInteger();
        d.Existencia = RowAmount(rows, "FT_EXISTENCIA");
        d.Detallada = RowAmount(rows, "FT_EXISTENCIADETALLADA");
        stock_[RowText(rows, "FT_CODIGOPRODUCTO")].push_back(std::move(d));
      }
    }
    // Names are read even when the stock table did not open, but only under the Stock flag:
    // without it WarehouseName gives the number alone.
    nuxtor::TNUXTORTable warehouses;
    if (TryOpenReportMaster(warehouses, b, "Sdepositos"))
      for (warehouses.First(); !warehouses.Eof(); warehouses.Next())
        warehouse_names_[warehouses.FieldByName("FDP_CODIGO")->AsInteger()] = RowText(warehouses, "FDP_DESCRIPCION");
  }
  if (what.Lots) {
    nuxtor::TNUXTORTable lots;
    if (TryOpenReportMaster(lots, b, "Sinvlote" + prefix)) {
      for (lots.First(); !lots.Eof(); lots.Next()) {
        if (!RowVisible(lots, "FL_VISIBLE")) continue;
        nuxtor::TField* expiry = lots.FieldByName("FL_VENCIMIENTO");
        TLotDetail lot;
        lot.Lote = RowText(lots, "FL_LOTE");
        lot.Numero = lots.FieldByName("FL_RANDOM")->AsInteger();
        // A null date becomes 0, the same value Expiry returns for an unknown lot.
        lot.Vencimiento = expiry->IsNull() ? 0 : expiry->AsDateTime();
        lot.Precio = RowAmount(lots, "FL_PRECIOSINIMPUESTO");
        lot.Impuesto1 = RowAmount(lots, "FL_MONTOIMPUESTO1");
        lot.Impuesto2 = RowAmount(lots, "FL_MONTOIMPUESTO2");
        const std::string code = RowText(lots, "FL_CODIGO");
        // Must come before the push_back below, which moves `lot` and its Lote away. If two rows
        // share code, lot and number, the later expiry wins here while lots_ keeps both.
        expiry_[LotKey(code, lot.Lote, lot.Numero)] = lot.Vencimiento;
        lots_[code].push_back(std::move(lot));
      }
    }
  }
  if (what.Offers) {
    nuxtor::TNUXTORTable offers;
    if (TryOpenReportMaster(offers, b, "SInvOferta")) {
      for (offers.First(); !offers.Eof(); offers.Next()) {
        if (!RowVisible(offers, "FO_VISIBLE")) continue;
        TOfferDetail offer;
        offer.Tipo = offers.FieldByName("FO_TIPOOFERTA")->AsInteger();
        offer.Descripcion = RowText(offers, "FO_DESCRIPCION");
        offer.Precio = RowAmount(offers, "FO_PRECIODESC");
        offer.Impuesto1 = RowAmount(offers, "FO_MTOIMPUESTO1");
        offer.Impuesto2 = RowAmount(offers, "FO_MTOIMPUESTO2");
        // Offers and presentations share one list per product; Tipo is what tells them apart.
        offers_[RowText(offers, "FO_PRODUCTO")].push_back(std::move(offer));
      }
    }
  }
  if (what.Serials) {
    nuxtor::TNUXTORTable serials;
    if (TryOpenReportMaster(serials, b, "Sseriales" + prefix)) {
      for (serials.First(); !serials.Eof(); serials.Next()) {
        if (serials.FieldByName("FS_TIPO")->AsInteger() != 2 || !RowVisible(serials, "FS_VISIBLE")) continue;
        // The warehouse is kept beside each serial so that Serials can filter by it later.
        serials_[RowText(serials, "FS_CODIGOP")].emplace_back(serials.FieldByName("FS_DEPOSITO")->AsInteger(),
                                                              RowText(serials, "FS_SERIAL"));
      }
    }
  }
  if (what.Suppliers) {
    nuxtor::TNUXTORTable links, suppliers;
    if (TryOpenReportMaster(links, b, "Sprovinvent"))
      for (links.First(); !links.Eof(); links.Next())
        suppliers_[RowText(links, "FTP_CODEPRODUCTO")].push_back(RowText(links, "FTP_CODPROVEEDOR"));
    // std::unique drops only adjacent repeats, so the sort has to come first: P2, P1, P2 becomes
    // P1, P2. It also gives Suppliers its code order.
    for (auto& [code, list] : suppliers_) {
      std::sort(list.begin(), list.end());
      list.erase(std::unique(list.begin(), list.end()), list.end());
    }
    if (TryOpenReportMaster(suppliers, b, "Sproveedor"))
      for (suppliers.First(); !suppliers.Eof(); suppliers.Next())
        supplier_names_[RowText(suppliers, "FP_CODIGO")] = RowText(suppliers, "FP_DESCRIPCION");
  }
  if (what.Parts) {
    parts_ = CompositeParts(b);
    nuxtor::TNUXTORTable products;
    // Products that are not visible get a name too, since a composite may still list them as
    // parts. ProductName depends on this map, so it gives bare codes without the Parts flag.
    if (TryOpenReportMaster(products, b, "Sinventario" + prefix))
      for (products.First(); !products.Eof(); products.Next())
        product_names_[RowText(products, "FI_CODIGO")] = RowText(products, "FI_DESCRIPCION");
  }
}

const std::vector<TStockDetail>& TProductDetails::Stock(const std::string& code) const { return Found(stock_, code); }

// All three pieces must match exactly; the same lot text under another number is a different lot.
TDateTime TProductDetails::Expiry(const std::string& code, const std::string& lot, int32_t number) const {
  const auto found = expiry_.find(LotKey(code, lot, number));
  return found == expiry_.end() ? 0 : found->second;
}

// Builds a sorted copy on every call, so a caller looping over it should keep the result. Serials
// repeated in the table stay repeated.
std::vector<std::string> TProductDetails::Serials(const std::string& code, int32_t warehouse) const {
  std::vector<std::string> list;
  for (const auto& [where, serial] : Found(serials_, code))
    if (warehouse == 0 || where == warehouse) list.push_back(serial);
  std::sort(list.begin(), list.end());
  return list;
}

// Keeps the order the constructor sorted; a supplier with no row, or with an empty description,
// shows as its code alone.
std::vector<std::string> TProductDetails::Suppliers(const std::string& code) const {
  std::vector<std::string> list;
  for (const std::string& supplier : Found(suppliers_, code)) {
    const std::string& name = Found(supplier_names_, supplier);
    list.push_back(name.empty() ? supplier : supplier + " " + name);
  }
  return list;
}

const std::vector<TLotDetail>& TProductDetails::Lots(const std::string& code) const { return Found(lots_, code); }

const std::vector<TOfferDetail>& TProductDetails::Offers(const std::string& code) const {
  return Found(offers_, code);
}

const std::vector<TCompositePart>& TProductDetails::Parts(const std::string& code) const { return Found(parts_, code); }

std::string TProductDetails::ProductName(const std::string& code) const {
  const std::string& name = Found(product_names_, code);
  return name.empty() ? code : code + " " + name;
}

// Unlike ProductName, a name found here is returned without its code in front.
std::string TProductDetails::WarehouseName(int32_t code) const {
  const std::string& name = Found(warehouse_names_, code);
  return name.empty() ? std::to_string(code) : name;
}
