/*
 * Hands the selected row's key to a voiding callback and, whether that returns or throws, restores
 * the browser's display before reporting the outcome.
 */
#include "documents/framework/browser_anulacion.h"

#include <QFrame>
#include <QListView>

#include "core/shell/app_exception.h"
#include "core/system_messages.h"
#include "core/browser/info_operaciones_form.h"

void AnularEnBrowser(TKelvoInfoOperacionesForm& browser, const std::function<TAnulacion(int32_t row)>& run) {
  const RegUnicoOperacion* current = browser.CurrentRow();
  if (current == nullptr) return;
  browser.RectText = std::to_string(browser.ListItems->currentIndex().row());
  TAnulacion outcome = TAnulacion::NoEncontrada;
  // The exception is held until the panel is hidden and RectText cleared, so both happen on
  // failure too; message 44 and the new search are then skipped.
  std::exception_ptr failure;
  try {
    outcome = run(static_cast<int32_t>(current->NAutoInc));
  } catch (...) {
    failure = std::current_exception();
  }
  browser.PanelProgress->hide();
  browser.RectText.clear();
  if (failure) {
    HandleApplicationException(failure);
    return;
  }
  if (outcome == TAnulacion::Cambiada) UsersMessage(44);
  if (outcome == TAnulacion::Anulada || outcome == TAnulacion::Cambiada) browser.BusquedaButton1Click(nullptr);
}
