/*
 * Lets the user browse inventory documents, pick one, open its lines, or delete a pending one.
 * ShowModule opens the tables, prepares the search fields and runs the search, then closes what it
 * opened. A menu choice leads to ApplyDetailRange, which turns the checked items into an index, a
 * key range and a filter on the header table; the pager then walks that range and ReadRecord
 * copies one page into ArrayUnico and the list rows. ArrayUnico and the list share row numbers,
 * while AntPos keeps the scroll position the current page stands for. Most decisions on names,
 * ranges and filters are delegated to TDocumentBrowserRules.
 */
#include "core/browser/info_operaciones_form.h"

#include <algorithm>

#include <QAction>
#include <QComboBox>
#include <QIcon>
#include <QLabel>
#include <QListView>
#include <QMenu>
#include <QProgressBar>
#include <QScrollArea>
#include <QScrollBar>
#include <QToolBar>
#include <QToolButton>

#include "core/data/data_modules.h"
#include "core/data/data_transaction.h"
#include "core/kelvo_library.h"
#include "core/menu_tables.h"
#include "core/prompt_service.h"
#include "core/settings.h"
#include "core/shell/app_exception.h"
#include "core/shell/window_factory.h"
#include "core/system_messages.h"
#include "core/under_construction.h"
#include "core/widgets/interrupt_probe.h"
#include "core/widgets/kelvo_icons.h"
#include "engine/dataset/fields.h"
#include "engine/dataset/nuxtor_table.h"
#include "engine/storage/engine_error.h"
#include "core/qt_text.h"

namespace {

constexpr int kInquirySubsystem = 16;
// ItemsButtonClick recognises the detail entry by this tag; a menu item with another tag, or with
// none, is taken as a change of kind, status or currency.
constexpr int kDetalleTag = 50;
constexpr int kTipoTag = 60;
// Moves longer than this show the progress panel.
constexpr int kProgressRows = 20;
// Deletes of more lines than this show the progress panel.
constexpr int kProgressLines = 5;
// The shared 16 × 16 pictures the window copies, in its own order.
constexpr int kSharedImages[] = {4, 9, 38, 47, 39, 15, 27};

// A main-menu item's caption as designed (with its "&").
QString RawMenuCaption(const char* name) {
  // Entries may have no name, and a string_view cannot be built from a null pointer, so the null
  // test has to come first.
  for (const TMenuItemDef& item : AdminMenuItems())
    if (item.Name != nullptr && std::string_view(item.Name) == name) return QString::fromUtf8(item.Caption);
  // An empty result is a normal answer: LoadOthersButtons then keeps the caption from the
  // constructor, and LoadForm leaves out the warehouse fields.
  return {};
}

// A missing Tag property reads as 0, the same as a null object. For BorrarOperacion 0 means
// delete, so the difference between "no tag" and "tag 0" cannot be seen here.
int TagOf(const QObject* object) { return object == nullptr ? 0 : object->property("Tag").toInt(); }

// The menu owns the returned action, so the form's pointers to these items last as long as
// TipoInventario does.
QAction* AddItem(QMenu* menu, const char* name, const QString& caption, bool checked) {
  QAction* item = menu->addAction(caption);
  item->setObjectName(name);
  item->setCheckable(true);
  item->setChecked(checked);
  return item;
}

}  // namespace

// ---- Creation ------------------------------------------------------------------

TKelvoInfoOperacionesForm::TKelvoInfoOperacionesForm(TKelvoDataModules& modules, QWidget* parent)
    : TKelvoInfoForm(parent), modules_(modules) {
  setObjectName("KelvoInfoOperacionesForm");
  SourceName = "Información de Operaciones";
  FirstIndex = 0;
  // A change of index reads the new range at once, as a change of kind does.
  ActivarRegistros = true;
  TipoInventario = new QMenu(this);
  TipoInventario->setObjectName("TipoInventario");
  Title_Transferencia = AddItem(TipoInventario, "Title_Transferencia", "&Transferencias", true);
  Title_Cargo = AddItem(TipoInventario, "Title_Cargo", "&Cargos", false);
  Title_Descargo = AddItem(TipoInventario, "Title_Descargo", "&Descargos", false);
  Title_Ajuste = AddItem(TipoInventario, "Title_Ajuste", "&Ajustes", false);
  Title_Requisiciones = AddItem(TipoInventario, "Title_Requisiciones", "&Requisiciones", false);
  Title_Solicita = AddItem(TipoInventario, "Title_Solicita", "Solicitud de Cotización", false);
  TipoInventario->addSeparator()->setObjectName("N1");
  Menu_Pendientes = AddItem(TipoInventario, "Menu_Pendientes", "Pendientes", true);
  Menu_Pendientes->setProperty("Tag", 1000);
  Menu_Transito = AddItem(TipoInventario, "Menu_Transito", "Transito", false);
  // Stays hidden until ReviewOperacionesDisponibles shows it, which happens for kinds 30 and 31.
  Menu_Transito->setVisible(false);
  Menu_Procesadas = AddItem(TipoInventario, "Menu_Procesadas", "Procesadas", false);
  Menu_Procesadas->setProperty("Tag", 1001);
  Menu_Anuladas = AddItem(TipoInventario, "Menu_Anuladas", "&Anuladas", false);
  Menu_Anuladas->setVisible(false);
  QAction* raya = TipoInventario->addSeparator();
  raya->setObjectName("Raya_Moneda");
  raya->setVisible(false);
  Menu_MonedaOriginal = AddItem(TipoInventario, "Menu_MonedaOriginal", "Moneda Original", true);
  Menu_MonedaOriginal->setVisible(false);
  Menu_MonedaNacional = AddItem(TipoInventario, "Menu_MonedaNacional", "Moneda Nacional", false);
  Menu_MonedaNacional->setVisible(false);
  for (QAction* item : TipoInventario->actions()) {
    if (item->isSeparator()) continue;
    // The triggered signal comes from a user's choice and not from setChecked, so the handlers can
    // check and uncheck other items without calling themselves again.
    connect(item, &QAction::triggered, this, [this, item] { RunHandler([&] { ItemsButtonClick(item); }); });
  }
  LoadImageListFromResource();
  connect(ListItems, &QListView::clicked, this, [this](const QModelIndex& index) {
    // Either button can be absent: Boton_Borrar, for instance, is created only when AllowDelete is
    // set. A click on a row is what enables them after ShowBorrar has turned the delete button
    // off.
    clicked_row_ = index.row();
    if (Boton_Borrar != nullptr) Boton_Borrar->setEnabled(true);
    if (DetalleButton != nullptr) DetalleButton->setEnabled(true);
  });
  // Gives other code one call to open (true) or close (false) the inventory tables. It captures
  // the form, so it must not be called after the form is gone.
  DocumentTables = [this](bool open) {
    if (open) {
      modules_.DataModuleTrans.TransaccionesDeInventarioOpenFiles(&modules_.SistemaFiles.qzDataBaseI, false);
    } else {
      modules_.DataModuleTrans.TransaccionesDeInventarioCloseFiles();
    }
  };
}

