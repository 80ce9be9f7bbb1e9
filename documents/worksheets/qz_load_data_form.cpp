/*
 * Walks the clerk through importing a collector file: describe its layout on two pages, read it,
 * look at entries and serials, then hand them over. The pages of one stacked widget are switched
 * by ButtonClick, which gets a numeric tag from each button. The combo indexes themselves are the
 * settings, copied to and from TCollectorSettings by LoadSettings and CurrentSettings. Leer builds
 * a new TCollectorImport from the controls, and its entries feed the table, the serials page and
 * the caller's results. The caller sets the include flags, calls ApplyIncludes, and checks
 * OkIncludeRecord once the window closes.
 */
#include "documents/worksheets/qz_load_data_form.h"

#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStackedWidget>
#include <QTableWidget>
#include <QVBoxLayout>

#include "core/pascal_format.h"
#include "core/settings.h"
#include "core/shell/app_exception.h"
#include "documents/worksheets/collector_catalog.h"

namespace {

QComboBox* Combo(QWidget* parent, const char* name, QStringList items) {
  auto* combo = new QComboBox(parent);
  combo->setObjectName(QString::fromLatin1(name));
  combo->addItems(items);
  return combo;
}

// Appends 1 to count after the fixed choices, so the index of a length depends on how many come
// first: after one fixed choice length 4 is index 4, after two it is index 5.
QStringList Lengths(QStringList first, int count) {
  for (int n = 1; n <= count; ++n) first << QString::number(n);
  return first;
}

QPushButton* Button(QWidget* parent, const char* name, const char* caption) {
  auto* button = new QPushButton(QString::fromUtf8(caption), parent);
  button->setObjectName(QString::fromLatin1(name));
  return button;
}

QString Q(const std::string& text) { return QString::fromStdString(text); }

}  // namespace

TqzLoadDataForm::TqzLoadDataForm(int number, TKelvoDataModules& modules, QWidget* parent)
    : TEForm(parent), number_(number), modules_(modules), catalog_(std::make_unique<TCollectorTables>(modules)) {
  setObjectName(QStringLiteral("qzLoadDataForm"));
  setWindowTitle(QStringLiteral("Importar Transacción"));
  BuildControls();
  // Stays empty both when LoadCollectorSettings returns nothing and when it raises, so either way
  // the clerk starts by describing the layout.
  std::optional<TCollectorSettings> stored;
  try {
    stored = LoadCollectorSettings(number_);
  } catch (const ECollectorFileError& error) {
    // A damaged file is not used: the clerk describes the layout again.
    MessageDlg(error.what(), mtError, mbOK);
  } catch (...) {
    AppOnException(std::current_exception());
  }
  if (stored) {
    LoadSettings(*stored);
    ShowPage(kLoad);
  } else {
    ShowPage(kGeneral);
    EditCarpeta->setFocus();
  }
}

TqzLoadDataForm::~TqzLoadDataForm() = default;

