#include "masters/master_services.h"

#include <QDesktopServices>
#include <QString>
#include <QUrl>

#include "core/under_construction.h"
#include "inquiry/estad_form.h"

namespace {

// Subsystems that own the windows reached from here.
constexpr int kConsultasSubsystem = 16;
constexpr int kImpresionSubsystem = 9;

// The statistics window over the record's figures; in modify mode what the
// user left comes back for the master window to store.
bool ShowStatistics(QWidget* owner, TStatisticsRequest& request) {
  TKelvoEstad window(owner);
  window.Model = TStatisticsModel(request.last_column + 1);
  for (std::size_t k = 0; k < window.Model.Titulos.size() && k < request.column_titles.size(); ++k)
    window.Model.Titulos[k] = request.column_titles[k];
  window.Model.GetMonedaLocal = request.currency;
  window.Model.HideDecimal = request.hide_decimals;
  if (request.values.size() == window.Model.Values().size()) window.Model.Values() = request.values;
  window._Title = request.title;
  window.setWindowTitle(QString::fromStdString(request.caption));
  window._InModify = request.editable;
  window.AfterCreate();
  window.exec();
  if (!request.editable) return false;
  request.values = window.Model.Values();
  return true;
}

TMasterServices StandIns() {
  TMasterServices services;
  services.estadisticas = ShowStatistics;
  services.mensajes = [](QWidget*, const std::vector<std::string>&) { OpcionEnConstruccion(kConsultasSubsystem); };
  services.reportes = [](QWidget*, const std::string&) { OpcionEnConstruccion(kConsultasSubsystem); };
  services.imprimir_etiquetas_registro = [](const std::string&, const std::string&) {
    OpcionEnConstruccion(kImpresionSubsystem);
  };
  services.abrir_enlace = [](const std::string& address) {
    QDesktopServices::openUrl(QUrl(QString::fromStdString(address)));
  };
  return services;
}

}  // namespace

TMasterServices& MasterServices() {
  static TMasterServices services = StandIns();
  return services;
}

void ResetMasterServices() { MasterServices() = StandIns(); }
