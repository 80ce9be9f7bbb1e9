/*
 * Fills a work folder with the chosen products, their related rows and their cost records, then
 * packs that folder once per branch. TPriceExport::Preparar must run first; the names gathered in
 * Tables.ListaUpdate are there for the caller to hand to MakeCriptFile. An export without a
 * product filter takes whole tables, while a filtered one copies empty structures and lets
 * ProcesarProductos pick the rows. ProcesarProductos places the cursor of t.inventario and
 * ExportarProducto copies what belongs to that row, so the two work on one shared TTables.
 */
#include "exchange/price_package_export.h"

#include <filesystem>
#include <fstream>
#include <set>
#include <system_error>

#include "core/data/table_state_guard.h"
#include "core/settings.h"
#include "engine/dataset/nuxtor_table.h"
#include "exchange/branch_register.h"
#include "exchange/cost_file.h"
#include "exchange/exchange_error.h"
#include "exchange/exchange_folders.h"
#include "exchange/exchange_text.h"
#include "exchange/package_file.h"

namespace fs = std::filesystem;

namespace {

std::string File(const char* table) { return table + Settings().EXTDATOS; }

void Open(nuxtor::TNUXTORTable& table, const std::string& folder, const std::string& file) {
  table.SetSessionName("");
  table.SetDatabaseName(folder);
  table.SetTableName(file);
  table.Open();
  table.SetIndexName("");
}

// A single ticked price level is enough, even without the costs, because either one gives the cost
// file something to carry.
bool CostosPedidos(const TPriceExportOptions& o) {
  if (o.Costos) return true;
  for (bool price : o.Precios) {
    if (price) return true;
  }
  return false;
}

void ClearPrice(RegUnPrecio& p) {
  p.Utilidad = p.UtilidadEx = p.SinImpuesto = p.MtoImpuesto1 = p.MtoImpuesto2 = p.TotalPrecio = p.TotalPrecioEx =
      Currency();
  p.TipoRound = 0;
}

}  // namespace

std::string OkOpcionesPrecios(const TPriceExportOptions& options) {
  return CostosPedidos(options) ? std::string() : "Marque los costos o al menos un precio para enviar.";
}

void ReviewCostosProducto(RegCostos& r, const TPriceExportOptions& options) {
  if (!options.Costos) {
    r.CostoAnteriorBs = r.CostoAnteriorEx = r.CostoActualBs = r.CostoActualEx = r.CostoPromedioBs =
        r.CostoPromedioEx = Currency();
  }
  // Both arrays go by the same index: with just Precios[1] ticked, entry 1 keeps its values and
  // the other entries are cleared.
  for (std::size_t i = 0; i < r.Precios.size(); ++i) {
    if (!options.Precios[i]) ClearPrice(r.Precios[i]);
  }
}

// The company's tables read and the package's tables written by one run.
struct TPriceExport::TTables {
  nuxtor::TNUXTORTable inventario, compuestos, codebar, ofertas, fixed, proveedores;
  nuxtor::TNUXTORTable p_inventario, p_compuestos, p_codebar, p_ofertas;
  // Collects the records during the walk; Preparar writes them to the work folder once the walk is
  // over.
  TCostFileWriter costos;
  // One flag for offers and presentations, since both live in SInvOferta and differ by
  // FO_TIPOOFERTA.
  bool con_ofertas = false;
};