void TqzLoadDataForm::BuildControls() {
  auto* layout = new QVBoxLayout(this);
  // The order of the addWidget calls below fixes the page numbers of TPage: general 0, fields 1,
  // three blanks 2 to 4, load 5, serials 6. A page added in between shifts those after it.
  Pages = new QStackedWidget(this);
  layout->addWidget(Pages);

  // General settings.
  auto* general = new QWidget(Pages);
  auto* general_form = new QFormLayout(general);
  EditCarpeta = new QLineEdit(general);
  EditCarpeta->setObjectName(QStringLiteral("EditCarpeta"));
  EditCarpeta->setMaxLength(250);
  EditArchivo = new QLineEdit(general);
  EditArchivo->setObjectName(QStringLiteral("EditArchivo"));
  EditArchivo->setMaxLength(250);
  for (QLineEdit* edit : {EditCarpeta, EditArchivo}) {
    // Stored upper case, as the names are found without regard to case.
    connect(edit, &QLineEdit::textEdited, edit, [edit](const QString& text) {
      // setText moves the cursor to the end, so typing in the middle of a name needs the old
      // position put back. It does not emit textEdited, so the handler does not call itself.
      const int at = edit->cursorPosition();
      edit->setText(text.toUpper());
      edit->setCursorPosition(at);
    });
  }
  ComboLongSeparador = Combo(general, "ComboLongSeparador", {QStringLiteral("<Ninguno>"), QStringLiteral("1 Caracter")});
  EditSeparador = new QLineEdit(general);
  EditSeparador->setObjectName(QStringLiteral("EditSeparador"));
  ComboClave = Combo(general, "ComboClave",
                     {QStringLiteral("Código"), QStringLiteral("Referencia"), QStringLiteral("Código Unico Asociado")});
  ComboDecimal = Combo(general, "ComboDecimal", {QStringLiteral("<Ninguno>"), QStringLiteral("."), QStringLiteral(",")});
  ComboDecimales = Combo(general, "ComboDecimales", Lengths({QStringLiteral("0")}, 3));
  general_form->addRow(QStringLiteral("Carpeta :"), EditCarpeta);
  general_form->addRow(QStringLiteral("Archivo :"), EditArchivo);
  general_form->addRow(QStringLiteral("Separador de campos :"), ComboLongSeparador);
  general_form->addRow(QStringLiteral("Separador :"), EditSeparador);
  general_form->addRow(QStringLiteral("Clave :"), ComboClave);
  general_form->addRow(QStringLiteral("Separador decimal :"), ComboDecimal);
  general_form->addRow(QStringLiteral("Decimales implícitos :"), ComboDecimales);
  auto* general_buttons = new QHBoxLayout;
  B_Siguiente = Button(general, "B_Siguiente", "&Siguiente");
  auto* salir_general = Button(general, "B_SalirGeneral", "S&alir");
  general_buttons->addStretch();
  general_buttons->addWidget(B_Siguiente);
  general_buttons->addWidget(salir_general);
  general_form->addRow(general_buttons);
  Pages->addWidget(general);

  // Fields.
  auto* fields = new QWidget(Pages);
  auto* fields_form = new QFormLayout(fields);
  // These two leading choices put length n at index n + 1 for lot, size, serial and cost, while
  // ComboCodigo below has one leading choice and keeps length n at index n. The indexes are
  // stored, so adding or moving a choice changes what saved settings mean.
  const QStringList variable{QStringLiteral("<No Incluido>"), QStringLiteral("<Variable x Separador>")};
  ComboCodigo = Combo(fields, "ComboCodigo", Lengths({QStringLiteral("<Variable x Separador>")}, 30));
  ComboCantidad = Combo(fields, "ComboCantidad",
                        Lengths({QStringLiteral("<No Incluida, 1 x Defecto>"), QStringLiteral("<Variable x Separador>")}, 20));
  ComboLote = Combo(fields, "ComboLote", Lengths(variable, 30));
  ComboTalla = Combo(fields, "ComboTalla", Lengths(variable, 30));
  ComboSerial = Combo(fields, "ComboSerial", Lengths(variable, 30));
  ComboCosto = Combo(fields, "ComboCosto", Lengths(variable, 30));
  LabelSerial = new QLabel(QStringLiteral("Serial :"), fields);
  LabelCosto = new QLabel(QStringLiteral("Costo :"), fields);
  fields_form->addRow(QStringLiteral("Código :"), ComboCodigo);
  fields_form->addRow(QStringLiteral("Cantidad :"), ComboCantidad);
  fields_form->addRow(QStringLiteral("Lote / Color :"), ComboLote);
  fields_form->addRow(QStringLiteral("Talla :"), ComboTalla);
  fields_form->addRow(LabelSerial, ComboSerial);
  fields_form->addRow(LabelCosto, ComboCosto);
  auto* fields_buttons = new QHBoxLayout;
  B_Anterior = Button(fields, "B_Anterior", "&Anterior");
  B_AceptarCampos = Button(fields, "B_AceptarCampos", "A&ceptar");
  fields_buttons->addStretch();
  fields_buttons->addWidget(B_Anterior);
  fields_buttons->addWidget(B_AceptarCampos);
  fields_form->addRow(fields_buttons);
  Pages->addWidget(fields);
  // Three pages the window never shows keep the page numbers.
  for (int n = 0; n < 3; ++n) Pages->addWidget(new QWidget(Pages));

  // Load.
  auto* load = new QWidget(Pages);
  auto* load_layout = new QVBoxLayout(load);
  ListaItemsView = new QTableWidget(0, 4, load);
  ListaItemsView->setObjectName(QStringLiteral("ListaItems"));
  ListaItemsView->setHorizontalHeaderLabels(
      {QStringLiteral("Código"), QStringLiteral("Descripción"), QStringLiteral("Cantidad"), QStringLiteral("Costo Promedio")});
  for (int column = 0; const int width : {125, 300, 150, 150}) ListaItemsView->setColumnWidth(column++, width);
  ListaItemsView->setSelectionBehavior(QAbstractItemView::SelectRows);
  ListaItemsView->setSelectionMode(QAbstractItemView::SingleSelection);
  ListaItemsView->setEditTriggers(QAbstractItemView::NoEditTriggers);
  ListaItemsView->verticalHeader()->hide();
  ListaItemsView->setEnabled(false);
  load_layout->addWidget(ListaItemsView);
  LabelTotal = new QLabel(load);
  LabelTotal->setObjectName(QStringLiteral("LabelTotal"));
  LabelTotal->hide();
  load_layout->addWidget(LabelTotal);
  auto* load_buttons = new QHBoxLayout;
  load_buttons->setSpacing(6);
  B_Configuracion = Button(load, "B_Configuracion", "&Configuración");
  B_Inicio = Button(load, "B_Inicio", "&Inicio");
  B_Procesar = Button(load, "B_Procesar", "&Procesar");
  B_Seriales = Button(load, "B_Seriales", "&Seriales");
  B_Salir = Button(load, "B_Salir", "S&alir");
  for (QPushButton* button : {B_Configuracion, B_Inicio, B_Procesar, B_Seriales, B_Salir}) load_buttons->addWidget(button);
  load_buttons->addStretch();
  load_layout->addLayout(load_buttons);
  B_Procesar->setEnabled(false);
  B_Seriales->setEnabled(false);
  // Only user "1" gets this way back to the layout pages; other users still see them when no
  // settings could be loaded.
  B_Configuracion->setVisible(Settings().ActiveUser == "1");
  Pages->addWidget(load);

  // Serials.
  auto* serials = new QWidget(Pages);
  auto* serials_layout = new QVBoxLayout(serials);
  ListaSerialesView = new QTableWidget(0, 3, serials);
  ListaSerialesView->setObjectName(QStringLiteral("ListaSeriales"));
  ListaSerialesView->setHorizontalHeaderLabels({QStringLiteral("No."), QStringLiteral("Serial"), QStringLiteral("Código")});
  ListaSerialesView->setEditTriggers(QAbstractItemView::NoEditTriggers);
  ListaSerialesView->verticalHeader()->hide();
  serials_layout->addWidget(ListaSerialesView);
  B_AceptarSeriales = Button(serials, "B_AceptarSeriales", "&Aceptar");
  serials_layout->addWidget(B_AceptarSeriales, 0, Qt::AlignRight);
  Pages->addWidget(serials);

  // The tags are the case labels of ButtonClick, so the two have to change together. Both exit
  // buttons share tag 20.
  const std::pair<QPushButton*, int> tags[] = {{B_Siguiente, 0},    {B_Anterior, 5},       {B_AceptarCampos, 6},
                                               {B_Inicio, 10},      {B_Configuracion, 11}, {B_Procesar, 12},
                                               {B_Seriales, 13},    {B_AceptarSeriales, 14}, {B_Salir, 20},
                                               {salir_general, 20}};
  for (const auto& [button, tag] : tags) {
    connect(button, &QPushButton::clicked, this, [this, tag = tag] { ButtonClick(tag); });
  }
  connect(ComboLongSeparador, &QComboBox::currentIndexChanged, this, [this] { LongSeparadorChange(); });
  // The combo is already at index 0 before the signal is connected, so the matching state of
  // EditSeparador is set by hand here.
  LongSeparadorChange();
  // The flags still have their defaults here, which hides cost and serials until the caller sets
  // them and calls ApplyIncludes again.
  ApplyIncludes();
  resize(800, 420);
}

