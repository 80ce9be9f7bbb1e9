/*
 * Rebuilds one stored document in memory from the header, line, product, cost, part and serial
 * tables. Load runs in a fixed order: the exchange factor first, because line costs are divided by
 * it, then the header, whose kind and key choose the line table and its range, then the lines.
 * Each accepted line adds its own entry and, where they apply, its parts and serials to the same
 * TReprintedDocument. The tables are shared cursors, so a TTableStateGuard is set on each one here
 * before its index, range or position is changed.
 */
#include "printing/reprint_document.h"

#include <algorithm>
#include <memory>

#include "core/data/data_modules.h"
#include "core/data/stored_document.h"
#include "core/data/table_state_guard.h"
#include "core/document_kinds.h"
#include "core/import_sheet_record.h"
#include "core/kelvo_library.h"
#include "core/settings.h"
#include "core/text_codec.h"
#include "engine/dataset/nuxtor_table.h"

namespace {

using nuxtor::TNUXTORTable;
using nuxtor::Variant;

using TRow = TStoredRow;

// std::stol reads leading digits, so "12x" gives 12; empty text, text with no number or one too
// large for a long throws and gives 0.
int32_t NumberOr0(const std::string& text) {
  try {
    return static_cast<int32_t>(std::stol(text));
  } catch (const std::exception&) {
    return 0;
  }
}

// This one test chooses the line table, the price or cost column, and whether parts are loaded, so
// the three stay consistent.
bool SalesKind(int kind) { return TransaccionesDeVentas.Contains(static_cast<TOpInventario>(kind)); }

}  // namespace

// The factor is set to 1 before any test, so nothing carries over from a document loaded earlier;
// 1 also stays when the currency has no row in FM_MONEDAS.
void TReprintDocumentLoader::InitFactorCambio(int32_t currency, Currency stored_factor) {
  FactorMonedaCurso = Currency::FromInteger(1);
  if (std::to_string(currency) == Settings().CodigoMonedaLocal) return;
  // The document's own factor converts its costs; a document stored without
  // one takes its currency's factor (never the local currency's 1).
  if (stored_factor > Currency()) {
    FactorMonedaCurso = stored_factor;
    return;
  }
  TNUXTORTable& currencies = data_.BancosFiles.FM_MONEDAS;
  TTableStateGuard guard(currencies);
  currencies.SetIndexName("");
  if (currencies.FindKey({Variant(currency)}))
    FactorMonedaCurso = currencies.FieldByName("FM_FACTOR")->AsCurrency();
}

RegCostos TReprintDocumentLoader::GetCostosProducto(const std::string& code) {
  RegCostos costs;
  TNUXTORTable& fixed = data_.SistemaFiles.FX_FIXED;
  TTableStateGuard guard(fixed);
  fixed.SetIndexName("");
  if (fixed.FindKey({Variant("B"), Variant(code)})) {
    costs = CostosFromImage(fixed.FieldByName("FX_COSTOS")->AsBytes());
    ReadFixedCostos(costs);
  }
  return costs;
}

// The blank header is assigned first so that no field of an earlier document remains. The
// warehouse names are looked up by the numbers ReadStoredHeader has just filled.
void TReprintDocumentLoader::LoadMasterRecord(TNUXTORTable& headers, TReprintedDocument& document) {
  document.Header = RegEncOperacion();
  ReadStoredHeader(headers, document.Header);
  TNUXTORTable& warehouses = data_.InventarioFiles.FDP_DEPOSITO;
  document.Header.Dep_SourceName = StoredWarehouseName(warehouses, document.Header.Dep_Source);
  document.Header.Dep_TargetName = StoredWarehouseName(warehouses, document.Header.Dep_Target);
  document.Kind = headers.FieldByName("FTI_TIPO")->AsInteger();
  document.Key = headers.FieldByName("FTI_AUTOINCREMENT")->AsInteger();
  document.NameFormato = headers.FieldByName("FTI_NAMEFORMATO")->AsString();
}

