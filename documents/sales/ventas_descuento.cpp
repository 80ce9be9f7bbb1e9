// The sales window's line discount panel and the price checks of an
// accepted line: opening, accepting and cancelling the panel, the typed
// price, and the refusals of a line's price.
#include <QApplication>
#include <QListWidget>
#include <QToolButton>

#include "core/prompt_service.h"
#include "core/settings.h"
#include "core/system_messages.h"
#include "core/widgets/kelvo_list.h"
#include "core/widgets/kelvo_lookup_combo.h"
#include "core/widgets/kelvo_number_edit.h"
#include "documents/framework/document_lines.h"
#include "documents/sales/kelvo_ventas_form.h"
#include "documents/sales/line_pricing.h"
#include "documents/sales/offer_sources.h"
#include "documents/sales/panel_descuento.h"
#include "documents/sales/price_engine.h"
#include "documents/sales/price_validation.h"
#include "documents/sales/sales_entry_rules.h"

// Copies the window's current settings into the discount panel and the price validation. Most are
// plain copies, ItemIndex among them, so a later change in the window is not seen until this runs
// again; the methods here that open or accept the panel or check a price therefore call it first.
// Options is a pointer to the engine's own list. The callbacks capture this window and are valid
// only while it exists.
void TKelvoVentasForm::SyncPriceRules() {
  TPartialDiscount& panel = Engine().Panel;
  panel.MaxDescuentoParcial = MaxDescuentoParcial;
  panel.DetallePreciosVisible = list_open_;
  panel.Supervisor = [this](const std::string& caption) { return MasterPassWordTransaction(caption, false); };
  TPriceValidation& v = Validation();
  v.PrecioMenorPromedio = PrecioMenorPromedio;
  v.AllowPrecioMinimo = AllowPrecioMinimo;
  v.AllowPassWord = AllowPassWord;
  v.AllowDetallePartes = Settings().AllowDetallePartes;
  v.Options = &Engine().DetallePrecios;
  v.ItemIndex = Engine().ItemIndex;
  v.Supervisor = panel.Supervisor;
  v.PrecioNoValido = [this] { UsersMessage(75); };
}

bool TKelvoVentasForm::IsInModify() {
  const int row = MasterItems->currentRow();
  // No selected row gives -1, and that or a row past the end counts as not modifying.
  if (row < 0 || row >= Lines.Count()) return false;
  const RegItemsProducto* line = Lines.Entries[row].Item.get();
  // A line whose _SourceItem is 1 is not treated as being modified, even with IsModify set.
  return line != nullptr && line->IsModify && line->_SourceItem != 1;
}

bool TKelvoVentasForm::CheckPreciosAManopla() {
  return TPriceValidation::CheckPreciosAManopla(PreciosAManopla, EditPrecio->Value(), Engine().Panel, DisplayIVAGrid);
}

bool TKelvoVentasForm::OkNewCost() {
  // When the typed price passes the check, the discount is worked out again from it and tied to
  // the current code in both the panel and the window. The method returns true in either case.
  if (CheckPreciosAManopla()) {
    Engine().Panel.RecalcDescuentoParcial(EditPrecio->Value());
    Engine().Panel.ActualCodeDescuento = ActualCodeDescuento = EditCode->Text();
  }
  return true;
}

void TKelvoVentasForm::B_DescuentoClick() {
  if (PanelDescuento->isVisible() || !ItemsPanel->isVisible()) return;
  // Remembered before the controls are disabled, because Qt takes the focus away from a widget
  // that is disabled.
  DescuentoFocus = QApplication::focusWidget();
  DesactiveControles(false, true);
  SyncPriceRules();
  TPartialDiscount& panel = Engine().Panel;
  panel.InsideCombo = false;
  // A line being modified loads its own discount into the panel before the comparison below.
  if (IsInModify()) panel.InitMontoDescuentoParcial(*Lines.Entries[MasterItems->currentRow()].Item);
  // A panel holding another product's code is recalculated at once, without the typed price check.
  // With the same code, only a typed price forces the recalculation; otherwise the panel opens on
  // the values it has.
  if (panel.ActualCodeDescuento != EditCode->Text() || CheckPreciosAManopla())
    panel.RecalcDescuentoParcial(EditPrecio->Value());
  else
    panel.InitPanelDescuentoParcial(false);
  ActualCodeDescuento = panel.ActualCodeDescuento;
  PanelDescuento->Open(Settings().Impuesto1 && Settings().Impuesto2);
}

void TKelvoVentasForm::B_AceptarDescuento001Click() {
  SyncPriceRules();
  Currency price;
  const bool accepted = Engine().Panel.Aceptar(EditCode->Text(), price);
  ActualCodeDescuento = Engine().Panel.ActualCodeDescuento;
  // A refusal leaves the panel open, showing its values again, and the line's price untouched.
  if (!accepted) {
    PanelDescuento->ShowValues();
    return;
  }
  EditPrecio->SetInitText(price);
  UpdateTotalItem();
  CloseDescuento();
}

void TKelvoVentasForm::B_CancelarDescuento002Click() {
  Engine().Panel.Cancelar();
  ActualCodeDescuento.clear();
  CloseDescuento();
}

void TKelvoVentasForm::CloseDescuento() {
  // The controls are enabled again before the focus is restored, since a disabled widget cannot
  // take it.
  DesactiveControles(true, true);
  PanelDescuento->Close();
  if (DescuentoFocus != nullptr) SetFocusHInt(DescuentoFocus);
  DescuentoFocus = nullptr;
}

int TKelvoVentasForm::OkEditandoPrecios(Currency&, RegItemsProducto& line, int32_t previous_random) {
  // The chosen price option goes into the line first, because the checks that follow work on that
  // line. The result is 0 when it is accepted and -1 when refused.
  TLinePricing::TakeOption(line, Engine().DetallePrecios, Engine().ItemIndex, Engine().Panel);
  // The line is built on a copy; a modified line is put back as its
  // editing found it all the same, so nothing of a refused edit stays.
  auto refuse = [this, &line] {
    // Only an edit of an existing line has something to restore; a refused new line just returns
    // -1.
    if (RegItemsProducto* current = SelectedLine(); line.SameNodo && current != nullptr)
      TDocumentLines::AssignNodoItem(NodoOriginal, *current);
    return -1;
  };
  if (const std::optional<std::string> exhausted = OfertaAgotada(line, Lines.Entries)) {
    MessageDlg(*exhausted, mtWarning, mbOK);
    return refuse();
  }
  if (!OkPrecioDeVenta(line, false, false)) return refuse();
  // Reached only after the offer and the price have passed, and only for product type 2, whose
  // components and serials are then asked for.
  if (line.TipoProducto == 2 && !SerialesyPartesDelCompuesto(line, previous_random)) return refuse();
  return 0;
}

bool TKelvoVentasForm::OkPrecioDeVenta(RegItemsProducto& line, bool from_source, bool) {
  SyncPriceRules();
  return Validation().OkPrecioDeVenta(line, from_source);
}

bool TKelvoVentasForm::OkDescuentoParcial(Currency discount, bool is_percent, Currency price) {
  SyncPriceRules();
  return Engine().Panel.OkDescuentoParcial(discount, is_percent, price);
}
