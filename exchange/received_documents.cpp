/*
 * Turns a document held in a package's tables into memory records, and decides against the local
 * tables whether it may be taken. The header and line loaders both work from the current row of
 * entry 0's Operacion, so the caller must place that table on the document first. Loading lines
 * pulls in the parts and serials of each accepted line, with NodosProducto carrying the line in
 * progress to the parts loader. Lines, parts and serials are appended to their lists, so Clear has
 * to run between two documents. The checks at the end may also write: a missing partner or bank
 * account is created together with its fixed-balance row.
 */
#include "exchange/received_documents.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <set>

#include "core/backup/backup_files.h"
#include "core/cost_record.h"
#include "core/data/data_modules.h"
#include "core/data/stored_document.h"
#include "core/data/table_state_guard.h"
#include "core/document_kinds.h"
#include "core/settings.h"
#include "documents/posting/posting_support.h"
#include "engine/dataset/nuxtor_table.h"
#include "exchange/exchange_error.h"

using nuxtor::TNUXTORTable;
using nuxtor::Variant;

namespace {

// The fields each package table must carry for the loaders.
const std::vector<const char*>& RequiredFields(const std::string& table) {
  static const std::vector<const char*> header = {
      "FTI_AUTOINCREMENT", "FTI_TIPO", "FTI_STATUS", "FTI_DOCUMENTO", "FTI_NUMEROCONTROL", "FTI_DEPOSITOSOURCE",
      "FTI_DEPOSITODESTINO", "FTI_TOTALITEMS", "FTI_TOTALCOSTO", "FTI_TOTALCOSTOREAL", "FTI_CLASIFICACION",
      "FTI_DESCRIPCLASIFY", "FTI_RESPONSABLE", "FTI_ZONAVENTA", "FTI_AUTORIZADOPOR", "FTI_PROPOSITO",
      "FTI_TIENELOTES", "FTI_MONEDA", "FTI_FACTORCAMBIO", "FTI_ORDENCOMPRA", "FTI_TOTALBRUTO",
      "FTI_DESCUENTO1PORCENT", "FTI_DESCUENTO1MONTO", "FTI_DESCUENTO1ORIGEN", "FTI_DESCUENTO2PORCENT",
      "FTI_DESCUENTO2MONTO", "FTI_DESCUENTO2ORIGEN", "FTI_FLETEPORCENT", "FTI_FLETEMONEDA", "FTI_FLETEORIGEN",
      "FTI_PORCENTFLETESINASIGNAR", "FTI_BASEIMPONIBLE", "FTI_BASEIMPONIBLE2", "FTI_IMPUESTO1PORCENT",
      "FTI_IMPUESTO1MONTO", "FTI_IMPUESTO2PORCENT", "FTI_IMPUESTO2MONTO", "FTI_DESCUENTOCUADRE", "FTI_TOTALNETO",
      "FTI_SALDOOPERACION", "FTI_FECHAEMISION", "FTI_FECHAVENCIDO", "FTI_DIASVENCIMIENTO", "FTI_PERSONACONTACTO",
      "FTI_TELEFONOCONTACTO", "FTI_NORECIBOCAJA", "FTI_CTOCOSTO", "FTI_DIRECCIONDESPACHO", "FTI_DETALLECOMENTARIO",
      "FTI_MONEDAPAGO", "FTI_FORMADEPAGO", "FTI_VUELTO", "FTI_TOTALPRECIO", "FTI_AUTORIZADOS", "FTI_TIPOPRECIO",
      "FTI_EXCENTO", "FTI_COSTODEVENTA", "FTI_RIFCLIENTE", "FTI_NITCLIENTE", "FTI_VENDEDORASIGNADO",
      "FTI_COBRADORASIGNADO", "FTI_FACTURASLOTERANDOM", "FTI_SUCURSALORIGEN",
      // Read with the rest of a stored header (financing, time, change).
      "FTI_HORA", "FTI_FINICIAL", "FTI_FINTERESES", "FTI_FINTERESESP", "FTI_FMANEJO", "FTI_FMANEJOP",
      "FTI_FEXTRAORDINARIA", "FTI_FCTDEXTRAORDINARIA", "FTI_FINTEXTRAORDINARIA", "FTI_FMTOCUOTA", "FTI_FCTDCUOTA",
      "FTI_FCOBRANZA", "FTI_TOTALFINANCIADO", "FTI_SALDOFINANCIAR", "FTI_PRIMERACUOTA", "FTI_CAPITALCUOTAEXTRA",
      "FTI_IVAINTERESES", "FTI_DCTOIVA", "FTI_VTANAPAGO", "FTI_VUELTOORG", "FTI_MONEDACAMBIO", "FTI_ORIGENCAMBIO",
      "FTI_CODECAMBIO", "FTI_TIPOFACTORCAMBIO", "FTI_FACTORVUELTO"};
  static const std::vector<const char*> lines = {
      "FDI_OPERACION_AUTOINCREMENT", "FDI_LINEA", "FDI_TIPOOPERACION", "FDI_DOCUMENTO", "FDI_VISIBLE",
      "FDI_DEPOSITOSOURCE", "FDI_DEPOSITOTARGET", "FDI_CODIGO", "FDI_COSTOOPERACION", "FDI_COSTODEVENTAS",
      "FDI_COSTOACTUALNACIONAL", "FDI_CANTIDAD", "FDI_CANTIDADPENDIENTE", "FDI_USADEPOSITOS", "FDI_USASERIALES",
      "FDI_DECIMALES", "FDI_LOTE", "FDI_LOTERANDOM", "FDI_SERIALNUMBER", "FDI_IMPUESTO1", "FDI_PORCENTIMPUESTO1",
      "FDI_IMPUESTO2", "FDI_PORCENTIMPUESTO2", "FDI_ORIGENPRICE", "FDI_PORCENTDESCPARCIAL", "FDI_DESCUENTOPARCIAL",
      "FDI_PRECIOSINDESCUENTO", "FDI_PRECIOCONDESCUENTO", "FDI_MONTOIMPUESTO1", "FDI_MONTOIMPUESTO2",
      "FDI_PRECIODEVENTA", "FDI_UNDCAPACIDAD", "FDI_ROUNDDESCTPARCIAL", "FDI_UNDDESCARGA", "FDI_UNDDETALLADA",
      "FDI_INDEXPRICES", "FDI_PARTESUSANSERIALES", "FDI_TIPODECOMISION", "FDI_COMISIONFIJA", "FDI_COMISIONFIJAP",
      "FDI_VENDEDORASIGNADO", "FDI_PRICEFORCOMISION", "FDI_CTOCOSTOSTR", "FDI_DESCRIPCIONOFERTA", "FDI_FECHALIBRO",
      "FDI_MEMODETALLE"};
  static const std::vector<const char*> parts = {"FDC_AUTOINCOPERACION", "FDC_RANDOMITEM", "FDC_CODEPRODUCTO",
                                                 "FDC_CODEPARTE", "FDC_CANTIDAD", "FDC_CANTIDADPRODUCTO"};
  static const std::vector<const char*> serials = {"FS_RANDOMITEM", "FS_OPERACIONAUTOINCREMENT", "FS_VISIBLE",
                                                   "FS_CODIGOPARTE", "FS_CODIGOP", "FS_SERIAL"};
  static const std::vector<const char*> movements = {"FTB_BANCO", "FTB_DOCUMENTO", "FTB_TIPO", "FTB_MONTO",
                                                     "FTB_MEMODETALLE", "FTB_SUCURSALORIGEN", "BASE_AUTOINCREMENT"};
  static const std::vector<const char*> accounts = {"FE_TIPOOPERACION", "FE_OPERACIONAUTOINC", "FE_VISIBLE",
                                                    "FE_DESCRIPCIONCOMPROBANTE"};
  // Static like the lists above, because the function returns a reference that must outlive the
  // call.
  static const std::vector<const char*> none;
  if (table == "SOperacionInv") return header;
  // The three line tables share one list because LoadDetalleMovimiento reads whichever of them
  // GetTipoFile picks with the same code. A table name not known here gets the empty list, and
  // CheckPackageFields then accepts it without a test.
  if (table == "SDetalleInv" || table == "SDetalleCompra" || table == "SDetalleVenta") return lines;
  if (table == "SDetallePartes") return parts;
  if (table == "Sseriales") return serials;
  if (table == "Stransbanco") return movements;
  if (table == "STransCuentas") return accounts;
  return none;
}

using TRow = TStoredRow;

// Reads the leading decimal number and ignores what follows: "0012" gives 12, "12A" gives 12, "A1"
// and an empty text give 0. A result of 0 can therefore also mean that there was no number.
int32_t ToInt(const std::string& text) {
  int32_t value = 0;
  return std::sscanf(text.c_str(), "%d", &value) == 1 ? value : 0;
}

// A text cut to the field's size (the engine refuses longer ones).
void SetText(TNUXTORTable& table, const char* name, const std::string& value) {
  nuxtor::TField* field = table.FieldByName(name);
  const int32_t size = field->Size();
  // The cut counts bytes: with size 10, a value of 12 bytes keeps its first 10. A field that
  // reports size 0 takes the value whole.
  field->SetAsString(size > 0 && value.size() > static_cast<std::size_t>(size) ? value.substr(0, size) : value);
}

// A partner's or account's fixed-balance row.
void InsertFixed(TNUXTORTable& fixed, const char* tipo, const std::string& codigo) {
  // Callers pass "A" for a supplier, "9" for a customer and "6" for a bank account.
  // LoadPartesDelcompuesto reads rows of kind "B", keyed by product code, from the same table.
  posting::WriteRow(fixed, false, [&] {
    fixed.FieldByName("FX_TIPO")->SetAsString(tipo);
    fixed.FieldByName("FX_CODIGO")->SetAsString(codigo);
    fixed.FieldByName("FX_VISIBLE")->SetAsBoolean(true);
  });
}

std::string Upper(std::string text) {
  for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return text;
}

// The package table's series, empty when the package has none.
std::string Serie(TNUXTORTable& table) {
  return table.FindField("FTI_SERIE") != nullptr ? table.FieldByName("FTI_SERIE")->AsString() : std::string();
}

}  // namespace