TKelvoInfoOperacionesForm::~TKelvoInfoOperacionesForm() = default;

void TKelvoInfoOperacionesForm::Apply(const TDocumentBrowserRequest& request) {
  // Replaces the whole settings part in one assignment, so a member added to
  // TDocumentBrowserSettings is carried over without a change here. GotoEnd and SourceName are
  // then copied one by one.
  static_cast<TDocumentBrowserSettings&>(*this) = request;
  GotoEnd = request.GotoEnd;
  SourceName = Q(request.SourceName);
}

void TKelvoInfoOperacionesForm::LoadImageListFromResource() {
  // Clearing first keeps positions right if the list is loaded again. Buttons use the position,
  // not the shared number: images_[4], the delete button's picture, is shared picture 39, so
  // reordering kSharedImages changes the icons.
  images_.clear();
  for (int shared : kSharedImages) images_.push_back(Image16x16(shared));
}

// An index past the end throws std::out_of_range instead of returning a wrong picture.
const QIcon& TKelvoInfoOperacionesForm::Image(size_t index) const { return images_.at(index); }

// Turns the row number stored as text in RectText back into a row. The pointer leads into
// ArrayUnico and is lost as soon as a page is read again, so callers should copy what they need.
const RegUnicoOperacion* TKelvoInfoOperacionesForm::Chosen() const {
  if (RectText.empty()) return nullptr;
  try {
    size_t used = 0;
    const int index = std::stoi(RectText, &used);
    // The whole text must be a number: "3x" parses as 3 but uses one of two characters, so it
    // gives null. A number from an earlier, longer page is caught by the size test.
    if (used != RectText.size() || index < 0 || index >= static_cast<int>(ArrayUnico.size())) return nullptr;
    return &ArrayUnico[static_cast<size_t>(index)];
  } catch (const std::exception&) {
    // std::stoi throws on text that is no number and on one too large for an int; both count as
    // nothing chosen.
    return nullptr;
  }
}

// Maps a document kind number to its menu item. Other numbers give null, and the callers use the
// result without a test, so they must pass numbers from the kind lists.
QAction* TKelvoInfoOperacionesForm::KindItem(int kind) const {
  switch (kind) {
    case 1: return Title_Transferencia;
    case 2: return Title_Cargo;
    case 3: return Title_Descargo;
    case 4: return Title_Ajuste;
    case 30: return Title_Requisiciones;
    case 31: return Title_Solicita;
    default: return nullptr;
  }
}

// Takes a snapshot of the menu for the rules, which then need no access to the widgets. Changes
// made to the items afterwards are not in it, so it has to be taken after the menus have been
// adjusted.
TDocumentMenuState TKelvoInfoOperacionesForm::MenuState() const {
  auto state = [](const QAction* item) {
    return TMenuItemState{item->isEnabled(), item->isChecked(), item->isVisible()};
  };
  TDocumentMenuState menu;
  menu.KindNumbers = KindNumbers();
  for (int kind : menu.KindNumbers) menu.Kind(kind) = state(KindItem(kind));
  menu.Pendientes = state(Menu_Pendientes);
  menu.Procesadas = state(Menu_Procesadas);
  menu.Transito = state(Menu_Transito);
  menu.Anuladas = state(Menu_Anuladas);
  return menu;
}

// ---- Opening -------------------------------------------------------------------

int TKelvoInfoOperacionesForm::exec() { return ShowModule(nullptr, true, "", "") ? result() : mrCancel; }

// Returns true when the window could be prepared, not when something was chosen; exec() reads
// result() for that. With show false the search still runs, but the guard below undoes filters and
// closes tables on return just the same.
bool TKelvoInfoOperacionesForm::ShowModule(QObject*, bool show, const std::string&, const std::string&) {
  TDataModuleTrans& trans = modules_.DataModuleTrans;
  nuxtor::TNUXTORTable& header = trans.FTI_OPERACIONINV;
  // Invariant 3, on every path out.
  struct TClosing {
    TKelvoInfoOperacionesForm& form;
    nuxtor::TNUXTORTable& header;
    ~TClosing() {
      try {
        // A table that never got opened has no filter to remove. On an active one the filter goes
        // first and the refresh comes last, so a caller that had the table open sees it
        // unfiltered.
        if (header.Active()) {
          header.SetFiltered(false);
          header.SetOnFilterRecord(nullptr);
          header.Refresh();
        }
        form.CloseLocalFile();
        // Tables that were already open belong to the caller and stay open.
        if (!form.OpenT) form.modules_.DataModuleTrans.TransaccionesDeInventarioCloseFiles();
      } catch (const std::exception&) {
        // Closing what could be closed is all that is left to do; the error
        // that brought us here (if any) is the one the user sees.
      }
    }
  };
  // Must be read before the tables are opened below; afterwards it would be true in every case and
  // the guard would leave them open.
  OpenT = header.Active();
  // Declared before the opening so that an exception thrown while opening also runs the clean-up.
  TClosing closing{*this, header};
  if (!OpenT) trans.TransaccionesDeInventarioOpenFiles(&modules_.SistemaFiles.qzDataBaseI, false);
  TableSource = &header;
  header.Refresh();
  bool ready = false;
  bool init_failed = false;
  // The first test looks at the table before this window sets its filter, the inner one after it.
  // AllowEmptyShow passes both; EnabledAll passes only the inner one, so it does not help when the
  // table was empty from the start.
  if (!header.IsEmpty() || AllowEmptyShow) {
    ConstructFilter();
    if (EnabledAll || !header.IsEmpty() || AllowEmptyShow) {
      // The search fields and the detail entry are in place before InitForm runs.
      LoadForm();
      LoadDetalle();
      ready = InitForm(this);
      init_failed = !ready;
    }
  }
  if (!ready) {
    // Message 9 is for having nothing to show. A failed InitForm also returns false, but without
    // this message.
    if (!init_failed) UsersMessage(9);
    return false;
  }
  BusquedaButton1Click(TextSearch);
  if (show) TKelvoInfoForm::exec();
  return true;
}

void TKelvoInfoOperacionesForm::LoadDetalle() {
  QAction* item = ToolMenu->addAction("&Detalle documento");
  item->setObjectName("Detalle_Documento");
  // This tag makes ItemsButtonClick open the document's lines instead of running the search again.
  item->setProperty("Tag", kDetalleTag);
}

// ---- Searchable fields -----------------------------------------------------------

nuxtor::TNUXTORTable* TKelvoInfoOperacionesForm::NewTable(const std::string& name, const std::string& index) {
  const TKelvoSettings& settings = Settings();
  auto table = std::make_unique<nuxtor::TNUXTORTable>();
  // File name and extension, and the two parts of the path, are joined with nothing between them,
  // so any dot or separator has to come from the settings.
  modules_.SistemaFiles.Openfiles(*table, name + settings.EXTDATOS, settings.DATABASEPATH + settings.DATAPATH,
                                  &modules_.SistemaFiles.qzDataBaseI, true);
  if (!index.empty()) table->SetIndexName(index);
  // Stored only after the opening succeeded; if that throws, the unique_ptr frees the table. The
  // returned pointer stays valid while the list grows, because only the owning pointers move, and
  // ends with CloseLocalFile.
  local_tables_.push_back(std::move(table));
  return local_tables_.back().get();
}

