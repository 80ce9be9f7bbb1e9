#include "documents/framework/cost_centre_choice.h"

#include <exception>

#include "core/data/data_modules.h"
#include "core/prompt_service.h"
#include "core/settings.h"
#include "core/shell/record_chooser.h"
#include "engine/dataset/nuxtor_table.h"

std::optional<std::string> ChooseCentroDeCosto(QWidget* owner, TKelvoDataModules& modules,
                                               const std::function<void(int)>& users_message) {
  const TKelvoSettings& s = Settings();
  nuxtor::TNUXTORTable centros;
  const std::string folder = s.CONTABILIDADPATH + s.CONTABILIDADEMPRESAPATH + "DATA\\";
  try {
    modules.SistemaFiles.Openfiles(centros, std::string(FC_CENTROS) + s.EXTDATOS, folder,
                                   &modules.SistemaFiles.qzDataBaseI, true);
  } catch (const std::exception&) {
    // No accounting company: the empty answer below.
  }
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
