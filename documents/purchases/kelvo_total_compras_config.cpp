// TKelvoTotalComprasForm: the per-user layout of the fields, its
// configuration copy and the default comment.
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QSpinBox>
#include <QStatusBar>

#include "core/data/data_modules.h"
#include "core/path_mapper.h"
#include "core/qt_text.h"
#include "core/settings.h"
#include "core/widgets/kelvo_date_edit.h"
#include "core/widgets/kelvo_number_edit.h"
#include "core/widgets/kelvo_prop.h"
#include "core/widgets/memo_kelvo.h"
#include "documents/framework/metrics_form.h"
#include "documents/framework/totals_storage.h"
#include "documents/purchases/kelvo_total_compras_form.h"
#include "engine/dataset/nuxtor_table.h"

namespace {

const char* const kHintConfig = "Presione botón derecho del mouse para activar o desactivar el campo.";

// The brush of a field switched off (the inactive caption's colour) or on
// (the window's).
void Apagado(QWidget* field, bool off) {
  // Works on a copy of the field's palette and changes the Base role alone, so text and borders
  // keep their colours. Switching on takes Base from the application's palette, not from a colour
  // remembered for the field.
  QPalette palette = field->palette();
  palette.setColor(QPalette::Base, off ? QColor(191, 205, 219) : QApplication::palette().color(QPalette::Base));
  field->setPalette(palette);
}

// Wraps the tab position into a 32-bit mask: tab 5 asks for position 5, and a tab of 37 would
// share it. Bits() wraps the same way, and the two must stay alike or a saved mask would be read
// against other fields.
bool HasBit(int32_t mask, int tab) { return TotalsMasks::HasBit(TMaskPair{mask, 0}, tab % 32); }

// The bits of the fields whose tag is one of `tags` (and, with `marked`,
// whose help context is 1).
int32_t Bits(const std::map<int, QWidget*>& fields, std::initializer_list<int> tags, bool marked) {
  // The mask is built afresh from the tags the fields carry now, so a field whose tag is not
  // listed leaves its position unset whatever the earlier mask held.
  TMaskPair mask;
  for (const auto& [tab, field] : fields) {
    const int tag = ComponentTag(field);
    if (std::find(tags.begin(), tags.end(), tag) == tags.end()) continue;
    if (marked && ComponentHelpContext(field) != 1) continue;
    TotalsMasks::SetMenuConfig(mask, tab % 32);
  }
  return mask.First;
}

}  // namespace

// Gives null for a tab position no field was registered under.
QWidget* TKelvoTotalComprasForm::FieldOfTab(int tab) const {
  const auto it = fields_.find(tab);
  return it != fields_.end() ? it->second : nullptr;
}

// ---- The layout.

std::vector<TPurchaseLayoutControl> TKelvoTotalComprasForm::LayoutControls() const {
  // A snapshot of the registered fields in ascending tab order, the order of the map. Labels,
  // shadows and the other companions are left out; VisibleComponent moves them after the fields.
  std::vector<TPurchaseLayoutControl> controls;
  for (const auto& [tab, field] : fields_) {
    TPurchaseLayoutControl c;
    c.Name = field->objectName().toStdString();
    c.TabOrder = tab;
    c.Tag = ComponentTag(field);
    c.Left = field->x();
    c.Top = field->y();
    c.Height = field->height();
    c.HelpContext = ComponentHelpContext(field);
    c.TabStop = field->focusPolicy() & Qt::TabFocus;
    controls.push_back(c);
  }
  return controls;
}

// Finds the label and shadow by the "L" and "S" names AddField gave them and repeats its offsets:
// a field moved to 39 gets its label at 42 and its shadow at 44. A field without a label returns
// before its shadow is looked for.
void TKelvoTotalComprasForm::RealocateLabelShadow(const std::string& name, bool visible, int top) {
  auto* label = content_->findChild<QWidget*>(Q("L" + name));
  if (label == nullptr) return;
  label->move(label->x(), top + 3);
  label->setVisible(visible);
  if (auto* shadow = content_->findChild<QWidget*>(Q("S" + name))) {
    shadow->move(shadow->x(), top + 5);
    shadow->setVisible(visible && Settings().ShowShadow);
  }
}