void OpenPackageTable(TNUXTORTable& table, const std::string& folder, const std::string& name) {
  // The data file as it was packed, whatever the case of its extension.
  const std::vector<std::string> found = SameNames(folder, name + ".DAT");
  if (found.empty()) throw EExchangeError("El paquete no contiene la tabla " + name + ".");
  table.SetSessionName("");
  table.SetDatabaseName(folder);
  // Takes the name as found on disk, not the one asked for, so the table also opens where file
  // names are case-sensitive. If several files differ only in case, the first one found is used.
  table.SetTableName(found.front());
  table.Open();
}

// These members are defaulted here and not in the header, where TNUXTORTable is only declared:
// unique_ptr needs the complete type to delete its table.
TPackageDocumentSet::TPackageDocumentSet() = default;
TPackageDocumentSet::~TPackageDocumentSet() = default;
TPackageDocumentSet::TPackageDocumentSet(TPackageDocumentSet&&) noexcept = default;
TPackageDocumentSet& TPackageDocumentSet::operator=(TPackageDocumentSet&&) noexcept = default;

TPackageDocumentSet TPackageDocumentSet::Open(const std::string& folder, const std::string& tag,
                                              const std::string& name) {
  TPackageDocumentSet set;
  set.Tag = tag;
  set.Name = name;
  // The order must match kDocumentSetTables, since one index serves both arrays: index 2 pairs
  // DetalleCOMP with "SDetalleCompra". Swapping two entries would open a table under the wrong
  // member.
  std::unique_ptr<TNUXTORTable>* tables[6] = {&set.Operacion,  &set.Detalle, &set.DetalleCOMP,
                                              &set.DetalleVTA, &set.Partes,  &set.Seriales};
  for (int i = 0; i < 6; ++i) {
    *tables[i] = std::make_unique<TNUXTORTable>();
    // If a table is absent or lacks a field, the exception leaves from here and the local set
    // destroys the tables created so far, so a caller gets all six or none.
    OpenPackageTable(**tables[i], folder, kDocumentSetTables[i]);
    CheckPackageFields(**tables[i], kDocumentSetTables[i]);
  }
  return set;
}

