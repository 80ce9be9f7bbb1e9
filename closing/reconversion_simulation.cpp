/*
 * Builds the copy of the company's tables that a simulation converts, and finds it again later.
 * InitDirectorioDeSimulacion copies the tables and has CambiarDirectorioUsuarios turn the copy's
 * users to the new folder. The date file ties the runs together: it is removed before the first
 * table is copied, written by CrearFechaSimulacion in mode 0, and read back by ActivarSimulacion,
 * which offers the copy only when a date is found.
 */
#include "closing/reconversion_simulation.h"

#include <cstdio>
#include <filesystem>

#include "closing/reconversion_files.h"
#include "closing/reconversion_amounts.h"
#include "closing/reconversion_walk.h"
#include "core/data/table_paths.h"
#include "core/kelvo_library.h"
#include "core/path_mapper.h"
#include "core/prompt_service.h"
#include "core/settings.h"
#include "core/text_codec.h"
#include "engine/dataset/fields.h"
#include "engine/dataset/nuxtor_table.h"

namespace fs = std::filesystem;

// The result ends in a backslash, so file names are appended to it directly.
std::string TReconversionSimulation::Folder(const std::string& data_folder) {
  return WithPathDelimiter(data_folder) + kSimulacionFolder;
}

bool TReconversionSimulation::CancelarSimulacion() {
  if (MessageDlg("El proceso de simulación hará una copia de los datos y procederá a realizar la conversión sobre la "
                 "copia,de manera que los datos actuales no serán alterados, desea continuar con el proceso, confirme "
                 "su selección ?",
                 mtConfirmation, mbYes | mbNo) != mrYes)
    return true;
  // The box opens with NO, so accepting it unchanged cancels.
  std::string answer = "NO";
  if (!InputQuery("Confirme su selección", "Escriba SI para confirmar la reconversión.", answer)) return true;
  return AnsiUpperCase(answer) == "NO";
}

std::string TReconversionSimulation::InitDirectorioDeSimulacion(
    const std::string& data_folder, const std::function<void(const std::string&)>& line_one,
    const std::function<void(const std::string&)>& line_two, const std::function<void(int)>& overall_meter,
    const std::function<void(int)>& table_meter, const std::function<void()>& yield) {
  const std::string copy = Folder(data_folder);
  std::error_code error;
  fs::create_directories(ResolvePath(copy), error);
  if (error || !DirectoryExists(copy))
    throw EReconversionError("No es posible crear el directorio de simulación " + copy + ".");
  // A date file left by an earlier run would offer this copy before it is whole.
  std::remove(ResolvePath(copy + kFechaSimulaName).c_str());
  if (line_one) line_one("Preparando copia para simulación");
  if (line_two) line_two("Copiando ...");
  // The names are gathered before copying so that the meter has a total to divide by. An index
  // without its .DAT is not taken as a table; the 4 characters cut off are ".IDX".
  std::vector<std::string> tables;
  for (const std::string& index : FindFiles(data_folder, "*.IDX")) {
    const std::string name = index.substr(0, index.size() - 4);
    if (FileExists(WithPathDelimiter(data_folder) + name + ".DAT")) tables.push_back(name);
  }
  for (size_t i = 0; i < tables.size(); ++i) {
    // Counts the tables already done: the third of 8 shows 2 * 100 / 8 = 25. With no tables the
    // loop is not entered, so there is no division by zero.
    if (overall_meter) overall_meter(static_cast<int>(i * 100 / tables.size()));
    if (line_two) line_two("Copiando " + tables[i]);
    try {
      nuxtor::TNUXTORTable table;
      if (!OpenFolderTable(table, data_folder, tables[i], false)) continue;
      if (table_meter) table.OnCopyProgress = [&](nuxtor::TDataSet&, int32_t percent) { table_meter(percent); };
      // The files of an earlier copy go first, so that none of them, such as a .BLB the table no
      // longer has, stays beside the new ones. The results are ignored because a first simulation
      // has nothing to remove.
      for (const char* extension : {".DAT", ".IDX", ".BLB"})
        std::remove(ResolvePath(copy + tables[i] + extension).c_str());
      table.CopyTable(NativeDirectory(copy), tables[i]);
    } catch (const std::exception& failure) {
      // Tables copied before the failure stay in the folder, but without a date file
      // ActivarSimulacion does not offer them.
      throw EReconversionError("No fue posible copiar la tabla " + tables[i] + " a " + copy + ": " + failure.what());
    }
    if (yield) yield();
  }
  // Must follow the copying: Susuarios arrives with the live folders in its rows, and copying it
  // later would bring them back.
  CambiarDirectorioUsuarios(copy);
  if (overall_meter) overall_meter(0);
  if (table_meter) table_meter(0);
  if (line_one) line_one("Progreso de la simulación");
  if (line_two) line_two("Leyendo ...");
  return copy;
}

