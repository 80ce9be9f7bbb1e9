// TqzSucursalUnitForm's export pages at the head office: prices and
// products (mode 5: TabPrecios, TabFiltros, TabProductos, tags 12-16) and
// documents (mode 8: TabExportar with the export fields of TabOperaciones,
// tags 17, 18, 26-28), over TPriceExport / MakeCriptFile and
// TDocumentExport; the packages then travel by each branch's method.
#include <algorithm>
#include <filesystem>
#include <set>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QStackedWidget>
#include <QVBoxLayout>

#include "core/data/data_modules.h"
#include "core/date_time.h"
#include "core/path_mapper.h"
#include "core/prompt_service.h"
#include "core/shell/leaf_chooser.h"
#include "core/settings.h"
#include "core/shell/document_browser.h"
#include "core/under_construction.h"
#include "core/widgets/kelvo_date_edit.h"
#include "documents/posting/posting_support.h"
#include "engine/dataset/nuxtor_table.h"
#include "exchange/branch_document_posting.h"
#include "exchange/document_package_export.h"
#include "exchange/exchange_folders.h"
#include "exchange/package_transport.h"
#include "exchange/price_package_export.h"
#include "exchange/sucursal_unit_form.h"
#include "printing/document_mailer.h"
#include "printing/print_job.h"

namespace {

// The code a browser `leaf` chose into `edit` (the browser says when it is
// not available).
void ElegirCodigo(QWidget* owner, const char* leaf, const char* title, QLineEdit* edit) {
  const TLeafChoice choice = ChooseFromLeaf(owner, leaf, {{QStringLiteral("Title"), QString::fromUtf8(title)}});
  if (choice.Chosen()) edit->setText(choice.RecFile);
}

std::string Text(const QLineEdit* edit) { return edit->text().trimmed().toStdString(); }

std::string DataFolder() {
  const TKelvoSettings& s = Settings();
  const std::string data = ResolvePath(s.DATABASEPATH + s.DATAPATH);
  return data.ends_with('/') ? data : data + "/";
}

// The ticked branches of a check list, in list order.
std::vector<TPriceBranch> Marcadas(const QListWidget* list) {
  std::vector<TPriceBranch> branches;
  for (int i = 0; i < list->count(); ++i) {
    const QListWidgetItem* item = list->item(i);
    if (item->checkState() != Qt::Checked) continue;
    branches.push_back({item->data(Qt::UserRole).toInt(), item->data(Qt::UserRole + 1).toString().toStdString()});
  }
  return branches;
}

QLineEdit* Edit(const char* name, QWidget* parent, int length = 30) {
  auto* edit = new QLineEdit(parent);
  edit->setObjectName(name);
  edit->setMaxLength(length);
  return edit;
}

// A price title as a check box caption: "Precio 1 :" → "Precio 1".
QString TituloPrecio(std::string title) {
  while (!title.empty() && (title.back() == ':' || title.back() == '.' || title.back() == ' ')) title.pop_back();
  return QString::fromStdString(title);
}

// The document browser for one kind: the purchase browser for purchase
// kinds, the stored-documents browser for the others; status 4 for the
// kinds taken only in transit, else the processed ones.
TDocumentBrowserResult ElegirDocumento(QWidget* owner, int kind) {
  const CheckedType status{SoloStatus4(kind) ? 4 : 2};
  const auto fill = [&](TDocumentBrowserRequest& request) {
    request.SourceName = "Información de " + GetTipo(kind);
    request.ActualOperacion = static_cast<TOpInventario>(kind);
    request.EnabledOpt = request.CheckedOpt = CheckedType{kind};
    request.EnabledStatus = request.CheckedStatus = status;
  };
  if (TransaccionesdeCompras.Contains(kind)) {
    TPurchaseBrowserRequest request;
    fill(request);
    request.HidePendientes = true;
    return ChoosePurchaseDocument(owner, request);
  }
  TDocumentBrowserRequest request;
  fill(request);
  return ChooseStoredDocument(owner, request);
}

}  // namespace

TqzSucursalUnitForm::~TqzSucursalUnitForm() = default;

void TqzSucursalUnitForm::SetPagina(int index, QWidget* page) {
  QWidget* old = MainPage->widget(index);
  MainPage->insertWidget(index, page);
  if (old != nullptr) {
    MainPage->removeWidget(old);
    delete old;
  }
}

