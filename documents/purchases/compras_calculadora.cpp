// The cost calculator of accepted lines, shared by the supplier documents
// that revise costs and prices line by line.
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>

#include "core/al_salir.h"
#include "core/kelvo_library.h"
#include "core/prompt_service.h"
#include "core/settings.h"
#include "core/widgets/kelvo_list.h"
#include "core/widgets/kelvo_lookup_combo.h"
#include "core/widgets/kelvo_number_edit.h"
#include "documents/posting/editar_ofertas_form.h"
#include "documents/purchases/kelvo_compras_form.h"
#include "inventory/pricing/windows/costos_form.h"

namespace {

// The one text of the line's import sheet while the document has none.
constexpr const char* kImportacionEnConstruccion = "Opción en construcción: Importación";

}  // namespace

// Made on first use and kept, so later calls return the same form with the same Model() until
// LiberarCalculadora drops it. AceptarConCostos relies on this: the model it hands to the line's
// costs is the one the displayed form edits.
TKelvoCostosForm& TKelvoComprasForm::Calculadora() {
  if (!costos_) {
    // Its function-key layout is not edited while it is being made.
    const bool modify = TEForm::CanModifyWindows;
    TEForm::CanModifyWindows = false;
    // Puts the shared flag back when the block ends, also if building the form throws.
    struct TRestore {
      bool value;
      ~TRestore() { TEForm::CanModifyWindows = value; }
    } restore{modify};
    costos_ = std::make_unique<TKelvoCostosForm>(this);
    costos_->resize(costos_->width(), costos_->height() + 20);
    costos_->AjustesDePrecio = [this](int kind, const QString& caption) { AjustesDePrecio(kind, caption); };
    // "&Importación" opens the document's sheet of the line.
    if (auto* button = costos_->findChild<QPushButton*>("B_Importacion019")) {
      // Drops every handler the button already has, so a click runs only the one connected below.
      button->disconnect();
      connect(button, &QPushButton::clicked, this, [this] {
        // Tested at each click, not when the form is made, so a sheet assigned to the model later
        // is found.
        if (costos_->Model().OpenImportSheet)
          costos_->Model().OpenImportSheet();
        else
          MessageDlg(kImportacionEnConstruccion, mtInformation, mbOK);
      });
    }
  }
  return *costos_;
}

// The editor's purchase nodes are disposed of while its model still exists, hence before the
// reset. The next Calculadora() call builds a new form.
void TKelvoComprasForm::LiberarCalculadora() {
  costos_.reset();
  if (editor_) {
    editor_->Model().DisposeNodosCompra();
    editor_.reset();
  }
}

void TKelvoComprasForm::AjustesDePrecio(int kind, const QString& caption) {
  // line_costs_ is set only while AceptarConCostos has a line in hand; outside that time there is
  // no product or cost to adjust.
  if (!costos_ || line_costs_ == nullptr) return;
  TOrigenAjustePrecios origin;
  origin.Calculator = &costos_->Model();
  origin.CodeProductoOrigen = line_costs_->CodeProductoOrigen;
  origin.CapacidadProducto = line_costs_->CapacidadProducto;
  origin.ListaItemsCompra = line_costs_->ListaItemsCompra;
  origin.SourceFactorCompra = line_costs_->SourceFactorCompra;
  origin.Caption = costos_->windowTitle();
  if (PrepararEditorDePrecios(editor_, Modules(), origin, kind, caption)) editor_->exec();
}

