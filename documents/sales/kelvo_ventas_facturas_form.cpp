/*
 * Sets up the invoice window and settles which series, number and date it works with. The first
 * show picks the series of the current warehouse through AllowAssignSeries, and choosing another
 * warehouse does so again. The series is kept in the shared settings, not in the window, so the
 * number shown has to be refreshed after each assignment. On a fiscal station the printer's last
 * receipt takes precedence over the counter's text.
 */
#include "documents/sales/kelvo_ventas_facturas_form.h"

#include <cstdint>

#include <QLabel>
#include <QLineEdit>

#include "core/data/data_modules.h"
#include "core/data/table_state_guard.h"
#include "core/menu_tables.h"
#include "core/pascal_format.h"
#include "core/settings.h"
#include "core/shell/window_factory.h"
#include "core/whole_number.h"
#include "core/widgets/kelvo_lookup_combo.h"
#include "core/widgets/kelvo_prop.h"
#include "documents/framework/totales_rules.h"
#include "documents/sales/kelvo_total_ventas_form.h"
#include "documents/sales/sales_totals_choices.h"
#include "fiscal/station_record.h"

void RegisterVentasFacturasForm(TKelvoDataModules& modules) {
  RegisterWindowClass("TKelvoVentasFacturasForm",
                      DocumentWindowClass(modules, [](TKelvoDataModules& data, const TWindowRequest& request) {
                        return new TKelvoVentasFacturasForm(data, request.Owner);
                      }));
}

void TKelvoVentasFacturasForm::FormCreate() {
  TKelvoVentasForm::FormCreate();
  // Everything below runs once per window, so a repeated call does not put the user's policy back
  // over later changes.
  if (invoice_created_) return;
  invoice_created_ = true;
  PrxDocumento = "NO_FACTURA";
  SourceOperacion = _Ventas;
  setWindowTitle(QString::fromStdString(MenuCaption("Menu_Facturas")));
  Label_Deposito->setText(QString::fromStdString(MenuCaption("Menu_Depositos") + " : "));
  ApplyPolicy(TSalesPolicy::FromUserOptions(_Ventas));
  setProperty("ExitControl", QVariant::fromValue<QObject*>(DepositoTarget));
  TitElementos = 5;
  PrepareGrid();
  DisplayPesoTransaccion();
}

bool TKelvoVentasFacturasForm::NoShowModule(bool argument) {
  // The fiscal menu right after creation; a damaged station file raises to
  // the shell's handler and the window does not open.
  InitMenuFiscal(true);
  return TKelvoVentasForm::NoShowModule(argument);
}

void TKelvoVentasFacturasForm::ActiveBotones() {
  TKelvoVentasForm::ActiveBotones();
  Label_Descripcion->setText(QString::fromStdString(MenuCaption("Menu_Facturas")));
}

void TKelvoVentasFacturasForm::InitDescuentosMaximos(Currency maximum) {
  // A maximum above 0 replaces both of the user's limits, whether it is higher or lower than they
  // are.
  if (maximum > Currency()) {
    MaxDescuentoParcial = MaxDescuentoGlobal = maximum;
    return;
  }
  const RegUsersOtros& r = UserOptions().SpecialFacturaItem;
  MaxDescuentoParcial = r.T_MaxDescuentoParcial;
  MaxDescuentoGlobal = r.T_MaxDescuentoGlobal;
}

void TKelvoVentasFacturasForm::showEvent(QShowEvent* event) {
  TKelvoVentasForm::showEvent(event);
  if (invoice_shown_) return;
  invoice_shown_ = true;
  LoadBotonesSource(false, true, ComponentTag(this));
  // Called for its effect on the active series; the answer is not needed here.
  AllowAssignSeries();
}

bool TKelvoVentasFacturasForm::AllowAssignSeries() {
  const TKelvoSettings& s = Settings();
  nuxtor::TNUXTORTable sistema;
  Modules().SistemaFiles.Openfiles(sistema, "SSistema" + s.EXTDATOS, s.DATABASEPATH + s.DATAPATH,
                                   &Modules().SistemaFiles.qzDataBaseI, true);
  const TSeriesSistema series = TSalesTotalsChoices::LeerSeries(sistema);
  // Closed before any return below; from here on only the series value already read is used.
  sistema.Close();
  // With one series there is nothing to choose between, so the active one is left alone.
  if (series.Rows < 2) return false;
  std::string serie_deposito;
  if (nuxtor::TNUXTORTable* warehouses = DepositoSource->LookupTable(); warehouses != nullptr && warehouses->Active()) {
    // The loop moves the cursor of the combo's own lookup table, hence the guard before First().
    TTableStateGuard guard(*warehouses);
    for (warehouses->First(); !warehouses->Eof(); warehouses->Next())
      if (warehouses->FieldByName("FDP_CODIGO")->AsInteger() == DepSource) {
        serie_deposito = warehouses->FieldByName("FDP_SERIE")->AsString();
        break;
      }
  }
  // Without a matching warehouse serie_deposito stays empty and the rule is still asked; when it
  // names no series, the active one and the number remain.
  if (const auto serie = TSalesTotalsChoices::SerieDeDeposito(series, s.TipoSucursal, serie_deposito)) {
    Settings().ActiveSerieVentas = *serie;
    RefreshNumeroDocumento();
  }
  // True says that there are at least two series, not that one was assigned.
  return true;
}

void TKelvoVentasFacturasForm::DepositoSourceCloseUp(TKelvoLookupCombo* combo, bool selected) {
  // Taken before the base call, which may change DepSource. Going from warehouse 3 to 5 assigns
  // the series again; picking 3 again does not read the tables anew.
  const int32_t before = DepSource;
  TKelvoVentasForm::DepositoSourceCloseUp(combo, selected);
  if (combo == DepositoSource && selected && DepSource != before) AllowAssignSeries();
}

void TKelvoVentasFacturasForm::GetStringProximaFactura(const std::string& number, std::string& text) {
  // The base fills in the counter's text first, so each early return below leaves a usable number.
  TKelvoVentasForm::GetStringProximaFactura(number, text);
  if (!OkUsandoFiscal || RegEstacion.ActualDocumentoFiscal.empty()) return;
  // A receipt number that is not a number keeps the counter's text.
  const std::optional<int32_t> last = WholeNumber(RegEstacion.ActualDocumentoFiscal);
  // INT32_MAX is excluded because adding 1 would overflow. A last receipt of 122 with a
  // LenDocument of 8 gives "00000123".
  if (!last || *last < 0 || *last == INT32_MAX) return;
  text = NumeroConAncho(*last + 1, Settings().LenDocument);
}

TDateTime TKelvoVentasFacturasForm::GetDateFromVentas(TDateTime date) {
  // The totals window exists only while a totalling runs; at other times the caller's date stands.
  if (Totales == nullptr) return date;
  TDateTime emision = 0;
  // A date that cannot be read, such as one half typed, also yields the caller's date.
  if (!TryStrToDate(Totales->Edit_FEmision->text().trimmed().toStdString(), emision)) return date;
  return emision;
}