// Options with nothing to send are refused before the work folder is touched. The list of names is
// cleared along with the folder, so a second call on the same object does not carry over names
// from the first.
std::size_t TPriceExport::Preparar(const std::string& data_folder, const std::string& work_folder,
                                   nuxtor::TNUXTORTable* lineas_compra) {
  if (!OkOpcionesPrecios(options_).empty()) throw EExchangeError(OkOpcionesPrecios(options_));
  std::error_code error;
  fs::create_directories(work_folder, error);
  DeleteAllFiles(false, false, work_folder);
  Tables.ListaUpdate.clear();
  {
    Tables.Listar(kExpInfo);
    // Binary mode keeps the "\r\n" below as written. The enclosing block closes the file before
    // the tables are handled.
    std::ofstream info(work_folder + kExpInfo, std::ios::binary | std::ios::trunc);
    info << options_.OfertaElegida << "\r\n";
    // One test covers opening, writing and flushing, since a stream that failed earlier is still
    // failed here.
    if (!info.flush()) throw EExchangeError("No es posible escribir " + work_folder + kExpInfo + ".");
  }
  Tables.MoveTable("Departamentos", File("Scategoria"), work_folder, data_folder);
  TTables t;
  t.con_ofertas = options_.Ofertas || options_.Presentaciones;
  Open(t.fixed, data_folder, File("SFixed"));
  // Handed to RegistroCosto on both routes, so a cost record is reduced to the ticked values
  // before it is appended.
  const auto review = [this](RegCostos& record) { ReviewCostosProducto(record, options_); };
  if (SonTodosLosProductos(options_.Filtro)) {
    Tables.MoveTable("Inventario", File("Sinventario"), work_folder, data_folder);
    Tables.MoveTable("Partes de Compuestos", File("Scompuesto"), work_folder, data_folder);
    Tables.MoveTable("Código Unico Asociado", File("SCodeBar"), work_folder, data_folder);
    if (t.con_ofertas) {
      if (!options_.OfertaElegida.empty()) {
        // A chosen description means picking rows, so the structure alone is copied and
        // LoadOfertasyPresentaciones fills it. Without one, the table is taken whole below.
        Tables.CopiarEstructura(true, File("SInvOferta"), data_folder, work_folder);
        Open(t.ofertas, data_folder, File("SInvOferta"));
        Open(t.p_ofertas, work_folder, File("SInvOferta"));
        LoadOfertasyPresentaciones(t);
      } else {
        Tables.MoveTable("Ofertas", File("SInvOferta"), work_folder, data_folder);
      }
    }
    if (Tables.OnStatus) Tables.OnStatus("Exportando precios");
    // At least 1, so the percentage never divides by zero. The count takes in rows of other types,
    // which move the progress but give no cost record.
    const int32_t rows = std::max<int32_t>(1, t.fixed.RecordCount());
    int32_t read = 0;
    for (t.fixed.First(); !t.fixed.Eof(); t.fixed.Next()) {
      if (Tables.OnProgress) Tables.OnProgress(++read * 100 / rows);
      if (t.fixed.FieldByName("FX_TIPO")->AsString() == "B") t.costos.Append(RegistroCosto(t.fixed, review));
    }
  } else {
    for (const char* table : {"Sinventario", "Scompuesto", "SCodeBar"}) {
      // The structures must exist in the work folder before the p_ tables can be opened on them
      // below.
      Tables.CopiarEstructura(true, File(table), data_folder, work_folder);
    }
    if (t.con_ofertas) Tables.CopiarEstructura(true, File("SInvOferta"), data_folder, work_folder);
    Open(t.inventario, data_folder, File("Sinventario"));
    Open(t.compuestos, data_folder, File("Scompuesto"));
    Open(t.codebar, data_folder, File("SCodeBar"));
    Open(t.proveedores, data_folder, File("Sprovinvent"));
    Open(t.p_inventario, work_folder, File("Sinventario"));
    Open(t.p_compuestos, work_folder, File("Scompuesto"));
    Open(t.p_codebar, work_folder, File("SCodeBar"));
    if (t.con_ofertas) {
      Open(t.ofertas, data_folder, File("SInvOferta"));
      Open(t.p_ofertas, work_folder, File("SInvOferta"));
    }
    ProcesarProductos(t, lineas_compra);
  }
  Tables.Listar(kCostFileName);
  // Written even when no record was appended, so the file named in the list is there to be packed.
  t.costos.Write(work_folder + kCostFileName);
  if (Tables.OnStatus) Tables.OnStatus("");
  return t.costos.Count();
}

void TPriceExport::LoadOfertasyPresentaciones(TTables& t) {
  // Copies the rows between two keys of (type, description). The range is cancelled at the end, so
  // the next call starts from the full table.
  const auto copy = [&](const nuxtor::TKeyValues& from, const nuxtor::TKeyValues& to) {
    t.ofertas.SetIndexName("FO_KEYTIPO");
    t.ofertas.SetRange(from, to);
    for (t.ofertas.First(); !t.ofertas.Eof(); t.ofertas.Next()) {
      CrearRegistrosDeExportacion(true, t.p_ofertas, {}, t.ofertas);
    }
    t.ofertas.CancelRange();
  };
  if (options_.Ofertas) {
    copy({nuxtor::Variant(int32_t{0}), nuxtor::Variant(options_.OfertaElegida)},
         {nuxtor::Variant(int32_t{0}), nuxtor::Variant(options_.OfertaElegida)});
  }
  // The key holds the type alone, so presentations of any description are taken; the offers above
  // are held to the chosen one.
  if (options_.Presentaciones) copy({nuxtor::Variant(int32_t{1})}, {nuxtor::Variant(int32_t{1})});
}

