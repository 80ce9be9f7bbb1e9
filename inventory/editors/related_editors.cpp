/*
 * Wraps one TSustitutosForm per editor and turns the product screen's calls into steps on that
 * form, which holds the list being edited. A shared template builds the form, reports whether it
 * has been shown and runs it modally; two subclasses add loading and saving, one against fields of
 * the product row, the other against a parts table. Both skip their save unless the form's HasShow
 * is set, so without it the table stays as it was.
 */
#include "inventory/editors/related_editors.h"

#include <algorithm>

#include "core/widgets/shown_event_filter.h"
#include "inventory/pricing/windows/sustitutos_form.h"

namespace {

// One related-items window owned by its editor.
template <class TBase>
class TRelatedEditor : public TBase {
 public:
  TRelatedEditor(TKelvoDataModules& modules, TProductChooser chooser, uint8_t mode)
      : form_(std::make_unique<TSustitutosForm>(&modules)) {
    new TShownEventFilter(*form_);
    form_->Chooser = std::move(chooser);
    form_->SetTipoOperacion(mode);
  }
  bool Shown() const override { return form_->HasShow; }
  void CleanForm() override { form_->CleanForm(); }

 protected:
  void Exec(QWidget* owner, const TEditorContext& context) {
    TSustitutosForm& f = *form_;
    f._ReadOnly = context.ReadOnly;
    f.setWindowTitle(QString::fromStdString(context.Caption));
    // Given an owner, the form becomes its child for the modal run and must be released
    // afterwards: Qt deletes children with their parent, and form_ would then delete the same
    // window again. The flags are passed each time because setParent without them clears the
    // window flag and would embed the form in its owner.
    if (owner != nullptr) f.setParent(owner, f.windowFlags());
    f.exec();
    // The editor outlives the window it was opened from.
    f.setParent(nullptr, f.windowFlags());
  }

  std::unique_ptr<TSustitutosForm> form_;
};

class TSubstitutes : public TRelatedEditor<TSubstitutesEditor> {
 public:
  TSubstitutes(TKelvoDataModules& modules, TProductChooser chooser)
      : TRelatedEditor(modules, std::move(chooser), 0) {
    form_->_InsideInvModule = true;
  }
  bool Show(QWidget* owner, const TEditorContext& context) override {
    form_->SourceKey = context.Code;
    Exec(owner, context);
    return true;
  }
  void LoadDataSustitutos(nuxtor::TNUXTORTable& product) override {
    form_->CleanForm();
    // No more lines than the product row has fields for.
    form_->MaxSustitutos = std::min(5, CompositeParts::CamposSustitutos(product));
    form_->LoadDataSustitutos(product);
  }
  void SaveDataSustitutos(nuxtor::TNUXTORTable& product) override {
    if (Shown()) form_->SaveDataSustitutos(product);
  }
};

class TParts : public TRelatedEditor<TPartsEditor> {
 public:
  TParts(TKelvoDataModules& modules, TProductChooser chooser) : TRelatedEditor(modules, std::move(chooser), 1) {
    form_->MaxSustitutos = kMaxSustitutosLimit;
  }
  bool Show(QWidget* owner, const TEditorContext& context) override {
    Exec(owner, context);
    return true;
  }
  bool AnyPartUsesSerials() const override {
    const std::vector<TNodo> nodos = form_->Lista().Nodos();
    return std::any_of(nodos.begin(), nodos.end(), [](const TNodo& nodo) { return nodo && nodo->UsaSeriales; });
  }
  void LoadData(const std::string& code) override {
    form_->CleanForm();
    form_->SetTipoOperacion(1);
    form_->MaxSustitutos = kMaxSustitutosLimit;
    form_->SourceKey = code;
    form_->LoadData(false);
  }
  void SaveData(nuxtor::TNUXTORTable& parts, const std::string& code, bool including) override {
    if (!Shown()) return;
    form_->SourceKey = code;
    // The form is handed the caller's own table by address, so that table has to stay alive while
    // SaveData or RebuildData runs.
    form_->PartsTable = &parts;
    if (including) {
      form_->SaveData();
    } else {
      form_->RebuildData();
    }
  }
  TSustitutosForm* Window() override { return form_.get(); }
};

}  // namespace

std::unique_ptr<TSubstitutesEditor> SustitutosEditor(TKelvoDataModules& modules, TProductChooser chooser) {
  return std::make_unique<TSubstitutes>(modules, std::move(chooser));
}

std::unique_ptr<TPartsEditor> PartesEditor(TKelvoDataModules& modules, TProductChooser chooser) {
  return std::make_unique<TParts>(modules, std::move(chooser));
}
