/*
 * Keeps a document's serial numbers in one node list and decides which stored serials a window may
 * take over. Loading makes two passes over the same table: the first collects a line's rows
 * through the load index, the second looks each serial up by state and lets it join, join
 * protected, or stay out. The other functions work on the list alone and tie nodes to lines by
 * RandomTrans, so a line's key must not change while its nodes are listed.
 */
#include "documents/framework/serial_lists.h"

#include <algorithm>

#include "core/data/table_state_guard.h"
#include "engine/dataset/nuxtor_table.h"

using nuxtor::TNUXTORTable;
using nuxtor::Variant;

namespace {

constexpr int32_t kEnStock = 2;  // FS_TIPO of a serial in stock
constexpr int32_t kVendido = 9;  // FS_TIPO of a serial moved out by a document

// The visible row of `serial` of `product` in state `state` (and, for a
// sold one, moved by one of `kinds`). REQUIRES: the table is on its primary
// index with no range.
bool SerialEn(TNUXTORTable& serials, int32_t state, const std::string& product, const std::string& serial,
              std::initializer_list<int32_t> kinds) {
  // Equal bounds at both ends select just the rows of this state, product and serial. The range is
  // still set on return, so the caller has to restore the table.
  serials.SetRange({Variant(state), Variant(product), Variant(serial)}, {Variant(state), Variant(product), Variant(serial)});
  for (serials.First(); !serials.Eof(); serials.Next()) {
    if (!serials.FieldByName("FS_VISIBLE")->AsBoolean()) continue;
    // With no kinds given, a visible row in this state is enough.
    if (kinds.size() == 0) return true;
    if (std::find(kinds.begin(), kinds.end(), serials.FieldByName("FS_TIPOOPERACION")->AsInteger()) != kinds.end())
      return true;
  }
  return false;
}

}  // namespace

void LoadSeriales(TNUXTORTable& serials, const TSerialesCarga& carga, std::vector<TNodosSeriales>& list,
                  int32_t serial_key, int32_t autoincrement) {
  serials.Refresh();
  TTableStateGuard guard(serials);
  serials.SetIndexName("FS_KEYLOAD");
  serials.SetRange({Variant(serial_key), Variant(autoincrement)}, {Variant(serial_key), Variant(autoincrement)});
  std::vector<TNodosSeriales> found;
  // Looks in both lists, so a serial stored twice under one product joins once, and one already
  // held by another line of that product is not added again.
  auto preloaded = [&](const std::string& product, const std::string& serial) {
    auto same = [&](const TNodosSeriales& n) { return n.ProductoOrigen == product && n.Data.Code == serial; };
    return std::any_of(list.begin(), list.end(), same) || std::any_of(found.begin(), found.end(), same);
  };
  for (serials.First(); !serials.Eof(); serials.Next()) {
    if (!serials.FieldByName("FS_VISIBLE")->AsBoolean()) continue;
    TNodosSeriales node;
    node.ProductoOrigen = serials.FieldByName("FS_CODIGOP")->AsString();
    node.Data.Code = serials.FieldByName("FS_SERIAL")->AsString();
    if (preloaded(node.ProductoOrigen, node.Data.Code)) continue;
    node.SubProducto = serials.FieldByName("FS_CODIGOPARTE")->AsString();
    node.RandomTrans = serial_key;
    node.AutoIncOrigen = autoincrement;
    node.Data.Origen = 1;
    found.push_back(std::move(node));
  }
  // SerialEn needs the primary index and sets ranges on this same table, which would lose the
  // place in the loop above; so the rows are collected first and looked up afterwards.
  serials.CancelRange();
  serials.SetIndexName("");
  const TOpInventario w = carga.Ventana;
  const bool brings_in = w == _Cargos || w == _Compras || w == _NEntregaCompras || w == _DevVentas;
  const bool sells = w == _Ventas || w == _NEntregaClientes || w == _Apartados;
  for (TNodosSeriales& node : found) {
    bool joins = true;
    if (!carga.Nuevo && brings_in && SerialEn(serials, kEnStock, node.ProductoOrigen, node.Data.Code, {})) {
      // A _Compras window loading from _NEntregaCompras gets true and goes on to the protected
      // join below; a _Cargos window with the same serial in stock gets false and leaves it out.
      joins = w == _Compras && carga.Origen == _NEntregaCompras;
    } else if (!carga.Nuevo && sells &&
               SerialEn(serials, kVendido, node.ProductoOrigen, node.Data.Code,
                        {_Ventas, _NEntregaClientes, _VentasLote})) {
      joins = w == _Ventas && carga.Origen == _NEntregaClientes;
    } else {
      // No conflicting row was found, or Nuevo or the window's kind made the lookup unnecessary:
      // the serial joins without NoIncluirNuevo.
      node.Data.NoDelete = carga.InsideModuleSeriales;
      list.push_back(std::move(node));
      continue;
    }
    if (!joins) continue;  // YaExiste: left out
    node.NoIncluirNuevo = true;
    node.Data.NoDelete = true;
    list.push_back(std::move(node));
  }
}

void InsertSeriales(std::vector<TNodosSeriales>& list, const std::vector<TRegBaseSerial>& assigned,
                    const std::string& product, const std::string& part, int32_t serial_key, int32_t autoincrement) {
  for (const TRegBaseSerial& serial : assigned) {
    TNodosSeriales node;
    node.ProductoOrigen = product;
    node.SubProducto = part;
    node.RandomTrans = serial_key;
    node.AutoIncOrigen = autoincrement;
    node.Data = serial;
    list.push_back(std::move(node));
  }
}

void DeleteSeriales(std::vector<TNodosSeriales>& list, int32_t serial_key) {
  std::erase_if(list, [&](const TNodosSeriales& n) { return n.RandomTrans == serial_key; });
}

std::vector<TRegBaseSerial> SerialesDeLinea(const std::vector<TNodosSeriales>& list, int32_t serial_key) {
  std::vector<TRegBaseSerial> serials;
  for (const TNodosSeriales& n : list)
    if (n.RandomTrans == serial_key) serials.push_back(n.Data);
  return serials;
}

int LineaSinSeriales(const TDocumentEntries& lines, const std::vector<TNodosSeriales>& list) {
  for (std::size_t i = 0; i < lines.size(); ++i) {
    const RegItemsProducto* line = lines[i].Item.get();
    if (line == nullptr || line->DocumentoOrigen.str().empty() || (!line->UsaSeriales && !line->PartesUsanSeriales))
      continue;
    int64_t count = 0;
    for (const TNodosSeriales& n : list) {
      if (n.RandomTrans != line->RandomPosTran || n.AutoIncOrigen != line->AutoIncOrigen) continue;
      const std::string& product = line->PartesUsanSeriales ? n.SubProducto : n.ProductoOrigen;
      if (product == line->RealCode.str()) ++count;
    }
    const Currency have = Currency::FromInteger(count);
    // For a Cantidad of 3, own serials must count exactly 3, so 2 or 4 return this line; serials
    // of parts pass with 4 and fail with 2.
    if (line->PartesUsanSeriales ? have < line->Cantidad : have != line->Cantidad) return static_cast<int>(i);
  }
  return -1;
}
