#include "documents/framework/cost_centre_choice.h"

#include <exception>

#include "core/data/data_modules.h"
#include "core/path_mapper.h"
#include "core/prompt_service.h"
#include "core/settings.h"
#include "core/shell/record_chooser.h"
#include "engine/dataset/nuxtor_table.h"

std::optional<std::string> ChooseCentroDeCosto(QWidget* owner, TKelvoDataModules& modules,
                                               const std::function<void(int)>& users_message) {
  const TKelvoSettings& s = Settings();
  nuxtor::TNUXTORTable centros;
  const std::string folder = s.CONTABILIDADPATH + s.CONTABILIDADEMPRESAPATH + "DATA\\";
  // A company without accounting has no such table: that is an empty
  // choice, never the missing-file stop of the program.
  TSistemaFiles& files = modules.SistemaFiles;
  const bool omitir = files.OmitirHalt;
  files.OmitirHalt = true;
  try {
    files.Openfiles(centros, std::string(FC_CENTROS) + s.EXTDATOS, folder, &files.qzDataBaseI, true);
  } catch (const std::exception&) {
    // Unreadable: the empty answer below.
  }
  files.OmitirHalt = omitir;
  if (!centros.Active() || centros.IsEmpty()) {
    users_message(9);
    return std::nullopt;
  }
  TRecordChoice choice;
  choice.SourceName = "INFORMACION DE CENTROS DE COSTO";
  choice.Table = &centros;
  const std::string code = ChooseRecord(owner, choice);
  if (code.empty()) return std::nullopt;
  const nuxtor::TField* movimiento = centros.FindField("MOVIMIENTO");
  if (movimiento != nullptr && !movimiento->AsBoolean()) {
    MessageDlg("El centro de costo debe ser de movimiento", mtWarning, mbOK);
    return std::nullopt;
  }
  return code;
}

bool ExisteContabInstalada() {
  const TKelvoSettings& s = Settings();
  return FileExists(s.CONTABILIDADPATH + s.CONTABILIDADEMPRESAPATH + "DATA\\" + std::string(FC_CUENTASCONTABLES) +
                    s.EXTDATOS);
}
