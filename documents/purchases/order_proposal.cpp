/*
 * Turns marked documents into a list of order lines, sums that list per supplier and posts one
 * order for each sum. PreliminarDeOrden builds the lines, ActiveResumen derives the summary from
 * them, and GetImpuestos writes the taxes into them. ElaborarOrdenesCompra walks the summary and
 * reads those lines again, so both calls must come after the last change to the lines and before
 * the posting. The free functions at the end number and post a document inside one transaction and
 * cut texts and dates into the form the header needs.
 */
#include "documents/purchases/order_proposal.h"

#include <algorithm>
#include <cstdlib>

#include "core/cost_record.h"
#include "core/data/data_modules.h"
#include "core/data/data_transaction.h"
#include "core/data/table_state_guard.h"
#include "core/kelvo_library.h"
#include "core/numbering_service.h"
#include "core/settings.h"
#include "documents/posting/posting_run.h"
#include "documents/posting/posting_support.h"
#include "documents/purchases/requisition_status.h"
#include "documents/purchases/supplier_list_text.h"
#include "engine/dataset/fields.h"
#include "engine/dataset/nuxtor_table.h"

namespace {

using nuxtor::TNUXTORTable;
using nuxtor::Variant;

std::string Text(TNUXTORTable& t, const char* field) { return t.FieldByName(field)->AsString(); }
int32_t Integer(TNUXTORTable& t, const char* field) { return t.FieldByName(field)->AsInteger(); }

// Strips blanks only, at both ends; a text of nothing but blanks gives an empty string.
std::string Recortado(const std::string& text) {
  const std::size_t first = text.find_first_not_of(' ');
  if (first == std::string::npos) return {};
  return text.substr(first, text.find_last_not_of(' ') - first + 1);
}

std::string SortKey(const RRNodoSolicitudes& n) { return n.NumeroProveedor + n.Numero + n.NTallaProducto; }

// Found by its code (supplier table's primary index), restored after.
bool FindSupplier(TNUXTORTable& suppliers, const std::string& code) {
  // A closed supplier table or an empty code counts as not found, so callers need no check of
  // their own.
  if (!suppliers.Active() || code.empty()) return false;
  if (!suppliers.IndexName().empty()) suppliers.SetIndexName("");
  return suppliers.FindKey({Variant(code)});
}

}  // namespace

// A product is free text when its description starts with "?"; its real wording is then the memo
// of each line. An unknown code is not free text. The search needs the primary index, hence the
// reset of the index name.
bool OrderProposal::EsTextoLibre(const std::string& product) {
  TNUXTORTable& products = modules_.InventarioFiles.FI_INVENTARIOS;
  TTableStateGuard guard(products);
  if (!products.IndexName().empty()) products.SetIndexName("");
  return products.FindKey({Variant(product)}) && Text(products, "FI_DESCRIPCION").rfind("?", 0) == 0;
}

// The old lines and summary are dropped before the marks are looked at, so a call with nothing
// marked leaves an empty proposal. The summary is not rebuilt here; ActiveResumen has to run
// again.
bool OrderProposal::PreliminarDeOrden(int rule, const std::vector<TDocumentoPendiente>& documents) {
  lineas_.clear();
  por_producto_.clear();
  resumen_.clear();
  // Makes the first marked document rebuild the offer and quantity maps, which the following
  // documents then share.
  ofertas_listas_ = false;
  if (std::none_of(documents.begin(), documents.end(), [](const TDocumentoPendiente& d) { return d.Marcado; }))
    return false;
  for (const TDocumentoPendiente& d : documents)
    if (d.Marcado) IncluyeProductosParaLaOrden(rule, d.NAutoInc);
  Reordenar();
  return true;
}