QWidget* TqzSucursalUnitForm::Pagina(const char* name, QVBoxLayout*& layout) {
  auto* page = new QWidget(MainPage);
  page->setObjectName(name);
  layout = new QVBoxLayout(page);
  return page;
}

void TqzSucursalUnitForm::Botones(QVBoxLayout* layout, QWidget* page,
                                  std::initializer_list<std::pair<const char*, int>> buttons) {
  auto* row = new QHBoxLayout;
  row->addStretch();
  for (const auto& [caption, tag] : buttons) row->addWidget(Button(QString::fromUtf8(caption), tag, page));
  layout->addLayout(row);
}

void TqzSucursalUnitForm::Progreso(QVBoxLayout* layout, QWidget* page, QLabel*& status, QProgressBar*& meter) {
  status = new QLabel(page);
  meter = new QProgressBar(page);
  meter->setVisible(false);
  layout->addWidget(status);
  layout->addWidget(meter);
}

QLineEdit* TqzSucursalUnitForm::CampoConBoton(QFormLayout* form, QWidget* page, const char* name, const char* caption,
                                              const std::function<void()>& pick) {
  auto* row = new QHBoxLayout;
  QLineEdit* edit = Edit(name, page);
  auto* picker = new QPushButton(QStringLiteral("..."), page);
  picker->setAutoDefault(false);
  connect(picker, &QPushButton::clicked, this, pick);
  row->addWidget(edit);
  row->addWidget(picker);
  auto* label = new QLabel(QString::fromUtf8(caption), page);
  label->setBuddy(edit);
  form->addRow(label, row);
  return edit;
}

void TqzSucursalUnitForm::BuildEnvioPages() {
  SetPagina(kTabPrecios, BuildPrecios());
  SetPagina(kTabFiltros, BuildFiltros());
  SetPagina(kTabProductos, BuildProductos());
  SetPagina(kTabExportar, BuildExportar());
  BuildOperacionesExportar();
  SetPagina(kTabDetalleOperacion, BuildDetalleOperacion());
  SetPagina(kTabDetalleDocumento, BuildDetalleDocumento());
}

