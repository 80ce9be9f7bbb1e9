/*
 * Brings the running-totals rows and the registered product codes back in line with the tables
 * they derive from. RebuildFixed passes each line of kMasters to BuildFixed, which scans that
 * master with DbTemp and looks up its row in DbFixed. For customers, suppliers and products a sum
 * method reads the detail table through DbAux and leaves its result in the E_ accumulators.
 * BuildFixed must use them before the next sum clears them. ReconstruirCodigoUnico is a separate
 * path that works on the inventory module's own tables.
 */
#include "core/maintenance/running_totals.h"

#include <utility>

#include "core/data/inventario_files.h"
#include "core/data/module_support.h"
#include "core/data/sistema_files.h"
#include "core/kelvo_library.h"
#include "core/settings.h"
#include "engine/dataset/nuxtor_blob_stream.h"
#include "engine/storage/engine_error.h"
#include "engine/storage/error_codes.h"

using nuxtor::TNUXTORTable;
using nuxtor::Variant;

// What the accumulators hold:
//
//   accumulator    customer or supplier (kinds 1, 2)      product (kind 3)
//   E_Existencia   balance of transaction types 1 to 3    stock
//   E_Detallado    the same in foreign currency           detailed stock
//   E_Pedido       balance of type 6 (advances)           ordered by customers
//   E_Apartado     the same in foreign currency           reserved
//   E_OrdenCompra  -                                      on purchase orders

namespace {

// One master table to check. Type becomes the first part of the SFixed key, and Kind decides which
// sum, if any, fills a new row.
struct TMasterTable {
  const char* Type;
  const char* Name;
  bool Suffix;  // carries PREFIJOINV
  const char* CodeField;
  const char* CategoryField;
  TFixedKind Kind;
};

// With PREFIJOINV P and EXTDATOS E, type "1" opens ScategoriaPE and type "2" opens SzonasE. The
// type strings are stored in FX_TIPO, so changing one here would leave the existing rows unfound
// and BuildFixed would insert a second set.
constexpr TMasterTable kMasters[] = {
    {"1", "Scategoria", true, "FD_CODIGO", "", TFixedKind::Other},
    {"2", "Szonas", false, "FZ_CODIGO", "", TFixedKind::Other},
    {"3", "Sdepositos", false, "FDP_CODIGO", "", TFixedKind::Other},
    {"4", "Smoneda", false, "FM_CODE", "", TFixedKind::Other},
    {"5", "Svendedores", false, "FV_CODIGO", "", TFixedKind::Other},
    {"6", "Sbancos", false, "FB_NOCUENTA", "", TFixedKind::Other},
    {"7", "Sbeneficiario", false, "FBB_CODIGO", "", TFixedKind::Other},
    {"8", "Sconceptos", false, "FBC_CODIGO", "", TFixedKind::Other},
    {"9", "Sclientes", false, "FC_CODIGO", "", TFixedKind::Cliente},
    {"A", "Sproveedor", false, "FP_CODIGO", "", TFixedKind::Proveedor},
    {"B", "Sinventario", true, "FI_CODIGO", "FI_CATEGORIA", TFixedKind::Producto},
    {"C", "Starjetas", false, "FTJ_CODIGO", "", TFixedKind::Other},
};

// The type-4 rows of SinvDep hold the stock per warehouse.
constexpr int16_t kStockRow = 4;

Currency FieldCurrency(TNUXTORTable& table, const std::string& name) {
  return table.FieldByName(name)->AsCurrency();
}

}  // namespace

TRunningTotals::TRunningTotals(TSistemaFiles& sistema, TInventarioFiles& inventario, TMaintenanceView& view)
    : sistema_(sistema), inventario_(inventario), view_(view) {}

// Runs before a detail table is opened, so a table that is not installed yields zeros and not the
// amounts of the record summed before.
void TRunningTotals::ClearAccumulators() {
  E_Existencia = E_Detallado = E_Pedido = E_Apartado = E_OrdenCompra = Currency();
}