void OrderProposal::IncluyeProductosParaLaOrden(int rule, int32_t key) {
  struct TRow {
    std::string Codigo, Lote, Memo, Documento;
    Currency Cantidad;
    int32_t Serial = 0;
  };
  // The document's rows are copied out first, so the range on the items table is already cancelled
  // when the product and supplier lookups start.
  std::vector<TRow> rows;
  {
    TNUXTORTable& items = modules_.DataModuleTrans.FTI_ITEMINV;
    TTableStateGuard guard(items);
    items.SetIndexName("FDI_KEYINFO");
    items.SetRange({Variant(key)}, {Variant(key)});
    for (items.First(); !items.Eof(); items.Next())
      rows.push_back({Text(items, "FDI_CODIGO"), Text(items, "FDI_LOTE"), Text(items, "FDI_MEMODETALLE"),
                      Text(items, "FDI_DOCUMENTO"), items.FieldByName("FDI_CANTIDAD")->AsCurrency(),
                      Integer(items, "FDI_SERIALNUMBER")});
    items.CancelRange();
  }
  // The offers by (product, lot), in the order they were entered, and the
  // quantities typed for each line: built once per proposal, not once per
  // document; the best offer of a group is worked out once.
  if (!ofertas_listas_) {
    ofertas_.clear();
    mejores_.clear();
    cantidades_.clear();
    for (const RRNodoSolicitudes& n : processing_.ListaNodos()) {
      // The maps hold pointers to the nodes, not copies. The list of nodes must not be resized or
      // replaced while a proposal is still adding documents.
      ofertas_[{n.Numero, n.NTallaProducto}].push_back(&n);
      cantidades_[{n.NAutoInc, n.NDocumentoOrigen, n.Numero, n.NTallaProducto}].push_back(&n);
    }
    ofertas_listas_ = true;
  }
  // The best offers depend on the rule and go when it changes; the offer and quantity maps do not
  // depend on it and stay.
  if (rule != regla_) mejores_.clear(), regla_ = rule;

  TNUXTORTable& products = modules_.InventarioFiles.FI_INVENTARIOS;
  TNUXTORTable& suppliers = modules_.ProveedoresFiles.FP_PROVEEDOR;
  for (const TRow& r : rows) {
    const bool libre = EsTextoLibre(r.Codigo);
    // A free-text product's offers are those of the same memo.
    auto acepta = [&](const RRNodoSolicitudes* n) { return !libre || n->Responsable == r.Memo; };
    Currency q = r.Cantidad;
    // The requested quantity is only the default. The key names the exact source line by serial,
    // document, product and lot; if several nodes match, the last accepted one sets the quantity.
    if (auto at = cantidades_.find({r.Serial, r.Documento, r.Codigo, r.Lote}); at != cantidades_.end())
      for (const RRNodoSolicitudes* n : at->second)
        if (acepta(n)) q = n->Cantidad;  // the quantity the user entered for this very line
    // Free-text lines share one product code, so their best offer is kept per memo. The prefix
    // keeps an empty memo ("M") apart from the common group of ordinary products ("T").
    const std::string grupo = libre ? "M" + r.Memo : std::string("T");
    auto [best, added] = mejores_.try_emplace({r.Codigo, r.Lote, grupo});
    // Only a new group is worked out. A group without offers keeps its empty entry, and its lines
    // get 0 days, cost 0 and no supplier.
    if (added)
      if (auto at = ofertas_.find({r.Codigo, r.Lote}); at != ofertas_.end())
        for (const RRNodoSolicitudes* n : at->second) {
          if (!acepta(n)) continue;
          TMejorOferta& b = best->second;
          // Ties keep the earlier offer; a 0 is replaced by any later one.
          const bool mejor = rule == 4 ? (b.Dias == 0 || n->NDiasEntrega < b.Dias) : (b.Costo == Currency() || n->Costo < b.Costo);
          // Days, supplier and cost are taken together, so a line never mixes two offers. With
          // rule 4, offers of 7, 3 and 3 days leave the second one, with its own cost even if the
          // third is cheaper.
          if (mejor) b.Dias = n->NDiasEntrega, b.Proveedor = n->NumeroProveedor, b.Costo = n->Costo;
        }
    const int32_t d = best->second.Dias;
    const Currency c = best->second.Costo;
    const std::string s = best->second.Proveedor;
    bool merged = false;
    // Free-text lines are never merged, because the same code can stand for different goods. For
    // other products a request of 5 and a later one of 3 become one line of 8.
    if (!libre)
      if (auto at = por_producto_.find({r.Codigo, r.Lote}); at != por_producto_.end())
        for (std::size_t i : at->second) {
          RRNodoSolicitudes& e = lineas_[i];
          e.NDiasEntrega = d, e.NumeroProveedor = s, e.Costo = c;
          e.Cantidad += q;
          merged = true;
        }
    if (merged) continue;
    RRNodoSolicitudes line;
    line.Numero = r.Codigo;
    line.Responsable = r.Memo;
    {
      TTableStateGuard guard(products);
      if (!products.IndexName().empty()) products.SetIndexName("");
      if (products.FindKey({Variant(r.Codigo)})) {
        const std::string description = Text(products, "FI_DESCRIPCION");
        // The description replaces the memo, except for a free-text product that has one; there
        // the memo is the only text that says what to buy.
        if (!(description.rfind("?", 0) == 0 && !r.Memo.empty())) line.Responsable = description;
        const int32_t handling = Integer(products, "FI_MANEJOINVENTARIO");
        // The lot goes into the line only for these two kinds of handling; for other products the
        // line's lot stays empty.
        if (handling == 1 || handling == 2) line.NTallaProducto = r.Lote;
      }
    }
    line.Cantidad = q, line.NDiasEntrega = d, line.Costo = c, line.NumeroProveedor = s;
    {
      TTableStateGuard guard(suppliers);
      if (FindSupplier(suppliers, Sin187(s))) line.StringProveedores = Text(suppliers, "FP_DESCRIPCION");
    }
    por_producto_[{r.Codigo, r.Lote}].push_back(lineas_.size());
    lineas_.push_back(std::move(line));
  }
}