QWidget* TqzSucursalUnitForm::BuildPrecios() {
  TPreciosUi& u = Precios;
  QVBoxLayout* layout = nullptr;
  QWidget* page = Pagina("TabPrecios", layout);
  auto* top = new QHBoxLayout;
  auto* sucursales = new QVBoxLayout;
  auto* label = new QLabel(QStringLiteral("Sucursa&les:"), page);
  u.CheckSucursales = new QListWidget(page);
  u.CheckSucursales->setObjectName("CheckSucursales");
  label->setBuddy(u.CheckSucursales);
  sucursales->addWidget(label);
  sucursales->addWidget(u.CheckSucursales);
  top->addLayout(sucursales);
  auto* precios = new QGroupBox(QStringLiteral("Precios"), page);
  auto* grid = new QGridLayout(precios);
  for (std::size_t i = 0; i < u.CheckPrecio.size(); ++i) {
    u.CheckPrecio[i] = new QCheckBox(QStringLiteral("Precio%1").arg(i + 1), precios);
    u.CheckPrecio[i]->setObjectName(QStringLiteral("CheckPrecio%1").arg(i + 1));
    u.CheckPrecio[i]->setChecked(true);
    grid->addWidget(u.CheckPrecio[i], static_cast<int>(i % 3), static_cast<int>(i / 3));
  }
  top->addWidget(precios);
  layout->addLayout(top);
  const auto check = [&](const char* name, const char* caption) {
    auto* box = new QCheckBox(QString::fromUtf8(caption), page);
    box->setObjectName(name);
    layout->addWidget(box);
    return box;
  };
  u.CheckCostos = check("CheckCostos", "Incluir &costos de los productos");
  u.CheckOferta = check("CheckOferta", "Incluir &Oferta(s) de los productos");
  u.CheckPresentaciones = check("CheckPresentaciones", "Incluir &presentaciones de los productos");
  auto* oferta = new QHBoxLayout;
  u.LabelOferta = new QLabel(QStringLiteral("Seleccione Descripción de la Oferta :"), page);
  u.EditOferta = Edit("EditOferta", page, 50);
  u.B_Ofertas = new QPushButton(QStringLiteral("..."), page);
  u.B_Ofertas->setObjectName("B_Ofertas");
  u.B_Ofertas->setAutoDefault(false);
  u.LComboOfertas = new QComboBox(page);
  u.LComboOfertas->setObjectName("LComboOfertas");
  u.LComboOfertas->setVisible(false);
  u.LabelOferta->setBuddy(u.EditOferta);
  for (QWidget* w : std::initializer_list<QWidget*>{u.LabelOferta, u.EditOferta, u.B_Ofertas, u.LComboOfertas}) {
    oferta->addWidget(w);
    w->setEnabled(false);
  }
  layout->addLayout(oferta);
  connect(u.CheckOferta, &QCheckBox::toggled, this, [this](bool on) {
    for (QWidget* w : std::initializer_list<QWidget*>{Precios.LabelOferta, Precios.EditOferta, Precios.B_Ofertas,
                                                      Precios.LComboOfertas}) {
      w->setEnabled(on);
    }
  });
  connect(u.B_Ofertas, &QPushButton::clicked, this, [this] { LeerOfertas(); });
  auto* form = new QFormLayout;
  u.EditDocumento = CampoConBoton(form, page, "EditDocumento", "Documento de co&mpra:", [this] {
    const TDocumentBrowserResult chosen = ElegirDocumento(this, _Compras);
    if (!chosen.Chosen) return;
    Precios.EditDocumento->setText(QString::fromStdString(chosen.Chosen->U_Code));
    Precios.KeyDocumento = chosen.Chosen->NAutoInc;
  });
  connect(u.EditDocumento, &QLineEdit::textEdited, this, [this] { Precios.KeyDocumento = 0; });
  u.EditDesde = CampoConBoton(form, page, "EditDesde", "&Desde el código:", [this] {
    ElegirCodigo(this, "TKelvoInfoInventarioForm", "Inventario", Precios.EditDesde);
  });
  u.EditHasta = CampoConBoton(form, page, "EditHasta", "&Hasta el código:", [this] {
    ElegirCodigo(this, "TKelvoInfoInventarioForm", "Inventario", Precios.EditHasta);
  });
  layout->addLayout(form);
  Progreso(layout, page, u.Status, u.Meter);
  Botones(layout, page, {{"&Filtros", 13}, {"&Inicio", 16}, {"&Salir", 20}});
  return page;
}

