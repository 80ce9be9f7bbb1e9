/*
 * Brings the products, barcodes, composite parts, offers and costs of one received package into
 * the branch's tables. ProcesarArchivosDePreciosCasaMatriz decides whether the package may be
 * applied, unpacks it, opens both sides through TTables and commits the changes together with the
 * journal's row. In between, ActualizaPreciosSucursal walks the cost records and sends a product
 * to the insert or the update helpers according to where it is found. The helpers share the
 * TTables cursors, so the lookup in t.p_inv must come before InsertarProducto, which copies the
 * row it stands on. A later run reads the journal row to refuse or finish a package already
 * applied.
 */
#include "exchange/price_package_apply.h"

#include <unistd.h>

#include <filesystem>
#include <set>
#include <system_error>

#include "core/data/data_modules.h"
#include "core/data/data_transaction.h"
#include "core/data/table_state_guard.h"
#include "core/settings.h"
#include "documents/posting/posting_support.h"
#include "engine/dataset/nuxtor_table.h"
#include "exchange/cost_file.h"
#include "exchange/exchange_error.h"
#include "exchange/exchange_folders.h"
#include "exchange/exchange_journal.h"
#include "exchange/exchange_lock.h"
#include "exchange/exchange_text.h"
#include "exchange/package_tables.h"
#include "exchange/pending_packages.h"

namespace fs = std::filesystem;

namespace {

using nuxtor::Variant;

// Compares both names in upper case, so "EXPCOSTOS.DAT" matches "ExpCostos.Dat" on a file system
// that tells case apart. A folder that cannot be opened gives an empty walk, and so false.
bool Exists(const std::string& folder, const std::string& file) {
  std::error_code error;
  for (const fs::directory_entry& entry : fs::directory_iterator(folder, error)) {
    std::string a = entry.path().filename().string(), b = file;
    for (char& c : a) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    for (char& c : b) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    if (a == b) return true;
  }
  return false;
}

void OpenPackageTable(nuxtor::TNUXTORTable& table, const std::string& folder, const std::string& name) {
  table.SetSessionName("");
  table.SetDatabaseName(folder);
  table.SetTableName(name + Settings().EXTDATOS);
  table.Open();
  table.SetIndexName("");
}

// The blob fields of `names` both tables have.
std::vector<std::string> Blobs(nuxtor::TNUXTORTable& a, nuxtor::TNUXTORTable& b, std::vector<std::string> names) {
  // A column that one side lacks is dropped here, so the row copy is never given a blob name that
  // only one table knows. The list came by value, and the caller's stays whole.
  std::erase_if(names, [&](const std::string& n) { return a.FindField(n) == nullptr || b.FindField(n) == nullptr; });
  return names;
}

}  // namespace

// The local side is references to the data modules' shared tables; the package side is tables this
// struct owns, which end with it. ProcesarArchivosDePreciosCasaMatriz relies on that lifetime when
// it empties the unpack folder.
struct TPriceApply::TTables {
  TTables(TKelvoDataModules& m)
      : inv(m.InventarioFiles.FI_INVENTARIOS),
        cat(m.InventarioFiles.FD_CATEGORIAS),
        comp(m.InventarioFiles.FC_COMPUESTOS),
        codebar(m.InventarioFiles.FDB_CODEBAR),
        ofertas(m.InventarioFiles.FII_OFERTAS),
        fixed(m.SistemaFiles.FX_FIXED) {}
  nuxtor::TNUXTORTable &inv, &cat, &comp, &codebar, &ofertas, &fixed;
  nuxtor::TNUXTORTable p_cat, p_inv, p_comp, p_codebar, p_ofertas;
  // True once p_ofertas is open. IncludeOfertasPresentaciones does not test it, so its callers
  // must.
  bool con_ofertas = false;
};

std::string TPriceApply::PaqueteAnterior(const std::string& file, const std::string& fecha) {
  return "El paquete de precios " + file + " es anterior al último aplicado (" + CodificarFecha(1, fecha) + ").";
}