// Set for a whole rebuild and put back afterwards: a table that is not
// installed is skipped, never a program halt.
class TOmitirHalt {
 public:
  // The exchange sets the flag and keeps its former value in one step, so a guard nested in
  // another puts back true and only the outer one restores the original setting.
  explicit TOmitirHalt(TSistemaFiles& sistema) : sistema_(sistema), saved_(std::exchange(sistema.OmitirHalt, true)) {}
  ~TOmitirHalt() { sistema_.OmitirHalt = saved_; }
  TOmitirHalt(const TOmitirHalt&) = delete;
  TOmitirHalt& operator=(const TOmitirHalt&) = delete;

 private:
  TSistemaFiles& sistema_;
  bool saved_;
};

void TRunningTotals::RebuildFixed() {
  const TKelvoSettings& s = Settings();
  // Lives for the whole loop, so one master that is not installed does not stop the ones after it.
  TOmitirHalt omitir(sistema_);
  for (const TMasterTable& master : kMasters) {
    BuildFixed(master.Type, master.Name + (master.Suffix ? s.PREFIJOINV : std::string()) + s.EXTDATOS,
               master.CodeField, master.CategoryField, master.Kind);
  }
}

// Inserts the rows SFixed lacks and corrects the quantities of product rows it has. Master rows
// are only read. Nothing is deleted, so an SFixed row whose master record is gone stays.
void TRunningTotals::BuildFixed(const std::string& type, const std::string& master, const std::string& code_field,
                                const std::string& category_field, TFixedKind kind) {
  const TKelvoSettings& s = Settings();
  const std::string folder = DataFolder();
  // Declared before the first open, so the tables are closed on the early return and on an engine
  // error as well as at the end. The same four members serve the next master.
  struct TCloseAll {
    TRunningTotals& self;
    ~TCloseAll() {
      self.DbTemp.Close();
      self.DbFixed.Close();
      self.DbDpto.Close();
      self.DbAux.Close();
    }
  } close_all{*this};
  sistema_.Openfiles(DbFixed, "SFixed" + s.PREFIJOINV + s.EXTDATOS, folder, &sistema_.qzDataBaseI, true);
  sistema_.Openfiles(DbTemp, master, folder, &sistema_.qzDataBaseI, true);
  // The margins come from this inventory's categories, as the type "1"
  // rows do; another inventory's would price the product wrongly.
  sistema_.Openfiles(DbDpto, "Scategoria" + s.PREFIJOINV + s.EXTDATOS, folder, &sistema_.qzDataBaseI, true);
  // DbDpto is not tested here because BuildCostos does so itself: without categories a new product
  // just gets no margins.
  if (!DbFixed.Active() || !DbTemp.Active()) return;  // not installed: skipped (OmitirHalt)

  view_.SetProgress(DbTemp.RecordCount(), 0);
  view_.SetMessage(master);
  for (DbTemp.First(); !DbTemp.Eof(); DbTemp.Next()) {
    const std::string code = DbTemp.FieldByName(code_field)->AsString();
    // The key is type and code together, since the same code may exist in several masters.
    // Customer "10" is found under "9", "10" and supplier "10" under "A", "10".
    if (!DbFixed.FindKey({Variant(type), Variant(code)})) {
      // The row stays pending while the sums below run. They move DbAux and not DbFixed, so the
      // fields already set are kept until Post.
      DbFixed.Insert();
      DbFixed.FieldByName("FX_TIPO")->SetAsString(type);
      DbFixed.FieldByName("FX_CODIGO")->SetAsString(code);
      DbFixed.FieldByName("FX_VISIBLE")->SetAsBoolean(true);
      // Both kinds share the same four fields and differ only in the ledger summed. Kind Other
      // skips both branches and is posted with type, code and visible flag alone.
      if (kind == TFixedKind::Cliente || kind == TFixedKind::Proveedor) {
        if (kind == TFixedKind::Cliente) {
          RebuildClientes(code);
        } else {
          RebuildProveedores(code);
        }
        DbFixed.FieldByName("FX_SALDO")->SetAsCurrency(E_Existencia);
        DbFixed.FieldByName("FX_SALDOMONEDAEXT")->SetAsCurrency(E_Detallado);
        DbFixed.FieldByName("FX_SALDOADELANTO")->SetAsCurrency(E_Pedido);
        DbFixed.FieldByName("FX_SALDOADELANTOEXT")->SetAsCurrency(E_Apartado);
      } else if (kind == TFixedKind::Producto) {
        RebuildProductos(code);
        // BuildCostos leaves the accumulators alone, so the stock summed just before is still
        // there for the fields set below.
        RegCostos costos = BuildCostos(DbTemp.FieldByName(category_field)->AsString());
        const auto image = FixedCostosImage(costos);
        {
          // The inner block ends the stream's life before the remaining fields are set, so no blob
          // stream is open when the row is posted.
          nuxtor::TNUXTORBlobStream stream(DbFixed.FieldByName("FX_COSTOS"), nuxtor::bmWrite);
          stream.Write(image.data(), static_cast<int64_t>(image.size()));
        }
        DbFixed.FieldByName("FX_EXISTENCIA")->SetAsCurrency(E_Existencia);
        DbFixed.FieldByName("FX_EXISTENCIADETALLADA")->SetAsCurrency(E_Detallado);
        DbFixed.FieldByName("FX_EXISTENCIAPEDIDO")->SetAsCurrency(E_Pedido);
        DbFixed.FieldByName("FX_EXISTENCIAAPARTADA")->SetAsCurrency(E_Apartado);
        DbFixed.FieldByName("FX_EXISTENCIAORDENCOMPRA")->SetAsCurrency(E_OrdenCompra);
      }
      DbFixed.Post();
    } else if (kind == TFixedKind::Producto) {
      // With warehouse rows of 5 and 7 and a stored total of 10, the sum is 12, the row is
      // rewritten and Repaired goes up by one. With 12 stored, nothing is posted.
      RebuildProductos(code);
      // The total stock too: earlier versions left it behind the warehouse
      // rows after purchases, charges and other postings.
      if (FieldCurrency(DbFixed, "FX_EXISTENCIAPEDIDO") != E_Pedido ||
          FieldCurrency(DbFixed, "FX_EXISTENCIAAPARTADA") != E_Apartado ||
          FieldCurrency(DbFixed, "FX_EXISTENCIAORDENCOMPRA") != E_OrdenCompra ||
          FieldCurrency(DbFixed, "FX_EXISTENCIA") != E_Existencia ||
          FieldCurrency(DbFixed, "FX_EXISTENCIADETALLADA") != E_Detallado) {
        // All five quantities are written even if one differs. The cost record and the visible
        // flag keep their stored values.
        DbFixed.Edit();
        DbFixed.FieldByName("FX_EXISTENCIAPEDIDO")->SetAsCurrency(E_Pedido);
        DbFixed.FieldByName("FX_EXISTENCIAAPARTADA")->SetAsCurrency(E_Apartado);
        DbFixed.FieldByName("FX_EXISTENCIAORDENCOMPRA")->SetAsCurrency(E_OrdenCompra);
        DbFixed.FieldByName("FX_EXISTENCIA")->SetAsCurrency(E_Existencia);
        DbFixed.FieldByName("FX_EXISTENCIADETALLADA")->SetAsCurrency(E_Detallado);
        DbFixed.Post();
        ++Repaired;
      }
    }
    view_.StepProgress();
  }
}

