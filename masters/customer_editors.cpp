/*
 * Supplies editors that do nothing and picks the charges editor a customer screen gets. A shared
 * template answers the calls common to the three kinds, and each derived class gives its own load,
 * save or rebuild calls empty bodies. One maker for the charges editor is kept for the whole
 * program and consulted at each creation.
 */
#include "masters/customer_editors.h"

#include "core/under_construction.h"

namespace {

// Deriving from TBase keeps that interface's public fields at their defaults, so they can be read
// from a null editor too.
template <typename TBase>
class TNullEditor : public TBase {
 public:
  explicit TNullEditor(int subsystem) : subsystem_(subsystem) {}
  bool Show(QWidget*, const TCustomerEditorContext&) override {
    OpcionEnConstruccion(subsystem_);
    return false;
  }
  bool Shown() const override { return false; }
  void CleanList() override {}

 private:
  int subsystem_;
};

class TNullAgreements : public TNullEditor<TAgreementsEditor> {
 public:
  using TNullEditor::TNullEditor;
  void LoadDataConvenio(const std::string&) override {}
  void SaveDataConvenio(nuxtor::TNUXTORTable&, nuxtor::TNUXTORTable&, const std::string&) override {}
  void RebuildDataConvenio(nuxtor::TNUXTORTable&, nuxtor::TNUXTORTable&, const std::string&) override {}
};

class TNullCharges : public TNullEditor<TChargesEditor> {
 public:
  using TNullEditor::TNullEditor;
  void LoadDataCargo(const std::string&) override {}
  void SaveDataCargo(nuxtor::TNUXTORTable&, const std::string&) override {}
  void RebuildDataCargo(nuxtor::TNUXTORTable&, const std::string&) override {}
};

class TNullPersons : public TNullEditor<TPersonsEditor> {
 public:
  using TNullEditor::TNullEditor;
  void GrabarAutorizados(nuxtor::TNUXTORTable&, const std::string&) override {}
};

// Built on the first call, so a maker can be installed during start-up whatever the order in which
// other units initialise.
TChargesEditorFactory& ChargesFactory() {
  static TChargesEditorFactory factory;
  return factory;
}

}  // namespace

// The casts give the loop's list one element type; a null editor is skipped.
void TCustomerEditors::CleanAll() {
  for (TCustomerEditor* editor : {static_cast<TCustomerEditor*>(Convenios.get()),
                                  static_cast<TCustomerEditor*>(Cargos.get()),
                                  static_cast<TCustomerEditor*>(Autorizados.get())})
    if (editor != nullptr) editor->CleanList();
}

TCustomerEditors DefaultCustomerEditors() {
  TCustomerEditors editors;
  editors.Convenios = std::make_unique<TNullAgreements>(kCustomerEditorsSubsystem);
  editors.Cargos = std::make_unique<TNullCharges>(kRecurringInvoicingSubsystem);
  editors.Autorizados = std::make_unique<TNullPersons>(kCustomerEditorsSubsystem);
  return editors;
}

void SetChargesEditorFactory(TChargesEditorFactory factory) { ChargesFactory() = std::move(factory); }

// Falls back to the null editor both when no maker is installed and when the maker returns null,
// so the caller always gets an object.
std::unique_ptr<TChargesEditor> CreateChargesEditor(TKelvoDataModules& modules, QWidget* owner) {
  if (ChargesFactory())
    if (std::unique_ptr<TChargesEditor> editor = ChargesFactory()(modules, owner)) return editor;
  return std::make_unique<TNullCharges>(kRecurringInvoicingSubsystem);
}
