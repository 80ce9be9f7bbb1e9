/*
 * Searches the movements of one serial number, lists them in a custom-drawn list and prints them.
 * FindSeriales fills Rows from the trace object and adds one list entry per row. From then on the
 * row index is the only link between the two: the delegate's painting and ShowProducto both look
 * up Rows by it, so list and vector must change together. The constructor opens the data areas
 * that are not active and notes each in a flag, which CloseFileSeriales uses and clears.
 */
#include "documents/framework/consulta_seriales_form.h"

#include <exception>

#include <QCheckBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMouseEvent>
#include <QPainter>
#include <QProgressBar>
#include <QPushButton>
#include <QStandardItemModel>
#include <QStyledItemDelegate>
#include <QTimer>
#include <QVBoxLayout>

#include "core/data/data_modules.h"
#include "core/settings.h"
#include "documents/framework/framework_windows.h"
#include "documents/framework/reporte_seriales_form.h"
#include "documents/framework/window_parts.h"
#include "printing/windows/select_printer.h"
#include "printing/report/printer_catalogue.h"
#include "printing/report/text_measurer.h"

namespace {

constexpr int kLineHeight = 15;  // the second text line of an entry is this much lower

// One entry in two lines, columns from the header's sections.
class TSerialesDelegate : public QStyledItemDelegate {
 public:
  TSerialesDelegate(TKelvoConsultaSerialesForm& form, QObject* parent) : QStyledItemDelegate(parent), form_(form) {}

  void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
    painter->save();
    PaintListEntry(*painter, option);
    const QHeaderView* header = form_.TitulosHeader;
    const int row = index.row();
    // FindSeriales leaves one blank entry in the list while Rows is empty; such an entry gets its
    // background and section edges but no text.
    if (row >= 0 && static_cast<std::size_t>(row) < form_.Rows.size()) {
      const TTextosSerial t = TextosSerial(form_.Rows[static_cast<std::size_t>(row)], Settings().DecimalAllowMto);
      const int top = option.rect.top() + 1;
      // Draws one text inside a header section, 3 pixels in from either side; an empty text or a
      // section the header does not have is skipped.
      auto cell = [&](int section, int y, const std::string& text) {
        if (text.empty() || section >= header->count()) return;
        const QRect box(header->sectionPosition(section) + 3, y, header->sectionSize(section) - 6, kLineHeight);
        painter->drawText(box, Qt::AlignLeft | Qt::AlignVCenter, QString::fromStdString(text));
      };
      cell(0, top, t.Operacion);
      cell(0, top + kLineHeight, t.Estado);
      cell(1, top, t.Numero);
      cell(2, top, t.Fecha);
      cell(3, top, t.Tercero);
      // An entry without a counterpart leaves the fourth column's first line free, so the product
      // moves up into it, and the amount with it.
      const int second = t.Tercero.empty() ? top : top + kLineHeight;
      const int left = option.rect.left();
      painter->drawText(QRect(left + 340, second, option.rect.width() - 343, kLineHeight),
                        Qt::AlignLeft | Qt::AlignVCenter, QString::fromStdString(t.Producto));
      if (!t.Monto.empty()) {
        painter->drawText(QRect(left + 150, second, 93, kLineHeight), Qt::AlignRight | Qt::AlignVCenter,
                          QString::fromStdString(t.Monto).trimmed());
      }
    }
    PaintSectionEdges(*painter, option, *header);
    painter->restore();
  }

  QSize sizeHint(const QStyleOptionViewItem&, const QModelIndex&) const override {
    // Two lines of 15 plus 3 pixels make every entry 33 high; paint starts its first line one
    // pixel below the top.
    return {form_.TitulosHeader->length(), 2 * kLineHeight + 3};
  }

 private:
  TKelvoConsultaSerialesForm& form_;
};

}  // namespace

void RegisterConsultaSerialesForm(TKelvoDataModules& modules) {
  RegisterFrameworkWindow<TKelvoConsultaSerialesForm>("TKelvoConsultaSerialesForm", modules);
}

TKelvoConsultaSerialesForm::TKelvoConsultaSerialesForm(TKelvoDataModules& modules, QWidget* parent)
    : TEForm(parent), modules_(modules), trace_(modules) {
  setObjectName("KelvoConsultaSerialesForm");
  setWindowTitle("Consulta de Seriales");
  BuildControls();
  if (!modules_.ClientesFiles.FC_CLIENTE.Active()) {
    modules_.ClientesFiles.ClientesOpenFiles(false);
    OpenClient = true;
  }
  if (!modules_.ProveedoresFiles.FP_PROVEEDOR.Active()) {
    modules_.ProveedoresFiles.ProveedoresOpenFiles(false);
    OpenProv = true;
  }
  if (!modules_.InventarioFiles.FI_INVENTARIOS.Active()) {
    modules_.InventarioFiles.InventarioOpenFiles();
    OpenInvent = true;
  }
}