void OrderProposal::Reordenar() {
  // Lines with equal keys keep their relative order. The sort moves the lines, so the positions in
  // por_producto_ are void until Reindex has rebuilt them.
  std::stable_sort(lineas_.begin(), lineas_.end(),
                   [](const RRNodoSolicitudes& a, const RRNodoSolicitudes& b) { return SortKey(a) < SortKey(b); });
  Reindex();
}

void OrderProposal::Reindex() {
  por_producto_.clear();
  // Free-text products stay out of the map, since lines are not to be found or merged by their
  // shared code.
  for (std::size_t i = 0; i < lineas_.size(); ++i)
    if (!EsTextoLibre(lineas_[i].Numero)) por_producto_[{lineas_[i].Numero, lineas_[i].NTallaProducto}].push_back(i);
}

bool OrderProposal::OkProveedor(const std::string& typed, RRNodoSolicitudes& line) {
  const std::string code = Sin187(typed);
  // Both codes are compared without the final mark, so retyping "P01" over "P01»" is no change.
  if (code == Sin187(line.NumeroProveedor)) return false;
  if (code.empty()) {
    line.NumeroProveedor.clear();
    line.StringProveedores.clear();
    return true;
  }
  TNUXTORTable& suppliers = modules_.ProveedoresFiles.FP_PROVEEDOR;
  TTableStateGuard guard(suppliers);
  if (!FindSupplier(suppliers, code)) return false;
  // The line is written only after the supplier was found, so code and name always change
  // together. Its place in the list is not touched here; the supplier is part of the sort key, so
  // the order holds again only after Reordenar.
  line.NumeroProveedor = code;
  line.StringProveedores = Text(suppliers, "FP_DESCRIPCION");
  return true;
}

