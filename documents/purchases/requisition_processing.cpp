/*
 * Reads pending documents, their suppliers and their lines from the tables, and overlays the
 * user's edits on what it reads. The mode decides which documents are listed, where the supplier
 * text comes from and whether a line starts from its full or its pending quantity. Edits live in
 * nodos_, with index_ mapping each line's identity to its position; LoadItems looks there on every
 * reload, so the two must change together. In mode 32 Deposito has to be set before lines are
 * loaded, because availability is read for that warehouse.
 */
#include "documents/purchases/requisition_processing.h"

#include <algorithm>
#include <set>

#include "core/cost_record.h"
#include "core/data/data_modules.h"
#include "core/data/table_state_guard.h"
#include "documents/purchases/supplier_list_text.h"
#include "engine/dataset/fields.h"
#include "engine/dataset/nuxtor_table.h"

namespace {

using nuxtor::TNUXTORTable;
using nuxtor::Variant;

std::string Text(TNUXTORTable& t, const char* field) { return t.FieldByName(field)->AsString(); }
int32_t Integer(TNUXTORTable& t, const char* field) { return t.FieldByName(field)->AsInteger(); }
Currency Amount(TNUXTORTable& t, const char* field) { return t.FieldByName(field)->AsCurrency(); }

// The memo's lines run together, as they were written from the header's lines.
std::string SinSaltos(std::string text) {
  std::erase_if(text, [](char c) { return c == '\r' || c == '\n'; });
  return text;
}

}  // namespace

// The first part decides: an empty `a` gives an empty result even when `b` has text, so no string
// starts with a stray dash.
std::string FormatearString(const std::string& a, const std::string& b) {
  return !a.empty() && !b.empty() ? a + "-" + b : a;
}

std::vector<TDocumentoPendiente> RequisitionProcessing::LoadOperacionesTransito() {
  std::vector<TDocumentoPendiente> documents;
  TNUXTORTable& headers = modules_.DataModuleTrans.FTI_OPERACIONINV;
  {
    TTableStateGuard guard(headers);
    headers.SetIndexName("FTI_KEYRESPONSABLE");
    // Both ends of the range are equal, so the scan meets just the headers of this kind whose
    // second key field is 4. Mode 32 lists the same kind as mode 30.
    headers.SetRange({Variant(GetTipoOperacion()), Variant(int32_t{4})},
                     {Variant(GetTipoOperacion()), Variant(int32_t{4})});
    for (headers.First(); !headers.Eof(); headers.Next()) {
      // CambiarStatusSolicitudes sets this field to 1 in mode 30. The other modes ignore it, so
      // such a requisition can still be listed for dispatch.
      if (mode_ == 30 && Integer(headers, "FTI_FCTDCUOTA") != 0) continue;  // already turned into orders
      TDocumentoPendiente d;
      d.Numero = Text(headers, "FTI_DOCUMENTO");
      d.Responsable = Text(headers, "FTI_RESPONSABLE");
      d.FechaOp = headers.FieldByName("FTI_FECHAEMISION")->AsDateTime();
      d.NAutoInc = Integer(headers, "FTI_AUTOINCREMENT");
      if (mode_ != 30) d.StringProveedores = SinSaltos(Text(headers, "FTI_DIRECCIONDESPACHO"));
      documents.push_back(std::move(d));
    }
    headers.CancelRange();
  }
  // In mode 30 the supplier text is worked out from each document's products, after the header
  // scan has ended; the other modes took it from the header's memo above.
  if (mode_ == 30)
    for (TDocumentoPendiente& d : documents) d.StringProveedores = BuildStringProveedores(d.NAutoInc);
  // Numbers compare as text, so "10" comes before "9" unless they are zero-padded. Equal numbers
  // keep the order of the scan.
  std::stable_sort(documents.begin(), documents.end(),
                   [](const TDocumentoPendiente& a, const TDocumentoPendiente& b) { return a.Numero < b.Numero; });
  return documents;
}