// Gathers the measures, lets PurchaseTotalsLayout decide, then applies the result to the widgets.
// It sets visibility and enabling, which Pull, FillFormatos and ReloadMontosFromFile test, so
// FormShow calls it before them.
void TKelvoTotalComprasForm::VisibleComponent() {
  TPurchaseLayoutInput in;
  in.Controls = LayoutControls();
  in.RealConfig = RealConfig;
  in.RealReadOnly = RealReadOnly;
  in.ActiveCentroCosto = ActiveCentroCosto;
  in.ShowShadow = Settings().ShowShadow;
  in.ScrollTop = BackScroll->y();
  in.ScrollHeight = BackScroll->height();
  in.ScrollRange = content_->height();
  in.ClientHeight = height();
  in.ButtonHeight = B_Aceptar001->height();
  in.StatusBarHeight = fcStatusBar1->height();
  Layout = PurchaseTotalsLayout::VisibleComponent(in);

  // Only the vertical place, visibility and enabling change; the left edge stays. A field the
  // layout gave no place to is left as it was.
  for (const TPurchaseLayoutControl& c : in.Controls) {
    const auto it = Layout.Places.find(c.Name);
    if (it == Layout.Places.end()) continue;
    QWidget* field = content_->findChild<QWidget*>(Q(c.Name));
    if (field == nullptr) continue;
    field->move(field->x(), it->second.Top);
    field->setVisible(it->second.Visible);
    field->setEnabled(it->second.Enabled);
    RealocateLabelShadow(c.Name, it->second.Visible, it->second.Top);
  }
  // Companions.
  auto apply = [this](QWidget* w, bool visibility) {
    // A companion absent from Places stays put. Without `visibility` it is only moved, its showing
    // being decided elsewhere.
    const auto it = Layout.Places.find(w->objectName().toStdString());
    if (it == Layout.Places.end()) return;
    w->move(w->x(), it->second.Top);
    if (visibility) w->setVisible(it->second.Visible);
  };
  apply(Edit_DiasVencimiento, true);
  Edit_DiasVencimiento->setEnabled(Layout.Places["Edit_DiasVencimiento"].Enabled);
  apply(Shape_DVencimiento, true);
  apply(Label_DiasVencimiento, true);
  // Moved but not shown or hidden here: Push decides that from each amount's LabelVisible.
  for (QWidget* w : {DetalleDescuento1, DetalleDescuento2, DetalleFlete, DetalleImp1, DetalleImp2}) apply(w, false);
  apply(BInfoCentro_006, true);

  // The sizes come before PlaceButtons, which reckons the divider and the buttons from the bottom
  // edge of BackScroll.
  content_->resize(content_->width(), Layout.ScrollRange);
  BackScroll->resize(BackScroll->width(), Layout.ScrollHeight);
  ShapeDivisor->setVisible(Layout.DividerVisible);
  PlaceButtons();
  // Replaces the defaults FormShow set just before. An empty name gives null, so whoever moves the
  // focus to these controls must test them first.
  FirstControl = Layout.FirstControl.empty() ? nullptr : content_->findChild<QWidget*>(Q(Layout.FirstControl));
  LastControl = Layout.LastControl.empty() ? nullptr : content_->findChild<QWidget*>(Q(Layout.LastControl));
}

// ---- The configuration copy.

std::unique_ptr<TKelvoTotalComprasForm> TKelvoTotalComprasForm::NewInstance(QWidget* parent) {
  // A descendant overrides this so that the configuration copy is of its own class and shows its
  // own fields.
  return std::make_unique<TKelvoTotalComprasForm>(modules_, parent);
}