// Walks the whole journal and takes the date from the file name stored in the row, not from a date
// column. Rows of another kind, rows whose document is not "*" and names that do not parse are
// passed over.
std::string TPriceApply::UltimoAplicado(nuxtor::TNUXTORTable& journal) {
  TTableStateGuard guard(journal);
  journal.SetIndexName("");
  std::string last;
  for (journal.First(); !journal.Eof(); journal.Next()) {
    if (journal.FieldByName("FIX_TIPO")->AsString() != PackageKindText(TPackageKind::FileEnv100)) continue;
    if (journal.FieldByName("FIX_DOCUMENTO")->AsString() != "*") continue;
    const std::optional<TPackageName> name = TPackageName::Parse(journal.FieldByName("FIX_ARCHIVO")->AsString());
    // Dates as yyyymmdd sort as text in calendar order: "20240105" > "20231231". The first parsed
    // name beats the empty start value.
    if (name && name->Fecha > last) last = name->Fecha;
  }
  return last;
}

TPriceApplyResult TPriceApply::ProcesarArchivosDePreciosCasaMatriz(const std::string& file,
                                                                   const TPackageExpectation& expected) {
  TPriceApplyResult result;
  const std::string recibos = SucursalesFolder(kRecibos);
  const std::string procesos = SucursalesFolder(kProcesos);
  const std::string procesados = SucursalesFolder(kProcesados);
  // The lock is a local, held until the method returns. When it is refused, the result goes back
  // untouched: Aplicado false, counts 0.
  std::optional<TExchangeLock> lock = TExchangeLock::Take(recibos + kExchangeLockName, Settings().ActiveUser);
  if (!lock) return result;
  TSistemaFiles& sistema = modules_.SistemaFiles;
  const TKelvoSettings& s = Settings();
  nuxtor::TNUXTORTable journal_table;
  posting::TTableOpen journal_open(sistema, journal_table, kJournalTable);
  TExchangeJournal journal(journal_table);
  // Does nothing when the package has already left RECIBOS. The original is removed after the
  // copy, and a failed removal raises nothing: the next run finds the Id in the journal and comes
  // back here.
  const auto move_to_procesados = [&] {
    std::error_code error;
    fs::create_directories(procesados, error);
    if (!fs::exists(recibos + file, error)) return;
    const std::string base = file.substr(0, file.size() - 4);
    CheckNameFile(procesados, base);
    CopiarArchivo(recibos + file, procesados + file);
    fs::remove(recibos + file, error);
  };
  try {
    TPackageManifest checked;
    try {
      checked = CheckPackage(recibos + file, expected);
    } catch (const EExchangeError&) {
      ApartarPaquete(recibos, file, false);  // not sound: never tried again
      throw;
    }
    // Thrown outside the inner try, so a package of another kind is not set aside by
    // ApartarPaquete and stays in RECIBOS.
    if (checked.Tipo != TPackageKind::FileEnv100) throw EExchangeError(PaqueteRefusal(file, "no es un paquete de precios."));
    if (journal.Contains(checked.Id)) {
      // Applied by a run stopped before it could move the package.
      move_to_procesados();
      result.Mensaje = "El paquete " + file + " ya fue aplicado.";
      return result;
    }
    // The sequence must rise per branch and kind: after 7, a package with 7 or 6 stops here and 8
    // goes on. Unlike the case above, the file is not moved.
    if (checked.Secuencia <= journal.UltimaSecuencia(checked.Sucursal, checked.Tipo)) {
      // One as new was applied already, whatever this one's Id.
      result.Mensaje = "El paquete " + file + " ya fue aplicado.";
      return result;
    }
    const std::string last = UltimoAplicado(journal_table);
    // An equal date passes, so two packages of one day can follow each other: with last
    // "20240315", "20240314" is refused and "20240315" is not. An empty last means no price
    // package was found, and nothing is compared.
    if (!last.empty() && checked.Fecha < last) {
      result.Mensaje = PaqueteAnterior(file, last);
      return result;
    }
    TPackageManifest manifest;
    try {
      manifest = UnpackPackage(recibos + file, expected, procesos);
    } catch (const EExchangeError&) {
      ApartarPaquete(recibos, file, false);
      throw;
    }
    // Empties the unpack folder however the try block is left, by return or by exception. It is
    // declared before TTables, so it is destroyed after it: the package tables are gone before
    // their files are deleted.
    struct TEmpty {
      const std::string& folder;
      ~TEmpty() { DeleteAllFiles(false, false, folder); }
    } empty_procesos{procesos};
    std::vector<RegCostos> records;
    const bool con_costos = Exists(procesos, kCostFileName);
    // Read before the transaction starts, so a cost file that cannot be read leaves the branch's
    // tables as they were.
    if (con_costos) records = LeerExpCostos(procesos + kCostFileName, file);

    TTables t(modules_);
    const std::string ext = s.EXTDATOS;
    // The local product, category and cost tables carry PREFIJOINV in their names; the package's
    // tables below are opened under the plain names.
    posting::TTableOpen inv(sistema, t.inv, "Sinventario" + s.PREFIJOINV);
    posting::TTableOpen cat(sistema, t.cat, "Scategoria" + s.PREFIJOINV);
    posting::TTableOpen comp(sistema, t.comp, "Scompuesto");
    posting::TTableOpen codebar(sistema, t.codebar, "SCodeBar");
    posting::TTableOpen ofertas(sistema, t.ofertas, "SInvOferta");
    posting::TTableOpen fixed(sistema, t.fixed, "SFixed" + s.PREFIJOINV);
    if (con_costos) {
      OpenPackageTable(t.p_cat, procesos, "Scategoria");
      OpenPackageTable(t.p_inv, procesos, "Sinventario");
      OpenPackageTable(t.p_comp, procesos, "Scompuesto");
      OpenPackageTable(t.p_codebar, procesos, "SCodeBar");
      // The export writes the offers table when offers or presentations were ticked, so a package
      // without it is normal.
      t.con_ofertas = Exists(procesos, "SInvOferta" + ext);
      if (t.con_ofertas) OpenPackageTable(t.p_ofertas, procesos, "SInvOferta");
    }
    {
      // The journal's table is in the list too, so its row and the product changes are committed
      // as one. A row without the prices, or prices without the row, would mislead the next run's
      // checks.
      TDataTransaction transaction(sistema.qzDataBaseI,
                                   {&t.inv, &t.cat, &t.comp, &t.codebar, &t.ofertas, &t.fixed, &journal_table});
      try {
        journal.RechazarSiNoEsNuevo(manifest, file);
        ActualizaPreciosSucursal(t, records, result);
        // The name is rebuilt from the manifest instead of using the received one, because
        // UltimoAplicado later parses FIX_ARCHIVO to get the date.
        const TPackageName canonical{TPackageKind::FileEnv100, manifest.Fecha, manifest.Sucursal};
        journal.RecordPackage(manifest, canonical.File(), s.ActiveUser, kEstadoAplicado);
        transaction.Commit();
      } catch (...) {
        // Rows left half edited are cancelled while the transaction object still exists; it is
        // destroyed uncommitted as the exception goes on.
        for (nuxtor::TNUXTORTable* table : {&t.inv, &t.cat, &t.comp, &t.codebar, &t.ofertas, &t.fixed, &journal_table}) {
          if (Editing(*table)) table->Cancel();
        }
        throw;
      }
    }
    for (nuxtor::TNUXTORTable* table : {&t.p_cat, &t.p_inv, &t.p_comp, &t.p_codebar, &t.p_ofertas}) table->Close();
    // Set between the commit and the move, so that a failure in the move is told as "applied but
    // not moved" and keeps its counts.
    result.Aplicado = true;
    move_to_procesados();
    result.Mensaje = con_costos ? "Proceso concluido con éxito\nProductos nuevos: " + std::to_string(result.Nuevos) +
                                      ". Productos actualizados: " + std::to_string(result.Actualizados) + "."
                                : "El paquete no contiene costos ni precios; no se actualizó ningún producto.";
  } catch (const std::exception& failure) {
    // The counts grew while the transaction was open. If the third new product fails, Nuevos is 2
    // although nothing was committed, so it goes back to 0.
    if (!result.Aplicado) result.Nuevos = result.Actualizados = 0;
    result.Mensaje = result.Aplicado ? std::string("Los precios se aplicaron, pero el paquete ") + file +
                                           " no pudo pasar a PROCESADOS: " + failure.what()
                                     : std::string("No se aplicó el paquete ") + file + ": " + failure.what();
  }
  if (OnStatus) OnStatus("");
  return result;
}

