/*
 * Keeps the payment figures of a supplier document in step and tells whether its number was
 * already entered. The methods share the edit fields: a change of tax or discount goes through the
 * total calculation, and the balance is taken from the net total afterwards. The withholding
 * methods read those fields together with the company settings that TSistemaCompras loads, so the
 * settings must be loaded first. The duplicate test stands apart and reads only the tables.
 */
#include "documents/purchases/purchase_payment_rules.h"

#include <memory>

#include "core/data/data_modules.h"
#include "core/data/sistema_open.h"
#include "core/data/table_state_guard.h"
#include "core/settings.h"
#include "engine/dataset/nuxtor_table.h"

void TSistemaCompras::Load(TKelvoDataModules& modules) {
  TSistemaOpen open(modules.SistemaFiles);
  nuxtor::TNUXTORTable& t = open.Table();
  // An inactive or empty table leaves the members as they were, and so does a column that is not
  // found. Only the first row is read.
  if (!t.Active()) return;
  t.First();
  if (t.Eof()) return;
  auto field = [&t](const char* f) { return t.FindField(f); };
  if (auto* f = field("MODO_IVA")) ModoIva = f->AsInteger();
  if (auto* f = field("CONTRIBUYENTE_ESPECIAL")) ContribuyenteEspecial = f->AsBoolean();
  if (auto* f = field("PORCENT_ESPECIAL")) PorcentEspecial = f->AsCurrency();
  if (auto* f = field("MODORETENCIONVENTA")) ModoRetencionVenta = f->AsBoolean();
  if (auto* f = field("UTILIZA_FACTOR")) UtilizaFactor = f->AsString();
  if (auto* f = field("UTILIZA_FACTOR2")) UtilizaFactor2 = f->AsString();
  if (auto* f = field("CLASIFICACION_RETENCION_CLIENT")) ClasificacionRetencion = f->AsString();
  if (auto* f = field("IGUALARCORRELATIVOCOMPRA")) IgualarCorrelativoCompra = f->AsBoolean();
}

void PurchasePaymentRules::ValidarImpuesto() {
  const int mode = Settings().ModoAjusteIVACompra;
  if (mode == 0) {
    if (!ActivarImpuesto1) SetValue(Edit_Impuesto1, Currency());
  } else if (mode == 1) {
    // Mode 1 brings the first tax to whole units, with a half going up: 12.50 becomes 13 and 12.49
    // becomes 12. A tax that is switched off becomes zero.
    const Currency whole = Edit_Impuesto1.Value.TruncTo(0);
    const Currency fraction = Edit_Impuesto1.Value - whole;
    Currency tax = ActivarImpuesto1 ? whole : Currency();
    if (ActivarImpuesto1 && fraction >= Curr("0.5")) tax += kUno;
    SetValue(Edit_Impuesto1, tax);
  }
  // Applies whatever the mode, while the first tax is left alone in modes other than 0 and 1.
  if (!ActivarImpuesto2) SetValue(Edit_Impuesto2, Currency());
}

void PurchasePaymentRules::Calcular(int source_recalc, bool make_recalc) {
  CalcularTotalForma(source_recalc, make_recalc);
  // Taken after the recalculation, so that it uses the new net total. It is negative when more has
  // been cancelled than is due.
  SetValue(Edit_Saldo, Edit_TotalNeto.Value - Edit_TotalCancelado.Value);
}

void PurchasePaymentRules::ActivarImpuestoClick() { Calcular(FindRecalcControl("Edit_BaseImponible"), true); }

void PurchasePaymentRules::Salir(const std::string& name) {
  // This path does not go through Calcular, so the balance has to be set again here.
  EditExit(name);
  SetValue(Edit_Saldo, Edit_TotalNeto.Value - Edit_TotalCancelado.Value);
}

void PurchasePaymentRules::EditEnter(TPurchaseEdit& edit, std::string& hint) const { hint = edit.Text; }

void PurchasePaymentRules::AnularHintDescuento(TPurchaseEdit& edit) {
  std::string* hint = nullptr;
  if (edit.Name == "Edit_Descuento1") hint = &HintDescuento1;
  if (edit.Name == "Edit_Descuento2") hint = &HintDescuento2;
  if (edit.Name == "Edit_Flete") hint = &HintFlete;
  if (hint == nullptr || hint->empty()) return;
  // The earlier text is read into a scratch edit so that numbers are compared rather than texts.
  // CheckDescuentoHint is cleared only when the value differs; an empty hint or any other edit
  // leaves it alone.
  TPurchaseEdit before;
  Type(before, *hint);
  if (before.Value != edit.Value) CheckDescuentoHint.clear();
}

Currency PurchasePaymentRules::GetBaseRetencion() const {
  return Edit_Bruto.Value - GetTot(Edit_Descuento1) - GetTot(Edit_Descuento2);
}