void OrderProposal::Asignar(int tag, std::size_t at) {
  if (at >= lineas_.size()) return;
  // A copy, because the loop writes into the same list.
  const RRNodoSolicitudes source = lineas_[at];
  // A line without a supplier gives nothing away, not even its cost or its days.
  if (Sin187(source.NumeroProveedor).empty()) return;
  for (RRNodoSolicitudes& n : lineas_) {
    if (tag == 0 && Sin187(n.NumeroProveedor).empty()) {
      n.NumeroProveedor = Sin187(source.NumeroProveedor);
      n.StringProveedores = source.StringProveedores;
    } else if (tag == 1 && n.Costo == Currency()) {
      n.Costo = source.Costo;
    } else if (tag == 2 && n.NDiasEntrega == 0) {
      n.NDiasEntrega = source.NDiasEntrega;
    }
  }
  Reordenar();
}

// Groups by the code without its final mark, so "P01»" and "P01" are one supplier, shown as its
// first line has it. Lines of 2 × 10 in 5 days and 3 × 4 in 9 days give 2 lines, 32 and 9 days.
bool OrderProposal::ActiveResumen() {
  std::map<std::string, TResumenProveedor> by_code;
  for (const RRNodoSolicitudes& n : lineas_) {
    const std::string code = Sin187(n.NumeroProveedor);
    if (code.empty()) continue;
    const Currency monto = n.Costo * n.Cantidad;
    auto [at, added] = by_code.try_emplace(code);
    TResumenProveedor& r = at->second;
    if (added) {
      r.NumeroProveedor = n.NumeroProveedor;
      r.StringProveedores = n.StringProveedores;
      r.NDiasEntrega = n.NDiasEntrega;
      r.NAutoInc = 1;
      r.Costo = monto;
      continue;
    }
    ++r.NAutoInc;
    r.Costo += monto;
    r.NDiasEntrega = std::max(r.NDiasEntrega, n.NDiasEntrega);
  }
  // The old summary is replaced even when no line has a supplier; the map's order gives the
  // sorting by code.
  resumen_.clear();
  for (auto& [code, r] : by_code) resumen_.push_back(std::move(r));
  return !resumen_.empty();
}

Currency OrderProposal::GetTotalesOrdenes() const {
  Currency total;
  for (const TResumenProveedor& r : resumen_) total += r.Costo;
  return total;
}

// Both taxes are figured on the same base, quantity × cost, so tax 2 is not charged on tax 1. The
// product's record says whether its tax is a percentage or an amount per unit: for 4 units at 50,
// 16 percent gives 32, while an amount of 1.5 gives 6.
std::pair<Currency, Currency> OrderProposal::GetImpuestos() {
  const TKelvoSettings& s = Settings();
  Currency t1, t2;
  for (RRNodoSolicitudes& n : lineas_) {
    if (Sin187(n.NumeroProveedor).empty() || !(n.Costo > Currency())) continue;
    const RegCostos record = processing_.GetRecordFixed(n.Numero);
    const Currency base = n.Costo * n.Cantidad;
    if (s.Impuesto1 && !record.Excento1 && record.MImpuesto1 > Currency()) {
      n.BaseImponible1 = base;
      n.PorcentajeIva1 = record.MImpuesto1;
      n.MtoIva1 = record.PorcentImp1 ? Currency::MulDiv(base, record.MImpuesto1, kCien) : n.Cantidad * record.MImpuesto1;
      t1 += n.MtoIva1;
    }
    if (s.Impuesto2 && !record.Excento2 && record.MImpuesto2 > Currency()) {
      n.BaseImponible2 = base;
      n.PorcentajeIva2 = record.MImpuesto2;
      n.MtoIva2 = record.PorcentImp2 ? Currency::MulDiv(base, record.MImpuesto2, kCien) : n.Cantidad * record.MImpuesto2;
      t2 += n.MtoIva2;
    }
  }
  return {t1, t2};
}