// The cost records drive the walk: a product in the package with no cost record is not visited.
// Found in the package only, it is inserted; found on both sides, it is updated; otherwise it is
// skipped.
void TPriceApply::ActualizaPreciosSucursal(TTables& t, const std::vector<RegCostos>& records,
                                           TPriceApplyResult& result) {
  // Also protects the lookups below: without a cost file the list is empty and the package's
  // tables were never opened.
  if (records.empty()) return;
  if (OnStatus) OnStatus("Actualizando precios...");
  t.inv.SetIndexName("");
  t.p_inv.SetIndexName("");
  int read = 0;
  for (const RegCostos& record : records) {
    ++read;
    // Whole percent by record read, skipped ones included: of 3 records, 33, 66 and 100.
    if (OnProgress) OnProgress(static_cast<int>(read * 100 / static_cast<int>(records.size())));
    const std::string& code = record.CodeCompra;
    const bool en_paquete = t.p_inv.FindKey({Variant(code)});
    if (!t.inv.FindKey({Variant(code)})) {
      if (!en_paquete) continue;  // neither here nor in the package
      InsertarProducto(t, code, record);
      if (t.con_ofertas) IncludeOfertasPresentaciones(t, code);
      ++result.Nuevos;
    } else if (en_paquete) {
      // The local row (description, prices, category) stays as it is.
      ActualizarFixedInventario(t, code, record);
      CopiarCodigos(t, code);
      // Classification 2 marks a product made of parts. It is read from the package's row, which
      // t.p_inv still stands on from the lookup above.
      if (t.p_inv.FieldByName("FI_CLASIFICACION")->AsInteger() == 2) UpdatePartesDelCompuesto(t, code);
      if (t.con_ofertas) IncludeOfertasPresentaciones(t, code);
      ++result.Actualizados;
    } else {
      continue;
    }
    // Receives the record's position, not a count of products changed: if records 1 and 2 are
    // skipped, the first call gets 3. An exception from it undoes the run.
    if (OnProducto) OnProducto(read);
  }
}