void TPackageDocumentSet::Close() {
  for (std::unique_ptr<TNUXTORTable>* table : {&Operacion, &Detalle, &DetalleCOMP, &DetalleVTA, &Partes, &Seriales}) {
    // Null pointers are skipped, so a second Close does nothing. The loaders dereference entry 0's
    // tables without a test, so a closed set must not be left there when they run.
    if (*table) (*table)->Close();
    table->reset();
  }
}

void CheckPackageFields(TNUXTORTable& table, const std::string& table_name) {
  for (const char* field : RequiredFields(table_name)) {
    if (table.FindField(field) == nullptr) {
      throw EExchangeError("La tabla " + table_name + " del paquete no tiene el campo " + field + ".");
    }
  }
}

// The numbers are the document kinds of FTI_TIPO. Kinds 15 to 22 have no counter and give an empty
// name, so a caller has to be ready for that.
std::string GetNameCorrelativo(int kind) {
  switch (kind) {
    case 1: return "NO_TRANSFERENCIAS";
    case 2: return "NO_CARGOS";
    case 3: return "NO_DESCARGOS";
    case 4: return "NO_AJUSTESINV";
    case 5: return "NO_ORDENCOMPRA";
    case 6: return "NO_COMPRAS";
    case 7: return "NO_DEVOLUCIONCOMPRA";
    case 8: return "NO_NOTAENTREGAPROV";
    case 9: return "NO_PRESUPUESTO";
    case 10: return "NO_PEDIDO";
    case 11: return "NO_FACTURA";
    case 12: return "NO_DEVOLUCION";
    case 13: return "NO_NOTAENTREGA";
    case 14: return "NO_APARTADO";
    case 23: return "NO_ORDENSERVICIO";
    default: return {};
  }
}