TReprintedDocument TReprintDocumentLoader::Load(TNUXTORTable& headers, bool sorted) {
  TReprintedDocument document;
  InitFactorCambio(headers.FieldByName("FTI_MONEDA")->AsInteger(),
                   headers.FieldByName("FTI_FACTORCAMBIO")->AsCurrency());
  LoadMasterRecord(headers, document);
  ReadAndLoadItems(document, headers.FieldByName("FTI_DOCUMENTO")->AsString());
  // Equal descriptions keep their stored order because the sort is stable. The "A" entry is added
  // only afterwards: sorted with the rest, it would land before a line such as "Bolt" and no
  // longer mark the end.
  if (sorted)
    std::stable_sort(document.Items.begin(), document.Items.end(),
                     [](const TDocumentEntry& a, const TDocumentEntry& b) { return a.Text < b.Text; });
  // The end of the lines.
  document.Items.push_back(TDocumentEntry{"A", nullptr});
  return document;
}

// The index range picks the rows by document key; the document number is then checked on each row
// as well. A line that InsertItemsControlados turns down is simply passed over.
void TReprintDocumentLoader::ReadAndLoadItems(TReprintedDocument& document, const std::string& number) {
  TDataModuleTrans& t = data_.DataModuleTrans;
  TNUXTORTable& lines = SalesKind(document.Kind) ? t.FTI_ITEMSVTA : t.FTI_ITEMSCOMP;
  TTableStateGuard guard(lines);
  lines.SetIndexName("FDI_KEYINFO");
  lines.SetRange({Variant(document.Key)}, {Variant(document.Key)});
  for (lines.First(); !lines.Eof(); lines.Next()) {
    const TRow r{lines};
    if (!r.B("FDI_VISIBLE") || r.S("FDI_DOCUMENTO") != number || !StoredLineReprints(lines)) continue;
    InsertItemsControlados(lines, document);
  }
}