void TRunningTotals::RebuildClientes(const std::string& code) { SumLedger("Scuentasxcobrar", "FCC", code); }

void TRunningTotals::RebuildProveedores(const std::string& code) { SumLedger("Scuentasxpagar", "FCP", code); }

// Works on a ledger the caller has already opened and leaves the code-led index selected. The
// prefix builds the index and field names, as in FCC_SALDODOCUMENTO. Rows of 100 (type 1), 50
// (type 3), 40 (type 6) and 7 (type 5) give Saldo 150 and Adelanto 40; the type 5 row counts
// nowhere.
TLedgerBalances SumLedgerBalances(TNUXTORTable& ledger, const std::string& prefix, const std::string& code) {
  // The ledgers are kept in record order; their code-led index gives the
  // one counterpart's rows.
  ledger.SetIndexName(prefix + "_KEYTIPO");
  // Only the leading key field is given, with the same value at both ends, so the range takes in
  // the code's rows whatever their later key fields hold.
  ledger.SetRange({Variant(code)}, {Variant(code)});
  const std::string kind_field = prefix + "_TIPOTRANSACCION";
  const std::string balance_field = prefix + "_SALDODOCUMENTO";
  const std::string foreign_field = prefix + "_SALDOMONEDAEXT";
  TLedgerBalances sums;
  for (ledger.First(); !ledger.Eof(); ledger.Next()) {
    const int32_t kind = ledger.FieldByName(kind_field)->AsInteger();
    if (kind >= 1 && kind <= 3) {
      sums.Saldo += FieldCurrency(ledger, balance_field);
      sums.SaldoMonedaExt += FieldCurrency(ledger, foreign_field);
    } else if (kind == 6) {
      sums.Adelanto += FieldCurrency(ledger, balance_field);
      sums.AdelantoExt += FieldCurrency(ledger, foreign_field);
    }
  }
  // Lets the caller see the whole ledger again.
  ledger.CancelRange();
  return sums;
}

