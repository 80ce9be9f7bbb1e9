/*
 * Supplies the editors a product window works with: the calculator editor drives a real cost
 * window, and the null ones stand in for the other eight. A null editor's Show announces that the
 * option is unavailable and returns false, and its save methods write nothing, except the cost
 * one, which hands back the record it was loaded with. The calculator keeps its values in its
 * form's model, so loading, showing, reading and saving all work on the same state.
 * DefaultProductEditors builds the set, and CleanAll empties it between products.
 */
#include "inventory/editors/product_editors.h"

#include "core/under_construction.h"
#include "core/widgets/shown_event_filter.h"
#include "inventory/pricing/windows/costos_form.h"

namespace {

// Tells the user the editor is not available; never shown, so it holds
// nothing.
template <class TBase>
class TNullEditor : public TBase {
 public:
  // Owner and context are ignored, and all null editors pass the same subsystem constant. The
  // false result is what sets this apart from the calculator's Show, which returns true.
  bool Show(QWidget*, const TEditorContext&) override {
    OpcionEnConstruccion(kProductEditorsSubsystem);
    return false;
  }
  bool Shown() const override { return false; }
  void CleanForm() override {}
};

// Neither the table row nor the stock is touched on save, so a row passed in keeps the values it
// already had.
class TNullStock : public TNullEditor<TStockEditor> {
 public:
  bool ListEnabled() const override { return false; }
  void SaveData(nuxtor::TNUXTORTable&, const std::string&, bool, int) override {}
  void CleanLote() override {}
};

class TNullSerials : public TNullEditor<TSerialEditor> {
 public:
  int Count() const override { return 0; }
  void SaveData(nuxtor::TNUXTORTable&, const std::string&) override {}
  void RebuildData(nuxtor::TNUXTORTable&, const std::string&) override {}
};

class TNullLots : public TNullEditor<TLotEditor> {
 public:
  int Count() const override { return 0; }
  // The text is empty rather than "0", in line with a Count of 0: there is no lot to take a tax
  // from.
  std::string TaxText(int) const override { return {}; }
  bool Exempt(int) const override { return false; }
  void SetMargin(Currency, bool) override {}
  void SaveData(nuxtor::TNUXTORTable&, const std::string&) override {}
  bool RebuildData(nuxtor::TNUXTORTable&, const std::string&) override { return false; }
};

class TNullOffers : public TNullEditor<TOffersEditor> {
 public:
  void SaveData(const std::string&) override {}
  void ReloadData(const std::string&) override {}
};

class TNullCodes : public TNullEditor<TCodesEditor> {
 public:
  void SaveData(const std::string&) override {}
  void ReloadData(const std::string&) override {}
};

class TNullLinks : public TNullEditor<TLinksEditor> {
 public:
  void SaveData(nuxtor::TNUXTORTable&, const std::string&, int) override {}
};

class TNullSubstitutes : public TNullEditor<TSubstitutesEditor> {
 public:
  // The stored substitutes stay as they are: the row keeps its fields.
  void LoadDataSustitutos(nuxtor::TNUXTORTable&) override {}
  void SaveDataSustitutos(nuxtor::TNUXTORTable&) override {}
};

class TNullParts : public TNullEditor<TPartsEditor> {
 public:
  bool AnyPartUsesSerials() const override { return false; }
  void SaveData(nuxtor::TNUXTORTable&, const std::string&, bool) override {}
};

// Gives the loaded record back unchanged; no price pages; no composite
// rebuild (no composite cost without its prices).
class TNullCost : public TNullEditor<TCostEditor> {
 public:
  // Keeps a full copy, which the getters below read and SaveData returns. It has to run before
  // SaveData.
  void LoadData(const RegCostos& record) override { record_ = record; }
  // Overwrites the whole record, not just some fields: without an earlier LoadData, or after
  // CleanForm, the caller's record becomes a default RegCostos. The adjusted cost is set to 0 so
  // the caller never reads an uninitialised value.
  void SaveData(RegCostos& record, double& adjusted_cost) const override {
    record = record_;
    adjusted_cost = 0;
  }
  void CleanForm() override { record_ = RegCostos(); }
  bool HasPage(int) const override { return false; }
  void SetMargin(int, Currency, bool) override {}
  Currency CostoPromedio() const override { return record_.CostoPromedioBs; }
  // The index goes straight into Precios, so it must be a valid price position.
  Currency SinImpuesto(int price) const override { return record_.Precios[price].SinImpuesto; }
  // Tax 0 is the first tax and any other number the second; Exempt follows the same rule.
  Currency TaxAmount(int tax) const override { return tax == 0 ? record_.MImpuesto1 : record_.MImpuesto2; }
  bool Exempt(int tax) const override { return tax == 0 ? record_.Excento1 : record_.Excento2; }
  std::string TaxText(int tax) const override { return TaxAmount(tax).ToPlainString(); }
  bool CanRecalc() const override { return false; }

 private:
  RegCostos record_;
};

// The calculator window over its model.
class TCalculatorCost : public TCostEditor {
 public:
  TCalculatorCost() : form_(std::make_unique<TKelvoCostosForm>()) { new TShownEventFilter(*form_); }

