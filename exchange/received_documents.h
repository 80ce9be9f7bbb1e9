// Received documents, without a display: a document of a package's tables
// read into the records the entry windows and the posting use (the header,
// its lines with their parts and serials), and the checks before it is
// posted: is it here already, does its customer or supplier exist, may a
// bank movement be taken.
//
// Mode 0 is the head office reading a branch's package, mode 1 a branch
// reading the head office's. The package tables are opened by the caller;
// entry 0 of `Lista` is the package being read. The local tables are the
// data modules' (open).
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "core/document_records.h"

class TKelvoDataModules;
namespace nuxtor {
class TNUXTORTable;
}

// The six tables of one package's document set, in their travelling order.
struct TPackageDocumentSet {
  std::string Tag;   // the branch's warehouse code the set belongs to
  std::string Name;  // "TRANSACCIONES" + the branch's position ("%4.4d")
  std::unique_ptr<nuxtor::TNUXTORTable> Operacion, Detalle, DetalleCOMP, DetalleVTA, Partes, Seriales;

  TPackageDocumentSet();
  ~TPackageDocumentSet();
  TPackageDocumentSet(TPackageDocumentSet&&) noexcept;
  TPackageDocumentSet& operator=(TPackageDocumentSet&&) noexcept;

  // The six tables of `folder` (a file-system path ending with "/"),
  // opened, each checked for the fields the loaders read (CheckPackageFields).
  static TPackageDocumentSet Open(const std::string& folder, const std::string& tag = {},
                                  const std::string& name = {});
  void Close();
};

// The package table names of the document set, in order.
inline constexpr const char* kDocumentSetTables[6] = {"SOperacionInv", "SDetalleInv",    "SDetalleCompra",
                                                      "SDetalleVenta", "SDetallePartes", "Sseriales"};

// Refuses (EExchangeError) a package table `table_name` that lacks a field
// the loaders read: "La tabla <t> del paquete no tiene el campo <f>." Only
// FDI_AUTORIZADO and FTI_SERIE may be missing. `table_name` is one of the
// document set's or "Stransbanco", "STransCuentas".
void CheckPackageFields(nuxtor::TNUXTORTable& table, const std::string& table_name);

// Opens the package table `name` of `folder` (its ".DAT" in any case);
// EExchangeError when the package lacks it.
void OpenPackageTable(nuxtor::TNUXTORTable& table, const std::string& folder, const std::string& name);

// The counter of a kind: "NO_FACTURA" for 11 and so on; empty for a kind
// that has none.
std::string GetNameCorrelativo(int kind);

// A memo's 21 lines (the last one kept also without a line break).
void GetMemoFromFile(nuxtor::TNUXTORTable& table, const std::string& field, ArrayDetalle& lines);

class TReceivedDocuments {
 public:
  explicit TReceivedDocuments(TKelvoDataModules& modules) : modules_(modules) {}

  // The package's tables; entry 0 is the package being read.
  std::vector<TPackageDocumentSet> Lista;
  // The warehouse being worked on: a branch's own code (mode 1).
  std::string KeyDepositoActivo;
  // The local currency's code, written into a partner or account made here.
  std::string MonedaLocal;
  // CrearCuentasPendientes of the configuration record.
  bool CrearCuentasPendientes = false;

  // ---- What the loaders read (released by Clear).
  RegEncOperacion LocalEncabezado;
  TOpInventario LoadSourceOp = _None;
  bool ExcentoImpuestos = false;
  std::shared_ptr<RegItemsProducto> NodosProducto;
  TDocumentEntries LoadItems;
  std::vector<TNodosCompuestos> LoadCompuesto;
  std::vector<TNodosSeriales> LoadSeriales;
  // What VerificandoCliente made: 0 none, else the partners created.
  int PartnersCreated = 0;

  void Clear();

  // Mode 1 the package's line table of the kind's family (index into
  // Lista), mode 0 the local one; null for other kinds or modes.
  nuxtor::TNUXTORTable* GetTipoFile(int mode, int kind, int index);
  // The position of the branch `code`'s tables (from its set's Name), -1
  // when no non-empty set has that Tag.
  int GetIndexDeposito(const std::string& code) const;

  // The current header row of Lista[0] into LocalEncabezado and
  // LoadSourceOp; `deposito` is the warehouse the document lands in;
  // `prefijo` the series prefix. Always true.
  bool LoadEncabezadoDocumento(int mode, const std::string& deposito, const std::string& prefijo);
  // The header's lines into LoadItems: the visible ones of its number that
  // `filtro` accepts ("0" every one). `recalcular` tells whether the filter
  // left any line out (the totals then need recomputing). Always true.
  bool LoadDetalleMovimiento(const std::string& deposito, const std::string& filtro, bool& recalcular);
  bool LoadPartesDelcompuesto(int32_t operacion, int32_t linea);
  bool LoadSerialesTransaccion(int32_t linea, int32_t operacion);

  // Whether the current header of `package` is not yet in `local` (the
  // local header table): mode 0 same kind, status, number and series
  // prefijo + its series; mode 1 also the origin `sucursal`; other modes
  // never a duplicate.
  bool VerificandoDocumento(int mode, nuxtor::TNUXTORTable& package, const std::string& prefijo, int sucursal,
                            nuxtor::TNUXTORTable& local);
  // The head office: creates the customer (or supplier) of a received sale
  // (or purchase) on credit when CrearCuentasPendientes asks for it and it
  // does not exist, with its SFixed row. Always true.
  bool VerificandoCliente();
  // For the current row of `movements` (a package's bank movements):
  // creates the account when it does not exist ("BANCO " + `descripcion`,
  // upper case); false when the same bank, document and kind came from
  // `sucursal` already.
  bool VerificandoBanco(nuxtor::TNUXTORTable& movements, const std::string& cuenta, const std::string& descripcion,
                        int sucursal);

 private:
  TKelvoDataModules& modules_;
};