// Returns -1 when the line is not accepted and 0 when it is. `price` enters as the typed cost and
// may leave as the calculator's. `own` lets the calling document adjust the switches before the
// line is worked out.
int TKelvoComprasForm::AceptarConCostos(Currency& price, RegItemsProducto& line,
                                        const std::function<void(TLineCostSwitches&)>& own) {
  NodoReferencia = &line;
  TAlSalir forget([this] { NodoReferencia = nullptr; });
  line.PorcentFleteItem = FleteAceptado();
  // AceptarLinea may change price, so the typed cost is kept for the price calculation and the
  // comparison after it.
  const Currency typed = price;
  int result = 0;
  {
    TPurchaseLineCosts costs(cost_tables_, Calculadora().Model());
    TLineCostSwitches& s = costs.Switches;
    s.ModifyCosto = ModifyCosto, s.EditPrecios = EditPrecios, s.CalcNewPrecios = CalcNewPrecios;
    s.AplicarUtilidadDepartamento = AplicarUtilidadDepartamento, s.LotesAutomaticos = LotesAutomaticos;
    s.AllowPreciosBajoCosto = AllowPreciosBajoCosto, s.AllowPreciosMenores = AllowPreciosMenores;
    s.FactorMonedaCurso = FactorMonedaCurso;
    s.FactorEdit = Edit_FactorCambio->Value();
    // True when the rate field is hidden, or when the currency list is shown on its first entry.
    // With the rate shown and the list on entry 1, or hidden, it is false.
    s.ReferenciaMoneda = Edit_FactorCambio->isHidden() || (!ComboMonedas->isHidden() && ComboMonedas->currentIndex() == 0);
    s.Detallado = B_Detallado->isChecked();
    s.SelectorVisible = !SelectDescripcion->isHidden();
    s.SelectorTexto = SelectDescripcion->currentText().toStdString();
    s.SelectorEnLotes = SelectDescripcion->currentIndex() == 1;
    s.Descripcion = line.Descripcion.str();
    s.LineaEnModificacion = IsInModify();
    s.ManageMonedas = Settings().ManageMonedas;
    s.CodigoMonedaLocal = Settings().CodigoMonedaLocal;
    s.DecimalAllowMto = Settings().DecimalAllowMto;
    // Runs after the common switches are filled in, so a document's own values win over them.
    own(s);
    costs.Preguntar = [](const std::string& question) {
      return MessageDlg(question, mtInformation, mbYes | mbNo) == mrYes;
    };
    costs.CostoXPesoAplicado = [this](const std::string& text, Currency total) {
      SelectCostoPrecio->setEditText(QString::fromStdString(text));
      _Price = Currency::Parse(Convert_Mask(text, 2));
      EditTotal->SetInitText(total);
    };
    // Called back while AceptarLinea works, so capturing costs by reference holds. The view is
    // applied before Refresh and the modal exec; a control the form lacks is skipped.
    costs.MostrarCalculadora = [this, &costs] {
      TKelvoCostosForm& form = Calculadora();
      vista_ = costs.Vista;
      form.setWindowTitle(QString::fromStdString(costs.Vista.Caption));
      form.MonedaDescripcion = costs.Vista.LabelCambio;
      if (auto* lote = form.findChild<QLineEdit*>("EditLote")) lote->setReadOnly(costs.Vista.LoteSoloLectura);
      for (const char* name : {"LabelCostoReferencia", "EditCostoReferencia", "B_Ajustar"})
        if (auto* w = form.findChild<QWidget*>(name)) w->setVisible(costs.Vista.ReferenciaVisible);
      if (auto* cancel = form.findChild<QWidget*>("B_Cancelar")) cancel->setVisible(true);
      form.Refresh();
      form.exec();
    };
    line_costs_ = &costs;
    // Declared after costs, so it is destroyed first: line_costs_ is null before the object it
    // points to goes away.
    TAlSalir unbind([this] { line_costs_ = nullptr; });
    result = costs.AceptarLinea(line, price, Lines.Entries,
                                MasterItems->currentRow() >= 0 ? MasterItems->currentRow() : Lines.Count() - 1);
    // Copied out before costs leaves scope, and before the result is tested, so a refused line
    // updates these members too.
    vista_ = costs.Vista;
    CostoFromPlanilla = costs.CostoFromPlanilla;
    CostosXLote = costs.CostosXLote;
    NewCostoAjustado = Currency::FromDouble(costs.NewCostoAjustado);
  }
  if (result < 0) return -1;
  // The line's prices before and after discounts, by the cost as typed.
  Currency as_typed = typed;
  // The qualified name calls this class's own version, even if a derived window overrides it. It
  // gets a copy, so typed stays intact for the comparison below.
  TKelvoComprasForm::OkEditandoPrecios(as_typed, line, 0);
  // Typed 10.00 and returned 12.50: the field and CostoPrecio both become 12.50. When they are
  // equal, neither is touched here.
  if (price != typed) {
    // The line leaves with the calculator's cost: the cost field shows it.
    EnabledOtros(true, price, SelectCostoPrecio->isEnabled());
    line.CostoPrecio = price;
  }
  return 0;
}