void GetMemoFromFile(TNUXTORTable& table, const std::string& field, ArrayDetalle& lines) {
  SplitMemoLines(table.FieldByName(field)->AsString(), lines);
}

// Resets what the loaders and VerificandoCliente produced. Lista and the settings given by the
// caller (KeyDepositoActivo, MonedaLocal, CrearCuentasPendientes) stay, so the next document of
// the same package can be read straight away.
void TReceivedDocuments::Clear() {
  LocalEncabezado = RegEncOperacion();
  LoadSourceOp = _None;
  ExcentoImpuestos = false;
  NodosProducto.reset();
  LoadItems.clear();
  LoadCompuesto.clear();
  LoadSeriales.clear();
  PartnersCreated = 0;
}

// Sorts the kind into inventory, purchases or sales, then picks that family's table: kind 11 gives
// DetalleVTA in mode 1 and FTI_ITEMSVTA in mode 0, where index is not used. The pointer stays
// owned by Lista or the data modules. It is also null in mode 1 for an index outside Lista or a
// set that has been closed.
TNUXTORTable* TReceivedDocuments::GetTipoFile(int mode, int kind, int index) {
  const bool inventario = kind == 1 || kind == 2 || kind == 3 || kind == 4 || kind == 30 || kind == 31 || kind == 32;
  const bool compras = kind == 5 || kind == 6 || kind == 7 || kind == 8 || kind == 23;
  const bool ventas = kind >= 9 && kind <= 15;
  if (mode == 1) {
    if (index < 0 || static_cast<std::size_t>(index) >= Lista.size()) return nullptr;
    TPackageDocumentSet& set = Lista[static_cast<std::size_t>(index)];
    if (inventario) return set.Detalle.get();
    if (compras) return set.DetalleCOMP.get();
    if (ventas) return set.DetalleVTA.get();
    return nullptr;
  }
  if (mode == 0) {
    TDataModuleTrans& t = modules_.DataModuleTrans;
    if (inventario) return &t.FTI_ITEMINV;
    if (compras) return &t.FTI_ITEMSCOMP;
    if (ventas) return &t.FTI_ITEMSVTA;
  }
  return nullptr;
}

int TReceivedDocuments::GetIndexDeposito(const std::string& code) const {
  for (const TPackageDocumentSet& set : Lista) {
    // Sets that are closed or have no headers are passed over, so a later set with the same Tag
    // can still answer.
    if (!set.Operacion || set.Operacion->RecordCount() == 0 || set.Tag != code) continue;
    if (set.Name.size() < 4) return -1;
    // The last four characters hold the position: "TRANSACCIONES0012" gives "0012", then 12.
    return ToInt(set.Name.substr(set.Name.size() - 4));
  }
  return -1;
}

