// The exchange window's stock consultation (mode 7, page TabProductos) and
// the preview of a received document's items (tag 34).
#include <algorithm>

#include <QFont>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStackedWidget>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "core/pascal_format.h"
#include "core/prompt_service.h"
#include "core/qt_text.h"
#include "core/shell/leaf_chooser.h"
#include "core/system_messages.h"
#include "core/settings.h"
#include "exchange/exchange_folders.h"
#include "exchange/exchange_text.h"
#include "exchange/preliminar_sucursal_form.h"
#include "exchange/stock_consultation.h"
#include "exchange/sucursal_unit_form.h"
#include "printing/report/text_measurer.h"

namespace {

// The list's header: caption and fixed width of each section.
constexpr struct {
  // Holds UTF-8 bytes, as the accent in "Ult.Actualización" needs; BuildConsultaExistencias turns
  // it into a QString with fromUtf8.
  const char* Caption;
  // In pixels. The list takes it as a minimum, and the totals row reuses it to place its labels
  // under the figures.
  int Width;
} kSecciones[] = {{"Sucursal", 257}, {"Ex.Local", 75}, {"Ex.Sucursal", 75}, {"Diferencia", 75},
                  {"Ult.Actualización", 100}};

// Takes the detailed quantity first and the plain stock second, the order FormatExistencia expects
// after its flag. Both are Currency, so swapping them would still compile.
QString Figura(Currency detailed, Currency stock) { return Q(FormatExistencia(false, detailed, stock)); }

}  // namespace

// Builds the page with its fields empty. Nothing is consulted here: the handlers connected below
// test ConsultaExistencia, which InitConsultaExistencia raises, or run on a click.
QWidget* TqzSucursalUnitForm::BuildConsultaExistencias() {
  auto* page = new QWidget(MainPage);
  page->setObjectName("TabProductos");
  auto* layout = new QVBoxLayout(page);
  auto* top = new QHBoxLayout;
  auto* label = new QLabel(QStringLiteral("&Producto:"), page);
  EditProductos = new QLineEdit(page);
  EditProductos->setObjectName("EditProductos");
  EditProductos->setMaxLength(30);
  label->setBuddy(EditProductos);
  B_Productos = new QPushButton(QStringLiteral("..."), page);
  B_Productos->setObjectName("B_Productos");
  B_Productos->setProperty("Tag", 2);
  // In a dialog, Enter in the field would otherwise press this button and open the chooser as well
  // as finishing the edit.
  B_Productos->setAutoDefault(false);
  Label9 = new QLabel(page);
  Label9->setObjectName("Label9");
  top->addWidget(label);
  top->addWidget(EditProductos);
  top->addWidget(B_Productos);
  top->addWidget(Label9, 1);
  layout->addLayout(top);
  // Enter and then leaving the field finish the same edit: one consultation.
  connect(EditProductos, &QLineEdit::editingFinished, this, [this] {
    // The property holds the text of the last consultation. Enter on "A1" consults it; leaving the
    // field afterwards finds "A1" again and does nothing.
    if (ConsultaExistencia && EditProductos->text() != EditProductos->property("Consultado").toString())
      GetExistenciasSucursales();
  });
  connect(B_Productos, &QPushButton::clicked, this, [this] { ElegirProducto(); });

  ListaProductos = new QTreeWidget(page);
  ListaProductos->setObjectName("ListaProductos");
  ListaProductos->setRootIsDecorated(false);
  ListaProductos->setProperty("Tag", 1);
  QStringList captions;
  for (const auto& section : kSecciones) captions << QString::fromUtf8(section.Caption);
  ListaProductos->setHeaderLabels(captions);
  QHeaderView* header = ListaProductos->header();
  header->setStretchLastSection(false);
  header->setSectionsMovable(false);
  for (int i = 0; i < static_cast<int>(std::size(kSecciones)); ++i) {
    header->setSectionResizeMode(i, QHeaderView::Fixed);
    // Never narrower than its title at the user's font.
    header->resizeSection(i, std::max(kSecciones[i].Width, header->sectionSizeHint(i)));
  }
  layout->addWidget(ListaProductos);

  // The totals under their columns.
  auto* totals = new QHBoxLayout;
  totals->setSpacing(1);
  totals->addSpacing(kSecciones[0].Width);
  // Pairs the address of each label member with its object name and column width, so one loop body
  // creates the three labels and stores them in the form.
  for (auto [target, name, width] : {std::tuple{&Label5, "Label5", kSecciones[1].Width},
                                     std::tuple{&Label10, "Label10", kSecciones[2].Width},
                                     std::tuple{&Label11, "Label11", kSecciones[3].Width}}) {
    *target = new QLabel(page);
    (*target)->setObjectName(name);
    (*target)->setFixedWidth(width);
    (*target)->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    totals->addWidget(*target);
  }
  totals->addStretch();
  layout->addLayout(totals);

  auto* buttons = new QHBoxLayout;
  buttons->addStretch();
  B_SalirProductos = Button(QStringLiteral("&Salir"), 13, page);
  B_SalirProductos->setObjectName("B_SalirProductos");
  buttons->addWidget(B_SalirProductos);
  layout->addLayout(buttons);
  return page;
}

