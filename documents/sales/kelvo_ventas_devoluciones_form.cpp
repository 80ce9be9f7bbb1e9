#include "documents/sales/kelvo_ventas_devoluciones_form.h"

#include <QLabel>

#include "core/data/table_state_guard.h"
#include "core/menu_tables.h"
#include "core/pascal_format.h"
#include "core/settings.h"
#include "core/shell/window_factory.h"
#include "core/startup/user_options.h"
#include "core/system_messages.h"
#include "core/widgets/kelvo_lookup_combo.h"
#include "core/widgets/kelvo_number_edit.h"
#include "core/widgets/kelvo_prop.h"
#include "core/widgets/password_form.h"
#include "engine/dataset/nuxtor_table.h"
#include "fiscal/station_record.h"

using nuxtor::TNUXTORTable;
using nuxtor::Variant;

namespace {
constexpr int kClaveDevolucion = 29;  // of DevolucionItemSpecial, counted from 0
constexpr int kDocumentoVencido = 78;
}  // namespace

void RegisterVentasDevolucionesForm(TKelvoDataModules& modules) {
  RegisterWindowClass("TKelvoVentasDevolucionesForm",
                      DocumentWindowClass(modules, [](TKelvoDataModules& data, const TWindowRequest& request) {
                        return new TKelvoVentasDevolucionesForm(data, request.Owner);
                      }));
}

void TKelvoVentasDevolucionesForm::FormCreate() {
  TKelvoVentasForm::FormCreate();
  if (return_created_) return;
  return_created_ = true;
  PrxDocumento = "NO_DEVOLUCION";
  SourceOperacion = _DevVentas;
  setWindowTitle(QString::fromStdString(MenuCaption("Menu_Devoluciones")));
  Label_Deposito->setText(QString::fromStdString(MenuCaption("Menu_Depositos") + " : "));
  ApplyPolicy(TSalesPolicy::FromUserOptions(_DevVentas));
  if (RegEstacion.ModeloImpresoraFiscal == 13 && RegEstacion.ActivarNoDctoFiscal) FirstPrint = true;
  AplicarAdelantos = false;
  ActivarClaveDevolucion = UserOptions().DevolucionItemSpecial[kClaveDevolucion];
  setProperty("ExitControl", QVariant::fromValue<QObject*>(DepositoTarget));
  TitElementos = 5;
  PrepareGrid();
  DisplayPesoTransaccion();
}

bool TKelvoVentasDevolucionesForm::NoShowModule(bool argument) {
  InitMenuFiscal(true);
  return TKelvoVentasForm::NoShowModule(argument);
}

void TKelvoVentasDevolucionesForm::ActiveBotones() {
  TKelvoVentasForm::ActiveBotones();
  Label_Descripcion->setText(QString::fromStdString(MenuCaption("Menu_Devoluciones")));
}

void TKelvoVentasDevolucionesForm::InitDescuentosMaximos(Currency maximum) {
  if (maximum > Currency()) {
    MaxDescuentoParcial = MaxDescuentoGlobal = maximum;
    return;
  }
  const RegUsersOtros& r = UserOptions().SpecialDevolucionItem;
  MaxDescuentoParcial = r.T_MaxDescuentoParcial;
  MaxDescuentoGlobal = r.T_MaxDescuentoGlobal;
}

void TKelvoVentasDevolucionesForm::showEvent(QShowEvent* event) {
  TKelvoVentasForm::showEvent(event);
  if (return_shown_) return;
  return_shown_ = true;
  LoadBotonesSource(false, true, ComponentTag(this));
}

bool TKelvoVentasDevolucionesForm::EstaVencida(const RegUnicoOperacion& chosen) {
  TDateTime today = 0;
  TryStrToDate(Settings().FechaSistema, today);
  const TRecalculoDevolucion r =
      RecalculoDevolucion(chosen.Actual_Status, chosen.Tipo_Document, chosen.FVencimiento, today);
  if (r.Vencido) UsersMessage(kDocumentoVencido);
  return r.Recalcular;
}

bool TKelvoVentasDevolucionesForm::OkPasswordOperacion() {
  if (ActivarClaveDevolucion) return MasterPassWordTransaction("", false);
  const std::string origin = DocumentoOrigen();
  if (origin.empty()) return true;
  const std::optional<TDateTime> returned =
      FechaDevolucionPrevia(Modules().DataModuleTrans.FTI_OPERACIONINV, origin);
  if (!returned) return true;
  return ::MasterPassWordTransaction(Modules(), DevolucionPreviaCaption(*returned), 3, SourceOperacion, this);
}

void TKelvoVentasDevolucionesForm::UpdateStatusCosto() {
  TKelvoVentasForm::UpdateStatusCosto();
  ChainOrdenCompra = CadenaOrigenDevolucion(Lines.Entries);
}

void TKelvoVentasDevolucionesForm::PutVentanaDeTotalizacion(bool, int autoincrement, const std::string&) {
  struct TFlag {
    bool& flag;
    ~TFlag() { flag = false; }
  } clear{ActiveTotalesDelaTransaccion};
  TNUXTORTable& headers = Modules().DataModuleTrans.FTI_OPERACIONINV;
  ActiveTotalesDelaTransaccion = false;
  if (headers.Active()) {
    TTableStateGuard guard(headers);
    headers.SetIndexName("");
    if (headers.FindKey({Variant(autoincrement)})) {
      ActiveTotalesDelaTransaccion = true;
      const Currency factor = headers.FieldByName("FTI_FACTORCAMBIO")->AsCurrency();
      if (Edit_FactorCambio->isVisible() && factor > Currency()) {
        // The stored document's own exchange factor.
        FactorMonedaCurso = factor;
        Edit_FactorCambio->SetInitText(factor);
        UpdateStatusCosto();
      }
    }
  }
  B_Totalizar013Click();
}