// Follows the first route that applies: the hand-picked list, the lines of a purchase document, or
// a walk through the products. On each route t.inventario must stand on the product before
// ExportarProducto is called.
void TPriceExport::ProcesarProductos(TTables& t, nuxtor::TNUXTORTable* lineas_compra) {
  const TPriceExportFilter& f = options_.Filtro;
  nuxtor::TNUXTORTable& inv = t.inventario;
  inv.SetIndexName("");
  if (f.Selectiva) {
    std::size_t done = 0;
    for (const std::string& code : options_.Seleccion) {
      if (Tables.OnProgress) Tables.OnProgress(static_cast<int>(++done * 100 / options_.Seleccion.size()));
      // Hand-picked products skip OkParametrosExportacion; a code no longer in the table is passed
      // over.
      if (inv.FindKey({nuxtor::Variant(code)})) ExportarProducto(t);
    }
    return;
  }
  if (!f.Documento.empty()) {
    if (lineas_compra == nullptr) throw EExchangeError("No es posible leer las líneas del documento " + f.Documento + ".");
    TTableStateGuard guard(*lineas_compra);
    lineas_compra->SetIndexName("FDI_KEYDELETE");
    const nuxtor::TKeyValues key{nuxtor::Variant(options_.KeyDocumento), nuxtor::Variant(f.Documento)};
    lineas_compra->SetRange(key, key);
    std::set<std::string> seen;
    const int32_t lines = std::max<int32_t>(1, lineas_compra->RecordCount());
    int32_t read = 0;
    for (lineas_compra->First(); !lineas_compra->Eof(); lineas_compra->Next()) {
      if (Tables.OnProgress) Tables.OnProgress(++read * 100 / lines);
      const std::string code = lineas_compra->FieldByName("FDI_CODIGO")->AsString();
      // The set is filled first, so a code repeated in the document is exported once: lines A, B,
      // A give A and B. The lookup then places inv on the product for the filter and the export.
      if (!seen.insert(code).second || !inv.FindKey({nuxtor::Variant(code)})) continue;
      if (OkParametrosExportacion(f, inv, t.proveedores)) ExportarProducto(t);
    }
    return;
  }
  // SelectIndexInventario, then the walk.
  if (!f.Desde.empty() && !f.Hasta.empty()) {
    inv.SetRange({nuxtor::Variant(f.Desde)}, {nuxtor::Variant(f.Hasta)});
    inv.First();
  } else if (!f.Desde.empty()) {
    // With no upper limit there is no range: the walk goes from the row found here to the end of
    // the table.
    inv.FindNearest({nuxtor::Variant(f.Desde)});
  } else if (!f.Categoria.empty()) {
    // Reached when Desde is empty. Hasta may still be given, and since the category is fixed by
    // the range, the limit check in the loop compares codes within it.
    inv.SetIndexName("FI_KEYCAT_CODIGO");
    inv.SetRange({nuxtor::Variant(f.Categoria)}, {nuxtor::Variant(f.Categoria)});
    inv.First();
  } else {
    inv.First();
  }
  const int32_t rows = std::max<int32_t>(1, inv.RecordCount());
  int32_t read = 0;
  std::string hasta = f.Hasta;
  // Upper case on both sides, so the limit does not depend on how the codes were typed.
  for (char& c : hasta) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  while (!inv.Eof()) {
    // Capped at 100, because the rows walked and RecordCount need not agree.
    if (Tables.OnProgress) Tables.OnProgress(std::min<int32_t>(100, ++read * 100 / rows));
    if (OkParametrosExportacion(f, inv, t.proveedores)) ExportarProducto(t);
    inv.Next();
    // This continue goes back to the loop's own test: it ends at the end of the table and walks on
    // when there is no limit.
    if (inv.Eof() || hasta.empty()) continue;
    std::string code = inv.FieldByName("FI_CODIGO")->AsString();
    for (char& c : code) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    // Compares as text, not as numbers: with the limit "b20", code "B3" is greater than "B20" and
    // ends the walk.
    if (code > hasta) break;
  }
  inv.CancelRange();
  inv.SetIndexName("");
}

