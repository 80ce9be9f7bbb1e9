// Windows the master-file window opens that other parts of the program own:
// the statistics window, the text-message sender, the record's reports, the
// record's labels and the opener of mail and web links. Each is one
// replaceable function; until its window is installed the user is told the
// option is not available yet and nothing changes.
#pragma once

#include <functional>
#include <string>
#include <vector>

class QWidget;

struct TStatisticsRequest {
  std::string caption;            // "ESTADISTICAS " + the record's title
  std::string title;
  std::string currency;           // the local currency's name
  bool hide_decimals = false;
  bool editable = false;
  int last_column = 0;
  std::vector<std::string> column_titles;
  std::vector<double> values;     // years 0-2, rows 0-16, columns 0 … last, in that order
};

struct TMasterServices {
  // Shows the statistics window; true when `values` hold what the user left.
  std::function<bool(QWidget* owner, TStatisticsRequest& request)> estadisticas;
  // Sends text messages to the record's phone numbers.
  std::function<void(QWidget* owner, const std::vector<std::string>& phones)> mensajes;
  // The record's reports.
  std::function<void(QWidget* owner, const std::string& code)> reportes;
  // Prints the labels of one record (code, label format).
  std::function<void(const std::string& code, const std::string& format)> imprimir_etiquetas_registro;
  // Opens a mail or web address; failures are ignored.
  std::function<void(const std::string& address)> abrir_enlace;
};

// The program's services (the stand-ins until their windows are installed).
TMasterServices& MasterServices();
// Puts every stand-in back.
void ResetMasterServices();