void TKelvoTotalComprasForm::ConfigurarVentana() {
  // The copy cannot open a further copy of itself.
  if (ConfigForm) return;
  TKelvoSettings& s = Settings();
  // No key assignments in the copy; back on whatever happens.
  struct TRestore {
    // Holds a reference and sets both flags to true when it is destroyed, also if an exception
    // leaves the function. It lives until the end of the function, so they are still off during
    // the FormShow below.
    TKelvoSettings& s;
    ~TRestore() { s.AllowAsociar = s.AllowLoadAsociar = true; }
  } restore{s};
  s.AllowAsociar = s.AllowLoadAsociar = false;
  {
    // The copy lives in this inner block and is destroyed before this window is shown again.
    std::unique_ptr<TKelvoTotalComprasForm> copy = NewInstance(this);
    TKelvoTotalComprasForm& f = *copy;
    f.CMenuConfig = CMenuConfig;
    f.CMenuReadOnlyConfig = CMenuReadOnlyConfig;
    f.ValoresDefecto = ValoresDefecto;
    f.ReadOnlyDefecto = ReadOnlyDefecto;
    f.IndexUsersArray = IndexUsersArray;
    f.ExitCMenuConfig = CMenuConfig;
    f.ExitCReadOnlyConfig = ExitCReadOnlyConfig;
    // Turns the copy's handlers for amounts, dates and choices into no-ops and makes Aceptar save
    // the layout instead of accepting the document.
    f.ConfigForm = true;
    f.RealConfig = kTodosLosCampos;
    f.SourceForm = this;
    f.TipoOperacion = TipoOperacion;
    f.ActiveCentroCosto = ActiveCentroCosto;
    f.setWindowTitle("Configuración de " + windowTitle());
    f.move(pos());
    f.B_ConfigPrinter004->setVisible(false);
    f.B_Aceptar001->setText("&Grabar");
    f.Label_Config->setVisible(true);
    // Paints and tags the fields from CMenuConfig and CMenuReadOnlyConfig, so the masks must have
    // been handed over by now.
    f.DisablesControles();
    f.exec();
    // Taken whatever exec returned. In the copy, ExitCMenuConfig departs from the mask handed over
    // only once GrabarConfiguracion has run.
    CMenuConfig = ExitCMenuConfig = f.ExitCMenuConfig;
    CMenuReadOnlyConfig = ExitCReadOnlyConfig = f.ExitCReadOnlyConfig;
  }
  // Shown again: its show skips the layout.
  HideForm = true;
  // With HideForm set this skips InitFields and the calculation, so the amounts already typed are
  // kept.
  FormShow();
}

// Turns the fields into a picture of the configuration: the tag says whether a field is included
// and HelpContext whether it is marked not modifiable. Bits() later reads both back into masks.
void TKelvoTotalComprasForm::DisablesControles() {
  for (const auto& [tab, field] : fields_) {
    const int tag = ComponentTag(field);
    if (field == BInfoCentro_006) continue;
    // Only fields tagged kTagCampo can be configured; the others are disabled and get no menu.
    if (tag != kTagCampo) {
      field->setEnabled(false);
      continue;
    }
    const bool on = HasBit(CMenuConfig, tab);
    SetComponentTag(field, on ? kTagCampo : kTagCampoApagado);
    Apagado(field, !on);
    SetIntegerProperty(field, "HelpContext", HasBit(CMenuReadOnlyConfig, tab) ? 1 : 0);
    // Contents are locked through read-only instead of disabling, because a disabled widget would
    // not receive the right click that opens the menu.
    if (auto* edit = qobject_cast<QLineEdit*>(field)) edit->setReadOnly(true);
    if (auto* memo = qobject_cast<QPlainTextEdit*>(field)) memo->setReadOnly(true);
    if (auto* combo = qobject_cast<QComboBox*>(field)) combo->setEditable(false);
    field->setFocusPolicy(Qt::StrongFocus);
    // With this policy Qt emits customContextMenuRequested in place of the editor's own
    // copy-and-paste menu.
    field->setContextMenuPolicy(Qt::CustomContextMenu);
    field->setToolTip(kHintConfig);
    field->setStatusTip(kHintConfig);
    connect(field, &QWidget::customContextMenuRequested, this, [this, field](const QPoint& at) {
      MenuConfigFormaPopup(field);
      MenuConfigForma->exec(field->mapToGlobal(at));
    });
  }
  // The hint above the fields.
  const int top = contentsMargins().top();
  // The hint is 34 pixels high and the scroll box starts 2 below it. PlaceButtons must follow the
  // move, as it starts from the box's position.
  Label_Config->setGeometry(8, top, width() - 16, 34);
  BackScroll->move(BackScroll->x(), top + 36);
  PlaceButtons();
  const int left = (width() - B_Aceptar001->width() - B_Cancelar002->width() - 5) / 2;
  B_Aceptar001->move(left, B_Aceptar001->y());
  B_Cancelar002->move(left + B_Aceptar001->width() + 5, B_Cancelar002->y());
  BInfoCentro_006->setVisible(false);
  if (auto* shadow = content_->findChild<QWidget*>("SEdit_CentroDeCosto"))
    shadow->resize(Edit_CentroDeCosto->width(), shadow->height());
}

