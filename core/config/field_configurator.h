// The user-field configurator without its window: the twelve configurable
// tables and their field dictionaries, the naming of new fields, the column
// each type text creates, and the save that restructures a data table and
// records the new fields in its dictionary.
//
// Invariants of a save (TFieldConfigurator::Grabar):
//  1. Nothing is restructured unless the settings table SSistema could be
//     opened exclusively (no other workstation works in the company);
//     _MONOUSUARIOS stays true from that check to CloseSystemFile, which runs
//     on every path.
//  2. A dictionary row exists only for a column the table has: the table
//     (and its SAuto twin) is altered first, the rows are inserted after;
//     when an insertion fails the rows already inserted are deleted again.
//  3. A name is handed out only when neither the dictionary, nor the table,
//     nor its twin has it, so a column left without a row never blocks a
//     later save.
//  4. The table keeps its own locale, versions, description, page and block
//     sizes: a user field never changes a table's collation.
#pragma once

#include <cstdint>
#include <functional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "engine/dataset/field_type.h"

class TKelvoDataModules;
namespace nuxtor {
class TNUXTORTable;
}

// The data module whose configuration operations open a dictionary.
enum class TConfigArea { Clientes, Bancos, Inventario, Proveedores };

struct TConfigurableTable {
  std::string Dictionary;  // file name without extension ("Sclientesconfig")
  std::string DataTable;   // file name without extension ("Sclientes")
  bool Twin = false;       // SAuto is restructured with it
  TConfigArea Area = TConfigArea::Clientes;
};

// The twelve tables in the order of the chooser (inventory names carry
// PREFIJOINV).
std::vector<TConfigurableTable> ConfigurableTables();

// One row of the configurator's list.
struct TNodoField {
  std::string TbCampo;    // internal name; empty for a new field until saved
  std::string TbTitulo;
  std::string TbMensaje;
  std::string TbTipoStr;  // type text
  bool NewField = false;  // added in the window, not saved yet
};

// The type texts the window offers, in its order.
const std::vector<std::string>& TiposOfrecidos();
// The column a type text creates (compared without case): false for a text
// of no known type.
bool ColumnaDeTipo(std::string_view tipo, nuxtor::TFieldType& field_type, int32_t& size);
// The longest title and message a dictionary row keeps.
inline constexpr std::size_t kTituloMaximo = 60;
inline constexpr std::size_t kMensajeMaximo = 120;

// "ZZCAMPO_" + n formatted "%3.3d" (four digits past 999).
std::string NombreCampo(int number);
// The first NombreCampo(1, 2, ...) that `taken` (upper-case names) lacks.
std::string GetFieldNombre(const std::set<std::string>& taken);
// Position of the first node whose title equals `titulo` without regard to
// case, or -1.
int FindTitulo(const std::vector<TNodoField>& nodes, std::string_view titulo);
// Whether a node still waits to be saved.
bool HayCamposNuevos(const std::vector<TNodoField>& nodes);

// The texts the save shows.
inline constexpr std::string_view kSistemaEnUsoText =
    "El Sistema se encuentra en uso en este momento. La operación no puede ser ejecutada.";
inline constexpr std::string_view kProcesoConcluidoText = "Proceso concluido con éxito.";

class TFieldConfigurator {
 public:
  // `modules` must outlive the configurator.
  explicit TFieldConfigurator(TKelvoDataModules& modules);
  TFieldConfigurator(const TFieldConfigurator&) = delete;
  TFieldConfigurator& operator=(const TFieldConfigurator&) = delete;

  // The dictionary component of table `number` (0 to 11).
  nuxtor::TNUXTORTable& Dictionary(int number);
  // Opens or closes every dictionary of the area of table `number`.
  void ConfigOpenFiles(int number);
  void ConfigCloseFiles(int number);
  // The dictionary of table `number` read into list nodes (NewField false);
  // OnProgress gets each row's percentage.
  std::vector<TNodoField> GetCampos(int number);

  // Steps 2 to 4 of a save of table `number`: exclusive check (message and
  // false when the company is in use), dictionary opened, SaveDataTable,
  // dictionary closed, SAuto work copies removed for table 0,
  // CloseSystemFile on every path. Errors pass on after CloseSystemFile.
  bool Grabar(int number, std::vector<TNodoField>& nodes);

  // Invariant 1's guard and its release.
  bool OkOpeningSystem();
  void CloseSystemFile();
  // Names, alter and repair, then rows (invariants 2 to 4). REQUIRES: the
  // dictionary of table `number` is open.
  void SaveDataTable(int number, std::vector<TNodoField>& nodes);
  // Removes the SAuto work copies from TMPPATH: files whose name without
  // extension is "SAuto"; nothing when TMPPATH and DATAPATH are one folder.
  static void DeleteFileAutorizados();

  // The meter: a percentage while the dictionary is read or the table
  // repaired; -1 when the work is over.
  std::function<void(int percent)> OnProgress;

 private:
  TKelvoDataModules& modules_;
  bool SysOpen = false;  // SSistema was open before the exclusive check
};