std::string RequisitionProcessing::BuildStringProveedores(int32_t key) {
  TNUXTORTable& items = modules_.DataModuleTrans.FTI_ITEMINV;
  TNUXTORTable& links = modules_.InventarioFiles.FTP_PROVEEDOR;
  // The product codes are collected first, so the scan of the items is finished before the
  // supplier links are walked. A product on two lines appears twice, which the set below makes
  // harmless.
  std::vector<std::string> products;
  {
    TTableStateGuard guard(items);
    items.SetIndexName("FDI_KEYINFO");
    items.SetRange({Variant(key)}, {Variant(key)});
    for (items.First(); !items.Eof(); items.Next()) products.push_back(Text(items, "FDI_CODIGO"));
    items.CancelRange();
  }
  std::string text;
  std::set<std::string> seen;
  TTableStateGuard guard(links);
  links.SetIndexName("FTP_KEYPRODUCTO");
  for (const std::string& product : products) {
    links.SetRange({Variant(product)}, {Variant(product)});
    for (links.First(); !links.Eof(); links.Next()) {
      const std::string supplier = Text(links, "FTP_CODPROVEEDOR");
      // If product A is linked to P1 and P2, and B to P2 and P3, the text becomes P1, P2, P3, each
      // followed by a TAB. The set stops P2 from being added again.
      if (seen.insert(supplier).second) text += supplier + "\t";
    }
    links.CancelRange();
  }
  // A document whose products have no linked supplier yields just "@".
  return text + "@";
}

std::vector<TProveedorLista> RequisitionProcessing::LoadProveedores(const std::string& text) {
  std::vector<TProveedorLista> choices;
  TNUXTORTable& suppliers = modules_.ProveedoresFiles.FP_PROVEEDOR;
  TTableStateGuard guard(suppliers);
  if (!suppliers.IndexName().empty()) suppliers.SetIndexName("");
  const std::string part = ParteProveedores(text);
  std::size_t start = 0;
  // Splits on TABs. After a trailing TAB, start equals the size, so one last empty piece is read
  // and skipped; start then passes the size and the loop ends.
  while (start <= part.size()) {
    std::size_t tab = part.find('\t', start);
    if (tab == std::string::npos) tab = part.size();
    const std::string code = part.substr(start, tab - start);
    start = tab + 1;
    if (code.empty()) continue;
    // The code stands in for the name until the supplier is found. The search uses the code as
    // returned by Sin187, while the choice keeps it as listed.
    TProveedorLista choice{code, code};
    if (suppliers.Active() && suppliers.FindKey({Variant(Sin187(code))}))
      choice.Responsable = code + "-" + Text(suppliers, "FP_DESCRIPCION");
    choices.push_back(std::move(choice));
  }
  return choices;
}

bool RequisitionProcessing::OkFilterProveedor(const std::string& supplier, const std::string& product) {
  // The mark is accepted anywhere in the code, and the link table is not consulted at all.
  if (supplier.find(kMarcaManual) != std::string::npos) return true;
  TNUXTORTable& links = modules_.InventarioFiles.FTP_PROVEEDOR;
  TTableStateGuard guard(links);
  links.SetIndexName("FTP_KEYPRODUCTO");
  return links.FindKey({Variant(product), Variant(supplier)});
}

