/*
 * Keeps the foreign and local columns of the cost sheet in step with the factor. CeldaDejada
 * stores the cell just left and picks the path by its index: foreign cells convert forward, local
 * ones back, and a typed total is first spread by RecalcTotales. Both subtotal passes share T2 as
 * their running sum. A conversion clears its flag, so ClearMark or NuevoFactor has to set the
 * flags before UpdateXFactorDeCambio runs.
 */
#include "documents/purchases/import_sheet.h"

#include <stdexcept>

#include "core/kelvo_library.h"
#include "core/pascal_format.h"
#include "core/settings.h"

namespace {

std::string Monto(Currency value) {
  return TrimI(Format("%20.*N", {Settings().DecimalAllowMto, value}), false, '\0');
}

}  // namespace

void ImportSheet::Desborde() const {
  if (Mensaje) Mensaje(kMensajeDesborde);
}

bool ImportSheet::Convertir(int cell, Currency factor) {
  try {
    ArrayPlanillaCells[cell + 10] = (ArrayPlanillaCells[cell] * factor).RoundTo(4);
    return true;
  } catch (const std::overflow_error&) {
    Desborde();
    return false;
  }
}

void ImportSheet::UpdateXFactorDeCambio() {
  T2 = Currency();
  TasaCambio = ArrayPlanillaCells[Index_Cambio];
  // A subtotal is stored before its flag is tested, so a flagged cell 3 converts the new sum. With
  // cells 1 and 2 at 100 and 20, cell 3 becomes 120 and T2 stays 120 for cell 4 onwards.
  for (int i = 1; i <= 10; ++i) {
    if (i == 3 || i == 10)
      ArrayPlanillaCells[i] = T2;
    else
      T2 += ArrayPlanillaCells[i];
    if (CalcArrayPlanilla[i]) {
      Convertir(i, TasaCambio);
      CalcArrayPlanilla[i] = false;
    }
  }
}

void ImportSheet::UpdateMonedaNacional() {
  T2 = Currency();
  for (int i = 11; i <= 20; ++i) {
    if (i == 13 || i == 20)
      ArrayPlanillaCells[i] = T2;
    else
      T2 += ArrayPlanillaCells[i];
  }
}

void ImportSheet::LocalAExtranjera(int cell) {
  ArrayPlanillaCells[cell - 10] = TruncDecimalAllow(
      true, DivCero(ArrayPlanillaCells[cell], ArrayPlanillaCells[Index_Cambio]), Settings().DecimalAllowMto, true);
}

// With cells 1, 2 and 4 at 100, 50 and 30, a total of 120 keeps 100, cuts cell 2 to 20 and clears
// the rest. A total of 200 keeps all three and adds the 20 left over to `last`.
void ImportSheet::RecalcTotales(int first, int skipped, Currency total, int last, bool convert) {
  bool used_up = false;
  for (int i = first; i <= first + 8; ++i) {
    if (i == skipped) continue;
    if (used_up) {
      ArrayPlanillaCells[i] = Currency();
      if (convert) ArrayPlanillaCells[i - 10] = Currency();
    } else if (total - ArrayPlanillaCells[i] > Currency()) {
      total -= ArrayPlanillaCells[i];
    } else {
      ArrayPlanillaCells[i] = total;
      if (convert) LocalAExtranjera(i);
      total = Currency();
      used_up = true;
    }
  }
  if (total > Currency()) {
    ArrayPlanillaCells[last] += total;
    if (convert) LocalAExtranjera(last);
  }
}

bool ImportSheet::Vacia() const {
  for (int i = 1; i < kLineasPlanilla; ++i)
    if (ArrayPlanillaCells[i] > Currency()) return false;
  return true;
}

void ImportSheet::Borrar() {
  const Currency factor = ArrayPlanillaCells[Index_Cambio];
  ArrayPlanillaCells = {};
  CalcArrayPlanilla = {};
  ArrayPlanillaCells[Index_Cambio] = factor;
}

void ImportSheet::NuevoFactor(Currency factor) {
  if (factor == TasaCambio) return;
  ArrayPlanillaCells[Index_Cambio] = factor;
  TasaCambio = factor;
  CalcArrayPlanilla.fill(true);
  UpdateXFactorDeCambio();
}

void ImportSheet::ClearMark(int tag) {
  if (tag < 0 || tag > 10) return;  // the local column sets none
  if (tag == 0 || tag == 10)
    CalcArrayPlanilla.fill(true);
  else
    CalcArrayPlanilla[tag] = true;
}

void ImportSheet::CeldaDejada(int tag, Currency value) {
  if (tag < 0 || tag >= kLineasPlanilla) return;
  ArrayPlanillaCells[tag] = value;
  if (tag <= 9) {
    UpdateXFactorDeCambio();
    UpdateMonedaNacional();
  } else if (tag == 10) {
    RecalcTotales(1, 3, value, 9, false);
    UpdateXFactorDeCambio();
    UpdateMonedaNacional();
  } else if (tag <= 19) {
    // ClearMark sets no flag for the local column, so the foreign pass below adds up this
    // converted cell without writing over the local amount just typed.
    LocalAExtranjera(tag);
    UpdateMonedaNacional();
    UpdateXFactorDeCambio();
  } else {
    RecalcTotales(11, 13, value, 19, true);
    UpdateXFactorDeCambio();
    UpdateMonedaNacional();
  }
}

void ImportSheet::AddStored(const RegPlanillaImportacion& stored) {
  for (int i = 1; i < kLineasPlanilla; ++i) {
    try {
      ArrayPlanillaCells[i] += stored.ValorPlanilla[i];
    } catch (const std::overflow_error&) {
      Desborde();
    }
  }
  // Amounts add up over several stored sheets, but the factor and the number are those of the
  // sheet added last.
  ArrayPlanillaCells[Index_Cambio] = TasaCambio = stored._FactorCambio;
  Numero = stored._NumeroPlanilla;
}

std::string ImportSheet::LabelNacional() const { return Monto(ArrayPlanillaCells[20]); }
std::string ImportSheet::LabelExtranjera() const { return Monto(ArrayPlanillaCells[10]); }