// Totals are summed from the lines, not taken from the summary. The bases and taxes are those
// GetImpuestos left in the lines, so it must have run before.
RegEncOperacion OrderProposal::LoadEncabezadoDocumento(const TResumenProveedor& supplier, const TDatosOrdenes& data) {
  const TKelvoSettings& s = Settings();
  const std::string code = Sin187(supplier.NumeroProveedor);
  RegEncOperacion h;
  h.Tipo_Documento = _OrdenCompra;
  h.NameDocumento = "NO_ORDENCOMPRA";
  h.StatusOp = 4;
  h.Responsable = code;
  h.Dep_Source = data.Deposito;
  h.Dep_SourceName = data.DepositoNombre;
  h.MonedaOp = h.Total_MonedaPago = std::atoi(s.CodigoMonedaLocal.c_str());
  h.Total_FactorCambio = kUno;
  h.TotalF_Emision = data.FEmision;
  h.TotalF_Vencimiento = data.FVence;
  h.Total_DiasVcto = data.DiasVencimiento;
  for (const RRNodoSolicitudes& n : lineas_) {
    if (Sin187(n.NumeroProveedor) != code) continue;
    ++h.TotalItems;
    // Each line is rounded to four decimals before it is added, so the gross is the sum of rounded
    // lines.
    h.Total_Bruto += (n.Cantidad * n.Costo).RoundTo(4);
    h.Total_BaseImponible += n.BaseImponible1;
    h.Total_BaseImponibleImp2 += n.BaseImponible2;
    h.Total_Imp1Moneda += n.MtoIva1;
    h.Total_Imp2Moneda += n.MtoIva2;
  }
  // A tax that is switched off is cleared here, before the net total below adds both.
  if (!s.Impuesto1) h.Total_Imp1Moneda = Currency();
  if (!s.Impuesto2) h.Total_Imp2Moneda = Currency();
  h.TotalCosto = h.Total_Bruto;
  h.Total_Imp1Porcent = s.MtoIva1;
  h.Total_Imp2Porcent = s.MtoIva2;
  h.Total_Neto = h.Total_Bruto + h.Total_Imp1Moneda + h.Total_Imp2Moneda;
  h.Clasificacion = data.Clasificacion;
  h.DescripClasify = data.ClasificacionNombre;
  h.Total_PersonaContacto = supplier.StringProveedores;
  h.AutorizadoPor = data.Condiciones;
  h.Total_DetalleComentario = LineasDeComentario(data.Comentario);
  TNUXTORTable& suppliers = modules_.ProveedoresFiles.FP_PROVEEDOR;
  TTableStateGuard guard(suppliers);
  // When the supplier is not found, the tax numbers, telephone and address stay empty and the rest
  // of the header is still filled.
  if (FindSupplier(suppliers, code)) {
    h.Total_RifCliente = Text(suppliers, "FP_RIF").substr(0, 50);
    h.Total_NitCliente = Text(suppliers, "FP_NIT").substr(0, 50);
    h.Total_TelefonoContacto = Text(suppliers, "FP_TELEFONO");
    h.Total_DireccionDespacho = GetMemo(Text(suppliers, "FP_DIRECCION3"));
  }
  return h;
}

// Starts from the line's own text and then lays the product's data over it. A code that is not
// found still gives an item, with that text and without the product's settings.
std::shared_ptr<RegItemsProducto> LineaDeProducto(TKelvoDataModules& modules, const RRNodoSolicitudes& n) {
  auto item = std::make_shared<RegItemsProducto>();
  item->Code = item->RealCode = n.Numero;
  item->Descripcion = n.Responsable;
  TNUXTORTable& products = modules.InventarioFiles.FI_INVENTARIOS;
  TTableStateGuard guard(products);
  if (!products.IndexName().empty()) products.SetIndexName("");
  if (products.FindKey({Variant(n.Numero)})) {
    const std::string description = Text(products, "FI_DESCRIPCION");
    // A free-text product keeps the line's text as its description and also carries it as its
    // first detail line.
    if (description.rfind("?", 0) == 0) item->DetalleMemo[0] = n.Responsable;
    else item->Descripcion = description;
    item->UsaDepositos = products.FieldByName("FI_DEPOSITOS")->AsBoolean();
    item->UsaSeriales = products.FieldByName("FI_SERIALES")->AsBoolean();
    item->_Decimal = products.FieldByName("FI_EXISTDECIMAL")->AsBoolean();
    item->TipoProducto = Integer(products, "FI_CLASIFICACION");
    item->MonedaOriginalProd = Integer(products, "FI_MONEDA");
    item->CategoriaProducto = Text(products, "FI_CATEGORIA");
    item->PesoUnitario = products.FieldByName("FI_PESOPRODUCTO")->AsCurrency();
    item->Capacity = products.FieldByName("FI_CAPACIDAD")->AsCurrency();
  }
  item->NloteMatriz = n.NTallaProducto;
  // The lot goes before the text; without a lot, the trim removes the blank that would be left in
  // front.
  item->DetalleDescr = Recortado(n.NTallaProducto + " " + n.Responsable);
  item->CantDescarga = kUno;
  item->Cantidad = n.Cantidad;
  item->RandomPosTran = RandomAllow(0, 2147483646);
  item->RandomLote = 0;
  return item;
}