std::vector<RRNodoSolicitudes> RequisitionProcessing::LoadItems(int32_t key, const std::string& number,
                                                                const std::string& supplier, bool all) {
  // A plain copy of the item fields needed later, so that the item scan can close before products,
  // links and stock are looked up for each row.
  struct TRow {
    std::string Codigo, Memo, Lote, Documento;
    Currency Cantidad, Pendiente;
    int32_t Serial = 0, AutoInc = 0;
    bool Decimales = false;
  };
  std::vector<TRow> rows;
  {
    TNUXTORTable& items = modules_.DataModuleTrans.FTI_ITEMINV;
    TTableStateGuard guard(items);
    items.SetIndexName("FDI_KEYINFO");
    items.SetRange({Variant(key)}, {Variant(key)});
    for (items.First(); !items.Eof(); items.Next()) {
      TRow r{Text(items, "FDI_CODIGO"), Text(items, "FDI_MEMODETALLE"), Text(items, "FDI_LOTE"),
             Text(items, "FDI_DOCUMENTO"), Amount(items, "FDI_CANTIDAD"), Amount(items, "FDI_CANTIDADPENDIENTE"),
             Integer(items, "FDI_SERIALNUMBER"), Integer(items, "FDI_AUTOINCREMENT"),
             items.FieldByName("FDI_DECIMALES")->AsBoolean()};
      rows.push_back(std::move(r));
    }
    items.CancelRange();
  }
  std::vector<RRNodoSolicitudes> lines;
  TNUXTORTable& products = modules_.InventarioFiles.FI_INVENTARIOS;
  TTableStateGuard guard(products);
  if (!products.IndexName().empty()) products.SetIndexName("");
  for (const TRow& r : rows) {
    // Mode 32 filters on the pending quantity alone; `supplier` and `all` have no effect there.
    if (mode_ == 32 && !(r.Pendiente > Currency())) continue;
    if (mode_ != 32 && !all && !OkFilterProveedor(supplier, r.Codigo)) continue;
    RRNodoSolicitudes n;
    n.Numero = r.Codigo;
    n.Responsable = r.Memo;
    // A product missing from the inventory table does not drop the line: it keeps the memo as its
    // description and gets no type or lot text.
    if (products.FindKey({Variant(r.Codigo)})) {
      const std::string description = Text(products, "FI_DESCRIPCION");
      // A description starting with "?" marks a free-text product: its
      // lines are described by their memo, when they have one.
      if (!(description.rfind("?", 0) == 0 && !r.Memo.empty())) n.Responsable = description;
      n.TipoProducto = static_cast<uint8_t>(Integer(products, "FI_MANEJOINVENTARIO"));
      // The lot is shown for these two product types only; for others NTallaProducto stays unset
      // even if the row has a lot.
      if (n.TipoProducto == 1 || n.TipoProducto == 2) n.NTallaProducto = r.Lote;
    }
    n.NAutoInc = r.Serial;
    // Keeps the item row's own key apart from the serial number in NAutoInc.
    // CambiarStatusRequisiciones matches dispatched lines to rows by this kind of key.
    n.NAutoIncDetalle = r.AutoInc;
    n.NDocumentoOrigen = number;
    n.ManejaDecimales = r.Decimales;
    n.Documento = r.Documento;
    if (mode_ == 32) {
      n.Disponible = GetDisponible(r.Codigo, r.Lote);
      n.CantidadOrg = r.Pendiente;
    } else {
      // The supplier is part of the line's identity, so the same item loaded for two suppliers can
      // carry two separate edits. Mode 32 leaves it unset.
      n.NumeroProveedor = supplier;
      n.CantidadOrg = r.Cantidad;
    }
    n.Cantidad = n.CantidadOrg;
    // This lookup must follow the assignments of all four identity fields, or an edit would not be
    // found. With 10 pending and an edit of 4, CantidadOrg stays 10 and Cantidad becomes 4;
    // availability is the freshly read one.
    if (const int at = ExisteNodo(n); at >= 0) {
      const RRNodoSolicitudes& edited = nodos_[static_cast<std::size_t>(at)];
      n.Cantidad = edited.Cantidad;
      n.Costo = edited.Costo;
      n.NDiasEntrega = edited.NDiasEntrega;
    }
    lines.push_back(std::move(n));
  }
  return lines;
}

Currency RequisitionProcessing::GetDisponible(const std::string& product, const std::string& lot) {
  TNUXTORTable& stock = modules_.InventarioFiles.FT_INVDEPO;
  TTableStateGuard guard(stock);
  if (!stock.IndexName().empty()) stock.SetIndexName("");
  nuxtor::TKeyValues key{Variant(int32_t{4}), Variant(product), Variant(Deposito)};
  // Without a lot the key is one field shorter, and the range then covers every lot of the product
  // in the warehouse.
  if (!lot.empty()) key.push_back(Variant(lot));
  stock.SetRange(key, key);
  Currency total;
  // Hidden rows add nothing: visible rows of 5 and 2 with a hidden row of 3 give 7. No rows give
  // zero.
  for (stock.First(); !stock.Eof(); stock.Next())
    if (stock.FieldByName("FT_VISIBLE")->AsBoolean()) total += Amount(stock, "FT_EXISTENCIA");
  stock.CancelRange();
  return total;
}

Currency RequisitionProcessing::GetCostoProveedor(bool on, const std::string& product, const std::string& supplier) {
  if (!on) return {};
  TNUXTORTable& links = modules_.InventarioFiles.FTP_PROVEEDOR;
  TTableStateGuard guard(links);
  links.SetIndexName("FTP_KEYPRODUCTO");
  if (!links.FindKey({Variant(product), Variant(supplier)})) return {};
  return Amount(links, "FTP_ULTCOSTO");
}