// Exports the row t.inventario stands on and does not move that cursor, which the walk in
// ProcesarProductos depends on. The ranges on the other tables are cancelled after use, ready for
// the next product.
void TPriceExport::ExportarProducto(TTables& t) {
  nuxtor::TNUXTORTable& inv = t.inventario;
  const std::string code = inv.FieldByName("FI_CODIGO")->AsString();
  const nuxtor::TKeyValues key{nuxtor::Variant(code)};
  CrearRegistrosDeExportacion(true, t.p_inventario, {"FI_IMAGEN", "FI_DESCRIPCIONDETALLADA"}, inv);
  // InsertarCodigosAsociados
  t.codebar.SetIndexName("KEY_PRODUCTO");
  t.codebar.SetRange(key, key);
  for (t.codebar.First(); !t.codebar.Eof(); t.codebar.Next()) CrearRegistrosDeExportacion(true, t.p_codebar, {}, t.codebar);
  t.codebar.CancelRange();
  // InsertarPartesDeCompuesto: the visible parts only.
  if (inv.FieldByName("FI_CLASIFICACION")->AsInteger() == 2) {
    t.compuestos.SetIndexName("FI_KEYPARTE");
    t.compuestos.SetRange(key, key);
    for (t.compuestos.First(); !t.compuestos.Eof(); t.compuestos.Next()) {
      // A hidden part is left out, and at the branch UpdatePartesDelCompuesto hides parts that did
      // not come.
      if (t.compuestos.FieldByName("FC_VISIBLE")->AsBoolean()) {
        CrearRegistrosDeExportacion(true, t.p_compuestos, {}, t.compuestos);
      }
    }
    t.compuestos.CancelRange();
  }
  // InsertarOfertas: offers (0) narrowed to the chosen description, every
  // presentation (1).
  for (int type : {0, 1}) {
    if ((type == 0 && !options_.Ofertas) || (type == 1 && !options_.Presentaciones)) continue;
    t.ofertas.SetIndexName("FO_KEYLOAD");
    t.ofertas.SetRange(key, key);
    for (t.ofertas.First(); !t.ofertas.Eof(); t.ofertas.Next()) {
      if (t.ofertas.FieldByName("FO_TIPOOFERTA")->AsInteger() != type) continue;
      // The chosen description narrows type 0 alone; with none chosen, the product's offers all
      // pass.
      if (type == 0 && !options_.OfertaElegida.empty() &&
          t.ofertas.FieldByName("FO_DESCRIPCION")->AsString() != options_.OfertaElegida) {
        continue;
      }
      CrearRegistrosDeExportacion(true, t.p_ofertas, {}, t.ofertas);
    }
    t.ofertas.CancelRange();
  }
  // InsertandoCostosYPrecios
  if (t.fixed.FindKey({nuxtor::Variant("B"), nuxtor::Variant(code)})) {
    // A product without a "B" row adds no cost record, so the count Preparar returns can be lower
    // than the number of products copied.
    t.costos.Append(RegistroCosto(t.fixed, [this](RegCostos& record) { ReviewCostosProducto(record, options_); }));
  }
}

// Returns one entry per branch, in the order given. The try sits inside the loop, so an exception
// ends up in that branch's Mensaje and the next branch goes on.
std::vector<TPricePackage> MakeCriptFile(const std::string& work_folder, const std::vector<std::string>& names,
                                         const std::vector<TPriceBranch>& branches, const std::string& matriz) {
  std::vector<TPricePackage> made;
  for (const TPriceBranch& branch : branches) {
    TPricePackage package;
    package.Sucursal = branch;
    try {
      package.Carpeta = OficinaFolder(branch.Codigo, kEnvios);
      std::error_code error;
      fs::create_directories(package.Carpeta, error);
      const TPackageName name{TPackageKind::FileEnv100, FormateaFechaProceso(), branch.Codigo};
      package.Archivo = name.File();
      CheckNameFile(package.Carpeta, name.Base());
      TPackageManifest manifest;
      manifest.Tipo = TPackageKind::FileEnv100;
      manifest.Matriz = matriz;
      manifest.Sucursal = branch.Codigo;
      // Taken from the name instead of asking for the date again, so the manifest and the file
      // name cannot disagree; the branch rebuilds the name from the manifest for its journal.
      manifest.Fecha = name.Fecha;
      const TEnvioASucursal envio = TomarEnvioASucursal(branch.Codigo);
      // The branch refuses a sequence that is not above the last one it applied. The number
      // travels in the manifest, while the key taken with it is passed to MakePackage apart.
      manifest.Secuencia = envio.Secuencia;
      const TPackResult packed =
          MakePackage(work_folder, names, package.Carpeta + package.Archivo, manifest, TPackageSecret{envio.Clave, {}});
      // Packing can fail by result or by exception; both end in Mensaje, which is what Ok() looks
      // at.
      if (!packed.Ok()) package.Mensaje = "No es posible elaborar la compresión de los archivos.\n" + packed.Message;
    } catch (const std::exception& failure) {
      package.Mensaje = std::string("No es posible elaborar la compresión de los archivos.\n") + failure.what();
    }
    made.push_back(std::move(package));
  }
  return made;
}