// Requires t.p_inv on the product's row. The department goes in before the product that names it,
// and the costs last.
void TPriceApply::InsertarProducto(TTables& t, const std::string& code, const RegCostos& record) {
  InsertarDepartamento(t, t.p_inv.FieldByName("FI_CATEGORIA")->AsString());
  CrearRegistrosDeExportacion(true, t.inv, Blobs(t.p_inv, t.inv, {"FI_IMAGEN", "FI_DESCRIPCIONDETALLADA"}), t.p_inv);
  CopiarCodigos(t, code);
  if (t.p_inv.FieldByName("FI_CLASIFICACION")->AsInteger() == 2) {
    TTableStateGuard guard(t.p_comp);
    t.p_comp.SetIndexName("FI_KEYPARTE");
    t.p_comp.SetRange({Variant(code)}, {Variant(code)});
    // A new product takes each part row in the range without a look at FC_VISIBLE;
    // UpdatePartesDelCompuesto does look at it.
    for (t.p_comp.First(); !t.p_comp.Eof(); t.p_comp.Next()) CrearRegistrosDeExportacion(true, t.comp, {}, t.p_comp);
  }
  ActualizarFixedInventario(t, code, record);
}

void TPriceApply::InsertarDepartamento(TTables& t, const std::string& code) {
  t.cat.SetIndexName("");
  t.p_cat.SetIndexName("");
  // The order of the tests matters: the last lookup leaves t.p_cat on the row that is copied next.
  // A department that exists here is not changed.
  if (code.empty() || t.cat.FindKey({Variant(code)}) || !t.p_cat.FindKey({Variant(code)})) return;
  CrearRegistrosDeExportacion(
      true, t.cat, Blobs(t.p_cat, t.cat, {"FD_DETALLE_EJEY", "FD_DETALLE_EJEX", "FD_DESCRIPCIONDETALLADA"}), t.p_cat);
}

// Finds or creates the row ("B", code), so a product keeps a single cost row however many packages
// arrive. FX_COSTOS is replaced as one block built from the record, and FX_VISIBLE is set just on
// a new row.
void TPriceApply::ActualizarFixedInventario(TTables& t, const std::string& code, const RegCostos& record) {
  t.fixed.SetIndexName("");
  if (t.fixed.FindKey({Variant("B"), Variant(code)})) {
    t.fixed.Edit();
  } else {
    t.fixed.Append();
    t.fixed.FieldByName("FX_TIPO")->SetAsString("B");
    t.fixed.FieldByName("FX_CODIGO")->SetAsString(code);
    t.fixed.FieldByName("FX_VISIBLE")->SetAsBoolean(true);
  }
  const std::array<uint8_t, kRegCostosSize> image = FixedCostosImage(record);
  t.fixed.FieldByName("FX_COSTOS")->SetAsBytes({image.begin(), image.end()});
  t.fixed.Post();
}