// Builds one line from two sources: code, description, class and decimals come from the product's
// present record, while quantity, price, lot and warehouses come from the stored row. A product
// renamed since then therefore reprints under its new name.
bool TReprintDocumentLoader::InsertItemsControlados(TNUXTORTable& row, TReprintedDocument& document) {
  TNUXTORTable& products = data_.InventarioFiles.FI_INVENTARIOS;
  TTableStateGuard product_guard(products);
  products.SetIndexName("");
  const TRow r{row};
  if (!products.FindKey({Variant(r.S("FDI_CODIGO"))})) return false;
  const TRow p{products};
  const TKelvoSettings& s = Settings();
  auto line = std::make_shared<RegItemsProducto>();
  const int32_t status = r.I("FDI_STATUS");
  line->Code = p.S("FI_CODIGO");
  line->RealCode = p.S("FI_CODIGO");
  line->Descripcion = p.S("FI_DESCRIPCION");
  // Status 4 takes what is still pending: with 10 stored and 3 pending the line gets 3.
  line->Cantidad = r.C(status == 4 ? "FDI_CANTIDADPENDIENTE" : "FDI_CANTIDAD");
  line->TipoProducto = p.I("FI_CLASIFICACION");
  line->MonedaOriginalProd = NumberOr0(p.S("FI_MONEDA"));
  line->CostoPrecio = r.C(SalesKind(document.Kind) ? "FDI_PRECIODEVENTA" : "FDI_COSTOOPERACION");
  line->NloteMatriz = r.S("FDI_LOTE");
  line->RandomLote = r.I("FDI_LOTERANDOM");
  line->DepositoUpdateS = r.I("FDI_DEPOSITOSOURCE");
  line->DepositoUpdateD = r.I("FDI_DEPOSITOTARGET");
  line->_Decimal = p.B("FI_EXISTDECIMAL");
  // The average cost is in local currency, so a line in another currency has it divided by the
  // document's factor: 100 at factor 4 gives 25 before TruncDecimalAllow. A factor read from
  // FM_MONEDAS can be 0, and the test avoids dividing by it.
  const auto set_cost = [&](const RegCostos& costs) {
    if (std::to_string(r.I("FDI_MONEDA")) == s.CodigoMonedaLocal) {
      line->CostoReal = costs.CostoPromedioBs;
    } else {
      const Currency converted = FactorMonedaCurso == Currency() ? Currency() : costs.CostoPromedioBs / FactorMonedaCurso;
      line->CostoReal = TruncDecimalAllow(true, converted, 0, true);
    }
  };
  // Kinds 1 and 2 put the lot before the description, so lot "L7" of "Paint" becomes "L7 Paint".
  // That text later becomes the entry's Text, so a sorted document orders such lines by lot first.
  switch (p.I("FI_MANEJOINVENTARIO")) {
    case 0: {
      line->DetalleItem = -1;
      line->DetalleDescr = line->Descripcion.str();
      line->_SourceItem = 0;
      set_cost(GetCostosProducto(line->RealCode.str()));
      break;
    }
    case 1:
      GetCostosProducto(line->RealCode.str());
      line->DetalleDescr = line->NloteMatriz.str() + " " + line->Descripcion.str();
      line->_SourceItem = 1;
      break;
    case 2:
      line->DetalleDescr = line->NloteMatriz.str() + " " + line->Descripcion.str();
      line->_SourceItem = 2;
      set_cost(GetCostosProducto(line->RealCode.str()));
      break;
    default: break;
  }
  line->OrigenStatus = status;
  ReadStoredLineColumns(r, *line);
  line->CantOrigen = line->Cantidad;
  if (r.B("FDI_EXISTEDETALLEDECOSTOS")) {
    // The line's own cost detail (an import): the fields a line keeps.
    const RegCostos stored = CostosFromImage(row.FieldByName("FDI_DETALLECOSTOSIMPORTACION")->AsBytes());
    line->NewCostos = std::make_shared<RegCostos>(CamposDeLinea(stored));
    line->NewCostos->CodeCompra = Utf8Left(line->RealCode.str(), 50);
  }
  if (r.B("FDI_EXISTEDETALLEIMPORTACION"))
    line->NewPlanill = std::make_shared<RegPlanillaImportacion>(
        PlanillaFromImage(row.FieldByName("FDI_DETALLEPLANILLAIMPORTACION")->AsBytes()));
  // A tax switched off in the settings is given as zero, rate and amount, even when the row has
  // stored values.
  line->IVA1 = s.Impuesto1 ? r.C("FDI_IMPUESTO1") : Currency();
  line->MontoImpuesto1 = s.Impuesto1 ? r.C("FDI_MONTOIMPUESTO1") : Currency();
  line->IVA2 = s.Impuesto2 ? r.C("FDI_IMPUESTO2") : Currency();
  line->MontoImpuesto2 = s.Impuesto2 ? r.C("FDI_MONTOIMPUESTO2") : Currency();
  line->CostoActualMonedaBs = r.C("FDI_COSTOACTUALNACIONAL");
  line->CostoActualMonedaUS = r.C("FDI_COSTOACTUALEXT");
  // The memo (GrabarMemoDetalle): a "?" description takes the first line;
  // the lines up to the first empty one, at most 21, go to the line.
  const std::string memo = row.FieldByName("FDI_MEMODETALLE")->AsString();
  std::vector<std::string> memo_lines;
  // The `<=` lets an empty memo yield one empty line, and the loop ends because `start` moves past
  // the size. "a\r\nb" gives "a" and "b".
  for (std::size_t start = 0; start <= memo.size();) {
    std::size_t end = memo.find('\n', start);
    if (end == std::string::npos) end = memo.size();
    std::string piece = memo.substr(start, end - start);
    if (!piece.empty() && piece.back() == '\r') piece.pop_back();
    memo_lines.push_back(piece);
    start = end + 1;
  }
  // This must come before the entry is added, which copies the description as its sort text.
  // "?Service" with a first memo line "Repair" becomes "?Repair".
  if (line->DetalleDescr.str().starts_with("?") && !memo_lines.empty() && !memo_lines[0].empty())
    line->DetalleDescr = "?" + memo_lines[0];
  for (std::size_t i = 0; i < memo_lines.size() && i < line->DetalleMemo.size() && !memo_lines[i].empty(); ++i)
    line->DetalleMemo[i] = Utf8Left(memo_lines[i], 100);
  line->KeyAutorizado = NumberOr0(r.S("FDI_AUTORIZADO"));
  if (row.FindField("FDI_TOTALPESO")) line->PesoUnitario = p.C("FI_PESOPRODUCTO");
  line->MontoApartados = Currency();
  // A composite's parts (its product position is kept).
  if (p.I("FI_MANEJOINVENTARIO") == 0 && line->TipoProducto == 2 && SalesKind(document.Kind))
    LoadPartes(row, *line, document);
  if (line->Cantidad == Currency()) return false;
  document.Items.push_back(TDocumentEntry{line->DetalleDescr.str(), line});
  if (line->UsaSeriales || line->PartesUsanSeriales) LoadSeriales(*line, document);
  return true;
}

