/*
 * Lets the user pick an accounting cost centre and tells whether the accounting module is
 * installed.
 */
#include "documents/framework/cost_centre_choice.h"

#include "core/data/data_modules.h"
#include "core/path_mapper.h"
#include "core/prompt_service.h"
#include "core/settings.h"
#include "core/shell/record_chooser.h"
#include "engine/dataset/nuxtor_table.h"

std::optional<std::string> ChooseCentroDeCosto(QWidget* owner, TKelvoDataModules& modules,
                                               const std::function<void(int)>& users_message) {
  nuxtor::TNUXTORTable centros;
  modules.SistemaFiles.OpenCentrosDeCosto(centros);
  if (!centros.Active() || centros.IsEmpty()) {
    users_message(9);
    return std::nullopt;
  }
  TRecordChoice choice;
  choice.SourceName = "INFORMACION DE CENTROS DE COSTO";
  choice.Table = &centros;
  const std::string code = ChooseRecord(owner, choice);
  if (code.empty()) return std::nullopt;
  // Reads the row on which centros stands, so it relies on ChooseRecord leaving the table on the
  // chosen centre. A table without the MOVIMIENTO field accepts any choice.
  const nuxtor::TField* movimiento = centros.FindField("MOVIMIENTO");
  if (movimiento != nullptr && !movimiento->AsBoolean()) {
    MessageDlg("El centro de costo debe ser de movimiento", mtWarning, mbOK);
    return std::nullopt;
  }
  return code;
}

bool ExisteContabInstalada() {
  const TKelvoSettings& s = Settings();
  // Only the presence of the file counts; it is not opened.
  return FileExists(s.CONTABILIDADPATH + s.CONTABILIDADEMPRESAPATH + "DATA\\" + std::string(FC_CUENTASCONTABLES) +
                    s.EXTDATOS);
}