QWidget* TqzSucursalUnitForm::BuildFiltros() {
  TPreciosUi& u = Precios;
  QVBoxLayout* layout = nullptr;
  QWidget* page = Pagina("TabFiltros", layout);
  auto* selectiva = new QGroupBox(QStringLiteral("Exportación Selectiva"), page);
  auto* row = new QHBoxLayout(selectiva);
  u.RadioExportar[0] = new QRadioButton(QStringLiteral("Si"), selectiva);
  u.RadioExportar[1] = new QRadioButton(QStringLiteral("No"), selectiva);
  u.RadioExportar[1]->setChecked(true);
  u.B_Seleccion = Button(QStringLiteral("S&elección"), 14, selectiva);
  u.B_Seleccion->setEnabled(false);
  connect(u.RadioExportar[0], &QRadioButton::toggled, u.B_Seleccion, &QPushButton::setEnabled);
  row->addWidget(u.RadioExportar[0]);
  row->addWidget(u.RadioExportar[1]);
  row->addWidget(u.B_Seleccion);
  layout->addWidget(selectiva);
  auto* activos = new QGroupBox(QStringLiteral("Activos"), page);
  activos->setObjectName("GroupBoxActivos");
  auto* arow = new QHBoxLayout(activos);
  const char* const estados[3] = {"Si", "No", "Todos"};
  for (std::size_t i = 0; i < 3; ++i) {
    u.GroupBoxActivos[i] = new QRadioButton(QString::fromUtf8(estados[i]), activos);
    arow->addWidget(u.GroupBoxActivos[i]);
  }
  u.GroupBoxActivos[2]->setChecked(true);
  layout->addWidget(activos);
  auto* clases = new QHBoxLayout;
  const char* const tipos[3] = {"P&roductos", "Servici&os", "&Compuestos"};
  for (std::size_t i = 0; i < 3; ++i) {
    u.T[i] = new QCheckBox(QString::fromUtf8(tipos[i]), page);
    u.T[i]->setObjectName(QStringLiteral("T%1").arg(i + 1));
    u.T[i]->setChecked(true);
    clases->addWidget(u.T[i]);
  }
  layout->addLayout(clases);
  auto* form = new QFormLayout;
  u.Combo_Moneda = new QComboBox(page);
  u.Combo_Moneda->setObjectName("Combo_Moneda");
  u.Combo_Moneda->addItems({QStringLiteral("Todas"), QStringLiteral("Nacional"), QStringLiteral("Extranjera")});
  form->addRow(QStringLiteral("&Moneda:"), u.Combo_Moneda);
  u.Edit_Categorias = CampoConBoton(form, page, "Edit_Categorias", "&Departamento:", [this] {
    ElegirCodigo(this, "TKelvoInfoCategoriaForm", "Departamentos", Precios.Edit_Categorias);
  });
  u.Edit_Proveedor = CampoConBoton(form, page, "Edit_Proveedor", "&Proveedor:", [this] {
    ElegirCodigo(this, "TKelvoInfoProveedoresForm", "Proveedores", Precios.Edit_Proveedor);
  });
  u.Edit_SubCategoria = Edit("Edit_SubCategoria", page);
  form->addRow(QStringLiteral("Su&bcategoría:"), u.Edit_SubCategoria);
  u.Edit_Modelo = Edit("Edit_Modelo", page);
  form->addRow(QStringLiteral("Mode&lo:"), u.Edit_Modelo);
  u.Edit_Marca = Edit("Edit_Marca", page);
  form->addRow(QStringLiteral("Marca:"), u.Edit_Marca);
  u.Edit_Unidad = Edit("Edit_Unidad", page);
  form->addRow(QStringLiteral("&Unidad:"), u.Edit_Unidad);
  layout->addLayout(form);
  Botones(layout, page, {{"&Aceptar", 12}});
  return page;
}

QWidget* TqzSucursalUnitForm::BuildProductos() {
  TPreciosUi& u = Precios;
  QVBoxLayout* layout = nullptr;
  QWidget* page = Pagina("TabProductos", layout);
  auto* row = new QHBoxLayout;
  auto* label = new QLabel(QStringLiteral("&Producto:"), page);
  u.EditProductos = Edit("EditProductos", page);
  label->setBuddy(u.EditProductos);
  auto* picker = new QPushButton(QStringLiteral("..."), page);
  picker->setAutoDefault(false);
  connect(picker, &QPushButton::clicked, this, [this] {
    ElegirCodigo(this, "TKelvoInfoInventarioForm", "Inventario", Precios.EditProductos);
    IncluirProductoNuevo(Text(Precios.EditProductos));
  });
  u.Label9 = new QLabel(page);
  u.Label9->setObjectName("Label9");
  row->addWidget(label);
  row->addWidget(u.EditProductos);
  row->addWidget(picker);
  row->addWidget(u.Label9, 1);
  layout->addLayout(row);
  connect(u.EditProductos, &QLineEdit::returnPressed, this, [this] { IncluirProductoNuevo(Text(Precios.EditProductos)); });
  connect(u.EditProductos, &QLineEdit::textChanged, this, [this] { Precios.Label9->clear(); });
  u.ListaProductos = new QListWidget(page);
  u.ListaProductos->setObjectName("ListaProductos");
  u.ListaProductos->addItem(QString());
  u.ListaProductos->setEnabled(false);
  layout->addWidget(u.ListaProductos);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch();
  u.B_Eliminar = Button(QStringLiteral("&Eliminar"), 15, page);
  u.B_Eliminar->setEnabled(false);
  buttons->addWidget(u.B_Eliminar);
  buttons->addWidget(Button(QStringLiteral("&Salir"), 13, page));
  layout->addLayout(buttons);
  return page;
}