TDocumentEntries OrderProposal::LoadDetalleMovimiento(const std::string& supplier, int32_t warehouse) {
  const TKelvoSettings& s = Settings();
  const std::string code = Sin187(supplier);
  TDocumentEntries entries;
  for (const RRNodoSolicitudes& n : lineas_) {
    // The same supplier test as in the header, but lines of quantity 0 or less are left out, so
    // the result can be empty for a supplier that is in the summary.
    if (Sin187(n.NumeroProveedor) != code || !(n.Cantidad > Currency())) continue;
    std::shared_ptr<RegItemsProducto> item = LineaDeProducto(modules_, n);
    item->CostoReal = item->CostoPrecio = n.Costo;
    item->DepositoUpdateS = warehouse;
    item->IVA1 = n.PorcentajeIva1;
    item->IVA2 = n.PorcentajeIva2;
    // These two are the general tax switches, not whether this line is taxed; the line's own rate
    // and amount stand beside them.
    item->IVA1PORCENT = s.Impuesto1;
    item->IVA2PORCENT = s.Impuesto2;
    item->MontoImpuesto1 = n.MtoIva1;
    item->MontoImpuesto2 = n.MtoIva2;
    entries.push_back({item->DetalleDescr.str(), item});
  }
  return entries;
}

// The counters table is opened before the transaction and, being declared first, is released after
// it. An exception from the body skips the commit.
void EnTransaccionDeProceso(TKelvoDataModules& modules, const std::function<void()>& body) {
  TSistemaFiles& sistema = modules.SistemaFiles;
  posting::TTableOpen config(sistema, sistema.F_CONFIGINIT, "SSistema");
  TDataTransaction transaction(sistema.qzDataBaseI, {&sistema.F_CONFIGINIT, &modules.DataModuleTrans.FTI_OPERACIONINV,
                                                     &modules.DataModuleTrans.FTI_ITEMINV});
  body();
  transaction.Commit();
}

// Must run inside the body given to EnTransaccionDeProceso: it draws a number and starts no
// transaction itself. On return the document holds its number and the header as the run left it.
void PostearDocumentoDeProceso(TKelvoDataModules& modules, TOpInventario kind, TOrdenElaborada& document,
                               const std::function<void(PostingRun&)>& before_post) {
  RegEncOperacion& h = document.Encabezado;
  h.NumeroDocumento = NumberingService(modules.SistemaFiles).Draw(h.NameDocumento, "");
  h.Total_NumeroDocumento = h.NumeroDocumento.str();
  // The list ends with an entry without an item, which stays in the document; whoever walks the
  // lines afterwards must expect the null pointer.
  document.Lineas.push_back({"A", nullptr});
  PostingRun run(modules);
  run.TipoOperacion = kind;
  run.ActiveTransacction = true;
  run.ActivarPreliminar = 0;
  run.AllowCambiarPartes = true;
  run.PreliminarLote = false;
  run.AumentaCorrelativo = false;  // drawn above, inside the caller's transaction
  run.UpdateItemsTrans = true;
  run.UpdateEstadisticasPtoVenta = false;
  run.EncabezadoOperacion = h;
  run.ListUpdate = document.Lineas;
  run.DeriveSwitches();
  // Runs after the switches are derived, so what it changes in the run is not overwritten by them.
  if (before_post) before_post(run);
  run.Run();
  // A posting that only reports failure is turned into an exception, which leaves the body before
  // the commit and so drops the drawn number too.
  if (!run.OkUpdate) throw EPostingError("El documento " + h.NumeroDocumento.str() + " no pudo actualizarse.");
  h = run.EncabezadoOperacion;
}

