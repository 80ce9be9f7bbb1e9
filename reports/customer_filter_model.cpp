/*
 * Answers what the report filter shows for a given side and mode. The constructor takes over the
 * context and sets up the kind boxes; after that, most answers are worked out from the context on
 * every call. Only the kind boxes and three flags change later, through HideFacturas, the two
 * marking methods, ActivarOtros and SetHideCriterio. The two free functions at the end build a
 * withholding list entry and take the code back out of it.
 */
#include "reports/customer_filter_model.h"

#include "core/kelvo_library.h"

namespace {

std::string Trimmed(std::string text) {
  while (!text.empty() && text.back() == ' ') text.pop_back();
  return text;
}

// A caption without "&", trailing colon and blanks.
std::string Plain(const std::string& caption) {
  // The inner trim is needed because SinAmpersand may leave a blank at the end, which would hide
  // the colon from SinPuntos. "Clasificación :" ends up as "Clasificación".
  return Trimmed(SinPuntos(Trimmed(SinAmpersand(caption, false))));
}

}  // namespace

TCustomerFilterModel::TCustomerFilterModel(TCustomerFilterContext context) : c_(std::move(context)) {
  // Listed in the order of TCustomerKind, whose values index kinds_; a reordering must change
  // both.
  const char* captions[] = {"Facturas", "Notas de Débito", "Cheques Devueltos", "Giros",
                            "Notas de Crédito", "Pagos", "Adelantos", "Abono Apartados"};
  for (int i = 0; i < kCustomerKinds; ++i) kinds_[i].Caption = captions[i];
  Kind(TCustomerKind::Giros).Caption = Plain(c_.NameGiros);
  // "Abono Apartados" belongs to the customer side only.
  Kind(TCustomerKind::AbonoApartados).Visible = !c_.Proveedores;
  Kind(TCustomerKind::AbonoApartados).Checked = !c_.Proveedores;
}

std::string TCustomerFilterModel::Caption() const {
  // The menu caption keeps one trailing blank.
  return "Fitro Operaciones de " + Trimmed(SinAmpersand(c_.Proveedores ? c_.ProveedoresCaption : c_.Clientes, false)) + " ";
}

std::string TCustomerFilterModel::DateGroupCaption() const {
  return c_.Mode >= 2 && c_.Mode <= 4 ? "Vencimiento del documento" : "Emisión del documento";
}

bool TCustomerFilterModel::RowVisible(TCustomerFilterRow row) const {
  const bool customers = !c_.Proveedores;
  const int m = c_.Mode;
  switch (row) {
    case TCustomerFilterRow::Autorizado:
      // Besides the side and the mode, both the records and the browser's detail entry are
      // required.
      return customers && m >= 1 && m <= 7 && c_.HasAuthorised && c_.AuthorisedDetail;
    case TCustomerFilterRow::Vendedor: return customers && c_.HasSellers && c_.SellerTitled;
    case TCustomerFilterRow::Cobrador: return customers && c_.HasSellers && c_.CollectorTitled;
    case TCustomerFilterRow::Zonas: return customers && c_.HasZones && c_.ZoneTitled;
    case TCustomerFilterRow::Usuario: return c_.UserRow && ((m >= 1 && m <= 6) || m == 8);
    case TCustomerFilterRow::Fecha: return customers && (m == 0 || m == 7) && !c_.BirthTitle.empty();
    // Hidden until ActivarOtros(true) has been called, and in modes 0 and 7 even then.
    case TCustomerFilterRow::Clasificacion: return clasificacion_ && !HideGroups();
    case TCustomerFilterRow::CentroCosto: return c_.CostCentres;
  }
  // The switch handles every enumerator, so only a value outside the enum gets here.
  return false;
}

std::string TCustomerFilterModel::RowLabel(TCustomerFilterRow row) const {
  switch (row) {
    case TCustomerFilterRow::Autorizado: return Plain(c_.NameAutorizados) + " : ";
    case TCustomerFilterRow::Vendedor: return Plain(c_.Vendedores) + " : ";
    case TCustomerFilterRow::Cobrador: return "Cobrador :";
    case TCustomerFilterRow::Zonas: return Plain(c_.Zonas) + " : ";
    case TCustomerFilterRow::Usuario: return "Usuario :";
    case TCustomerFilterRow::Fecha:
      return c_.BirthTitle.empty() ? "Fecha de Nacimiento :" : Plain(c_.BirthTitle) + " : ";
    case TCustomerFilterRow::Clasificacion: return Plain(c_.NameClasificacion) + " : ";
    case TCustomerFilterRow::CentroCosto: return "Centro de Costo :";
  }
  return {};
}

std::string TCustomerFilterModel::ClasificacionCheckCaption() const { return "Activar " + Plain(c_.NameClasificacion); }

// Only Visible changes for the boxes. One that was ticked stays ticked while hidden, until a
// marking method or a caller clears it.
void TCustomerFilterModel::HideFacturas() {
  for (const TCustomerKind kind : {TCustomerKind::Facturas, TCustomerKind::ChequesDevueltos, TCustomerKind::Giros})
    Kind(kind).Visible = false;
  if (c_.Proveedores) {
    Kind(TCustomerKind::NotasCredito).Visible = false;
    Kind(TCustomerKind::AbonoApartados).Visible = false;
    // Set on the supplier side alone; for customers the flag keeps its initial false.
    fecha_libro_ = c_.Mode == 6;
  } else {
    Kind(TCustomerKind::NotasDebito).Visible = false;
  }
  Kind(TCustomerKind::Adelantos).Visible = c_.Mode != 6;
  // Reads the Adelantos state set just above, so the order matters. On the customer side mode 5
  // shows both boxes and mode 6 hides both.
  Kind(TCustomerKind::AbonoApartados).Visible = Kind(TCustomerKind::Adelantos).Visible && c_.Mode != 6 && !c_.Proveedores;
}

void TCustomerFilterModel::MarcarTodas() {
  // This also clears ticks left in hidden boxes, so it has to run after HideFacturas to take the
  // hidden kinds out.
  for (TCustomerKindBox& box : kinds_) box.Checked = box.Visible && box.Enabled;
}

void TCustomerFilterModel::DesmarcarTodas() {
  for (TCustomerKindBox& box : kinds_) box.Checked = false;
}

std::vector<std::string> TCustomerFilterModel::Agrupados() const {
  // The three fixed items come first, so positions 0 to 2 mean the same with or without a chart of
  // accounts. The four extra ones take 3 to 6, which still fits the single digit FillCustomerBlock
  // needs for Agrupado.
  std::vector<std::string> items = {"Documento", Plain(c_.ProveedoresCaption), Plain(c_.NameClasificacion)};
  if (c_.ChartOfAccounts) {
    for (const char* item : {"Centos de Costo x Movimiento", "Cuentas Contables", "Centos de Costo x Cuenta", "Terceros"})
      items.emplace_back(item);
  }
  return items;
}

std::string WithholdingEntry(const std::string& description, const std::string& code) {
  return description + std::string(200, ' ') + "\t" + code;
}

// The code starts after the first tab, so a description must not contain one. Anything from a
// second tab on is dropped: "A\t01\tx" gives "01". An entry without a tab gives an empty code.
std::string WithholdingCode(const std::string& entry) {
  const std::size_t tab = entry.find('\t');
  if (tab == std::string::npos) return {};
  std::string code = entry.substr(tab + 1);
  const std::size_t next = code.find('\t');
  if (next != std::string::npos) code.resize(next);
  return code;
}