void TKelvoInfoOperacionesForm::CloseLocalFile() {
  for (auto& table : local_tables_)
    if (table->Active()) table->Close();
  local_tables_.clear();
  // The lookup fields hold plain pointers to the tables just destroyed, so they are cleared here
  // to leave none dangling.
  for (TNewControl& control : fields_) control.LookupSource = nullptr;
}

// Appends one search field. Which arguments count depends on the kind: combo_mode for item lists,
// table, index, key and shown for lookups, name for numbers; the rest are ignored.
void TKelvoInfoOperacionesForm::BuildCampus(int kind, const std::string& title, const std::string& field, int length,
                                            const std::string& table, const std::string& index, const std::string& key,
                                            const std::string& shown, int combo_mode, const std::string& name) {
  TNewControl control;
  if (kind == kControlNumber && !name.empty()) {
    control.Name = name;
    control.Tag = kDecimalsFlagTag;
  }
  control._Tipo = kind;
  control.NameCampo = field;
  control.InfoName = title;
  control.LabelCapt = title;
  control.Caption = title;
  // A length of 0 means no limit of its own and leaves the control's default in place.
  if (length > 0) control.MaxLength = length;
  if (kind == kControlItems) control.Items = LoadItemsCombo(combo_mode);
  if (kind == kControlLookup) {
    control.LookupSource = NewTable(table, index);
    control.LookupTable = table;
    control.LookupKeyField = key;
    // Keeps the first name of the list: "FDP_DESCRIPCION;FDP_CODIGO;FDP_STATUS" has its first
    // semicolon at position 15 and gives "FDP_DESCRIPCION". Without a semicolon find returns npos
    // and the whole text is used.
    control.LookupDisplayField = shown.substr(0, shown.find(';'));
  }
  fields_.push_back(std::move(control));
}

std::vector<std::string> TKelvoInfoOperacionesForm::LoadItemsCombo(int mode) {
  return TDocumentBrowserRules::ComboItems(mode);
}

void TKelvoInfoOperacionesForm::ClearCampus() {
  CloseLocalFile();
  fields_.clear();
  // TableSource must already be set, as ShowModule does before it calls LoadForm.
  nuxtor::TNUXTORTable& header = *TableSource;
  // LoadIndices leaves out an index whose field is hidden, so fields hidden by an earlier use are
  // made visible again.
  for (int f = 0; f < header.FieldCount(); ++f) header.Fields()[f]->SetVisible(true);
  // Points at the vector itself and not at its elements, so it stays right while BuildCampus adds
  // fields.
  AllowField = &fields_;
}

void TKelvoInfoOperacionesForm::LoadForm() {
  // Starting from an empty list keeps a second call from doubling the fields; the calls that
  // follow fix their order.
  ClearCampus();
  if (VisibleTipo) BuildCampus(kControlItems, "Tipo de Transacción", "FTI_TIPO", 0, {}, {}, {}, {}, 0);
  BuildCampus(kControlText, "Documento", "FTI_DOCUMENTO", 0);
  if (VisibleStatus) BuildCampus(kControlItems, "Status     ", "FTI_STATUS", 0, {}, {}, {}, {}, 1);
  BuildCampus(kControlDate, "Fecha de Emisión", "FTI_FECHAEMISION", 0);
  const QString warehouses = RawMenuCaption("Menu_Depositos").remove('&');
  if (!warehouses.isEmpty()) {
    // Opened just to see whether there are any warehouses. Each lookup field opens a table of its
    // own through BuildCampus; this one stays in local_tables_ until CloseLocalFile.
    nuxtor::TNUXTORTable* depositos = NewTable("Sdepositos", {});
    if (!depositos->IsEmpty()) {
      const std::string shown = "FDP_DESCRIPCION;FDP_CODIGO;FDP_STATUS";
      BuildCampus(kControlLookup, warehouses.toStdString() + " Origen", "FTI_DEPOSITOSOURCE", 0, "Sdepositos", {},
                  "FDP_CODIGO", shown);
      // The destination warehouse is offered as a search field only when the window works on
      // _Traslados.
      if (ActualOperacion == _Traslados)
        BuildCampus(kControlLookup, warehouses.toStdString() + " Destino", "FTI_DEPOSITODESTINO", 0, "Sdepositos", {},
                    "FDP_CODIGO", shown);
    }
  }
  BuildCampus(kControlLookup, "Usuario                  ", "FTI_USER", 40, "Susuarios", "CODIGO", "Code",
              "Nombre;Code;Descripcion");
  BuildCampus(kControlNumber, "No. Items", "FTI_TOTALITEMS", 0);
  BuildCampus(kControlNumber, "Costo", "FTI_TOTALCOSTO", 0);
  BuildCampus(kControlText, "Responsable", "FTI_RESPONSABLE", 40);
  BuildCampus(kControlText, Settings().NameClasificacion, "FTI_DESCRIPCLASIFY", 40);
  BuildCampus(kControlText, "Propósito", "FTI_PROPOSITO", 40);
  BuildCampus(kControlCheck, "Items Guardados.", "FTI_UPDATEITEMS", 0);
  AllowField = &fields_;
}

// ---- Indexes -------------------------------------------------------------------

std::string TKelvoInfoOperacionesForm::CompleteIndexName(const std::string& name) {
  // The origin index has no per-user twin in any company.
  if (name == TDocumentBrowserRules::IndexName(5)) return name;
  return TDocumentBrowserRules::ApplyShare(name, AllowShareDocument);
}

std::string TKelvoInfoOperacionesForm::GetNameIndexActivo() {
  const int last = IncludeIndexFiscal ? 5 : 4;
  // Writes the correction back, so later readers of ActiveIndex see it too. With
  // IncludeIndexFiscal off, for example, last is 4 and an ActiveIndex of 5 becomes 1.
  if (ActiveIndex < 1 || ActiveIndex > last) ActiveIndex = 1;
  return TDocumentBrowserRules::IndexName(ActiveIndex);
}