void TqzLoadDataForm::ApplyIncludes() {
  LabelCosto->setVisible(CostoInclude);
  ComboCosto->setVisible(CostoInclude);
  LabelSerial->setVisible(SerialesInclude);
  ComboSerial->setVisible(SerialesInclude);
  B_Seriales->setVisible(SerialesInclude);
}

// Without a separator the field is locked and emptied, so CurrentSettings then returns an empty
// Separador.
void TqzLoadDataForm::LongSeparadorChange() {
  const bool one = ComboLongSeparador->currentIndex() == 1;
  EditSeparador->setEnabled(one);
  EditSeparador->setMaxLength(one ? 2 : 0);
  if (!one) EditSeparador->clear();
}

void TqzLoadDataForm::ShowPage(int page) { Pages->setCurrentIndex(page); }

void TqzLoadDataForm::LoadSettings(const TCollectorSettings& s) {
  EditCarpeta->setText(Q(s.Carpeta));
  EditArchivo->setText(Q(s.Archivo));
  ComboLongSeparador->setCurrentIndex(s.LongSeparador);
  // setCurrentIndex emits nothing when the index stays the same, so the limit is set explicitly.
  // It has to come before the text: with the maximum length still at 0, setText would cut the
  // separator to nothing.
  LongSeparadorChange();
  EditSeparador->setText(Q(s.Separador));
  ComboClave->setCurrentIndex(s.TipoClave);
  ComboDecimal->setCurrentIndex(s.SeparadorDecimal);
  ComboDecimales->setCurrentIndex(s.Decimales);
  ComboCodigo->setCurrentIndex(s.CampoCodigo);
  ComboCantidad->setCurrentIndex(s.CampoCantidad);
  ComboLote->setCurrentIndex(s.CampoLote);
  ComboTalla->setCurrentIndex(s.CampoTalla);
  ComboSerial->setCurrentIndex(s.CampoSerial);
  ComboCosto->setCurrentIndex(s.CampoCosto);
}