bool TReceivedDocuments::LoadEncabezadoDocumento(int mode, const std::string& deposito, const std::string& prefijo) {
  TNUXTORTable& table = *Lista.at(0).Operacion;
  const TRow r{table};
  RegEncOperacion& h = LocalEncabezado;
  h = RegEncOperacion();
  // The stored header's columns, then what a received one takes otherwise.
  ReadStoredHeader(table, h);
  // The series is set again at the end, and only for kinds 11 and 12; for other kinds it must stay
  // empty.
  h.Total_Serie.clear();
  ExcentoImpuestos = r.B("FTI_EXCENTO");
  const int32_t tipo = r.I("FTI_TIPO");
  // The kind is kept in one byte: a damaged 267 would otherwise load as an invoice.
  if (tipo < _None || tipo > _RetencionIVA) {
    // By now LocalEncabezado already holds the refused document, while LoadSourceOp still has its
    // earlier value. After this exception the loaded state must not be used.
    throw EExchangeError("Tipo de documento no válido en el paquete: " + std::to_string(tipo) + ".");
  }
  LoadSourceOp = static_cast<TOpInventario>(tipo);
  // A branch sees a transfer from its own side: goods leaving its warehouse are a discharge, goods
  // coming in are a charge. With KeyDepositoActivo "3", source 3 gives _Descargos and source 1
  // gives _Cargos. The codes compare as text, so KeyDepositoActivo must be written without leading
  // zeros.
  if (mode == 1 && tipo == 1) {
    LoadSourceOp = std::to_string(r.I("FTI_DEPOSITOSOURCE")) == KeyDepositoActivo ? _Descargos : _Cargos;
  }
  // Has to follow the step above, so that a turned transfer takes the counter of its new kind and
  // not that of transfers.
  h.NameDocumento = GetNameCorrelativo(LoadSourceOp);
  TNUXTORTable& warehouses = modules_.InventarioFiles.FDP_DEPOSITO;
  // The landing warehouse replaces the source; this must come before the name lookup below, or
  // number and name would disagree.
  h.Dep_Source = ToInt(deposito);
  h.Dep_SourceName = StoredWarehouseName(warehouses, h.Dep_Source);
  h.Dep_TargetName = StoredWarehouseName(warehouses, h.Dep_Target);
  h.Total_Autorizado = r.S("FTI_AUTORIZADOS");
  // Keeps the package's document number with the branch's copy, cut to 40 bytes.
  if (mode == 1) h.Total_OrdenCompra = r.S("FTI_DOCUMENTO").substr(0, 40);
  if ((tipo == 11 || tipo == 12) && table.FindField("FTI_SERIE") != nullptr) h.Total_Serie = prefijo + Serie(table);
  return true;
}