void TqzSucursalUnitForm::IncluirProductoNuevo(const std::string& code) {
  if (code.empty() || Modules == nullptr) return;
  TPreciosUi& u = Precios;
  for (int i = 0; u.ListaProductos->isEnabled() && i < u.ListaProductos->count(); ++i) {
    if (u.ListaProductos->item(i)->data(Qt::UserRole).toString().toStdString() == code) return;
  }
  nuxtor::TNUXTORTable& products = Modules->InventarioFiles.FI_INVENTARIOS;
  posting::TTableOpen open(Modules->SistemaFiles, products, "Sinventario" + Settings().PREFIJOINV);
  products.SetIndexName("");
  if (!products.FindKey({nuxtor::Variant(code)})) {
    MessageDlg("No existe el producto " + code + ".", mtInformation, mbOK);
    return;
  }
  const std::string description = products.FieldByName("FI_DESCRIPCION")->AsString();
  if (!u.ListaProductos->isEnabled()) {
    u.ListaProductos->clear();
    u.ListaProductos->setEnabled(true);
  }
  auto* item = new QListWidgetItem(QString::fromStdString(code + " - " + description), u.ListaProductos);
  item->setData(Qt::UserRole, QString::fromStdString(code));
  u.EditProductos->clear();
  u.Label9->setText(QString::fromStdString(description));
  u.B_Eliminar->setEnabled(true);
}

void TqzSucursalUnitForm::LeerOfertas() {
  if (Modules == nullptr) return;
  std::set<std::string> descriptions;
  nuxtor::TNUXTORTable& offers = Modules->InventarioFiles.FII_OFERTAS;
  posting::TTableOpen open(Modules->SistemaFiles, offers, "SInvOferta");
  for (offers.First(); !offers.Eof(); offers.Next()) {
    if (offers.FieldByName("FO_VISIBLE")->AsBoolean() && offers.FieldByName("FO_STATUS")->AsBoolean() &&
        offers.FieldByName("FO_TIPOOFERTA")->AsInteger() == 0) {
      descriptions.insert(offers.FieldByName("FO_DESCRIPCION")->AsString());
    }
  }
  if (descriptions.empty()) {
    MessageDlg("Archivo sin información.", mtConfirmation, mbOK);
    Precios.B_Ofertas->setEnabled(false);
    return;
  }
  Precios.LComboOfertas->clear();
  for (const std::string& d : descriptions) Precios.LComboOfertas->addItem(QString::fromStdString(d));
  Precios.EditOferta->setVisible(false);
  Precios.B_Ofertas->setVisible(false);
  Precios.LComboOfertas->setVisible(true);
  Precios.LComboOfertas->setFocus();
}

QWidget* TqzSucursalUnitForm::BuildExportar() {
  TEnvioUi& u = Envio;
  QVBoxLayout* layout = nullptr;
  QWidget* page = Pagina("TabExportar", layout);
  auto* form = new QFormLayout;
  u.FechaDesde = new TKelvoDateEdit(page);
  u.FechaDesde->setObjectName("FechaDesde");
  u.FechaHasta = new TKelvoDateEdit(page);
  u.FechaHasta->setObjectName("FechaHasta");
  form->addRow(QStringLiteral("&Desde:"), u.FechaDesde);
  form->addRow(QStringLiteral("&Hasta:"), u.FechaHasta);
  layout->addLayout(form);
  auto* label = new QLabel(QStringLiteral("Sucursa&les:"), page);
  u.CheckSucursales = new QListWidget(page);
  u.CheckSucursales->setObjectName("CheckSucursales");
  label->setBuddy(u.CheckSucursales);
  layout->addWidget(label);
  layout->addWidget(u.CheckSucursales);
  Progreso(layout, page, u.Status, u.Meter);
  Botones(layout, page, {{"&Filtros", 18}, {"&Inicio", 17}, {"&Salir", 20}});
  return page;
}

void TqzSucursalUnitForm::BuildOperacionesExportar() {
  // A number field and its picker under each document group of
  // TabOperaciones; shown in the document export only.
  const std::array<int, 3> first = {0, 4, 9};
  const char* const names[3] = {"DocInventario", "DocCompra", "DocVentas"};
  for (std::size_t g = 0; g < 3; ++g) {
    auto* group = qobject_cast<QGroupBox*>(CheckOperaciones[static_cast<std::size_t>(first[g])]->parentWidget());
    auto* column = qobject_cast<QVBoxLayout*>(group->layout());
    auto* row = new QHBoxLayout;
    Envio.DocGrupo[g] = Edit(names[g], group);
    Envio.InfoGrupo[g] = Button(QStringLiteral("..."), 26 + static_cast<int>(g), group);
    row->addWidget(Envio.DocGrupo[g]);
    row->addWidget(Envio.InfoGrupo[g]);
    column->addLayout(row);
    Envio.DocGrupo[g]->setVisible(false);
    Envio.InfoGrupo[g]->setVisible(false);
    connect(Envio.DocGrupo[g], &QLineEdit::textEdited, this, [this, g] { Envio.AutoGrupo[g] = 0; });
  }
  for (std::size_t i = 0; i < kExportKinds.size(); ++i) {
    connect(CheckOperaciones[i], &QCheckBox::toggled, this, [this, i] {
      if (ActivePagina == kTabExportar) RevisarCheck(GrupoDeExportacion(i));
    });
  }
  Envio.GrupoBancos = CheckOperaciones[15]->parentWidget();
}