// Builds the index menu from the positions that can really be used: the index must exist in the
// table, and its field must exist and be visible. The first one that qualifies becomes the active
// index.
void TKelvoInfoOperacionesForm::LoadIndices() {
  nuxtor::TNUXTORTable& table = *TableSource;
  TBrowserSearch& search = Search();
  TBrowserRows& rows = Rows();
  table.SetIndexName("");
  table.IndexDefs().Update();
  search.Menu.clear();
  // Positions are used directly as subscripts and run up to 5, so at least 6 entries are needed
  // even when the table defines fewer indexes.
  const size_t entries = static_cast<size_t>(std::max<int>(table.IndexDefs().Count(), 6));
  for (auto& row : rows.IndexKey) row.assign(entries, 0);
  auto has_index = [&](const std::string& name) {
    for (int k = 0; k < table.IndexDefs().Count(); ++k)
      if (table.IndexDefs().Items(k)->Name() == name) return true;
    return false;
  };
  const int last = IncludeIndexFiscal ? 5 : 4;
  for (int position = 1; position <= last; ++position) {
    if (!has_index(TDocumentBrowserRules::IndexName(position))) continue;
    const nuxtor::TField* field = table.FindField(TDocumentBrowserRules::IndexField(position));
    if (field == nullptr || !field->Visible()) continue;
    // Counts the visible fields before this one, because a hidden field takes up no column.
    int column = 0;
    for (int f = 0; f < field->Index(); ++f)
      if (table.Fields()[f]->Visible()) ++column;
    search.Menu.push_back({field->DisplayLabel(), position, std::to_string(field->Index())});
    // The first two columns keep their number, and later ones move right by the extra columns.
    // With 3 extra columns, column 1 stays 1 and column 4 becomes 7.
    rows.IndexKey[0][static_cast<size_t>(position)] = column < 2 ? column : GetExtraFieldInventario() + column;
    // Row 0 of the key table holds the column on screen, row 1 the field's index in the table;
    // they differ as soon as a field is hidden or extra columns are present.
    rows.IndexKey[1][static_cast<size_t>(position)] = field->Index();
    // True just after the first entry was added, so later positions do not replace the starting
    // index.
    if (search.Menu.size() == 1) {
      ActiveIndex = static_cast<uint8_t>(position);
      table.SetIndexName(CompleteIndexName(TDocumentBrowserRules::IndexName(position)));
    }
  }
  search.OneIndex = search.Menu.empty();
  search.InfoButton = search.Menu.size() > 1;
}

void TKelvoInfoOperacionesForm::SelectIndexClick(int entry) {
  TKelvoInfoForm::SelectIndexClick(entry);
  // CheckStatusPanel reads ActiveIndex as the base handler leaves it, so it has to come second.
  if (!_NoPanel) CheckStatusPanel();
}

void TKelvoInfoOperacionesForm::CheckStatusPanel() {
  // Typed text selects only on the first three indexes.
  TextSearch->setVisible(ActiveIndex >= 1 && ActiveIndex <= 3);
}

// ---- Tool bar and menus -----------------------------------------------------------

void TKelvoInfoOperacionesForm::LoadOthersButtons(QWidget*, QToolBar* tool_bar, bool) {
  // Listed in the order of kinds 1 to 4, since the loop takes entry kind - 1 for each kind.
  const char* kind_items[] = {"TransferenciasOption", "CargosOption", "DescargosOption", "AjustesOption"};
  for (int kind = 1; kind <= 4; ++kind) {
    QAction* item = KindItem(kind);
    const QString caption = RawMenuCaption(kind_items[kind - 1]);
    if (!caption.isEmpty()) item->setText(caption);
    item->setChecked(false);
  }
  AddTipoButton(tool_bar);

  // This can hide the entry but never show it again, because its present visibility is part of the
  // condition.
  Menu_Pendientes->setVisible(Menu_Pendientes->isVisible() && !InsideLoadSeriales);
  Menu_Pendientes->setEnabled(EnabledStatus.Contains(1));
  Menu_Pendientes->setChecked(CheckedStatus.Contains(1));
  Menu_Procesadas->setEnabled(EnabledStatus.Contains(2));
  Menu_Procesadas->setChecked(CheckedStatus.Contains(2));
  Menu_Transito->setEnabled(EnabledStatus.Contains(4));
  Menu_Transito->setChecked(CheckedStatus.Contains(4));
  for (int kind = 1; kind <= 4; ++kind) {
    QAction* item = KindItem(kind);
    // Reads the check mark of Menu_Procesadas, so this loop must stay after the lines that set it.
    // While processed documents are not selected, only the window's own kind can be enabled.
    item->setEnabled(EnabledOpt.Contains(kind) && (Menu_Procesadas->isChecked() || kind == ActualOperacion));
    item->setChecked(CheckedOpt.Contains(kind));
  }
  Title_Requisiciones->setChecked(CheckedOpt.Contains(30));
  Title_Solicita->setChecked(CheckedOpt.Contains(31));

  auto add_button = [&](const char* name, const QString& caption, const QString& hint, int image) {
    return AddToolButton(tool_bar, name, caption, hint, images_[static_cast<size_t>(image)]);
  };
  if (AllowDelete) {
    Boton_Borrar = add_button("Boton_Borrar", "B&orrar", "Borrar transacción", 4);
    // The tag tells BorrarOperacion what a click means: 0 deletes, 1 voids. ShowBorrarAnular
    // changes it together with the caption.
    Boton_Borrar->setProperty("Tag", 0);
    connect(Boton_Borrar, &QToolButton::clicked, this, [this] { RunHandler([&] { BorrarOperacion(Boton_Borrar); }); });
  }
  if (ActiveHistorico) {
    Boton_Historico = add_button("Boton_Historico", "&Histórico", "Histórico", 5);
    connect(Boton_Historico, &QToolButton::clicked, this,
            [this] { RunHandler([&] { ActivarHistorico(Boton_Historico); }); });
  }
  ShowBorrar();
  // A window shown without ShowModule (the factory's layout check) has no table yet.
  if (TableSource == nullptr) return;
  // The range must be in place before LoadRegister reads, or the first page would come from the
  // previous range.
  ApplyDetailRange();
  ConstructFilter();
  Rows().Items.clear();
  LoadRegister(true);
}

QAction* TKelvoInfoOperacionesForm::AddTipoButton(QToolBar* tool_bar) {
  TipoButton = new QToolButton(tool_bar);
  TipoButton->setObjectName("TipoButton");
  TipoButton->setText("&Tipo");
  TipoButton->setToolTip("Tipo de Transacción");
  TipoButton->setIcon(images_[3]);
  TipoButton->setProperty("Tag", kTipoTag);
  TipoButton->setMenu(TipoInventario);
  // With InstantPopup a press opens the menu at once, so the button needs no click handler.
  TipoButton->setPopupMode(QToolButton::InstantPopup);
  TipoButton->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
  TipoButton->setMinimumSize(65, 38);
  return tool_bar->addWidget(TipoButton);
}

// Switches the one button between deleting and voiding. With only transit checked it shows
// "&Anular" and tag 1; with pending checked it shows the given caption and tag 0. Loading serial
// numbers or training mode hides it in both cases.
void TKelvoInfoOperacionesForm::ShowBorrarAnular(const char* borrar, bool disable) {
  if (Boton_Borrar == nullptr) return;
  const bool pending = Menu_Pendientes->isChecked();
  const bool visible = (pending || Menu_Transito->isChecked()) && !InsideLoadSeriales && !Settings().InTraining;
  // A button in a tool bar shows and hides through its action.
  for (QAction* action : ToolBar1->actions())
    if (ToolBar1->widgetForAction(action) == Boton_Borrar) action->setVisible(visible);
  if (disable) Boton_Borrar->setEnabled(false);
  Boton_Borrar->setText(pending ? borrar : "&Anular");
  Boton_Borrar->setToolTip(pending ? "Borrar transacción" : "Anular transacción");
  Boton_Borrar->setProperty("Tag", pending ? 0 : 1);
}