// Reads the controls afresh at each call; a read, a save and RenameFileImportacion therefore use
// what the window holds at that moment.
TCollectorSettings TqzLoadDataForm::CurrentSettings() const {
  TCollectorSettings s;
  s.Carpeta = EditCarpeta->text().toStdString();
  s.Archivo = EditArchivo->text().toStdString();
  s.LongSeparador = ComboLongSeparador->currentIndex();
  s.Separador = EditSeparador->text().toStdString();
  s.TipoClave = ComboClave->currentIndex();
  s.SeparadorDecimal = ComboDecimal->currentIndex();
  s.Decimales = ComboDecimales->currentIndex();
  s.CampoCodigo = ComboCodigo->currentIndex();
  s.CampoCantidad = ComboCantidad->currentIndex();
  s.CampoLote = ComboLote->currentIndex();
  s.CampoTalla = ComboTalla->currentIndex();
  s.CampoSerial = ComboSerial->currentIndex();
  s.CampoCosto = ComboCosto->currentIndex();
  return s;
}

void TqzLoadDataForm::ButtonClick(int tag) {
  switch (tag) {
    case 0:
      ShowPage(kFields);
      ComboCodigo->setFocus();
      break;
    case 5:
      ShowPage(kGeneral);
      break;
    case 6:
      // Saves before turning the page: when saving fails, the clerk stays on the fields page with
      // the choices intact.
      try {
        SaveCollectorSettings(number_, CurrentSettings());
      } catch (...) {
        AppOnException(std::current_exception());
        return;
      }
      ShowPage(kLoad);
      break;
    case 10:
      Leer();
      break;
    case 11:
      ShowPage(kGeneral);
      EditCarpeta->setFocus();
      break;
    case 12:
      if (MessageDlg("Incluir los productos en la transacción actual. Confirme su selección ?", mtConfirmation,
                     mbYes | mbNo) == mrYes) {
        // accept() follows either way, so it is OkIncludeRecord that tells the caller whether
        // there are entries to include.
        OkIncludeRecord = import_ && !import_->Entries().empty();
        accept();
      }
      break;
    case 13: {
      // FillList puts entry n in row n, so the table row indexes Entries() directly and is also
      // compared with the NLinea of the serials. currentRow gives -1 when no row is current.
      const int row = ListaItemsView->currentRow();
      if (!import_ || row < 0 || row >= static_cast<int>(import_->Entries().size())) break;
      const TNodoImportacion& entry = import_->Entries()[static_cast<std::size_t>(row)];
      if (!entry.UsaSeriales) {
        MessageDlg("El producto no maneja seriales.", mtInformation, mbOK);
        break;
      }
      ListaSerialesView->setRowCount(0);
      for (const TNodoAjusteSerial& serial : import_->Seriales()) {
        // Empty serials are skipped without using up a number: A, blank, B on this line are listed
        // as 1 A and 2 B.
        if (serial.NLinea != row || serial.NSerial.empty()) continue;
        const int at = ListaSerialesView->rowCount();
        ListaSerialesView->insertRow(at);
        ListaSerialesView->setItem(at, 0, new QTableWidgetItem(QString::number(at + 1)));
        ListaSerialesView->setItem(at, 1, new QTableWidgetItem(Q(serial.NSerial)));
        ListaSerialesView->setItem(at, 2, new QTableWidgetItem(Q(entry.Codigo)));
      }
      if (ListaSerialesView->rowCount() == 0) {
        MessageDlg("Archivo sin información.", mtInformation, mbOK);
      } else {
        ShowPage(kSerials);
      }
      break;
    }
    case 14:
      ShowPage(kLoad);
      break;
    case 20:
      reject();
      break;
    default:
      break;
  }
}