void TRunningTotals::SumLedger(const std::string& table, const std::string& prefix, const std::string& code) {
  ClearAccumulators();
  // DbAux opens ledgers and warehouse rows in turn, so each user names its index before opening
  // and does not rely on the last one's choice.
  DbAux.SetIndexName(prefix + "_KEYTIPO");
  sistema_.Openfiles(DbAux, table + Settings().EXTDATOS, DataFolder(), &sistema_.qzDataBaseI, true);
  if (!DbAux.Active()) return;
  struct TClose {
    TNUXTORTable& table;
    ~TClose() { table.Close(); }
  } close{DbAux};
  // The sums are gathered in a local result and copied only when complete, so an engine error
  // during the scan leaves the accumulators at zero.
  const TLedgerBalances sums = SumLedgerBalances(DbAux, prefix, code);
  E_Existencia = sums.Saldo;
  E_Detallado = sums.SaldoMonedaExt;
  E_Pedido = sums.Adelanto;
  E_Apartado = sums.AdelantoExt;
}

// Adds up one product over its warehouses, for new and existing rows alike. The table is opened
// and closed again for each product.
void TRunningTotals::RebuildProductos(const std::string& code) {
  const TKelvoSettings& s = Settings();
  ClearAccumulators();
  DbAux.SetIndexName("");
  sistema_.Openfiles(DbAux, "SinvDep" + s.PREFIJOINV + s.EXTDATOS, DataFolder(), &sistema_.qzDataBaseI, true);
  if (!DbAux.Active()) return;
  struct TClose {
    TNUXTORTable& table;
    ~TClose() { table.Close(); }
  } close{DbAux};
  // Both ends carry the row type first and then the code, so rows of other types with the same
  // code stay out of the sums.
  DbAux.SetRange({Variant(kStockRow), Variant(code)}, {Variant(kStockRow), Variant(code)});
  for (DbAux.First(); !DbAux.Eof(); DbAux.Next()) {
    E_Existencia += FieldCurrency(DbAux, "FT_EXISTENCIA");
    E_Detallado += FieldCurrency(DbAux, "FT_EXISTENCIADETALLADA");
    E_Pedido += FieldCurrency(DbAux, "FT_EXISTENCIAPEDIDO");
    E_Apartado += FieldCurrency(DbAux, "FT_EXISTENCIAAPARTADA");
    E_OrdenCompra += FieldCurrency(DbAux, "FT_EXISTENCIAORDENCOMPRA");
  }
}