void TKelvoInfoOperacionesForm::ShowBorrar() {
  // Forgets the clicked row and, below, disables the button, so a row must be clicked again before
  // anything can be deleted.
  clicked_row_ = -1;
  if (Boton_Borrar == nullptr) return;
  // A button in a tool bar shows and hides through its action.
  for (QAction* action : ToolBar1->actions()) {
    if (ToolBar1->widgetForAction(action) != Boton_Borrar) continue;
    action->setVisible(Menu_Pendientes->isChecked() && Menu_Pendientes->isVisible() && !Settings().InTraining);
  }
  Boton_Borrar->setEnabled(false);
}

void TKelvoInfoOperacionesForm::ReviewOperacionesDisponibles() {
  const bool processed = Menu_Procesadas->isChecked();
  const int actual = ActualOperacion;
  // Pending documents are shown for the window's own kind alone, so any other kind the user had
  // checked is dropped here.
  if (Menu_Pendientes->isChecked())
    for (int kind : kKindItems) KindItem(kind)->setChecked(kind == actual);
  for (int kind = 1; kind <= 4; ++kind)
    KindItem(kind)->setEnabled(EnabledOpt.Contains(kind) && (processed || kind == actual));
  // Kind 30 can also be enabled when the window works on 31, but not the other way round: with an
  // actual kind of 30 and processed unchecked, the 31 item below is disabled.
  Title_Requisiciones->setEnabled(EnabledOpt.Contains(30) && (processed || actual == 30 || actual == 31));
  Title_Solicita->setEnabled(EnabledOpt.Contains(31) && (processed || actual == 31));
  Title_Requisiciones->setVisible(actual == 30 || actual == 31);
  Menu_Transito->setVisible(actual == 30 || actual == 31);
  Title_Solicita->setVisible(actual == 31);
}

void TKelvoInfoOperacionesForm::ItemsButtonClick(QObject* sender) {
  auto* item = qobject_cast<QAction*>(sender);
  if (item == nullptr) return;
  if (TagOf(item) == kDetalleTag) {
    // Opening the lines does not change the search, so the list is not read again on this path.
    ActiveItems(false, false, false, false);
  } else {
    // The items of a group are radio items the user may also uncheck.
    if (item->isChecked()) {
      // By the time triggered arrives the check mark has already flipped, so isChecked is the new
      // state. Unchecking skips this block, which can leave a group with nothing checked.
      std::vector<QAction*> group;
      const std::array<int, kKindItems.size()> kinds = KindNumbers();
      if (std::any_of(kinds.begin(), kinds.end(), [&](int kind) { return KindItem(kind) == item; })) {
        for (int kind : kinds) group.push_back(KindItem(kind));
      } else if (item == Menu_MonedaOriginal || item == Menu_MonedaNacional) {
        group = {Menu_MonedaOriginal, Menu_MonedaNacional};
      } else {
        // Whatever is neither a kind nor a currency item is treated as a status item.
        group = {Menu_Pendientes, Menu_Transito, Menu_Procesadas, Menu_Anuladas};
      }
      for (QAction* other : group)
        if (other != item) other->setChecked(false);
    }
    BusquedaButton1Click(nullptr);
    // With a search-field list the tool button at ButtonTools is off after
    // a menu choice.
    const QList<QAction*> tools = ToolBar1 != nullptr ? ToolBar1->actions() : QList<QAction*>();
    if (AllowField != nullptr && ButtonTools >= 0 && ButtonTools < tools.size()) {
      if (QWidget* button = ToolBar1->widgetForAction(tools[ButtonTools])) button->setEnabled(false);
    }
  }
  // Runs after either path, so the delete button also goes off after the lines window was opened.
  ShowBorrar();
}

// ---- Range, filter and search ----------------------------------------------------

void TKelvoInfoOperacionesForm::ConstructUsersFilter(int& init_user, int& end_user) const {
  TDocumentBrowserRules::ConstructUsersFilter(AllowShareDocument, init_user, end_user);
}

void TKelvoInfoOperacionesForm::ConstructFilter() {
  const std::string filter =
      TDocumentBrowserRules::Filter(PrivateDocument, Settings().ActiveUser, MenuState(), SubFiltered);
  // The text is set only when it differs, which spares the table a needless change of filter.
  if (TableSource->Filter() != filter) TableSource->SetFilter(filter);
  // The rows may have no table attached yet; the filter is then set without looking at the scroll
  // bar.
  if (Rows().TableSource != nullptr) ReviewScroll();
}

void TKelvoInfoOperacionesForm::ApplyDetailRange() {
  // Adjusts the check marks first, because the snapshot on the next line decides kind, status,
  // title and range.
  ReviewOperacionesDisponibles();
  const TDocumentMenuState menu = MenuState();
  const int kind = TDocumentBrowserRules::KindNumber(menu);
  const int status = MenuStatus(menu);
  setWindowTitle(Q(MenuTitle(menu)));
  // Has to precede both the index name and the user limits, since each of them depends on this
  // flag. A kind without a rule of its own leaves the flag as it was.
  if (const std::optional<bool> shared = KindShareFlag(kind)) AllowShareDocument = *shared;
  nuxtor::TNUXTORTable& table = *TableSource;
  // The index is chosen before the range, because range values are read as keys of the active
  // index.
  const std::string index = CompleteIndexName(GetNameIndexActivo());
  if (table.IndexName() != index) table.SetIndexName(index);
  ConstructUsersFilter(InitUser, EndUser);
  const std::string text = TextSearch->currentText().toStdString();
  const std::optional<TDocumentRange> range =
      SearchRange(ActiveIndex, AllowShareDocument, kind, status, InitUser, EndUser, text);
  // No range for this combination means that SetRange is not called at all; the filter below is
  // still brought up to date.
  if (range) table.SetRange(range->Start, range->End);
  const std::string filter = TDocumentBrowserRules::Filter(PrivateDocument, Settings().ActiveUser, menu, SubFiltered);
  if (table.Filter() != filter) table.SetFilter(filter);
  // The pager's marks and the old scroll position belong to the previous range and would point to
  // the wrong rows in the new one.
  pager_.Reset();
  AntPos = 0;
}

// ApplyDetailRange gets its status, title, share flag and range through this method and the three
// after it, which keeps its order of steps apart from the rules themselves.
int TKelvoInfoOperacionesForm::MenuStatus(const TDocumentMenuState& menu) const {
  return TDocumentBrowserRules::StatusNumber(menu);
}

std::string TKelvoInfoOperacionesForm::MenuTitle(const TDocumentMenuState& menu) const {
  return TDocumentBrowserRules::Caption(menu, InfoPeriodos);
}

std::optional<bool> TKelvoInfoOperacionesForm::KindShareFlag(int kind) const {
  return TDocumentBrowserRules::ShareFlag(kind);
}

std::optional<TDocumentRange> TKelvoInfoOperacionesForm::SearchRange(int mode, bool shared, int kind, int status,
                                                                     int init_user, int end_user,
                                                                     std::string_view text) const {
  return TDocumentBrowserRules::Range(mode, shared, kind, status, init_user, end_user, text);
}

