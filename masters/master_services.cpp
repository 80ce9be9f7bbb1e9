#include "masters/master_services.h"

#include <QDesktopServices>
#include <QString>
#include <QUrl>

#include "core/under_construction.h"

namespace {

// Subsystems that own the windows reached from here.
constexpr int kConsultasSubsystem = 16;
constexpr int kImpresionSubsystem = 9;

TMasterServices StandIns() {
  TMasterServices services;
  services.estadisticas = [](QWidget*, TStatisticsRequest&) {
    OpcionEnConstruccion(kConsultasSubsystem);
    return false;
  };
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
