// The offer sheet without a display: which products may take the offer,
// the offer's price set worked on a product's cost record (ApplyOferta),
// and the offer row each applied sheet row becomes.
#pragma once

#include <cstdint>
#include <string>

#include "core/cost_record.h"
#include "core/date_time.h"
#include "core/money.h"

namespace nuxtor {
class TNUXTORTable;
}

// "Tipo Oferta :", by its index in the list.
enum class TOfferSheetKind { Precio = 0, Descuento = 1, Presentacion = 2, Detallada = 3 };

// What the top panel and the advanced panel hold when the sheet is applied.
struct TOfferSheetData {
  TOfferSheetKind Kind = TOfferSheetKind::Precio;
  std::string Nombre;              // "Oferta al " + the working date when empty
  Currency Monto;                  // "Monto Oferta :"
  bool MontoPorcentaje = false;    // its text carries "%" (discount offers)
  Currency Descarga = kUno;        // "Unidades Descarga :"
  Currency Comision;               // "Monto Comisión :"
  bool ComisionPorcentaje = false;
  bool Exclusiva = false;
  Currency Limitada;               // "Cantidad Limitada :"
  std::string FechaInicio, FechaFinal;  // date texts, empty for none
  std::string HoraInicio, HoraFinal;    // hour texts as the masked edits hold them
  bool InicioPM = false, FinalPM = true;
  int32_t DiasSemana = 2;          // weekday bits ("Todos los días")
};

class TOfferSheetRules {
 public:
  TOfferSheetKind Kind = TOfferSheetKind::Precio;
  Currency Monto;
  Currency Descarga = kUno;
  bool Impuesto1 = false;  // the company's taxes that are on
  bool Impuesto2 = false;

  // Admission beyond the inventory filter: the category must allow offers,
  // and a detailed presentation needs a capacity above 1.
  static bool Admite(TOfferSheetKind kind, bool category_ofertas, Currency capacity);

  // The offer's price set 1 on `record` for a product of inventory
  // handling `manejo` and `capacity`: its price, the cost of the units it
  // takes, and (but for a discount) its taxes, its margin on the price and
  // its total.
  void ApplyOferta(RegCostos& record, int32_t manejo, Currency capacity) const;
};

// The units an offer row discharges: as typed for a product with decimal
// quantities, else the whole part, at least 1.
Currency UnidadesDescarga(Currency typed, bool decimals);
// A tax's source text: the rate in general number format, "%" appended for
// a percentage ("16%", "5").
std::string FuenteImpuesto(Currency rate, bool percent);

// The current (appended) row of the offers table written for product
// `code` from the sheet's `data` and the row's worked `record` (fields as
// the offer sheet writes them; FO_CODE is the table's).
void WriteSheetOffer(nuxtor::TNUXTORTable& offers, const std::string& code, const RegCostos& record, bool decimals,
                     const TOfferSheetData& data, bool impuesto1, bool impuesto2);