void TKelvoInfoOperacionesForm::BusquedaButton1Click(QObject* sender) {
  // Saved now because the flag is cleared before it is tested. A search started from the text box
  // leaves the box's visibility alone.
  const bool from_box = InTextSearch;
  TKelvoInfoForm::BusquedaButton1Click(sender);
  InTextSearch = false;
  if (!from_box && !_NoPanel) CheckStatusPanel();
}

// ---- Rows ------------------------------------------------------------------------

Currency TKelvoInfoOperacionesForm::GetConversionMoneda(nuxtor::TField& field) { return field.AsCurrency(); }

void TKelvoInfoOperacionesForm::AsignarLengthArray(int rows) {
  TKelvoInfoForm::AsignarLengthArray(rows);
  // ArrayUnico is not sized here; SpecialRecord lets it grow as rows are read, so its size is the
  // number of rows really loaded.
  ArrayUnico.clear();
}

// Copies the table's current record into the given row. A field the table lacks gives 0, false or
// an empty text instead of an error, so tables with fewer columns can be shown.
void TKelvoInfoOperacionesForm::SpecialRecord(int row) {
  nuxtor::TNUXTORTable& table = *TableSource;
  if (static_cast<int>(ArrayUnico.size()) <= row) ArrayUnico.resize(static_cast<size_t>(row) + 1);
  RegUnicoOperacion& entry = ArrayUnico[static_cast<size_t>(row)];
  // Reset first, since FactorCambio is assigned only when its field exists and would otherwise
  // keep the value of an earlier document.
  entry = RegUnicoOperacion();
  auto field = [&](const char* name) { return table.FindField(name); };
  auto integer = [&](const char* name) { const auto* f = field(name); return f ? f->AsInteger() : 0; };
  auto text = [&](const char* name) { const auto* f = field(name); return f ? f->AsString() : std::string(); };
  auto boolean = [&](const char* name) { const auto* f = field(name); return f != nullptr && f->AsBoolean(); };
  auto date = [&](const char* name) { const auto* f = field(name); return f ? f->AsDateTime() : 0.0; };
  // This number is the key by which DeleteTransaccion finds the header again.
  entry.NAutoInc = integer("FTI_AUTOINCREMENT");
  entry.Tipo_Document = integer("FTI_TIPO");
  entry.IncLote = boolean("FTI_TIENELOTES");
  entry.U_Code = text("FTI_DOCUMENTO");
  entry.U_Vendedor = text("FTI_VENDEDORASIGNADO");
  entry.U_Proveedor = text("FTI_RESPONSABLE");
  entry.U_Moneda = integer("FTI_MONEDA");
  if (const auto* f = field("FTI_FACTORCAMBIO")) entry.FactorCambio = f->AsCurrency();
  entry.U_DepositoSource = integer("FTI_DEPOSITOSOURCE");
  entry.U_DepositoTarget = integer("FTI_DEPOSITODESTINO");
  entry.Actual_Status = integer("FTI_STATUS");
  entry.SerieFactura = text("FTI_SERIE");
  entry.LoteFactura = text("FTI_FACTURASLOTERANDOM");
  entry.FEmision = date("FTI_FECHAEMISION");
  entry.FVencimiento = date("FTI_FECHAVENCIDO");
  entry.NAutorizado = integer("FTI_AUTORIZADOS");
  entry.PersonaContacto = text("FTI_PERSONACONTACTO");
}

TDocumentPager& TKelvoInfoOperacionesForm::Pager() {
  pager_.Table = TableSource;
  // Set on each call because the number of visible rows can change with the window. The buffer
  // limits the page: 30 visible rows with a buffer of 25 give 25.
  pager_.PageRows = std::min(MaxItem(), Rows().MaxRecordBuffer);
  return pager_;
}

void TKelvoInfoOperacionesForm::LoadRegister(bool) {
  // Pager and scroll position go back to the start together; if only one did, the next relative
  // move would be counted from the wrong place.
  pager_.Reset();
  AntPos = 0;
  // Only the range is counted (for the status bar and the scroll bar); a
  // filtered set is never counted.
  if (!TableSource->Filtered()) UpdateStatusTotal(Rows().RecordCount());
  ReadRecord(false, 0);
}

// Reads one page from where the pager stands; neither argument is used. Items and ArrayUnico are
// emptied and filled together so that a list row and its document keep the same number.
void TKelvoInfoOperacionesForm::ReadRecord(bool, int) {
  nuxtor::TNUXTORTable& table = *TableSource;
  TBrowserRows& rows = Rows();
  rows.Items.clear();
  ArrayUnico.clear();
  ListItems->setEnabled(false);
  const int read = Pager().ReadPage([&](int row) {
    // Keeps the first field's text for the row, which ListItemsDblClick hands back in RecFile.
    rows.RecordArray[1][static_cast<size_t>(row)][0] = table.Fields()[0]->AsString();
    SpecialRecord(row);
    rows.FormatRow(table, row);
    rows.Items.emplace_back(kDataMarker);
  });
  rows.MarkRec = table.Bookmark();
  rows.ListEnabled = read > 0;
  // An empty page still gets one visible line, with no entry in ArrayUnico. That is why code using
  // the selected row compares it with the size of ArrayUnico and not with the list.
  if (read == 0) rows.Items.emplace_back(kPlaceholderMarker);
  ActualRecordCount = std::max(ActualRecordCount, read);
  Repaint();
}

// ---- Paging --------------------------------------------------------------------------

void TKelvoInfoOperacionesForm::ShowProgress(const QString& caption, int maximum) {
  LabelUpdate->setText(caption);
  // A range of 0 to 0 would turn the bar into a busy indicator, so the maximum is at least 1.
  ProgressBar1->setRange(0, std::max(maximum, 1));
  ProgressBar1->setValue(0);
  // Centres the panel: a 300 wide panel in an 800 wide window starts at 250.
  PanelProgress->move((width() - PanelProgress->width()) / 2,
                      ScrollBoxTitle->y() + (ScrollBoxTitle->height() - PanelProgress->height()) / 2);
  PanelProgress->raise();
  PanelProgress->show();
}

// Moves the pager by a signed number of rows and returns how far it got. It loads nothing into the
// list; ShowFromHere does that afterwards.
int TKelvoInfoOperacionesForm::StepFrom(int distance, bool progress) {
  TDocumentPager& pager = Pager();
  Probe().Reset();
  // The callback refers to this call's local variables, so it must be removed again before
  // returning. Its result of true tells the pager to stop.
  pager.OnStep = [&](int moved) {
    if (progress) ProgressBar1->setValue(moved);
    // Only forward moves can be interrupted by the user; moving back never asks.
    if (distance > 0 && Probe().Interrupted()) {
      if (MessageDlg("Cancelar Operación ?", mtConfirmation, mbYes | mbNo) == mrYes) CancelSearch = true;
      // Cleared after the question so that the same interruption is not reported again at the next
      // step.
      Probe().Reset();
    }
    return CancelSearch;
  };
  const int moved = pager.StepFrom(distance);
  pager.OnStep = nullptr;
  return moved;
}