// Does nothing more when showEvent has already closed the areas, because the flags are cleared by
// then.
TKelvoConsultaSerialesForm::~TKelvoConsultaSerialesForm() { CloseFileSeriales(); }

void TKelvoConsultaSerialesForm::BuildControls() {
  resize(760, 460);
  auto* layout = new QVBoxLayout(this);
  auto* search = new QHBoxLayout;
  search->addWidget(new QLabel("Serial :", this));
  EditSerial = new QLineEdit(this);
  EditSerial->setObjectName("EditSerial");
  EditSerial->setMaxLength(50);
  search->addWidget(EditSerial, 1);
  B_Buscar = new QPushButton("&Buscar", this);
  B_Buscar->setObjectName("B_Buscar");
  search->addWidget(B_Buscar);
  CheckHistorico = new QCheckBox("&Activar Histórico", this);
  CheckHistorico->setObjectName("CheckHistorico");
  search->addWidget(CheckHistorico);
  layout->addLayout(search);
  Label_Producto = new QLabel(this);
  Label_Producto->setObjectName("Label_Producto");
  Label_Producto->setVisible(false);
  QFont bold = Label_Producto->font();
  bold.setBold(true);
  Label_Producto->setFont(bold);
  layout->addWidget(Label_Producto);

  TitulosHeader = new QHeaderView(Qt::Horizontal, this);
  TitulosHeader->setObjectName("TitulosHeader");
  auto* model = new QStandardItemModel(0, 4, TitulosHeader);
  const char* captions[] = {"Operación", "Número", "Fecha", "Cliente / Proveedor"};
  for (int i = 0; i < 4; ++i) model->setHeaderData(i, Qt::Horizontal, QString::fromUtf8(captions[i]));
  TitulosHeader->setModel(model);
  TitulosHeader->setSectionResizeMode(QHeaderView::Fixed);
  TitulosHeader->setSectionsClickable(false);
  TitulosHeader->setStretchLastSection(true);
  TitulosHeader->setFixedHeight(TitulosHeader->fontMetrics().height() + 8);
  // The first three widths add up to 340, the fixed offset at which TSerialesDelegate draws the
  // product, and the amount's offset of 150 is the first width; change them together. The last
  // section stretches, so 380 is only its starting width.
  const int widths[] = {150, 95, 95, 380};
  for (int i = 0; i < 4; ++i) TitulosHeader->resizeSection(i, widths[i]);
  layout->addWidget(TitulosHeader);
  ListSeriales = new QListWidget(this);
  ListSeriales->setObjectName("ListSeriales");
  ListSeriales->setItemDelegate(new TSerialesDelegate(*this, ListSeriales));
  // Stays disabled until a search finds something, so the blank placeholder entry cannot be
  // selected.
  ListSeriales->setEnabled(false);
  layout->addWidget(ListSeriales, 1);
  layout->setSpacing(2);

  auto* buttons = new QHBoxLayout;
  buttons->addStretch(1);
  B_Imprimir = new QPushButton("&Imprimir", this);
  B_Imprimir->setObjectName("B_Imprimir");
  B_Salir = new QPushButton("&Salir", this);
  B_Salir->setObjectName("B_Salir");
  buttons->addWidget(B_Imprimir);
  buttons->addWidget(B_Salir);
  layout->addLayout(buttons);
  qzMeter = AddStatusMeter(*this, *layout);

  connect(B_Buscar, &QPushButton::clicked, this, &TKelvoConsultaSerialesForm::FindSeriales);
  connect(B_Imprimir, &QPushButton::clicked, this, &TKelvoConsultaSerialesForm::Imprimir);
  connect(B_Salir, &QPushButton::clicked, this, &TKelvoConsultaSerialesForm::CloseWindow);
  connect(ListSeriales, &QListWidget::currentRowChanged, this, &TKelvoConsultaSerialesForm::ShowProducto);
  EditSerial->installEventFilter(this);
}

// Has to be called before the window is shown, since showEvent is what reads both values. Setting
// it at all, even to true, marks the window as opened from a document.
void TKelvoConsultaSerialesForm::SetManageSeriales(bool manage) {
  manage_seriales_ = manage;
  from_document_ = true;
}

void TKelvoConsultaSerialesForm::showEvent(QShowEvent* event) {
  TEForm::showEvent(event);
  B_Imprimir->setEnabled(false);
  EditSerial->setFocus();
  // Without a document the test is skipped and the serial table is not refreshed here. With
  // ManageSeriales false the answer is false whatever the table holds, so the window closes.
  if (from_document_ && !ExistenSerialesCreados(manage_seriales_)) {
    // A document window shows the window only when there is something to
    // search; the areas this window opened are closed without a message.
    from_document_ = false;
    CloseFileSeriales();
    // Deferred to the event loop, so that the window is closed after this show event has returned
    // and not in the middle of being shown.
    QTimer::singleShot(0, this, [this] { done(mrCancel); });
  }
}

