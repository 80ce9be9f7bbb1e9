// OtrasCuentasModel: the other payables of a purchase ("Otras cuentas x
// Pagar"), with no widget. Each record is a small document of any supplier
// with its amounts, taxes, VAT withheld and balance; posting the purchase
// turns each into a payable and its payment (IOtrasCuentasXPagar).
//
// The model holds the entry panel's values (the window copies them in and
// out) and the list of records, which alone holds them: they live as long
// as the model, that is as long as the purchase's totals-and-payment window.
//
// States: no record (the list shows its placeholder, NoItem) → records →
// a record selected (Grabar and Borrar enabled) → after a write or a
// deletion both are disabled until the next selection.
//
// Decided where the design is silent: a hidden currency choice writes the
// local currency with factor 1; a tax changed from a rate to an amount
// clears its rate; every save writes all seven memo entries (a blank line
// as empty), and a selected record shows each line in its place.
#pragma once

#include <array>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "core/date_time.h"
#include "core/money.h"
#include "documents/posting/payable_poster.h"

// The supplier look-up's current row.
struct TOtrasProveedor {
  std::string Codigo, Nombre, Moneda;
  bool Activo = true;
};

// A currency of Smoneda.
struct TOtrasMoneda {
  int32_t Code = 0;
  std::string Descripcion;
  Currency Factor;
};

class OtrasCuentasModel : public IOtrasCuentasXPagar {
 public:
  OtrasCuentasModel();

  // ---- Set by the window's owner.
  Currency SourcePorcentIVA;    // withholding percentage of the payment window
  bool NoChangeMoneda = false;  // the exchange factor may not be edited
  bool AllowBaseMayor = false;  // the bases may exceed the amount
  std::string ModoIva;          // MODO_IVA of SSistema: tax 2 is withheld when "1" or "2"

  // ---- The entry panel.
  TOtrasProveedor Proveedor;
  std::string Documento, Control;
  std::array<std::string, 7> Memo;  // line i of the detail memo
  TDateTime FEmision = 0, FVencimiento = 0, FechaLibro = 0;
  int32_t Dias = 0;
  bool ClasificacionEnabled = false;
  std::string CodeClasificacion;  // FCL_CODIGO of the look-up's row
  // The currency choice (shown when the supplier's currency is another).
  bool MonedaVisible = false;
  int MonedaIndex = 0;  // 0 local, 1 the supplier's
  std::array<std::string, 2> MonedaNombres;
  Currency FactorCambio;
  bool FactorEnabled = false;
  Currency Monto, BaseImponible, BaseImponible2, Impuesto1, Impuesto2, TotalMonto, Retencion, Saldo, SaldoMax;
  bool Impuesto1Visible = false, Impuesto2Visible = false, RetencionVisible = false;
  std::string LabelIVA = "0.00";
  bool CheckBoxLibros = false, CheckBoxCostos = false;
  bool InsertarEnabled = false, GrabarEnabled = false, BorrarEnabled = false;

  // ---- State.
  Currency MtoRetencion;
  bool PorcImp1 = false, PorcImp2 = false;
  Currency MtoImp1, MtoImp2;
  int32_t Moneda2 = 0;
  bool InsideFecha = false;
  int Selected = -1;  // the record chosen in the list; -1 none

  // ---- What the model asks of its surroundings.
  // A warning or information with an OK button.
  std::function<void(const std::string& text)> Message;
  // System message n.
  std::function<void(int n)> SystemMessage;
  // The working period's check of an issue date (warns; true: refused).
  std::function<bool(const std::string& date)> PeriodoNoOk;
  // Moves the supplier look-up to the supplier of `code` and `name` and
  // answers its row (a record chosen again).
  std::function<TOtrasProveedor(const std::string& code, const std::string& name)> ElegirProveedor;
  // The currency of code `code` in Smoneda; none when missing.
  std::function<std::optional<TOtrasMoneda>(const std::string& code)> BuscarMoneda;

  // IOtrasCuentasXPagar.
  const std::vector<TRegOtrasTransacciones>& ListTransacciones() const override { return list_; }
  // The list holds no record (the window shows its placeholder entry).
  bool NoItem() const { return list_.empty(); }

  // ---- Operations.
  // The tax fields from the configuration (creation step 5).
  void ResetTaxes();
  void RecalcCostoOperacion();
  // Leaving the field of tag `tag` (0 amount, 2 tax 1, 3 tax 2, 6
  // withholding); `percent`: a tax's text held "%".
  void EditMontoExit(int tag, bool percent = false);
  // A tax field's text when entered: its rate with "%" when given as a rate.
  std::string TaxEnterText(int tax) const;
  // The maximum of a base field (tag 1) or the balance (tag 5) when entered.
  Currency MaximoAlEntrar(int tag) const;
  bool OkTransaction();
  bool OkFechaLibro();
  // Offers the currency choice for the supplier's currency.
  void CheckMonedas();
  // The currency chosen (0 local, 1 the supplier's).
  void Edit_MonedaChange(int index);
  // "&Insertar" (tag 0) or "&Grabar" (tag 1).
  void B_Insertar009Click(int tag);
  // Chooses record `index` (-1: the placeholder, which selects nothing).
  void ListTransaccionesClick(int index);
  void B_Borrar010Click();
  void CleanTransaction(bool clear_dates);
  // Dates: leaving the issue date, the due date or the book date (`libro`);
  // the days typed.
  void Edit_FEmisionExit();
  void Edit_FVencimientoExit(bool libro);
  void Edit_DiasVencimientoChange(int32_t days);
  // The document or control number changed.
  void EditDocumentoChange();

 private:
  std::vector<TRegOtrasTransacciones> list_;
};