void TKelvoInfoOperacionesForm::StartBorrandoProgress(int lines) {
  // Five lines are deleted without a panel, six bring it up.
  if (lines > kProgressLines) ShowProgress("Espere Borrando ... ", lines);
}

void TKelvoInfoOperacionesForm::StepBorrandoProgress(int position) {
  // For short deletes the panel was never shown, so the call does nothing and the delete loop
  // needs no test of its own.
  if (PanelProgress->isVisible()) ProgressBar1->setValue(position);
}

const RegUnicoOperacion* TKelvoInfoOperacionesForm::CurrentRow() const {
  const QModelIndex current = ListItems->currentIndex();
  // Without a selection, or on the placeholder line of an empty page, there is no document and the
  // result is null.
  if (!current.isValid() || current.row() >= static_cast<int>(ArrayUnico.size())) return nullptr;
  return &ArrayUnico[static_cast<size_t>(current.row())];
}

void TKelvoInfoOperacionesForm::ShowFromHere() {
  Pager().ShowFromHere();
  ReadRecord(false, 0);
}

void TKelvoInfoOperacionesForm::FirstPage() {
  pager_.Reset();
  ReadRecord(false, 0);
  SetScrollSilently(0);
  AntPos = 0;
}

// Zero or a negative count means a whole page. AntPos is left alone here; ControlNormal adjusts it
// after the call.
void TKelvoInfoOperacionesForm::PageUpKeys(int rows) {
  if (rows <= 0) rows = MaxItem();
  StepFrom(-rows, false);
  ShowFromHere();
}

// The difference between two scroll positions is the number of rows to move. From 10 to 45 moves
// 35 forward with the progress panel; from 45 to 30 moves 15 back without it.
void TKelvoInfoOperacionesForm::UpdateScrollBar(int from, int to) {
  const int distance = std::abs(to - from);
  const bool panel = distance > kProgressRows;
  // A cancel left over from an earlier move would stop this one at its first step.
  CancelSearch = false;
  if (panel) ShowProgress("Espere leyendo ... ", distance);
  StepFrom(to - from, panel);
  ShowFromHere();
  // A page that runs past the last row is the last page.
  if (to > from && static_cast<int>(ArrayUnico.size()) < MaxItem() && !pager_.FirstShown.empty()) MoveLastRegistro();
  CancelSearch = false;
  PanelProgress->hide();
}

void TKelvoInfoOperacionesForm::MoveLastRegistro() {
  Pager().MoveLast();
  ReadRecord(false, 0);
  // When all rows fit there is no bar to set, but the page is still read and its last row
  // selected.
  if (ScrollV->isVisible()) {
    SetScrollSilently(ScrollV->maximum());
    AntPos = ScrollV->maximum();
  }
  const int last = static_cast<int>(ArrayUnico.size()) - 1;
  // On an empty page last is -1 and nothing is selected.
  if (last >= 0) ListItems->setCurrentIndex(ListItems->model()->index(last, 0));
}

void TKelvoInfoOperacionesForm::ScrollVValue(int value) {
  // Ignores changes made while the code itself is moving the bar, so that setting its position
  // does not read the page a second time.
  if (MovingScroll()) return;
  DisplayPanel(false);
  const int maximum = ScrollV->maximum();
  // Both ends go straight to the first or last page; positions between them move relative to
  // AntPos. With AntPos 40, a value of 55 steps 15 rows forward.
  if (value <= 0) {
    FirstPage();
  } else if (value >= maximum) {
    MoveLastRegistro();
  } else {
    UpdateScrollBar(AntPos, value);
  }
  // Updated only after the move, because UpdateScrollBar needs the old position as its start.
  AntPos = value;
}

void TKelvoInfoOperacionesForm::ControlNormal(int key) {
  const bool bar = ScrollV->isVisible();
  switch (key) {
    case Qt::Key_PageUp:
      if (!bar || AntPos <= 0) return;
      PageUpKeys(MaxItem());
      // Stops at the top: position 12 with 20 rows a page gives 0 and not -8.
      AntPos = std::max(0, AntPos - MaxItem());
      SetScrollSilently(AntPos);
      return;
    case Qt::Key_PageDown: {
      if (!bar || AntPos >= ScrollV->maximum()) return;
      // Near the end the target is cut to the maximum: position 90 with 20 rows and a maximum of
      // 100 gives 100, which then goes to the last page instead of stepping there.
      const int to = std::min(AntPos + MaxItem(), ScrollV->maximum());
      if (to >= ScrollV->maximum()) {
        MoveLastRegistro();
      } else {
        UpdateScrollBar(AntPos, to);
        AntPos = to;
        SetScrollSilently(to);
      }
      return;
    }
    case Qt::Key_End:
      // Without a scroll bar the key still works and selects the last row of the page.
      if (!bar || AntPos < ScrollV->maximum()) MoveLastRegistro();
      return;
    case Qt::Key_Home:
      FirstPage();
      return;
    default:
      TKelvoInfoForm::ControlNormal(key);
  }
}

// ---- Choosing -----------------------------------------------------------------------

void TKelvoInfoOperacionesForm::ListItemsDblClick() {
  const QModelIndex current = ListItems->currentIndex();
  // A double click on the placeholder line must not close the window with a choice.
  if (!current.isValid() || current.row() >= static_cast<int>(ArrayUnico.size())) return;
  // Stored as text because Chosen() reads the row back from RectText.
  RectText = std::to_string(current.row());
  RecFile = Rows().RecordArray[1][static_cast<size_t>(current.row())][0];
  done(mrOk);
}

void TKelvoInfoOperacionesForm::ActiveItems(bool activar_factor, bool include_transito, bool incluir_factor,
                                            bool es_venta) {
  const RegUnicoOperacion* row = CurrentRow();
  if (row == nullptr) return;
  // The index in use is put back after the items window returns, whatever happened to it
  // meanwhile.
  const uint8_t kept = ActiveIndex;
  const TItemBrowserSettings settings = TDocumentBrowserRules::ItemBrowser(*row, MenuState(), activar_factor,
                                                                           include_transito, incluir_factor, es_venta);
  // An opener set on this form comes first, then the one installed for the program; with neither,
  // the user gets the under-construction notice.
  if (ItemBrowserOpener) {
    ItemBrowserOpener(settings);
  } else if (DefaultItemBrowser()) {
    DefaultItemBrowser()(this, settings);
  } else {
    OpcionEnConstruccion(kInquirySubsystem);
  }
  ActiveIndex = kept;
}

// ---- Deleting ------------------------------------------------------------------------

void TKelvoInfoOperacionesForm::BorrarOperacion(QObject* sender) {
  const int tag = TagOf(sender);
  const std::string question = std::string(tag == 0 ? "Borrar" : "Anular") + " Transacción. Confirme su selección ?";
  if (MessageDlg(question, mtConfirmation, mbYes | mbNo) != mrYes) return;
  if (tag == 0) {
    DeleteTransaccion();
  } else {
    AnularTransaccion();
  }
  // The row the button referred to may be gone, so it goes off until another row is clicked.
  if (auto* widget = qobject_cast<QWidget*>(sender)) widget->setEnabled(false);
}