bool TReceivedDocuments::LoadDetalleMovimiento(const std::string& deposito, const std::string& filtro,
                                               bool& recalcular) {
  TNUXTORTable& header = *Lista.at(0).Operacion;
  const int32_t tipo = header.FieldByName("FTI_TIPO")->AsInteger();
  const int32_t key = header.FieldByName("FTI_AUTOINCREMENT")->AsInteger();
  const std::string numero = header.FieldByName("FTI_DOCUMENTO")->AsString();
  // Set before the early return below, so the caller gets a defined answer even for a kind without
  // a line table.
  recalcular = false;
  TNUXTORTable* lines = GetTipoFile(1, tipo, 0);
  if (lines == nullptr) return true;
  TNUXTORTable& products = modules_.InventarioFiles.FI_INVENTARIOS;
  TTableStateGuard guard(*lines);
  TTableStateGuard product_guard(products);
  products.SetIndexName("");
  lines->SetIndexName("FDI_KEYINFO");
  // The same key at both ends limits the walk to this operation's lines.
  lines->SetRange({Variant(key)}, {Variant(key)});
  const bool autorizado = lines->FindField("FDI_AUTORIZADO") != nullptr;
  for (lines->First(); !lines->Eof(); lines->Next()) {
    const TRow r{*lines};
    // Hidden lines and lines of another document number are dropped without setting recalcular;
    // only the warehouse filter does that.
    if (!r.B("FDI_VISIBLE") || r.S("FDI_DOCUMENTO") != numero) continue;
    if (filtro != "0") {
      // A transfer line counts for the warehouse at either end, other lines only for their source.
      // With filtro "2", a transfer from 1 to 2 is kept, while a sale line from 1 is left out.
      const bool accepted = r.I("FDI_TIPOOPERACION") == 1
                                ? std::to_string(r.I("FDI_DEPOSITOSOURCE")) == filtro ||
                                      std::to_string(r.I("FDI_DEPOSITOTARGET")) == filtro
                                : std::to_string(r.I("FDI_DEPOSITOSOURCE")) == filtro;
      if (!accepted) {
        // Any line left out makes the loaded totals wrong.
        recalcular = true;
        continue;
      }
    }
    auto item = std::make_shared<RegItemsProducto>();
    RegItemsProducto& line = *item;
    // Must come first, since the assignments below replace some of what it reads. The loop itself
    // never sets AutoIncOrigen, RandomPosTran or the two serial flags, yet uses them further down
    // to find parts and serials.
    ReadStoredLineColumns(r, line);
    // A received line is no conversion of a local source document.
    line.OrigenTrans = 0;
    line.OrigenLinea = 0;
    line.DocumentoOrigen = "";
    line.DescuentoParcial = Currency();
    line.Code = r.S("FDI_CODIGO");
    line.RealCode = line.Code;
    // A product unknown here does not stop the load: the line is still added, without the
    // description, classification and other data taken from the local product.
    if (products.FindKey({Variant(line.Code.str())})) {
      const TRow p{products};
      line.Descripcion = p.S("FI_DESCRIPCION");
      line.TipoProducto = p.I("FI_CLASIFICACION");
      line.MonedaOriginalProd = ToInt(p.S("FI_MONEDA"));
      line.CategoriaProducto = p.S("FI_CATEGORIA");
      line.PesoUnitario = p.C("FI_PESOPRODUCTO");
      line._SourceItem = static_cast<uint8_t>(p.I("FI_MANEJOINVENTARIO"));
    }
    line.CostoReal = r.C("FDI_COSTOOPERACION");
    line.CostoPrecio = line.CostoReal;
    line.RealCostoEnVentas = r.C("FDI_COSTODEVENTAS");
    line.CostoActualMonedaBs = r.C("FDI_COSTOACTUALNACIONAL");
    line.Cantidad = r.C("FDI_CANTIDAD");
    line.CantOriginal = r.C("FDI_CANTIDADPENDIENTE");
    line._Decimal = r.B("FDI_DECIMALES");
    line.DepositoUpdateS = ToInt(deposito);
    line.NloteMatriz = r.S("FDI_LOTE");
    std::string descr = line.NloteMatriz.str() + " " + line.Descripcion.str();
    const std::size_t first = descr.find_first_not_of(' ');
    const std::size_t last = descr.find_last_not_of(' ');
    // Lot and description joined and trimmed: lot "L1" with "CABLE" gives "L1 CABLE", an empty lot
    // gives "CABLE". The npos test matters when both are blank, because substr would throw on that
    // position.
    line.DetalleDescr = first == std::string::npos ? std::string() : descr.substr(first, last - first + 1);
    line.RandomLote = r.I("FDI_LOTERANDOM");
    line.IVA1 = r.C("FDI_IMPUESTO1");
    line.IVA2 = r.C("FDI_IMPUESTO2");
    line.MontoImpuesto1 = r.C("FDI_MONTOIMPUESTO1");
    line.MontoImpuesto2 = r.C("FDI_MONTOIMPUESTO2");
    line.FechaLoteVence = r.D("FDI_FECHALIBRO");
    GetMemoFromFile(*lines, "FDI_MEMODETALLE", line.DetalleMemo);
    line.KeyAutorizado = autorizado ? ToInt(r.S("FDI_AUTORIZADO")) : 0;
    // Must be set before the parts are loaded, which take their warehouse from this line's
    // DepositoUpdateS. The object is shared with LoadItems, so after the loop NodosProducto still
    // points at the last accepted line.
    NodosProducto = item;
    if (line.TipoProducto == 2) LoadPartesDelcompuesto(line.AutoIncOrigen, line.RandomPosTran);
    // The two loaders take their keys in opposite order: operation then line for parts, line then
    // operation for serials. Both are int32_t, so the compiler will not notice a swap.
    if (line.UsaSeriales || line.PartesUsanSeriales) LoadSerialesTransaccion(line.RandomPosTran, line.AutoIncOrigen);
    LoadItems.push_back({line.DetalleDescr.str(), item});
  }
  return true;
}

