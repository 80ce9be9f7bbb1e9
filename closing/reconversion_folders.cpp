/*
 * Converts two further groups of folders: the points of sale chosen for the run and the branches
 * found in the branch register. Each table goes through the units object with its catalogue kind.
 * A point of sale gets its tables first, then its configuration, then a marker file, whose
 * presence makes a later run skip the folder; a branch gets its tables alone.
 */
#include "closing/reconversion_folders.h"

#include <algorithm>

#include "closing/reconversion_files.h"
#include "closing/reconversion_pos_config.h"
#include "closing/reconversion_run.h"
#include "closing/reconversion_steps.h"
#include "closing/reconversion_units.h"
#include "closing/reconversion_walk.h"
#include "core/data/table_paths.h"
#include "core/path_mapper.h"
#include "core/settings.h"
#include "core/text_codec.h"
#include "engine/dataset/nuxtor_table.h"
#include "fiscal/station_record.h"

namespace {

// The tables of one folder of documents, with their kinds.
struct TTablaPunto {
  const char* Tabla;
  // Position in ReconversionCatalogue; 31, for instance, is the entry of SOperacionInv.
  int Kind;
};
constexpr TTablaPunto kTablasManager[] = {{"SPuntos", 33}, {"SCajaDetalle", 2}, {"SCajaMayor", 3}};
constexpr TTablaPunto kTablasDocumentos[] = {{"SOperacionInv", 31}, {"SDetalleInv", 10}, {"SDetalleVenta", 10},
                                             {"SDetalleCompra", 10}, {"SDetallePartes", 12}, {"Sseriales", 26}};
constexpr TTablaPunto kTablasSucursal[] = {{"SOperacionInv", 31}, {"SDetalleInv", 10}, {"SDetalleCompra", 10},
                                           {"SDetalleVenta", 10}, {"SDetallePartes", 12}, {"Sseriales", 26}};

bool HasFile(const std::string& folder, const char* name) { return FileExists(WithPathDelimiter(folder) + name); }

}  // namespace

bool EsManager(const std::string& folder) { return HasFile(folder, "QZMANAGER.EXE"); }

// Returns an empty text when the folder was added, was listed already or was blank, and
// kPuntoNoInstalado when neither program file is there. Upper case and the closing delimiter make
// two spellings of one folder count as the same entry.
std::string IncluirPunto(std::vector<std::string>& list, const std::string& folder) {
  const std::string text = WithPathDelimiter(AnsiUpperCase(folder));
  if (folder.empty()) return {};
  if (!HasFile(text, "VUZAZU.EXE") && !EsManager(text)) return kPuntoNoInstalado;
  if (std::find(list.begin(), list.end(), text) == list.end()) list.push_back(text);
  return {};
}

void ProcesarPuntosDeVenta(TReconversionContext& context, TReconversionUnits& units) {
  for (const std::string& listed : context.Options.PuntosFolders) {
    const std::string folder = WithPathDelimiter(listed);
    const std::string data = folder + PATHPUNTODEVENTA;
    const std::string marker = data + kMarkerName;
    if (FileExists(marker)) {
      // Converted before; a kill after its marker may have left the original.
      OlvidarConfiguracionOriginal(data);
      continue;
    }
    if (context.Yield) context.Yield();
    if (context.LineOne) context.LineOne("Reconversión del punto de venta " + folder);
    if (EsManager(folder)) {
      for (const TTablaPunto& t : kTablasManager) units.Table(data, t.Tabla, t.Kind, false);
    } else {
      for (const TTablaPunto& t : kTablasDocumentos) units.Table(data, t.Tabla, t.Kind, false);
    }
    units.Step("punto|" + EscapeJournalText(data) + "|config", [&] {
      ActualizarConfiguracionDelPunto(data, context.Amounts);
      return TUnitFigures{};
    });
    // The marker comes after the tables and the configuration, since a folder that has one is
    // skipped whole. The original configuration is dropped only once the marker is written; a stop
    // between the two is made good by the marker check at the top of the loop.
    units.Step("punto|" + EscapeJournalText(data) + "|marca", [&] {
      WriteFileDurably(marker, MarkerRecord(context.Options.FechaTrabajo));
      OlvidarConfiguracionOriginal(data);
      return TUnitFigures{};
    });
  }
  if (context.LineOne) context.LineOne("Progreso de la reconversión");
}

// Gives no folders unless TipoSucursal is 1 and the register opens. Code 01 yields the register
// folder, the prefix, 01 and then the DATALOCAL folder; a row with a blank code is passed over, as
// its path would name no branch.
std::vector<std::string> CarpetasDeSucursales(const std::string& data_folder) {
  std::vector<std::string> folders;
  const TKelvoSettings& s = Settings();
  if (s.TipoSucursal != 1) return folders;
  const std::string register_folder = WithPathDelimiter(data_folder) + s.SUCURSALPATH;
  nuxtor::TNUXTORTable sucursales;
  if (!OpenFolderTable(sucursales, register_folder, "qzSucursales", true)) return folders;
  sucursales.SetIndexName("");
  for (sucursales.First(); !sucursales.Eof(); sucursales.Next()) {
    const std::string code = sucursales.FieldByName("FS_CODE")->AsString();
    if (!code.empty()) folders.push_back(register_folder + s.PREFIXSUCURSAL + code + "\\DATALOCAL\\");
  }
  return folders;
}

// No marker is read or written here, unlike for the points of sale.
void ProcesarSucursalesInstaladas(TReconversionContext& context, TReconversionUnits& units) {
  for (const std::string& folder : CarpetasDeSucursales(context.Options.DataFolder)) {
    if (context.Yield) context.Yield();
    for (const TTablaPunto& t : kTablasSucursal) units.Table(folder, t.Tabla, t.Kind, false);
  }
}