Currency RequisitionProcessing::GetCostoUnitario(const RRNodoSolicitudes& node) const {
  // Type 1 products are costed by lot: the first row for the product and lot supplies the cost, or
  // zero when there is none. Every other type uses the average from the fixed record.
  if (node.TipoProducto == 1) {
    TNUXTORTable& lots = modules_.InventarioFiles.FL_INVLOTES;
    TTableStateGuard guard(lots);
    if (!lots.IndexName().empty()) lots.SetIndexName("");
    lots.SetRange({Variant(node.Numero), Variant(node.NTallaProducto)}, {Variant(node.Numero), Variant(node.NTallaProducto)});
    lots.First();
    const Currency cost = lots.Eof() ? Currency() : Amount(lots, "FL_COSTO");
    lots.CancelRange();
    return cost;
  }
  return GetRecordFixed(node.Numero).CostoPromedioBs;
}

RegCostos RequisitionProcessing::GetRecordFixed(const std::string& product) const {
  TNUXTORTable& fixed = modules_.SistemaFiles.FX_FIXED;
  TTableStateGuard guard(fixed);
  if (!fixed.IndexName().empty()) fixed.SetIndexName("");
  if (!fixed.FindKey({Variant("B"), Variant(product)})) return {};
  nuxtor::TField& field = *fixed.FieldByName("FX_COSTOS");
  // A null cost field is passed on as an empty image, so a product with a row but no stored costs
  // takes the same path as the rest.
  RegCostos record = CostosFromImage(field.IsNull() ? std::vector<uint8_t>() : field.AsBytes());
  ReadFixedCostos(record);
  return record;
}

int RequisitionProcessing::ExisteNodo(const RRNodoSolicitudes& node) const {
  auto at = index_.find(Clave(node));
  return at == index_.end() ? -1 : static_cast<int>(at->second);
}

void RequisitionProcessing::InsertNodoOperaciones(const RRNodoSolicitudes& node) {
  const int at = ExisteNodo(node);
  if (at < 0) {
    // The size before the push is the position the new node will take, so the index entry has to
    // be added first.
    index_.emplace(Clave(node), nodos_.size());
    nodos_.push_back(node);
    return;
  }
  RRNodoSolicitudes& edited = nodos_[static_cast<std::size_t>(at)];
  // Just these three values are replaced; description, availability and the other fields stay as
  // they were when the node was first stored.
  edited.Cantidad = node.Cantidad;
  edited.Costo = node.Costo;
  edited.NDiasEntrega = node.NDiasEntrega;
}

void RequisitionProcessing::DeleteNodoOperaciones(const std::string& number) {
  std::erase_if(nodos_, [&number](const RRNodoSolicitudes& n) { return n.NDocumentoOrigen == number; });
  // Erasing shifts the nodes behind the removed ones, so the stored positions are stale until the
  // index is rebuilt.
  Reindex();
}

void RequisitionProcessing::SetListaNodos(std::vector<RRNodoSolicitudes> nodes) {
  nodos_ = std::move(nodes);
  Reindex();
}

void RequisitionProcessing::LoadFileTemporal(const std::vector<RRNodoSolicitudes>& saved,
                                             std::vector<TDocumentoPendiente>& documents) {
  // The map points into `documents`, so that vector must not grow or shrink while the loop runs.
  std::map<std::string, TDocumentoPendiente*> listed;
  for (TDocumentoPendiente& d : documents) listed.emplace(d.Numero, &d);
  for (const RRNodoSolicitudes& node : saved) {
    // The match is on the node's Documento field, whereas DeleteNodoOperaciones compares
    // NDocumentoOrigen.
    auto at = listed.find(node.Documento);
    if (at == listed.end()) continue;
    at->second->Marcado = true;
    // A line already edited in this session wins over its saved copy, though its document is
    // marked either way.
    if (ExisteNodo(node) < 0) {
      index_.emplace(Clave(node), nodos_.size());
      nodos_.push_back(node);
    }
  }
}

// Needed after any change that moves nodes; appending at the end can add its own entry instead.
void RequisitionProcessing::Reindex() {
  index_.clear();
  for (std::size_t i = 0; i < nodos_.size(); ++i) index_.emplace(Clave(nodos_[i]), i);
}