ArrayDetalle LineasDeComentario(const std::vector<std::string>& lines) {
  ArrayDetalle stored{};
  std::size_t at = 0;
  for (const std::string& c : lines) {
    if (at == stored.size()) break;
    // A blank line takes no place: "a", "", "b" are stored as the first two. Lines left over once
    // the array is full are dropped.
    if (c.find_first_not_of(' ') == std::string::npos) continue;
    stored[at++] = c.substr(0, 100);
  }
  return stored;
}

// Works from the summary as it stands, so ActiveResumen must have run on the current lines. The
// orders are returned only after the commit; if one fails, the caller gets none of them.
std::vector<TOrdenElaborada> OrderProposal::ElaborarOrdenesCompra(const TDatosOrdenes& data,
                                                                  const std::vector<int32_t>& keys,
                                                                  const std::function<void(PostingRun&)>& before_post) {
  std::vector<TOrdenElaborada> orders;
  EnTransaccionDeProceso(modules_, [&] {
    for (const TResumenProveedor& r : resumen_) {
      if (Sin187(r.NumeroProveedor).empty()) continue;
      TOrdenElaborada order;
      order.Lineas = LoadDetalleMovimiento(r.NumeroProveedor, data.Deposito);
      if (order.Lineas.empty()) continue;  // no number for an order without lines
      order.Encabezado = LoadEncabezadoDocumento(r, data);
      PostearDocumentoDeProceso(modules_, _OrdenCompra, order, before_post);
      orders.push_back(std::move(order));
    }
    // The documents are marked once, after the last order is posted, and still inside the
    // transaction.
    CambiarStatusSolicitudes(modules_.DataModuleTrans.FTI_OPERACIONINV, modules_.DataModuleTrans.FTI_ITEMINV, keys,
                             processing_.Mode());
  });
  return orders;
}

// Collects characters in one buffer and closes it at each break. Blank pieces are dropped, so CR
// followed by LF makes one break and no empty line. Anything after 32767 characters is ignored.
ArrayDetalle GetMemo(const std::string& memo) {
  ArrayDetalle lines{};
  std::size_t stored = 0;
  std::string current;
  auto close = [&] {
    if (stored < lines.size() && current.find_first_not_of(' ') != std::string::npos) lines[stored++] = current;
    current.clear();
  };
  for (std::size_t i = 0; i < memo.size() && i < 32767; ++i) {
    const char ch = memo[i];
    if (ch == '\r' || ch == '\n') {
      close();
      continue;
    }
    // Closes only when another character follows, so 250 characters without a break give lines of
    // 100, 100 and 50, and a line of exactly 100 is not followed by an empty one.
    if (current.size() == 100) close();
    current += ch;
  }
  // The last line has no break after it and would be lost without this.
  close();
  return lines;
}

double FechaVencePorDias(double emision, int32_t dias) { return emision + dias; }

// The date just left wins and the other one gives way. With issue 45010 and due 45000, leaving the
// issue date moves the due date to 45010, leaving the due date moves the issue date to 45000, and
// both give 0 days. With 45000 and 45030 nothing moves and the days are 30.
void ReviewFechas(bool emision, double& f_emision, double& f_vence, int32_t& dias) {
  // While either date is unset, nothing is touched, not even the days.
  if (f_emision <= 0 || f_vence <= 0) return;
  dias = 0;
  if (emision) {
    if (f_vence < f_emision) f_vence = f_emision;
    else dias = static_cast<int32_t>(f_vence - f_emision);
    return;
  }
  if (f_emision > f_vence) f_emision = f_vence;
  else dias = static_cast<int32_t>(f_vence - f_emision);
}