bool TqzSucursalUnitForm::LoadSucursales(QListWidget* list) {
  list->clear();
  try {
    nuxtor::TNUXTORTable reg;
    AbrirRegistroSucursales(reg);
    for (const TSucursalListada& row : ListarSucursales(reg)) {
      const std::string& code = row.Codigo;
      const std::string& name = row.Nombre;
      auto* item = new QListWidgetItem(QString::fromStdString(name), list);
      item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable);
      item->setCheckState(Qt::Unchecked);
      item->setData(Qt::UserRole, std::atoi(code.c_str()));
      item->setData(Qt::UserRole + 1, QString::fromStdString(name));
      item->setToolTip(QString::fromStdString(code));
    }
    reg.Close();
  } catch (const std::exception&) {
  }
  return list->count() > 0;
}

int TqzSucursalUnitForm::OkLoadEnvio(int page) {
  if (Modules == nullptr) {
    AvisarPagina = false;
    OpcionEnConstruccion(21);
    return -1;
  }
  if (page == kTabPrecios) {
    TipoOperacion = 100;
    if (!LoadSucursales(Precios.CheckSucursales)) return -1;
    // InitPreciosComponentes: the company's price titles; a level without
    // one is not offered.
    for (std::size_t i = 0; i < Precios.CheckPrecio.size(); ++i) {
      const QString title = TituloPrecio(Settings().PreciosInv[i]);
      Precios.CheckPrecio[i]->setText(title);
      Precios.CheckPrecio[i]->setVisible(!title.isEmpty());
    }
    MainPage->setCurrentIndex(kTabPrecios);
    Precios.CheckSucursales->setFocus();
    return page;
  }
  TipoOperacion = 110;
  if (!LoadSucursales(Envio.CheckSucursales)) return -1;
  // InitExportacion
  TDateTime today = posting::FechaSistemaDate();
  int year = 0, month = 0, day = 0;
  DecodeDate(today, year, month, day);
  Envio.FechaDesde->SetDate(EncodeDate(year, month, 1));
  Envio.FechaHasta->SetDate(today);
  for (std::size_t i = 0; i < CheckOperaciones.size(); ++i) CheckOperaciones[i]->setChecked(i <= 2);
  for (std::size_t g = 0; g < 3; ++g) {
    Envio.DocGrupo[g]->setVisible(g != 1);
    Envio.InfoGrupo[g]->setVisible(g != 1);
    RevisarCheck(static_cast<int>(g));
  }
  Envio.GrupoBancos->setVisible(false);
  if (auto* title = MainPage->widget(kTabOperaciones)->findChild<QLabel*>()) {
    title->setText(QStringLiteral("Marcar las operaciones que se quieren enviar a la(s) sucursal(es)"));
  }
  MainPage->setCurrentIndex(kTabExportar);
  Envio.FechaDesde->setFocus();
  return page;
}

void TqzSucursalUnitForm::RevisarCheck(int grupo) {
  int ticked = 0;
  for (std::size_t i = 0; i < kExportKinds.size(); ++i) {
    if (GrupoDeExportacion(i) == grupo && CheckOperaciones[i]->isChecked()) ++ticked;
  }
  const auto g = static_cast<std::size_t>(grupo);
  const bool one = ticked == 1;
  Envio.DocGrupo[g]->setEnabled(one);
  Envio.InfoGrupo[g]->setEnabled(one);
  if (!one) {
    Envio.DocGrupo[g]->clear();
    Envio.AutoGrupo[g] = 0;
  }
}