// Relies on BuildFixed having opened DbDpto. A closed table or an unknown category leaves the
// margins at their initial value.
RegCostos TRunningTotals::BuildCostos(const std::string& category) {
  const TKelvoSettings& s = Settings();
  RegCostos costos;
  Currency margins[kPriceLevels];
  if (DbDpto.Active() && DbDpto.FindKey({Variant(category)})) {
    // The field names count from 1: index 0 reads FD_PORCENTAJEUTILIDAD1.
    for (int i = 0; i < kPriceLevels; ++i)
      margins[i] = FieldCurrency(DbDpto, "FD_PORCENTAJEUTILIDAD" + std::to_string(i + 1));
  }
  costos.VImpuesto1 = s.Impuesto1;
  // The amount is taken only when the tax is switched on, whereas the percentage is copied either
  // way.
  costos.MImpuesto1 = s.Impuesto1 ? s.MtoIva1 : Currency();
  costos.PorcentImp1 = s.PorcentImpuesto1;
  for (int i = 0; i < kPriceLevels; ++i) {
    costos.Precios[i].PorcUtil = true;
    costos.Precios[i].Utilidad = margins[i];
  }
  return costos;
}

void TRunningTotals::ReconstruirCodigoUnico() {
  TInventarioFiles& inventario = inventario_;
  TOmitirHalt omitir(sistema_);
  struct TClose {
    TInventarioFiles& files;
    ~TClose() { files.InventarioCloseFiles(); }
  } close{inventario};
  // The closing guard above already exists, so tables opened before a failure are closed too.
  inventario.InventarioOpenFiles();
  TNUXTORTable& productos = inventario.FI_INVENTARIOS;
  if (!productos.Active() || !inventario.FDB_CODEBAR.Active()) return;
  view_.SetProgress(productos.RecordCount(), 0);
  view_.SetMessage("Reconstruyendo código único asociado");
  for (productos.First(); !productos.Eof(); productos.Next()) {
    const std::string code = productos.FieldByName("FI_CODIGO")->AsString();
    // The product's own code goes in before its reference. A reference equal to that code then
    // meets a duplicate key and is dropped.
    InsertandoCodigoUnico(code, code);
    const std::string reference = TrimI(productos.FieldByName("FI_REFERENCIA")->AsString(), false, ' ');
    if (!reference.empty()) InsertandoCodigoUnico(reference, code);
    view_.StepProgress();
  }
}

// Tries the insert and lets the key decide, with no lookup first. The row registered earlier is
// kept as it is, even if it names another product.
void TRunningTotals::InsertandoCodigoUnico(const std::string& code, const std::string& product) {
  TNUXTORTable& codes = inventario_.FDB_CODEBAR;
  codes.Insert();
  try {
    codes.FieldByName("FBARRA_CODE")->SetAsString(code);
    codes.FieldByName("FBARRA_PRODUCTO")->SetAsString(product);
    codes.FieldByName("FBARRA_TIPO")->SetAsInteger(0);
    codes.Post();
  } catch (const nuxtor::ENUXTOREngineError& error) {
    // Cancelled before the error is judged, so the table is out of insert mode whether the rebuild
    // goes on to the next code or ends.
    codes.Cancel();
    // A code already registered is what a rebuild expects to meet.
    if (error.ErrorCode != nuxtor::NUXTOR_KEYVIOL) throw;
  } catch (...) {
    codes.Cancel();
    throw;
  }
}