// Reads the serials whose key pair matches the line's RandomPosTran and AutoIncOrigen, so both
// must be filled before the call.
void TReprintDocumentLoader::LoadSeriales(const RegItemsProducto& line, TReprintedDocument& document) {
  TNUXTORTable& serials = data_.InventarioFiles.FS_SERIALES;
  TTableStateGuard guard(serials);
  serials.SetIndexName("FS_KEYLOAD");
  serials.SetRange({Variant(line.RandomPosTran), Variant(line.AutoIncOrigen)},
                   {Variant(line.RandomPosTran), Variant(line.AutoIncOrigen)});
  for (serials.First(); !serials.Eof(); serials.Next()) {
    if (!serials.FieldByName("FS_VISIBLE")->AsBoolean()) continue;
    const std::string product = serials.FieldByName("FS_CODIGOP")->AsString();
    const std::string serial = serials.FieldByName("FS_SERIAL")->AsString();
    // The search covers the whole document, not just this line: a product and serial already
    // listed by an earlier line are not listed twice. The part code is not compared.
    const bool listed = std::any_of(document.Seriales.begin(), document.Seriales.end(), [&](const TNodosSeriales& n) {
      return n.ProductoOrigen == product && n.Data.Code == serial;
    });
    if (listed) continue;
    TNodosSeriales node;
    node.SubProducto = serials.FieldByName("FS_CODIGOPARTE")->AsString();
    node.ProductoOrigen = product;
    node.AutoIncOrigen = line.AutoIncOrigen;
    node.RandomTrans = line.RandomPosTran;
    node.Data.Origen = 1;
    node.Data.Code = serial;
    document.Seriales.push_back(std::move(node));
  }
}

// Reads the parts stored under the line's operation key and serial number. The products table is
// the cursor the caller stands on, and the loop moves it from part to part, hence the second
// guard.
void TReprintDocumentLoader::LoadPartes(TNUXTORTable& row, const RegItemsProducto& line, TReprintedDocument& document) {
  TNUXTORTable& parts = data_.DataModuleTrans.FTI_PARTES;
  TNUXTORTable& products = data_.InventarioFiles.FI_INVENTARIOS;
  TTableStateGuard guard(parts);
  TTableStateGuard product_guard(products);
  const int32_t key = row.FieldByName("FDI_OPERACION_AUTOINCREMENT")->AsInteger();
  const int32_t serial_key = row.FieldByName("FDI_SERIALNUMBER")->AsInteger();
  parts.SetIndexName("");
  parts.SetRange({Variant(key), Variant(serial_key)}, {Variant(key), Variant(serial_key)});
  products.SetIndexName("");
  for (parts.First(); !parts.Eof(); parts.Next()) {
    const std::string code = parts.FieldByName("FDC_CODEPARTE")->AsString();
    if (!products.FindKey({Variant(code)})) continue;
    TNUXTORTable& fixed = data_.SistemaFiles.FX_FIXED;
    TTableStateGuard fixed_guard(fixed);
    fixed.SetIndexName("");
    // Unlike GetCostosProducto, which gives a default record, a part with no "B" row is left out
    // altogether, as is one whose product is gone.
    if (!fixed.FindKey({Variant("B"), Variant(code)})) continue;
    RegCostos costs = CostosFromImage(fixed.FieldByName("FX_COSTOS")->AsBytes());
    ReadFixedCostos(costs);
    TNodosCompuestos node;
    node.ProductoOrigen = parts.FieldByName("FDC_CODEPRODUCTO")->AsString();
    node.SubProducto = code;
    node.RandomTrans = serial_key;
    node.ParteXcantidad = parts.FieldByName("FDC_CANTIDAD")->AsCurrency();
    node.DepOrigenComp = line.DepositoUpdateS;
    node.PCantidad = parts.FieldByName("FDC_CANTIDADPRODUCTO")->AsCurrency();
    node.PUsaSeriales = products.FieldByName("FI_SERIALES")->AsBoolean();
    node.PUsaDecimal = products.FieldByName("FI_EXISTDECIMAL")->AsBoolean();
    node.PClasificacion = products.FieldByName("FI_CLASIFICACION")->AsInteger();
    node.PDescripcion = products.FieldByName("FI_DESCRIPCION")->AsString();
    node.PCostoPromedioBs = costs.CostoPromedioBs;
    document.Partes.push_back(std::move(node));
  }
}