void TqzSucursalUnitForm::ActivarInfoOperaciones(int grupo) {
  int kind = 0;
  for (std::size_t i = 0; i < kExportKinds.size(); ++i) {
    if (GrupoDeExportacion(i) == grupo && CheckOperaciones[i]->isChecked()) kind = kExportKinds[i];
  }
  if (kind == 0) return;
  const TDocumentBrowserResult chosen = ElegirDocumento(this, kind);
  if (!chosen.Chosen) return;
  const auto g = static_cast<std::size_t>(grupo);
  Envio.DocGrupo[g]->setText(QString::fromStdString(chosen.Chosen->U_Code));
  Envio.AutoGrupo[g] = chosen.Chosen->NAutoInc;
}

void TqzSucursalUnitForm::EnviarPaquetes(const std::vector<TPricePackage>& paquetes, const std::string& texto,
                                         const std::string& caption) {
  nuxtor::TNUXTORTable reg;
  AbrirRegistroSucursales(reg);
  for (const TPricePackage& p : paquetes) {
    if (!p.Ok() || !reg.FindKey({nuxtor::Variant(std::to_string(p.Sucursal.Codigo))})) continue;
    const int metodo = reg.FieldByName("FS_METODOENVIO")->AsInteger();
    const std::string email = reg.FieldByName("FS_EMAIL")->AsString();
    if (metodo == 0 && !email.empty()) {
      auto* mailer = dynamic_cast<TAccountMailer*>(TDocumentMailer::Installed());
      TAccountMailer fallback;
      const TEnvioPaquete sent = EnviarXEmail(mailer != nullptr ? *mailer : fallback, email, p.Carpeta, p.Archivo, texto);
      if (!sent.Ok) {
        MessageDlg(sent.Mensaje + "\nEl paquete queda en " + PathMapper().ToStored(p.Carpeta + p.Archivo) + ".",
                   mtWarning, mbOK);
      }
    } else if (metodo == 1) {
      CopiarFileADisco(this, p.Carpeta, p.Archivo, caption + p.Sucursal.Nombre);
    }
  }
  reg.Close();
}