// Rewrites every user row of the folder it is given, so it must get the copy's folder and not the
// live one. A column the table lacks is skipped.
void TReconversionSimulation::CambiarDirectorioUsuarios(const std::string& folder) {
  nuxtor::TNUXTORTable usuarios;
  if (!OpenFolderTable(usuarios, folder, "Susuarios", true)) return;
  for (usuarios.First(); !usuarios.Eof(); usuarios.Next()) {
    usuarios.Edit();
    if (nuxtor::TField* f = usuarios.FindField("DIRECTORIO_DATOS")) f->SetAsString(folder);
    if (nuxtor::TField* f = usuarios.FindField("DIRECTORIO_CONTABILIDAD")) f->SetAsString("");
    if (nuxtor::TField* f = usuarios.FindField("Code_Empresa")) f->SetAsString("@-");
    usuarios.Post();
  }
}

// The two modes take different folders: mode 0 writes straight into `folder`, which must be the
// copy itself, while the other mode takes the data folder and adds the simulation sub-folder.
std::string TReconversionSimulation::CrearFechaSimulacion(int mode, const std::string& folder,
                                                         const std::string& date) {
  if (mode == 0) {
    WriteFileDurably(WithPathDelimiter(folder) + kFechaSimulaName, date + "\r\n");
    return date;
  }
  std::string bytes;
  if (!ReadWholeFile(Folder(folder) + kFechaSimulaName, bytes)) return {};
  // Only the first line counts, which drops the line end that mode 0 adds.
  const size_t end = bytes.find_first_of("\r\n");
  return end == std::string::npos ? bytes : bytes.substr(0, end);
}

bool TReconversionSimulation::ActivarSimulacion(const std::string& data_folder) {
  const std::string date = CrearFechaSimulacion(1, data_folder);
  // Both the date and the SFixed table must be present; otherwise the answer is false and no
  // question is shown.
  if (date.empty() || !FileExists(Folder(data_folder) + "SFixed" + Settings().EXTDATOS)) return false;
  return MessageDlg("Existe un proceso de simulación generado el día " + date + ", desea activar la " +
                        "simulación generada anteriormente, presione si para confirmar ?",
                    mtConfirmation, mbYes | mbNo) == mrYes;
}

// Reads the folder the settings name at the time of the call, so their paths must already point at
// the wanted data. When no row has the local currency's code, both settings keep their values.
void TReconversionSimulation::LoadValoresNuevaMoneda() {
  TKelvoSettings& s = Settings();
  nuxtor::TNUXTORTable monedas;
  if (!OpenFolderTable(monedas, s.DATABASEPATH + s.DATAPATH, "Smoneda", true)) return;
  for (monedas.First(); !monedas.Eof(); monedas.Next()) {
    if (monedas.FieldByName("FM_CODE")->AsString() != s.CodigoMonedaLocal) continue;
    s.MonedaLocal = monedas.FieldByName("FM_DESCRIPCION")->AsString();
    s.SimboloMonedaLocal = monedas.FieldByName("FM_SIMBOLO")->AsString();
    break;
  }
}