// Enters the consultation mode, or returns -1 without changing page when the stock file is not
// found. ExisteEnSucursales also fills the path that the message shows.
int TqzSucursalUnitForm::InitConsultaExistencia() {
  std::string path;
  if (!ExisteEnSucursales(std::string(FSUC_EXISTFILE), path)) {
    AvisarPagina = false;
    MessageDlg("No existe el archivo " + path + ".", mtError, mbOK);
    return -1;
  }
  // Raised before the page is shown, since finishing an edit or choosing a product triggers no
  // consultation while it is false.
  ConsultaExistencia = true;
  MainPage->setCurrentIndex(kTabConsulta);
  GetExistenciasSucursales();
  EditProductos->setFocus();
  // The menu's option, as every mode answers it.
  return ActivePagina;
}

// Empties the page, asks the free function of the same name for the product's stock, and fills the
// list and totals from its answer. It works on whatever text the field holds, even none.
void TqzSucursalUnitForm::GetExistenciasSucursales() {
  // Recorded before anything else: the message box below can take the focus from the field, and
  // the finished edit would then start a second consultation inside this one.
  EditProductos->setProperty("Consultado", EditProductos->text());
  ListaProductos->clear();
  ListaProductos->setEnabled(false);
  for (QLabel* total : {Label5, Label10, Label11}) total->clear();
  Label9->clear();
  // The leading :: is required, because inside the class the plain name finds this method, which
  // takes no argument.
  const TConsultaExistencia consulta = ::GetExistenciasSucursales(EditProductos->text().toStdString());
  // A message does not end the consultation; whatever rows and description came with it are still
  // shown.
  if (!consulta.Mensaje.empty()) MessageDlg(consulta.Mensaje, mtInformation, mbOK);
  Label9->setText(Q(consulta.Descripcion));
  QFont bold = ListaProductos->font();
  bold.setBold(true);
  for (const TExistenciaNodo& row : consulta.Filas) {
    auto* item = new QTreeWidgetItem(ListaProductos);
    item->setText(0, Q(row.Descripcion));
    item->setText(1, Figura(row.ExistLocalD, row.ExistLocal));
    // The local row has no branch to compare with, so its branch and difference cells stay blank.
    if (!row.IsLocal) {
      item->setText(2, Figura(row.ExistDetalle, row.Existencia));
      // Local minus branch: 10 here and 4 there gives 6, and a negative figure means the branch
      // holds more.
      item->setText(3, Figura(row.ExistLocalD - row.ExistDetalle, row.ExistLocal - row.Existencia));
    }
    item->setText(4, row.UltActualizacion > 0 ? Q(DateToStr(row.UltActualizacion)) : QString());
    for (int column = 1; column <= 3; ++column) item->setTextAlignment(column, Qt::AlignRight | Qt::AlignVCenter);
    if (row.IsLocal)
      for (int column = 0; column < ListaProductos->columnCount(); ++column) item->setFont(column, bold);
  }
  ListaProductos->setEnabled(!consulta.Filas.empty());
  // Totals depend on the description, not on the rows: a product with a description but no rows
  // shows its totals over a disabled list.
  const bool shown = !consulta.Descripcion.empty();
  if (shown) {
    const TTotalesExistencia& t = consulta.Totales;
    Label5->setText(Figura(t.LocalD, t.Local));
    Label10->setText(Figura(t.ReportadaD, t.Reportada));
    Label11->setText(Figura(t.DiferenciaD, t.Diferencia));
  }
  for (QLabel* total : {Label5, Label10, Label11}) total->setVisible(shown);
}

void TqzSucursalUnitForm::ElegirProducto() {
  const TLeafChoice choice =
      ChooseFromLeaf(this, "TKelvoInfoInventarioForm", {{QStringLiteral("Title"), QStringLiteral("Inventario")}});
  // Leaving the chooser without a choice keeps the typed text and the current list.
  if (!choice.Chosen()) return;
  EditProductos->setText(choice.RecFile);
  // Setting the text from code does not emit editingFinished, so the consultation has to be
  // started here.
  if (ConsultaExistencia) GetExistenciasSucursales();
}

void TqzSucursalUnitForm::PreliminarDocumento() {
  if (ItemsDocumento.empty()) {
    UsersMessage(9);
    return;
  }
  // Declared before the report that receives it, so it is destroyed after the report.
  FontTextMeasurer measurer;
  TKelvoPreliminarSucursalForm report(measurer);
  report.Titulo = TituloDocumento;
  report.Items = ItemsDocumento;
  report.Preview();
}
