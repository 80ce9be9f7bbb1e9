// The sales launcher's tax panel and the VAT book it prints itself from a
// stored format (modes 4 and 7).
//
// The print itself is the launchers' shared PrintLauncherVatBook; what the
// print engine needs of the book reaches it in a TVatBookRequest, onto
// which the engine fields the book's print sets map:
//   IndexAlicuotaActiva            the "Impuestos" choice (the book reads
//                                  both taxes; the choice goes in the block)
//   OkLoadRetencionesIVA /
//   LoadRetencionesOtroPeriodo     LoadRetenciones = IncludeRetOutRange,
//                                  Retenciones = SRetencioncliente, Serie
//   FileEtiquetasName, NSalidaDisco  ToFile (the format's disk output)
//   FormatEnc, ListaTotalesIVA     the job's own, new for every print
//   IncluirBaseReducida            Settings.ModoIva
//   PrefijoCxC = "FCC_"            Source = TVatBookTables(…, "FCC")
//   PrinterFromQuery,
//   SourceQueryVentas/CxC          Source (the rows' records by key)
//   ListaLibros                    Rows
//   SourceOpePrint = 26            Kind
//   BeforePreview                  Preview (output 0)
//   OkImpresion, ErrorPrintMsg     the job's message; Printed
//   TotIVAVentas                   TVatBookResult::TotIVAVentas
#include <QApplication>
#include <QComboBox>
#include <QGroupBox>
#include <QLineEdit>
#include <QRadioButton>

#include "core/data/data_modules.h"
#include "core/kelvo_library.h"
#include "core/pascal_format.h"
#include "core/prompt_service.h"
#include "core/settings.h"
#include "engine/dataset/nuxtor_table.h"
#include "reports/filtro_ventas_form.h"
#include "reports/launcher_vat_book.h"
#include "reports/report_lookups.h"
#include "reports/runner/report_library_runner.h"
#include "reports/select_reportes_ventas_form.h"

namespace {

std::string Trimmed(std::string text) {
  while (!text.empty() && text.back() == ' ') text.pop_back();
  return text;
}

}  // namespace

// A field of the settings table's first record, as text ("" when absent).
std::string LauncherSettingsText(nuxtor::TNUXTORTable& settings, const char* name) {
  try {
    if (!settings.Active()) return {};
    settings.First();
    nuxtor::TField* field = settings.Eof() ? nullptr : settings.FindField(name);
    return field == nullptr ? std::string() : field->AsString();
  } catch (const std::exception&) {
    return {};
  }
}

bool LauncherSettingsFlag(nuxtor::TNUXTORTable& settings, const char* name) {
  const std::string text = LauncherSettingsText(settings, name);
  return !text.empty() && text != "0" && text != "False" && text != "false";
}

void TKelvoSelectReportesVentasForm::InicializarPanelIva() {
  const TKelvoSettings& s = Settings();
  const int mode = SourceReporte;
  nuxtor::TNUXTORTable& sistema = modules_.SistemaFiles.F_CONFIGINIT;
  const std::string modo_iva = LauncherSettingsText(sistema, "MODO_IVA");
  IncluirBaseReducida = modo_iva == "1" || modo_iva == "2";
  IncludeRetOutRange = LauncherSettingsFlag(sistema, "MODORETENCIONVENTA");

  // "Identificacion Fiscal": the customers' dictionary titles of FC_NIT and
  // FC_RIF; the second preset.
  std::array<std::string, 2> titles;
  if (lookups_) {
    titles[0] = Trimmed(SinAmpersand(lookups_->Title(TLookupKind::Clientes, "FC_NIT"), false));
    titles[1] = Trimmed(SinAmpersand(lookups_->Title(TLookupKind::Clientes, "FC_RIF"), false));
  }
  for (std::size_t i = 0; i < 2; ++i) Fiscal[i]->setText(QString::fromStdString(titles[i]));
  Fiscal[1]->setChecked(true);
  if (titles[1].empty() && !titles[0].empty()) Fiscal[0]->setChecked(true);
  const bool fiscales = mode == 4 && !titles[0].empty() && !titles[1].empty();
  GroupFiscales->setVisible(fiscales);

  // "Impuestos": both taxes active and no reduced base; else hidden with
  // tax 2 chosen when it is active.
  Impuesto[0]->setText(QString::fromStdString(s.TituloImpuesto1));
  Impuesto[1]->setText(QString::fromStdString(s.TituloImpuesto2));
  const bool impuestos = s.Impuesto1 && s.Impuesto2 && !IncluirBaseReducida;
  Impuesto[s.Impuesto2 ? 1 : 0]->setChecked(true);
  GroupBoxImpuestos->setVisible(impuestos);

  // The stored formats of the book after the built-in three.
  lista_impresion_.clear();
  if (mode == 4) {
    try {
      LoadTransaccionesForPrint(false, 26, 0, lista_impresion_, false);
    } catch (const std::exception& error) {
      MessageDlg(error.what(), mtError, mbOK);
      lista_impresion_.clear();
    }
    const QSignalBlocker block(DbFormato);
    for (const std::unique_ptr<RegLoadFormatos>& format : lista_impresion_)
      DbFormato->addItem(QString::fromStdString(format->DataFile.NameReport.str()));
  }
  DbFormato->setEnabled(DbFormato->count() > 1);
  PanelIva->setVisible((mode == 4 || mode == 7) && (fiscales || impuestos || DbFormato->count() > 1));
  CheckMonedaLocal->setVisible(mode != 4 && mode != 7);
}