bool TKelvoConsultaSerialesForm::FormEventFilter(QObject* watched, QEvent* event) {
  if (watched == EditSerial && event->type() == QEvent::MouseButtonDblClick) {
    FindSeriales();
    return true;
  }
  return TEForm::FormEventFilter(watched, event);
}

// An area that is not open counts as having no serials. The refresh comes before the look at
// `check`, so the table is brought up to date even when the answer is already settled.
bool TKelvoConsultaSerialesForm::ExistenSerialesCreados(bool check) {
  nuxtor::TNUXTORTable& seriales = modules_.InventarioFiles.FS_SERIALES;
  if (!seriales.Active()) return false;
  seriales.Refresh();
  if (!check) return false;
  return !seriales.IsEmpty();
}

void TKelvoConsultaSerialesForm::CloseFileSeriales() {
  if (OpenClient) modules_.ClientesFiles.ClientesCloseFiles();
  if (OpenProv) modules_.ProveedoresFiles.ProveedoresCloseFiles();
  if (OpenInvent) modules_.InventarioFiles.InventarioCloseFiles();
  // Clearing the flags makes a second call harmless: showEvent and the destructor may both get
  // here.
  OpenClient = OpenProv = OpenInvent = false;
}

// Empties the list and Rows first, so that a search that fails or finds nothing leaves no
// movements of the previous serial behind.
void TKelvoConsultaSerialesForm::FindSeriales() {
  ListSeriales->clear();
  Rows.clear();
  // Placeholder for the empty result. Rows has no element for it, so the delegate draws no text
  // and ShowProducto ignores its row.
  ListSeriales->addItem(QString());
  ListSeriales->setEnabled(false);
  const std::string serial = EditSerial->text().trimmed().toStdString();
  std::vector<TRegConsulta> found;
  // An empty field runs no search and ends in the same message as an unknown serial; AntSerial
  // then keeps its earlier value.
  if (!serial.empty()) {
    AntSerial = serial;
    if (CheckHistorico->isChecked()) {
      qzMeter->setValue(0);
      qzMeter->setVisible(true);
      try {
        trace_.FindHistorico(serial, found, [this](int position) { qzMeter->setValue(position); });
      } catch (...) {
        // The meter is hidden on failure as well, then the exception goes on to the caller.
        qzMeter->setVisible(false);
        throw;
      }
      qzMeter->setVisible(false);
    } else {
      trace_.FindLocales(modules_.InventarioFiles.FS_SERIALES, serial, found);
    }
  }
  if (!found.empty()) {
    ListSeriales->clear();
    ListSeriales->setEnabled(true);
    // Rows must be filled before setCurrentRow below, which triggers ShowProducto and reads the
    // first product from it.
    Rows = std::move(found);
    // The delegate takes its columns from Rows, not from this entry text.
    for (const TRegConsulta& row : Rows) ListSeriales->addItem(QString::fromStdString(FechaEntrada(row)));
    ListSeriales->setCurrentRow(0);
    ListSeriales->setFocus();
  } else {
    MessageDlg("Serial no registrado.", mtInformation, mbOK);
    EditSerial->setFocus();
    Label_Producto->setVisible(false);
  }
  B_Imprimir->setEnabled(!Rows.empty());
}

// The row is -1 when the list loses its current entry, for example on clear; the caption then
// keeps its last text.
void TKelvoConsultaSerialesForm::ShowProducto(int row) {
  if (row < 0 || static_cast<std::size_t>(row) >= Rows.size()) return;
  Label_Producto->setText(QString::fromStdString(Rows[static_cast<std::size_t>(row)].Producto));
  Label_Producto->setVisible(true);
}

void TKelvoConsultaSerialesForm::Imprimir() {
  if (Rows.empty()) return;
  TPrinterCatalogue& catalogue = TPrinterCatalogue::Shared();
  int copies = 1, from = 0, to = 0;
  {
    TSelectPrinter chooser(catalogue, this);
    if (chooser.exec() != mrOk) return;
    copies = chooser.NumCopies;
    from = chooser.FromPage;
    to = chooser.ToPage;
  }
  try {
    FontTextMeasurer measurer;
    TKelvoReporteSerialesForm report(measurer);
    // The serial searched last, not the field's present text, which may have been edited since and
    // would not match Rows.
    report.Serial = AntSerial;
    // The caption holds the product of the entry selected last, as ShowProducto set it.
    report.Producto = Label_Producto->text().toStdString();
    report.Items = Rows;
    catalogue.PrintPages(report.Prepare(), QString(), QStringLiteral("Consulta de Seriales"), copies, from, to);
  } catch (const std::exception& error) {
    MessageDlg(error.what(), mtError, mbOK);
  }
}
