#include "masters/master_services.h"

#include <QDesktopServices>
#include <QString>
#include <QUrl>

#include "core/shell/window_factory.h"
#include "core/under_construction.h"
#include "printing/windows/estad_form.h"
#include "printing/windows/kelvo_reportes.h"
#include "printing/report/preview_seam.h"
#include "printing/report/printer_catalogue.h"
#include "printing/report/text_measurer.h"

namespace {

// Subsystems that own the windows reached from here.
constexpr int kConsultasSubsystem = 16;
constexpr int kImpresionSubsystem = 9;

// The printed record in a preview that stays open beside the screen. The
// pages are made at once: the screen may move on or close while the preview
// is open, so its "Imprimir" prints these pages, the same lines.
void ShowRecordReport(QWidget*, const std::string& caption, nuxtor::TNUXTORTable& table,
                      const std::vector<TNewControl>& controls) {
  FontTextMeasurer measurer;
  TKelvoReportes report(measurer);
  report.TitReporte = caption;
  report.F_TableReport = &table;
  report.Registros = &controls;
  const PreparedPages pages = report.Prepare();
  const QString title = QString::fromStdString(caption);
  if (!ShowPreview(pages, title, false,
                   [pages, title] { TPrinterCatalogue::Shared().PrintPages(pages, QString(), title); }))
    throw std::runtime_error("La vista preliminar no está disponible");
}

TMasterServices StandIns() {
  TMasterServices services;
  services.estadisticas = ShowStatistics;
  services.mensajes = [](QWidget* owner, const std::string& phones, int origin, const std::string& code) {
    TWindowRequest request;
    request.ClassName = "TqzMensajesEnviosForm";
    request.Subsystem = kConsultasSubsystem;
    request.Caption = QStringLiteral("Mensajeria de Texto");
    request.Properties.insert(QStringLiteral("TelefonosOrigen"), QString::fromStdString(phones));
    request.Properties.insert(QStringLiteral("SourceCode"), QString::fromStdString(code));
    request.Properties.insert(QStringLiteral("OrigenMsg"), origin);
    request.Owner = owner;
    ShowRegisteredWindow(request);
  };
  services.reportes = ShowRecordReport;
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