// Remembers the field the menu acts on and sets the check marks from the masks. Ocultar1Click and
// Nomodificable1Click then work on popup_control_, which is null when no field matches.
void TKelvoTotalComprasForm::MenuConfigFormaPopup(QWidget* control) {
  QWidget* active = control != nullptr ? control : focusWidget();
  popup_control_ = nullptr;
  int tab = -1;
  for (const auto& [t, field] : fields_)
    if (field == active || (active != nullptr && field->isAncestorOf(active))) {
      // The ancestor test also catches an inner widget holding the focus, such as the line edit of
      // an editable combo.
      popup_control_ = field;
      tab = t;
    }
  const bool on = tab >= 0 && HasBit(CMenuConfig, tab);
  Incluir1->setChecked(on);
  Ocultar1->setChecked(!on);
  Nomodificable1->setChecked(tab >= 0 && HasBit(CMenuReadOnlyConfig, tab));
}

void TKelvoTotalComprasForm::Ocultar1Click(QAction* item) {
  if (item == Restablecer1) {
    // The window closes only after a yes and a successful write; any other answer leaves the
    // configuration as it is.
    const TModalResult answer = MessageDlg("Restablecer valores por defecto. Confirme su selección ?", mtInformation,
                                           mbYes | mbNo | mbCancel);
    if (answer == mrYes && GrabarConfiguracion(true)) done(mrOk);
    return;
  }
  if (popup_control_ == nullptr) return;
  const bool on = item == Incluir1;
  Apagado(popup_control_, !on);
  popup_control_->update();
  SetComponentTag(popup_control_, on ? kTagCampo : kTagCampoApagado);
  // The tag must be changed before this, since the whole mask is rebuilt from the tags.
  CMenuConfig = Bits(fields_, {kTagCampo, kTagAnexo}, false);
}

void TKelvoTotalComprasForm::Nomodificable1Click() {
  if (popup_control_ == nullptr) return;
  // The new state comes from the field's mark, not from the menu item, which Qt has already
  // toggled by the time this runs.
  const bool marked = ComponentHelpContext(popup_control_) != 1;
  Nomodificable1->setChecked(marked);
  SetIntegerProperty(popup_control_, "HelpContext", marked ? 1 : 0);
  // Switched-off fields are counted too, so a field keeps its not-modifiable mark while it is
  // hidden.
  CMenuReadOnlyConfig = Bits(fields_, {kTagCampo, kTagCampoApagado}, true);
}

// Sets the Exit masks, which ConfigurarVentana reads after the copy closes, and stores them. The
// result tells the caller whether the window may close.
bool TKelvoTotalComprasForm::GrabarConfiguracion(bool defaults) {
  if (defaults) {
    ExitCMenuConfig = ValoresDefecto;
    ExitCReadOnlyConfig = ReadOnlyDefecto;
  } else {
    ExitCMenuConfig = Bits(fields_, {kTagCampo, kTagAnexo}, false);
    ExitCReadOnlyConfig = Bits(fields_, {kTagCampo, kTagCampoApagado, kTagAnexo}, true);
  }
  CMenuConfig = ExitCMenuConfig;
  CMenuReadOnlyConfig = ExitCReadOnlyConfig;
  return WriteToDisk();
}