  // Copies the context into the model and form before Refresh, so that the window is drawn with
  // the right operation and read-only state. The call blocks in exec until the window closes, and
  // returns true however it was closed.
  bool Show(QWidget* owner, const TEditorContext& context) override {
    PriceCalculatorModel& model = form_->Model();
    model._Operation = context.Operation;
    model._Compuesto = context.Compuesto;
    form_->InsideInvModule = true;
    model.GoHideCostos = context.HideCostos;
    model.InInfoShow = context.ReadOnly;
    // Qt's setParent without flags would reset them and embed the form in its owner; passing the
    // current ones keeps it a separate window. With a null owner the earlier parent stays.
    if (owner != nullptr) form_->setParent(owner, form_->windowFlags());
    form_->setWindowTitle(QString::fromStdString(context.Caption));
    form_->Refresh();
    form_->exec();
    // Set once exec has returned, so during the first showing Shown still answers false.
    shown_ = true;
    return true;
  }
  bool Shown() const override { return shown_; }
  void CleanForm() override {
    form_->CleanForm();
    shown_ = false;
  }
  void LoadData(const RegCostos& record) override { form_->LoadData(record); }
  void SaveData(RegCostos& record, double& adjusted_cost) const override { form_->SaveData(record, adjusted_cost); }
  bool HasPage(int price) const override { return form_->Model().Shown(price); }
  // Writes the margin of one price in two steps, the text with its percent mark and then the
  // number: SetMargin(2, 30, true) sets "%" and then 30 on Utilidad of price 2. An amount clears
  // the text instead. Refresh then brings the window in line with the model.
  void SetMargin(int price, Currency value, bool percent) override {
    PriceCalculatorModel& model = form_->Model();
    const TFieldRef margin{TCostField::Utilidad, price};
    model.SetText(margin, percent ? "%" : "");
    model.SetValue(margin, value);
    form_->Refresh();
  }
  // Values that belong to the product and not to one price are read at index 0, as are the tax
  // amounts below.
  Currency CostoPromedio() const override { return Number(TCostField::CostoPromedio, 0).Value; }
  Currency SinImpuesto(int price) const override { return Number(TCostField::SinImpuesto, price).Value; }
  Currency TaxAmount(int tax) const override {
    return Number(tax == 0 ? TCostField::MontoImpuesto1 : TCostField::MontoImpuesto2, 0).Value;
  }
  bool Exempt(int tax) const override { return form_->Model().CheckExcento(tax); }
  std::string TaxText(int tax) const override {
    return Number(tax == 0 ? TCostField::MontoImpuesto1 : TCostField::MontoImpuesto2, 0).Text;
  }
  bool CanRecalc() const override { return true; }
  // The form stores the bare pointer, so the parts window must stay alive while the calculator can
  // use it.
  void SetParts(TSustitutosForm* parts) override { form_->PartesCompuesto = parts; }
  // Both hooks are replaced on each call; an empty one in the argument clears the one set before.
  void SetOffersHooks(const TOffersHooks& hooks) override {
    form_->Model().OffersRateText = hooks.RateText;
    form_->Model().ChangeExento = hooks.ChangeExento;
  }

 private:
  // The reference points into the model, so the getters above copy the value or text out of it at
  // once.
  const TCalcNumber& Number(TCostField field, int price) const { return form_->Model().Number({field, price}); }

  // Created with the editor and kept between showings, so costs can be loaded, read and saved
  // without the window ever being opened.
  std::unique_ptr<TKelvoCostosForm> form_;
  bool shown_ = false;
};

}  // namespace

// Members left null are skipped, so a partly filled set can be cleaned too.
void TProductEditors::CleanAll() {
  for (TProductEditor* editor : std::initializer_list<TProductEditor*>{
           Costos.get(), Lotes.get(), Existencias.get(), Seriales.get(), Sustitutos.get(), Partes.get(),
           Ofertas.get(), Codigos.get(), Proveedores.get()})
    if (editor != nullptr) editor->CleanForm();
  // The stock editor has a second state to empty, which the loop's CleanForm call does not ask
  // for.
  if (Existencias) Existencias->CleanLote();
}

std::unique_ptr<TCostEditor> NullCostEditor() { return std::make_unique<TNullCost>(); }
std::unique_ptr<TLotEditor> NullLotEditor() { return std::make_unique<TNullLots>(); }
std::unique_ptr<TStockEditor> NullStockEditor() { return std::make_unique<TNullStock>(); }
std::unique_ptr<TSerialEditor> NullSerialEditor() { return std::make_unique<TNullSerials>(); }
std::unique_ptr<TSubstitutesEditor> NullSubstitutesEditor() { return std::make_unique<TNullSubstitutes>(); }
std::unique_ptr<TPartsEditor> NullPartsEditor() { return std::make_unique<TNullParts>(); }
std::unique_ptr<TOffersEditor> NullOffersEditor() { return std::make_unique<TNullOffers>(); }
std::unique_ptr<TCodesEditor> NullCodesEditor() { return std::make_unique<TNullCodes>(); }
std::unique_ptr<TLinksEditor> NullLinksEditor() { return std::make_unique<TNullLinks>(); }
// Builds the Qt window at once, not on the first Show, so the QApplication must already exist.
std::unique_ptr<TCostEditor> CalculatorCostEditor() { return std::make_unique<TCalculatorCost>(); }

// Fills all nine members, so none is null in the returned set; the caller owns the editors and may
// replace any of them.
TProductEditors DefaultProductEditors() {
  TProductEditors editors;
  editors.Costos = CalculatorCostEditor();
  editors.Lotes = NullLotEditor();
  editors.Existencias = NullStockEditor();
  editors.Seriales = NullSerialEditor();
  editors.Sustitutos = NullSubstitutesEditor();
  editors.Partes = NullPartsEditor();
  editors.Ofertas = NullOffersEditor();
  editors.Codigos = NullCodesEditor();
  editors.Proveedores = NullLinksEditor();
  return editors;
}