bool TKelvoSelectReportesVentasForm::RunsItself(int output) {
  if (SourceReporte != 4 || model_->ReportCode() != -1) return false;
  ImprimirFormatosIVA(output);
  return true;
}

void TKelvoSelectReportesVentasForm::ImprimirFormatosIVA(int output) {
  const TKelvoSettings& s = Settings();
  TotalIVAVentas = Currency();
  const int chosen = DbFormato->currentIndex() - 3;
  if (chosen < 0 || chosen >= static_cast<int>(lista_impresion_.size())) return;

  TLauncherVatBook book;
  book.Format = lista_impresion_[static_cast<std::size_t>(chosen)].get();
  book.DesdeText = EditDesde->text().trimmed().toStdString();
  book.HastaText = EditHasta->text().trimmed().toStdString();
  TVatBookSelectionOptions& options = book.Options;
  TVatBookFilters& f = options.Filters;
  const TSalesFilterSnapshot filter = FilterSnapshot();
  using R = TSalesFilterRow;
  f.Cliente = filter.Row(R::Cliente).Text;
  f.Vendedor = filter.Row(R::Vendedor).Text;
  f.Zona = filter.Row(R::Zonas).Text;
  if (filter.Row(R::Clasificacion).Visible && filter.ClasificacionActive) f.Clasificacion = filter.ClasificacionCode;
  if (!filter.Row(R::Usuario).Text.empty()) f.Usuario = filter.KeyUsuario;
  if (!filter.Row(R::Deposito).Text.empty()) f.Deposito = filter.KeyDeposito;
  if (!filter.Row(R::CentroCosto).Text.empty()) f.Centro = filter.KeyCentro;
  if (GroupMonedas->isVisibleTo(this) && model_->ActivarMonedas()) f.Moneda = ComboMonedas->currentData().toInt();
  if (PanelSerie->isVisibleTo(this)) {
    const int at = ComboSerie->currentIndex();
    if (at == 0) {
      f.Serie = TVatBookFilters::TSerie::Ninguna;
      book.Serie.clear();
    } else if (at != ComboSerie->count() - 1) {
      f.Serie = TVatBookFilters::TSerie::Una;
      f.SerieText = ComboSerie->currentText().toStdString();
      book.Serie = ComboSerie->currentText();
    }
  }
  nuxtor::TNUXTORTable& sistema = modules_.SistemaFiles.F_CONFIGINIT;
  options.OrderSerie = CheckOrdenSerie->isChecked();
  options.IgualarCorrelativo = LauncherSettingsFlag(sistema, "IGUALARCORRELATIVO");
  options.BaseReducida = IncluirBaseReducida;
  options.ModoRetencionVenta = IncludeRetOutRange;
  book.LoadRetenciones = IncludeRetOutRange;
  book.Settings.ModoIva = LauncherSettingsText(sistema, "MODO_IVA");
  book.Settings.IgualarCorrelativo = options.IgualarCorrelativo;
  book.Settings.PorcentEspecial = QString::fromStdString(LauncherSettingsText(sistema, "PORCENT_ESPECIAL"));
  book.Settings.AbreNC = QString::fromStdString(s.AbreNCClientes);
  book.Settings.AbreND = QString::fromStdString(s.AbreNDClientes);
  book.Output = output;
  book.Title = windowTitle().toStdString();
  book.FileName = ExportName().toStdString();
  book.Prepare = PrepareBookJob;
  const TVatBookResult printed = PrintLauncherVatBook(modules_, std::move(book));
  TotalIVAVentas = printed.TotIVAVentas;
  if (printed.Printed) {
    LastResult = kReportDone;
    ExportedBy(printed.File);
  }
}