bool TKelvoTotalComprasForm::WriteToDisk() {
  if (modules_ == nullptr) return true;
  nuxtor::TNUXTORTable& users = modules_->SistemaFiles.F_USUARIOS;
  // The engine's message comes back here to be shown once.
  auto edit_error = users.OnEditError;
  // The table's handlers are set aside for the write and put back afterwards; left in place, they
  // could report the same error a second time.
  auto post_error = users.OnPostError;
  users.OnEditError = nullptr;
  users.OnPostError = nullptr;
  const TLayoutWrite w =
      WriteTotalsLayout(users, Settings().ActiveUser, IndexUsersArray, CMenuConfig, CMenuReadOnlyConfig);
  users.OnEditError = edit_error;
  users.OnPostError = post_error;
  // A user record that is not found counts as success, so the window can close. Only a record
  // found but not written gives the message and false.
  if (!w.Found || w.Written) return true;
  MessageDlg(w.Error.empty() ? std::string("No se pudo grabar la configuración de la ventana.") : w.Error, mtWarning,
             mbOK);
  return false;
}

// ---- Commands and the default comment.

void TKelvoTotalComprasForm::LoadTeclasFuncion() {
  const TKelvoSettings& s = Settings();
  if (s.ActiveUser == "1" && DirectoryExists(s.EXECPATH + s.METRICSPATH))
    AddCommand(QStringLiteral("Asignar &Detalles"), kCmdDetalles);
  if (s.AllowMensajes) AddCommand(QStringLiteral("Mensajes de Texto"), kCmdAbstracto380);
}

void TKelvoTotalComprasForm::LoadDetalles() {
  TKelvoMetricsDetalleForm form(this);
  form.SourceMetrics = static_cast<uint8_t>(TipoOperacion);
  form.exec();
}

void TKelvoTotalComprasForm::LoadDetalleFromFile() {
  // No stored comment leaves the memo untouched, while a stored but empty one clears it.
  const std::optional<std::vector<std::string>> lines = DefaultComment(TipoOperacion);
  if (!lines) return;
  QStringList text;
  for (const std::string& line : *lines) text << Q(line);
  MemoDetalle->setPlainText(text.join('\n'));
}

// ---- A descendant's design.

void TKelvoTotalComprasForm::Redesign(const std::vector<TDesignedField>& fields) {
  // Fields not in the list drop out of the layout, the masks and the tab chain, though their
  // widgets still exist.
  fields_.clear();
  int top = PurchaseTotalsLayout::kStart, row_top = top;
  for (const TDesignedField& d : fields) {
    // A field at FixLeft opens a new row and moves `top` past it; any other Left stands beside the
    // last one on the same row. List order therefore sets the rows, while Tab sets the tab order.
    if (d.Left == FixLeft) {
      row_top = top;
      top += d.Field->height() + PurchaseTotalsLayout::kGap;
    }
    d.Field->move(d.Left, row_top);
    fields_[d.Tab] = d.Field;
    const QString name = d.Field->objectName();
    if (auto* label = content_->findChild<QWidget*>("L" + name))
      label->move(d.Left == FixLeft ? 8 : d.Left - 95, row_top + 3);
    if (auto* shadow = content_->findChild<QWidget*>("S" + name)) shadow->move(d.Left + 5, row_top + 5);
  }
  // The companions follow their fields.
  const std::pair<QWidget*, QWidget*> companions[] = {
      {DetalleDescuento1, Edit_Descuento1}, {DetalleDescuento2, Edit_Descuento2}, {DetalleFlete, Edit_Flete},
      {DetalleImp1, Edit_Impuesto1},        {DetalleImp2, Edit_Impuesto2},
      {Label_DiasVencimiento, Edit_DiasVencimiento}};
  // Must run after the loop above, because it reads the fields' new positions.
  for (const auto& [companion, field] : companions) companion->move(companion->x(), field->y() + 3);
  Shape_DVencimiento->move(Edit_DiasVencimiento->x() + 5, Edit_DiasVencimiento->y() + 5);
  content_->resize(content_->width(), top);
  QWidget* previous = nullptr;
  for (const auto& [tab, field] : fields_) {
    if (previous != nullptr) setTabOrder(previous, field);
    previous = field;
  }
}
