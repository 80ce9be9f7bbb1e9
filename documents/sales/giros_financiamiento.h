// The financing bills ("giros") of a sale: the financing defaults as the
// sales side reads them, the header of one printed bill, and the run that
// prints every bill of the plan on every bill format, in order: for each
// format the ordinary bills, then the extraordinary ones. A cancelled print
// ends the whole run.
//
// No Qt: the print form of a format comes through the caller's factory.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/date_time.h"
#include "core/document_records.h"
#include "core/print_formats.h"
#include "documents/payments/financing_plan.h"

class ClassicPaymentModel;
class IPrintForm;
namespace nuxtor {
class TNUXTORTable;
}

// The financing defaults: zeros with the collection caption "Gastos de
// Cobranza :", the company's record over them when its file exists;
// IsLoaded set. A file that cannot be read raises EFinancingFileError.
RegConfigGiros ReadConfigFinanciamiento();

// The financing a stored document keeps in its header row.
struct TFinanciamientoGuardado {
  int32_t Cuotas = 0, Extraordinarias = 0;  // FTI_FCTDCUOTA, FTI_FCTDEXTRAORDINARIA
  Currency Inicial, Saldo, InteresP, ManejoP, Cobranza, Extraordinaria, IntExtraordinaria;
  Currency BaseImponible, BaseImponible2, CapitalExtra;
  TDateTime PrimeraCuota = 0;
  bool Existe() const { return Cuotas + Extraordinarias > 0; }
};
// The financing of the current row of the document headers.
TFinanciamientoGuardado LeerFinanciamiento(const nuxtor::TNUXTORTable& headers);

// Puts a stored financing back into `plan` (its defaults read first when
// not loaded yet) and recomputes the plan and its bills; the plan is left
// out of manual mode also when this fails.
void LoadFinanciamientoFromFile(FinancingPlan& plan, const TFinanciamientoGuardado& stored);

// FillDataFinanciamiento: the financing figures of the document header from
// `plan`, when a payment line of `pagos` is financed (kind 5); otherwise the
// header is left alone.
void FillDataFinanciamiento(RegEncOperacion& header, const FinancingPlan& plan, const ClassicPaymentModel& pagos);

// What a bill's header takes from the document windows.
struct TGirosDocumento {
  std::string Responsable;     // the customer's code
  // The customer's name and tax id as the document's header carries them
  // (the totals window's), so the bill names whom it is drawn on.
  std::string Contacto, RifCliente;
  std::string KeyAutorizado;   // of the totals window
  TDateTime Emision = 0;       // the totals window's date, else the working date
  std::string Vendedor;        // the salesman chosen, "" when none
  std::string Clasificacion;   // the classification combo's text
  int32_t MonedaOp = 0;
  Currency FactorCambio = Currency::FromInteger(1);
};

// The header of bill `position` (from 1) of a list of `count` bills.
RegEncOperacion FillEncabezadoReporte(const TDataExtra& bill, int position, int count, const TGirosDocumento& doc);

struct TGirosRun {
  bool InTraining = false;
  bool AllowFinanciamiento = false;  // the user may finance
  bool PrintGiros = false;           // the defaults print bills
  bool PagoFinanciado = false;       // a payment line of kind 5
  const std::vector<TDataExtra>* Giros = nullptr;       // empty: disabled
  const std::vector<TDataExtra>* Especiales = nullptr;  // empty: disabled
  TGirosDocumento Documento;
  // The print form of a format (the layout engine).
  std::function<std::unique_ptr<IPrintForm>(const RegLoadFormatos& format)> CreatePrintForm;
  // Called once per bill gone through, before it prints.
  std::function<void()> Progress;

  // Whether any bill is to be printed at all.
  bool Imprime() const;
  // The bills in all, for the progress bar.
  int Total() const;
  // Prints the bills on `formats`; answers the prints made.
  int Print(const TListaFormatos& formats) const;
};