// The selected row may be stale: another workstation may have posted,
// loaded or deleted the document since it was read. The header is locked
// and re-read inside one transaction, and only a document still visible and
// pending is touched: its lines are hidden (never deleted), then the header
// is deleted, all or nothing. A changed document gives system message 44; a
// header already gone changes nothing, silently.
void TKelvoInfoOperacionesForm::DeleteTransaccion() {
  const RegUnicoOperacion* row = CurrentRow();
  if (row == nullptr) return;
  RectText = std::to_string(ListItems->currentIndex().row());
  // A copy, because the pointer leads into ArrayUnico, which is emptied whenever the list is read
  // again.
  const RegUnicoOperacion document = *row;
  TDataModuleTrans& trans = modules_.DataModuleTrans;
  nuxtor::TNUXTORTable& header = trans.FTI_OPERACIONINV;
  // The document's type decides where its lines are: sales, purchases, or the inventory lines for
  // any other type.
  nuxtor::TNUXTORTable& lines = TransaccionesDeVentas.Contains(document.Tipo_Document)     ? trans.FTI_ITEMSVTA
                                : TransaccionesdeCompras.Contains(document.Tipo_Document) ? trans.FTI_ITEMSCOMP
                                                                                           : trans.FTI_ITEMINV;
  // Starts as Gone, so a header that FindKey does not find needs no branch of its own and gives no
  // message.
  enum class TOutcome { Gone, Changed, Deleted } outcome = TOutcome::Gone;
  struct THide {
    QWidget* panel;
    // Hides the panel on an exception as well, which a plain call at the end would miss.
    ~THide() { panel->hide(); }
  } hide_progress{PanelProgress};
  {
    struct TRestore {
      nuxtor::TNUXTORTable& header;
      nuxtor::TNUXTORTable& lines;
      // These initialisers run when restore is created, before the lines below change index and
      // filter. The transaction is declared later and therefore ends before this destructor puts
      // the settings back.
      std::string header_index = header.IndexName();
      std::string lines_index = lines.IndexName();
      bool filtered = header.Filtered();
      ~TRestore() {
        try {
          lines.CancelRange();
          if (lines.IndexName() != lines_index) lines.SetIndexName(lines_index);
          if (header.IndexName() != header_index) header.SetIndexName(header_index);
          header.SetFiltered(filtered);
        } catch (const std::exception&) {
          // The search that follows sets index, range and filter again.
        }
      }
    } restore{header, lines};
    // With the filter on, a document changed elsewhere could look as if it were gone. The index is
    // cleared next so that FindKey looks up the document's number.
    header.SetFiltered(false);
    header.SetIndexName("");
    lines.SetIndexName("FDI_KEYINFO");
    TDataTransaction transaction(modules_.SistemaFiles.qzDataBaseI, {&header, &lines});
    if (header.FindKey({nuxtor::Variant(static_cast<int32_t>(document.NAutoInc))})) {
      header.Edit();  // locks the row and reads it again
      if (!header.FieldByName("FTI_VISIBLE")->AsBoolean() || header.FieldByName("FTI_STATUS")->AsInteger() != 2) {
        header.Cancel();
        outcome = TOutcome::Changed;
      } else {
        const nuxtor::Variant key(static_cast<int32_t>(document.NAutoInc));
        // The same key at both ends limits the loop to the lines of this one document.
        lines.SetRange({key}, {key});
        StartBorrandoProgress(lines.RecordCount());
        int done_lines = 0;
        for (lines.First(); !lines.Eof(); lines.Next()) {
          lines.Edit();
          lines.FieldByName("FDI_VISIBLE")->SetAsBoolean(false);
          lines.Post();
          StepBorrandoProgress(++done_lines);
        }
        header.Delete();
        outcome = TOutcome::Deleted;
      }
    }
    // Reached in all three outcomes; for Gone and Changed nothing was written, so it just ends the
    // transaction.
    transaction.Commit();
  }
  // Shown after the block has closed, so no transaction or lock is held while the user reads the
  // message.
  if (outcome == TOutcome::Changed) UsersMessage(44);
  BusquedaButton1Click(nullptr);
  // Cleared so that Chosen() cannot return whatever document now has the deleted one's row number.
  RectText.clear();
}

// ---- Closed periods ----------------------------------------------------------------

void TKelvoInfoOperacionesForm::ActiveProcesadas() {
  // Remembers the enabled states for DeActiveProcesadas. The two calls must alternate: a second
  // call in a row would save the states as already disabled.
  StatusPendientes = Menu_Pendientes->isEnabled();
  StatusTransito = Menu_Transito->isEnabled();
  if (Boton_Borrar != nullptr) {
    for (QAction* action : ToolBar1->actions())
      if (ToolBar1->widgetForAction(action) == Boton_Borrar) action->setVisible(false);
  }
  // Check marks set by code do not clear the rest of their group, so each one is set by hand here.
  Menu_Pendientes->setChecked(false);
  Menu_Transito->setChecked(false);
  Menu_Procesadas->setChecked(true);
  Menu_Pendientes->setEnabled(false);
  Menu_Transito->setEnabled(false);
}

// Gives back only the enabled states. Processed stays checked, and the delete button stays hidden
// until another method shows it.
void TKelvoInfoOperacionesForm::DeActiveProcesadas() {
  Menu_Pendientes->setEnabled(StatusPendientes);
  Menu_Transito->setEnabled(StatusTransito);
}

// ---- Registration ---------------------------------------------------------------------

namespace {
TItemBrowserWindow& InstalledItemBrowser() {
  // Created on first use, so a window can be installed during start-up without depending on the
  // order in which files are initialised.
  static TItemBrowserWindow window;
  return window;
}
}  // namespace

// There is one slot for the whole program: a later call replaces the earlier window, and an empty
// function brings back the notice in ActiveItems.
void SetDefaultItemBrowser(TItemBrowserWindow window) { InstalledItemBrowser() = std::move(window); }

const TItemBrowserWindow& DefaultItemBrowser() { return InstalledItemBrowser(); }

// Makes the window available in two ways: by class name through the window factory, and as the
// program's document browser. Both keep a reference or pointer to modules, which must outlive
// them.
void RegisterDocumentBrowser(TKelvoDataModules& modules) {
  TWindowClass window_class;
  window_class.Subsystem = kInquirySubsystem;
  window_class.Create = [&modules](const TWindowRequest& request) -> QDialog* {
    // The requested owner becomes the Qt parent, so an owner that is destroyed takes the window
    // with it.
    return new TKelvoInfoOperacionesForm(modules, request.Owner);
  };
  RegisterWindowClass("TKelvoInfoOperacionesForm", std::move(window_class));
  TKelvoDataModules* data = &modules;
  SetDocumentBrowser([data](QWidget* owner, const TDocumentBrowserRequest& request) {
    return ChooseWith<TKelvoInfoOperacionesForm>(*data, owner, request);
  });
}