// What the previous read left is withdrawn first, so a read that fails cannot leave old entries to
// process. The buttons and the table come back at the end, according to what was found.
void TqzLoadDataForm::Leer() {
  B_Procesar->setEnabled(false);
  B_Seriales->setEnabled(false);
  ListaItemsView->setRowCount(0);
  ListaItemsView->setEnabled(false);
  LabelTotal->hide();
  // The import gets a bare pointer to the catalogue; catalog_ is declared before import_ in the
  // class and so is destroyed after it. Replacing import_ also ends the lists that ListaItems and
  // ListaSeriales referred to.
  import_ = std::make_unique<TCollectorImport>(CurrentSettings(), catalog_.get());
  import_->CostoInclude = CostoInclude;
  try {
    if (!import_->ReadFile()) {
      MessageDlg("No existe el archivo origen para la importación.", mtError, mbOK);
      return;
    }
  } catch (const ECollectorFileError& error) {
    // Drops what was read before the error, so ListaItems gives the caller no partial result.
    import_->Clear();
    MessageDlg(error.what(), mtError, mbOK);
    return;
  } catch (...) {
    import_->Clear();
    AppOnException(std::current_exception());
    return;
  }
  // Reaching the limit is a notice, not a failure: the entries that were read are still listed and
  // can be processed.
  if (import_->LimitReached()) MessageDlg(LimiteItemsText(), mtConfirmation, mbOK);
  FillList();
  const bool any = !import_->Entries().empty();
  B_Procesar->setEnabled(any);
  B_Seriales->setEnabled(!import_->Seriales().empty());
  if (!any) MessageDlg("Archivo sin información.", mtInformation, mbOK);
}

void TqzLoadDataForm::FillList() {
  const std::vector<TNodoImportacion>& entries = import_->Entries();
  ListaItemsView->setRowCount(static_cast<int>(entries.size()));
  // With two quantity decimals this builds "%18.2N", which pads to 18 characters; the padding is
  // trimmed below because the cell does the aligning.
  const std::string quantity_format = "%18." + std::to_string(Settings().DecimalAllowCtd) + "N";
  const std::string cost_format = "%18." + std::to_string(Settings().DecimalAllowMto) + "N";
  for (int row = 0; const TNodoImportacion& entry : entries) {
    const std::string description =
        entry.Name.empty() ? "PRODUCTO NO EXISTE" : [&] {
          std::string text = PrepareString(entry.LoteColor, entry.Talla) + entry.Name;
          // Trims blanks at both ends: for two blanks, CAMISA and one blank, first is 2, the last
          // letter is at 7, and 7 - 2 + 1 keeps six characters. Text of blanks alone is caught
          // apart, since substr would throw on npos.
          const size_t first = text.find_first_not_of(' ');
          return first == std::string::npos ? std::string() : text.substr(first, text.find_last_not_of(' ') - first + 1);
        }();
    const QString cells[] = {Q(entry.Codigo), Q(description), Q(Format(quantity_format, {entry.Ctd})).trimmed(),
                             Q(Format(cost_format, {entry.CostoPromedio})).trimmed()};
    // Products that do not exist or keep no stock are drawn in red.
    const bool red = entry.Name.empty() || !entry.ManejaExistencia;
    for (int column = 0; column < 4; ++column) {
      auto* item = new QTableWidgetItem(cells[column]);
      if (column >= 2) item->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
      if (red) item->setForeground(Qt::red);
      ListaItemsView->setItem(row, column, item);
    }
    ++row;
  }
  ListaItemsView->setEnabled(!entries.empty());
  // selectRow also makes the row current, so the serials button works without a click in the table
  // first.
  if (!entries.empty()) ListaItemsView->selectRow(0);
  LabelTotal->setText(QStringLiteral("Total Items : %1").arg(entries.size()));
  LabelTotal->setVisible(!entries.empty());
}

// Before the first read this gives the empty member list, so the caller gets a valid reference in
// either case. The entries can be changed through it; the next read replaces them.
std::vector<TNodoImportacion>& TqzLoadDataForm::ListaItems() { return import_ ? import_->Entries() : empty_; }

const std::vector<TNodoAjusteSerial>& TqzLoadDataForm::ListaSeriales() const {
  static const std::vector<TNodoAjusteSerial> none;
  return import_ ? import_->Seriales() : none;
}

// The leading :: reaches the free function; without it the name would find this method, which
// takes no argument.
bool TqzLoadDataForm::RenameFileImportacion() { return ::RenameFileImportacion(CurrentSettings()); }

void TqzLoadDataForm::ShowAsResult() {
  // Fills the table again because the caller may have changed the entries through ListaItems.
  if (import_) FillList();
  // Leer is what switches B_Procesar back on, and with B_Inicio off it cannot be started from the
  // window.
  B_Inicio->setEnabled(false);
  B_Procesar->setEnabled(false);
  ShowPage(kLoad);
}