// The package's barcodes of the product that no local product has (a
// barcode is one product's only).
void TPriceApply::CopiarCodigos(TTables& t, const std::string& code) {
  TTableStateGuard guard(t.p_codebar);
  t.p_codebar.SetIndexName("KEY_PRODUCTO");
  t.p_codebar.SetRange({Variant(code)}, {Variant(code)});
  t.codebar.SetIndexName("");
  for (t.p_codebar.First(); !t.p_codebar.Eof(); t.p_codebar.Next()) {
    // Looked up by barcode alone, across products: if the package gives product B a barcode that
    // product A has here, the row is skipped and A keeps it.
    if (t.codebar.FindKey({Variant(t.p_codebar.FieldByName("FBARRA_CODE")->AsString())})) continue;
    CrearRegistrosDeExportacion(true, t.codebar, {}, t.p_codebar);
  }
}

// Works in two passes: the first brings over the package's parts and notes their codes, the second
// hides local parts that were not noted. A package with no parts for the product therefore hides
// them all.
void TPriceApply::UpdatePartesDelCompuesto(TTables& t, const std::string& code) {
  std::set<std::string> sent;
  {
    TTableStateGuard guard(t.p_comp);
    t.p_comp.SetIndexName("FI_KEYPARTE");
    t.p_comp.SetRange({Variant(code)}, {Variant(code)});
    t.comp.SetIndexName("FI_KEYPARTE");
    for (t.p_comp.First(); !t.p_comp.Eof(); t.p_comp.Next()) {
      const std::string part = t.p_comp.FieldByName("FC_CODIGOP")->AsString();
      // Noted even when the part is hidden in the package, since this pass already settles its
      // visibility.
      sent.insert(part);
      const bool visible = t.p_comp.FieldByName("FC_VISIBLE")->AsBoolean();
      const Currency quantity = t.p_comp.FieldByName("FC_CANTIDAD")->AsCurrency();
      if (t.comp.FindKey({Variant(code), Variant(part)})) {
        // A visible part with the same quantity is not rewritten. With 2 here and 3 in the
        // package, the row is edited to 3; a part hidden in the package is always written as
        // hidden.
        if (!visible || t.comp.FieldByName("FC_CANTIDAD")->AsCurrency() != quantity ||
            !t.comp.FieldByName("FC_VISIBLE")->AsBoolean()) {
          t.comp.Edit();
          t.comp.FieldByName("FC_VISIBLE")->SetAsBoolean(visible);
          t.comp.FieldByName("FC_CANTIDAD")->SetAsCurrency(quantity);
          t.comp.Post();
        }
      } else if (visible) {
        // A part that is both unknown here and hidden in the package is not created.
        CrearRegistrosDeExportacion(true, t.comp, {}, t.p_comp);
      }
    }
  }
  // Parts the head office no longer sends are hidden here.
  TTableStateGuard guard(t.comp);
  t.comp.SetIndexName("FI_KEYPARTE");
  t.comp.SetRange({Variant(code)}, {Variant(code)});
  for (t.comp.First(); !t.comp.Eof(); t.comp.Next()) {
    if (sent.count(t.comp.FieldByName("FC_CODIGOP")->AsString()) || !t.comp.FieldByName("FC_VISIBLE")->AsBoolean()) {
      continue;
    }
    t.comp.Edit();
    // Hidden, not deleted, so a later package that sends the part again finds the row and makes it
    // visible.
    t.comp.FieldByName("FC_VISIBLE")->SetAsBoolean(false);
    t.comp.Post();
  }
}

// The package's offers of the product that no local offer has by
// (product, description).
void TPriceApply::IncludeOfertasPresentaciones(TTables& t, const std::string& code) {
  TTableStateGuard guard(t.p_ofertas);
  t.p_ofertas.SetIndexName("FO_KEYLOAD");
  t.p_ofertas.SetRange({Variant(code)}, {Variant(code)});
  t.ofertas.SetIndexName("FO_KEYLOAD");
  for (t.p_ofertas.First(); !t.p_ofertas.Eof(); t.p_ofertas.Next()) {
    const std::string description = t.p_ofertas.FieldByName("FO_DESCRIPCION")->AsString();
    // An offer that matches on both fields is left as it is, even if its other fields differ from
    // the package's.
    if (t.ofertas.FindKey({Variant(code), Variant(description)})) continue;
    CrearRegistrosDeExportacion(true, t.ofertas, {}, t.p_ofertas);
  }
}