void TqzSucursalUnitForm::ExportarArchivoDePrecios() {
  const std::vector<TPriceBranch> branches = Marcadas(Precios.CheckSucursales);
  if (branches.empty()) {
    MessageDlg("Debe existir al menos una sucursal seleccionada.", mtInformation, mbOK);
    return;
  }
  TPriceExportOptions o;
  o.Costos = Precios.CheckCostos->isChecked();
  for (std::size_t i = 0; i < o.Precios.size(); ++i) {
    o.Precios[i] = Precios.CheckPrecio[i]->isVisible() && Precios.CheckPrecio[i]->isChecked();
  }
  o.Ofertas = Precios.CheckOferta->isChecked();
  o.Presentaciones = Precios.CheckPresentaciones->isChecked();
  if (Precios.LComboOfertas->isVisible()) o.OfertaElegida = Precios.LComboOfertas->currentText().toStdString();
  TPriceExportFilter& f = o.Filtro;
  f.Desde = Text(Precios.EditDesde);
  f.Hasta = Text(Precios.EditHasta);
  f.Selectiva = Precios.RadioExportar[0]->isChecked();
  f.Activos = Precios.GroupBoxActivos[0]->isChecked()   ? TPriceExportFilter::Si
              : Precios.GroupBoxActivos[1]->isChecked() ? TPriceExportFilter::No
                                                        : TPriceExportFilter::Todos;
  f.Productos = Precios.T[0]->isChecked();
  f.Servicios = Precios.T[1]->isChecked();
  f.Compuestos = Precios.T[2]->isChecked();
  f.Moneda = static_cast<TPriceExportFilter::TMoneda>(Precios.Combo_Moneda->currentIndex());
  f.Categoria = Text(Precios.Edit_Categorias);
  f.Proveedor = Text(Precios.Edit_Proveedor);
  f.SubCategoria = Text(Precios.Edit_SubCategoria);
  f.Modelo = Text(Precios.Edit_Modelo);
  f.Marca = Text(Precios.Edit_Marca);
  f.Unidad = Text(Precios.Edit_Unidad);
  f.Documento = Text(Precios.EditDocumento);
  o.KeyDocumento = Precios.KeyDocumento;
  for (int i = 0; Precios.ListaProductos->isEnabled() && i < Precios.ListaProductos->count(); ++i) {
    o.Seleccion.push_back(Precios.ListaProductos->item(i)->data(Qt::UserRole).toString().toStdString());
  }
  const std::string refused = OkOpcionesPrecios(o);
  if (!refused.empty()) {
    MessageDlg(refused, mtInformation, mbOK);
    return;
  }
  setEnabled(false);
  Precios.Meter->setValue(0);
  Precios.Meter->setVisible(true);
  std::vector<TPricePackage> made;
  std::string failure;
  const std::string work = SucursalesFolder(kProcesos);
  TPriceExport run(o);
  run.Tables.OnStatus = [this](const std::string& text) {
    Precios.Status->setText(QString::fromStdString(text));
    QApplication::processEvents();
  };
  run.Tables.OnProgress = [this](int percent) { Precios.Meter->setValue(percent); };
  try {
    TDataModuleTrans& trans = Modules->DataModuleTrans;
    const bool opened = !trans.FTI_ITEMSCOMP.Active();
    if (opened) trans.TransaccionesDeInventarioOpenFiles(&Modules->SistemaFiles.qzDataBaseI, false);
    struct TClose {
      TDataModuleTrans& trans;
      bool opened;
      ~TClose() {
        if (opened) trans.TransaccionesDeInventarioCloseFiles();
      }
    } close{trans, opened};
    run.Preparar(DataFolder(), work, &trans.FTI_ITEMSCOMP);
    std::string error;
    made = MakeCriptFile(work, run.Tables.ListaUpdate, branches, ::LeerConfiguracion(error).IdentidadMatriz);
  } catch (const std::exception& e) {
    failure = e.what();
  }
  run.Tables.BorrarArchivosProceso(work);
  Precios.Meter->setVisible(false);
  Precios.Status->clear();
  setEnabled(true);
  if (!failure.empty()) {
    MessageDlg(failure, mtError, mbOK);
    return;
  }
  EnviarPaquetes(made, "Precios de Sucursal.", "Enviando Precios, sucursal ");
  std::string failed;
  for (const TPricePackage& p : made) {
    if (!p.Ok()) failed += "\n" + p.Sucursal.Nombre + ": " + p.Mensaje;
  }
  if (!failed.empty()) {
    MessageDlg("No se elaboró el paquete de:" + failed, mtWarning, mbOK);
    return;
  }
  MessageDlg("Proceso concluido con éxito.", mtConfirmation, mbOK);
  done(mrOk);
}

void TqzSucursalUnitForm::ExportarOperaciones() {
  TDocumentExportOptions o;
  o.Sucursales = Marcadas(Envio.CheckSucursales);
  if (o.Sucursales.empty()) {
    MessageDlg("Debe existir al menos una sucursal seleccionada.", mtInformation, mbOK);
    return;
  }
  if (!Envio.FechaDesde->Date(o.Desde) || !Envio.FechaHasta->Date(o.Hasta) || o.Desde <= 0 || o.Hasta <= 0) {
    MessageDlg("Indique la fecha de inicio y final de la exportación.", mtInformation, mbOK);
    return;
  }
  for (std::size_t i = 0; i < kExportKinds.size(); ++i) o.Tipos[i] = CheckOperaciones[i]->isChecked();
  for (std::size_t g = 0; g < 3; ++g) o.Grupos[g] = {Text(Envio.DocGrupo[g]), Envio.AutoGrupo[g]};
  setEnabled(false);
  Envio.Meter->setValue(0);
  Envio.Meter->setVisible(true);
  TDocumentExportResult result;
  try {
    TDocumentExport run(*Modules, o);
    run.OnStatus = [this](const std::string& text) {
      Envio.Status->setText(QString::fromStdString(text));
      QApplication::processEvents();
    };
    run.OnProgress = [this](int percent) { Envio.Meter->setValue(percent); };
    result = run.ExportarOperaciones();
  } catch (const std::exception& e) {
    result.Error = e.what();
  }
  Envio.Meter->setVisible(false);
  Envio.Status->clear();
  setEnabled(true);
  EnviarPaquetes(result.Paquetes, "Operaciones de Sucursal.", "Enviando transacciones a ");
  MessageDlg(TDocumentExport::Resumen(result), result.Error.empty() ? mtConfirmation : mtError, mbOK);
}
