/*
 * Turns the purchase order window into the service order window by handing the base constructor
 * its own kind, counter, menu entry and totals layout entry, and by overriding the hooks that pick
 * options, product filter and masks. The totals masks live in the shared UserOptions:
 * CargarOpciones reads the two Init fields and GuardarMascaras writes the same two, so the next
 * service order window starts with the masks last stored.
 */
#include "documents/purchases/kelvo_ordenes_servicio_form.h"

#include "core/startup/user_options.h"
#include "documents/framework/item_editor_rules.h"
#include "documents/purchases/purchase_filters.h"
#include "documents/purchases/purchase_options.h"

TKelvoOrdenesServicioForm::TKelvoOrdenesServicioForm(TKelvoDataModules& modules, QWidget* parent)
    : TKelvoOrdenesComprasForm(modules, TPerfilOrden{_OrdenServicio, "NO_ORDENSERVICIO", "Menu_OrdenServicio", 14},
                               parent) {
  setObjectName("KelvoOrdenesServicioForm");
}

void TKelvoOrdenesServicioForm::FormCreate() {
  TKelvoOrdenesComprasForm::FormCreate();
  // Assigned after the base's FormCreate, so this restriction holds whatever the base has set up.
  SetProductosAllow = {1};  // services only
}

void TKelvoOrdenesServicioForm::SetFilterString(std::string& filter) { filter = FiltroOrdenServicio(StatusP); }

void TKelvoOrdenesServicioForm::CargarOpciones() {
  const TUserOptions& o = UserOptions();
  ApplyUsersOtros(o.SpecialOServicioItem, *this);
  MainFormatoImpresion = o.SpecialOServicioItem.T_FormatoName;
  ApplyEntryFlags(o.OrdenServicioItem, *this);
  AplicarOpciones(OrdenServicioOptions(o.OrdenServicioItemSpecial, ExisteContabInstalada()));
  InitConfig = o.InitOrdenServicioCamposTotal;
  InitConfigReadOnly = o.InitOServicioReadOnlyTotal;
}

void TKelvoOrdenesServicioForm::MascarasPorDefecto(int32_t& shown, int32_t& read_only) const {
  shown = UserOptions().FixOServicioTotal;
  read_only = UserOptions().FixOServicioReadOnly;
}

void TKelvoOrdenesServicioForm::GuardarMascaras(int32_t shown, int32_t read_only) {
  UserOptions().InitOrdenServicioCamposTotal = shown;
  UserOptions().InitOServicioReadOnlyTotal = read_only;
}