Currency PurchasePaymentRules::GetMontoIVA() const {
  Currency iva = Edit_Impuesto1.Visible ? Edit_Impuesto1.Value : Currency();
  if (Edit_Impuesto2.Visible && (Sistema.ModoIva == 1 || Sistema.ModoIva == 2)) iva += Edit_Impuesto2.Value;
  return iva;
}

void PurchasePaymentRules::GetOtrosMontos() {
  // Only the freight is rounded to four decimals before the sum; the taxes are added and the
  // discounts subtracted as GetTot gives them.
  _NetoNacional = GetTot(Edit_Flete).RoundTo(4) + GetTot(Edit_Impuesto1) + GetTot(Edit_Impuesto2) -
                  GetTot(Edit_Descuento1) - GetTot(Edit_Descuento2);
}

Currency PurchasePaymentRules::GetMontoRetencion(Currency& iva) const {
  // The caller gets zero tax when the company or the kind of document rules out withholding. When
  // a later test gives zero, iva still holds the tax found.
  iva = Currency();
  if (!Settings().ContribuyenteEsp || (TipoOperacion != 6 && TipoOperacion != 7)) return Currency();
  const Currency tax1 = Edit_Impuesto1.Visible ? Edit_Impuesto1.Value : Currency();
  const Currency tax2 = Edit_Impuesto2.Visible ? Edit_Impuesto2.Value : Currency();
  iva = tax1;
  if (Sistema.ModoIva > 0) iva += tax2;
  // The base only decides whether anything is withheld; the percentage is applied to the tax. With
  // PorcentEspecial 75 and a tax of 160, the result is 120.
  Currency base = Edit_Impuesto1.Visible ? Edit_BaseImponible.Value : Currency();
  if (Sistema.ModoIva > 0) base += tax2;
  if (base <= Currency() || Sistema.ModoRetencionVenta || Sistema.PorcentEspecial <= Currency()) return Currency();
  return Round(Currency::MulDiv(Sistema.PorcentEspecial, iva, kCien));
}

// ---- The duplicate test.

namespace {

// A data-module table when it is open (its state put back afterwards),
// else a table of the window's own.
class TBorrowedTable {
 public:
  TBorrowedTable(TKelvoDataModules& modules, nuxtor::TNUXTORTable& shared, const std::string& name) {
    if (shared.Active()) {
      table_ = &shared;
      // The guard lives as long as this object, so the shared table may be moved and its index
      // changed until the object goes out of scope.
      guard_ = std::make_unique<TTableStateGuard>(shared);
      return;
    }
    const TKelvoSettings& s = Settings();
    modules.SistemaFiles.Openfiles(own_, name + s.EXTDATOS, s.DATABASEPATH + s.DATAPATH,
                                   &modules.SistemaFiles.qzDataBaseI, true);
    table_ = &own_;
  }
  nuxtor::TNUXTORTable& operator*() { return *table_; }

 private:
  nuxtor::TNUXTORTable own_;
  nuxtor::TNUXTORTable* table_ = nullptr;
  std::unique_ptr<TTableStateGuard> guard_;
};

}  // namespace

bool DocumentoYaIncluido(TKelvoDataModules& modules, const std::string& supplier, const std::string& number) {
  {
    // The inner block ends this borrowing before the headers are opened, and a match here returns
    // without reading them.
    TBorrowedTable cuentas(modules, modules.ProveedoresFiles.FCP_PROVEEDORES,
                           Settings().PREFIXHISTORICO + "Scuentasxpagar");
    nuxtor::TNUXTORTable& t = *cuentas;
    t.SetIndexName("FCP_KEYPAGOSFACT");
    if (t.FindKey({nuxtor::Variant(supplier), nuxtor::Variant(number), nuxtor::Variant(int32_t{1})})) return true;
  }
  TBorrowedTable headers(modules, modules.DataModuleTrans.FTI_OPERACIONINV, "SOperacionInv");
  nuxtor::TNUXTORTable& h = *headers;
  h.SetIndexName("FTI_KEYDOCUMENTO");
  const std::vector<nuxtor::Variant> key{nuxtor::Variant(int32_t{6}), nuxtor::Variant(int32_t{1}),
                                         nuxtor::Variant(number)};
  // Equal bounds keep just the rows with this exact key. The supplier is not part of it, so the
  // loop compares it: two suppliers may use the same number.
  h.SetRange(key, key);
  bool found = false;
  for (h.First(); !h.Eof() && !found; h.Next()) {
    if (h.FieldByName("FTI_RESPONSABLE")->AsString() != supplier) continue;
    const int32_t kind = h.FieldByName("FTI_TIPO")->AsInteger();
    // A purchase or return with a net total of zero counts as voided and does not block the
    // number; the search goes on to the next row.
    const bool voided = (kind == 6 || kind == 7) && h.FieldByName("FTI_TOTALNETO")->AsCurrency() == Currency();
    found = !voided;
  }
  // Lifts the range before the borrowed table is given back.
  h.CancelRange();
  return found;
}

std::string DocumentoYaIncluidoText(const std::string& number) {
  return "El documento identificado con el número " + number + " ya ha sido incluido.";
}
