// Windows the master-file window opens that other parts of the program own:
// the statistics window, the text-message sender, the record's reports, the
// record's labels and the opener of mail and web links. Each is one
// replaceable function; until its window is installed the user is told the
// option is not available yet and nothing changes.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "core/browser/statistics_window.h"

class QWidget;
struct TNewControl;
namespace nuxtor {
class TNUXTORTable;
}

struct TMasterServices {
  // Shows the statistics window; true when `values` hold what the user left.
  std::function<bool(QWidget* owner, TStatisticsRequest& request)> estadisticas;
  // Sends text messages to the record's phones: the list ("name@phone" +
  // TAB each), the origin (0 customers, 1 suppliers, 2 sellers) and the
  // record's code.
  std::function<void(QWidget* owner, const std::string& phones, int origin, const std::string& code)> mensajes;
  // The printed record: the screen's caption, its table (on the record)
  // and its controls, as the screen shows them.
  std::function<void(QWidget* owner, const std::string& caption, nuxtor::TNUXTORTable& table,
                     const std::vector<TNewControl>& controls)>
      reportes;
  // Prints the labels of one record (code, label format).
  std::function<void(const std::string& code, const std::string& format)> imprimir_etiquetas_registro;
  // Opens a mail or web address; failures are ignored.
  std::function<void(const std::string& address)> abrir_enlace;
};

// The program's services (the stand-ins until their windows are installed).
TMasterServices& MasterServices();
// Puts every stand-in back.
void ResetMasterServices();