bool TReceivedDocuments::LoadPartesDelcompuesto(int32_t operacion, int32_t linea) {
  TNUXTORTable& parts = *Lista.at(0).Partes;
  TNUXTORTable& products = modules_.InventarioFiles.FI_INVENTARIOS;
  TNUXTORTable& fixed = modules_.SistemaFiles.FX_FIXED;
  // The caller is in the middle of its own walk, and this method changes index and position on
  // products, which the caller uses too; hence a guard for each table.
  TTableStateGuard guard(parts);
  TTableStateGuard product_guard(products);
  TTableStateGuard fixed_guard(fixed);
  parts.SetIndexName("");
  products.SetIndexName("");
  fixed.SetIndexName("");
  parts.SetRange({Variant(operacion), Variant(linea)}, {Variant(operacion), Variant(linea)});
  for (parts.First(); !parts.Eof(); parts.Next()) {
    const TRow r{parts};
    TNodosCompuestos node;
    node.ProductoOrigen = r.S("FDC_CODEPRODUCTO");
    node.SubProducto = r.S("FDC_CODEPARTE");
    node.RandomTrans = linea;
    node.ParteXcantidad = r.C("FDC_CANTIDAD");
    node.DepOrigenComp = NodosProducto ? NodosProducto->DepositoUpdateS : 0;
    node.PCantidad = r.C("FDC_CANTIDADPRODUCTO");
    // A part missing from the local products is still added, with its code and quantities but
    // without these columns.
    if (products.FindKey({Variant(node.SubProducto)})) {
      const TRow p{products};
      node.PUsaSeriales = p.B("FI_SERIALES");
      node.PUsaDecimal = p.B("FI_EXISTDECIMAL");
      node.PClasificacion = p.I("FI_CLASIFICACION");
      node.PDescripcion = p.S("FI_DESCRIPCION");
    }
    // Costs come from the local fixed row, not from the package. FX_COSTOS holds a byte image that
    // has to be turned into a record before the two Bs costs can be copied; without a row they
    // keep the node's initial values.
    if (fixed.FindKey({Variant("B"), Variant(node.SubProducto)})) {
      RegCostos costos = CostosFromImage(fixed.FieldByName("FX_COSTOS")->AsBytes());
      ReadFixedCostos(costos);
      node.PCostoPromedioBs = costos.CostoPromedioBs;
      node.PCostoActualBs = costos.CostoActualBs;
    }
    LoadCompuesto.push_back(std::move(node));
  }
  return true;
}

bool TReceivedDocuments::LoadSerialesTransaccion(int32_t linea, int32_t operacion) {
  TNUXTORTable& serials = *Lista.at(0).Seriales;
  TTableStateGuard guard(serials);
  serials.SetIndexName("FS_KEYLOAD");
  // The range covers the line's serials, both the product's own and those of its parts;
  // FS_CODIGOPARTE and FS_CODIGOP tell them apart in the node.
  serials.SetRange({Variant(linea), Variant(operacion)}, {Variant(linea), Variant(operacion)});
  for (serials.First(); !serials.Eof(); serials.Next()) {
    const TRow r{serials};
    if (!r.B("FS_VISIBLE")) continue;
    TNodosSeriales node;
    node.SubProducto = r.S("FS_CODIGOPARTE");
    node.ProductoOrigen = r.S("FS_CODIGOP");
    node.RandomTrans = linea;
    node.AutoIncOrigen = operacion;
    node.Data.Origen = 1;
    node.Data.Code = r.S("FS_SERIAL");
    LoadSeriales.push_back(std::move(node));
  }
  return true;
}

bool TReceivedDocuments::VerificandoDocumento(int mode, TNUXTORTable& package, const std::string& prefijo,
                                              int sucursal, TNUXTORTable& local) {
  if (mode != 0 && mode != 1) return true;
  const TRow r{package};
  const std::string serie = prefijo + Serie(package);
  TTableStateGuard guard(local);
  local.SetIndexName("FTI_KEYDOCUMENTO");
  const nuxtor::TKeyValues key = {Variant(r.I("FTI_TIPO")), Variant(r.I("FTI_STATUS")), Variant(r.S("FTI_DOCUMENTO"))};
  // The index key covers kind, status and number but not the series, so the series is compared row
  // by row.
  local.SetRange(key, key);
  for (local.First(); !local.Eof(); local.Next()) {
    // The same number may exist in several series: prefix "S" with series "A" looks for "SA", and
    // a local row of series "A" is no duplicate.
    if (Serie(local) != serie) continue;
    if (mode == 0 || local.FieldByName("FTI_SUCURSALORIGEN")->AsInteger() == sucursal) return false;
  }
  return true;
}

bool TReceivedDocuments::VerificandoCliente() {
  TNUXTORTable& header = *Lista.at(0).Operacion;
  const TRow r{header};
  const int32_t tipo = r.I("FTI_TIPO");
  if (tipo != 6 && tipo != 7 && tipo != 11 && tipo != 12) return true;
  const int decimals = Settings().DecimalAllowMto;
  // The balance must exceed one hundredth after rounding: with two decimals 0.01 creates nothing
  // and 0.02 does. Rounding both sides keeps a remainder below the configured decimals from
  // counting as credit.
  if (!(r.C("FTI_SALDOOPERACION").RoundTo(decimals) > Curr("0.01").RoundTo(decimals)) || !CrearCuentasPendientes) {
    return true;
  }
  const bool proveedor = tipo == 6 || tipo == 7;
  TNUXTORTable& partners = proveedor ? modules_.ProveedoresFiles.FP_PROVEEDOR : modules_.ClientesFiles.FC_CLIENTE;
  // The supplier and customer tables name their columns alike apart from this prefix, so one block
  // can write either: "FP" and "_CODIGO" give "FP_CODIGO".
  const std::string p = proveedor ? "FP" : "FC";
  const std::string code = r.S("FTI_RESPONSABLE");
  TTableStateGuard guard(partners);
  partners.SetIndexName("");
  // An existing partner is left as it is; the package's name, address and telephone do not
  // overwrite the local ones.
  if (partners.FindKey({Variant(code)})) return true;
  const auto name = [&p](const char* suffix) { return p + suffix; };
  posting::WriteRow(partners, false, [&] {
    SetText(partners, name("_CODIGO").c_str(), code);
    SetText(partners, name("_DESCRIPCION").c_str(), r.S("FTI_PERSONACONTACTO"));
    partners.FieldByName(name("_STATUS"))->SetAsBoolean(true);
    SetText(partners, name("_CLASIFICACION").c_str(), "0");
    SetText(partners, name("_NIT").c_str(), r.S("FTI_NITCLIENTE"));
    SetText(partners, name("_RIF").c_str(), r.S("FTI_RIFCLIENTE"));
    SetText(partners, name("_CONTACTO").c_str(), r.S("FTI_PERSONACONTACTO"));
    SetText(partners, name("_DIRECCION1").c_str(), r.S("FTI_DIRECCIONDESPACHO"));
    SetText(partners, name("_TELEFONO").c_str(), r.S("FTI_TELEFONOCONTACTO"));
    SetText(partners, name("_MONEDA").c_str(), MonedaLocal);
  });
  // The partner and its fixed-balance row are created together, and the kind must match the table
  // just written. The counter below keeps adding up over several documents until Clear.
  InsertFixed(modules_.SistemaFiles.FX_FIXED, proveedor ? "A" : "9", code);
  ++PartnersCreated;
  return true;
}

bool TReceivedDocuments::VerificandoBanco(TNUXTORTable& movements, const std::string& cuenta,
                                          const std::string& descripcion, int sucursal) {
  TNUXTORTable& accounts = modules_.BancosFiles.FB_BANCO;
  TTableStateGuard guard(accounts);
  accounts.SetIndexName("");
  // The duplicate search runs only for an account that already exists. When the account has to be
  // created, the movement is accepted without a search.
  if (accounts.FindKey({Variant(cuenta)})) {
    TNUXTORTable& local = modules_.BancosFiles.FTB_TRANBANCOS;
    TTableStateGuard local_guard(local);
    local.SetIndexName("FTB_KEYDOCUMENTO");
    const TRow r{movements};
    // The key takes the bank from the movement row, while the account was found through cuenta, so
    // the caller must pass the account that belongs to the current row.
    const nuxtor::TKeyValues key = {Variant(r.S("FTB_BANCO")), Variant(r.S("FTB_DOCUMENTO")), Variant(r.I("FTB_TIPO"))};
    local.SetRange(key, key);
    for (local.First(); !local.Eof(); local.Next()) {
      // The same bank, document and kind from another branch does not block the movement.
      if (local.FieldByName("FTB_SUCURSALORIGEN")->AsInteger() == sucursal) return false;
    }
    return true;
  }
  posting::WriteRow(accounts, false, [&] {
    SetText(accounts, "FB_NOCUENTA", cuenta);
    // Upper-cased after joining, then cut to the field: "Norte" becomes "BANCO NORTE".
    SetText(accounts, "FB_DESCRIPCION", Upper("BANCO " + descripcion));
    accounts.FieldByName("FB_STATUS")->SetAsBoolean(true);
    SetText(accounts, "FB_MONEDA", MonedaLocal);
    accounts.FieldByName("FB_TIPOCUENTA")->SetAsInteger(0);
  });
  InsertFixed(modules_.SistemaFiles.FX_FIXED, "6", cuenta);
  return true;
}
