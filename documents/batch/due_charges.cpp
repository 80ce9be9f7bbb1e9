/*
 * Works out which automatic charges of a customer fall due, period by period, from the last cut
 * date. Build reads the charges once, steps from one billing date to the next until a period would
 * start past the horizon, and fills two lists linked by the period number. OkCargosMarcados is a
 * separate check on the ticks made against those periods.
 */
#include "documents/batch/due_charges.h"

#include <algorithm>
#include <map>

#include "core/pascal_format.h"

// The day counts are 24 times the nominal length: weekly 7 × 24 = 168, yearly 365 × 24 = 8760.
std::optional<int> OfferHorizonDays(int frequency) {
  switch (frequency) {
    case kSemanal:
      return 168;
    case kQuincenal:
      return 360;
    case kMensual:
      return 720;
    case kTrimestral:
      return 2160;
    case kSemestral:
      return 4320;
    case kAnual:
      return 8760;
    default:
      return std::nullopt;
  }
}

bool TDueCharges::Build(const std::string& customer, int frequency) {
  periods_.clear();
  lines_.clear();
  const std::optional<int> horizon = OfferHorizonDays(frequency);
  const std::optional<TBatchFixed> fixed = tables_.Fixed(customer);
  // Without a cut date the walk has no start. The lists are already empty here, so a refusal
  // leaves nothing of an earlier customer.
  if (!horizon || !fixed || fixed->UltimoCorte == 0) return false;
  const std::vector<TBatchCharge> charges = tables_.Charges(customer);
  // Products read once: a period walk asks for the same ones again. Their
  // lines share one copy of the cost record.
  struct TReadProduct {
    std::optional<TBatchProduct> Product;
    std::shared_ptr<const RegCostos> Costos;
  };
  std::map<std::string, TReadProduct> products;
  auto product_of = [&](const std::string& code) -> const TReadProduct& {
    // A code that was not found is kept too, so it is not looked up again.
    auto it = products.find(code);
    if (it == products.end()) {
      TReadProduct read{tables_.Product(code), nullptr};
      if (read.Product) read.Costos = std::make_shared<const RegCostos>(read.Product->Costos);
      it = products.emplace(code, std::move(read)).first;
    }
    return it->second;
  };
  // Instalments each charge used in the periods walked so far.
  std::vector<int32_t> used(charges.size(), 0);
  const TDateTime last_start = working_date_ + *horizon;
  int32_t number = 0;
  for (TDateTime p = DateOf(fixed->UltimoCorte); p <= last_start;) {
    const TDateTime r = NextBillingDate(p, frequency);
    // A date that does not move forward would keep the loop running for ever.
    if (r <= p) break;
    Currency amount;
    for (size_t i = 0; i < charges.size(); ++i) {
      const TBatchCharge& charge = charges[i];
      if (!charge.Visible || !charge.Status) continue;
      // Cuotas below 1 means no limit. With Cuotas 12 and CuotasAplicadas 10, the charge is billed
      // in two more periods.
      if (charge.Cuotas >= 1 && charge.CuotasAplicadas + used[i] >= charge.Cuotas) continue;
      const TReadProduct& read = product_of(charge.Producto);
      const std::optional<TBatchProduct>& product = read.Product;
      if (!product || !product->Status) continue;
      TDueLine line;
      line.Codigo = product->Codigo;
      line.Descripcion = product->Descripcion;
      line.Cantidad = charge.Cantidad;
      line.Periodo = number;
      // The stored level counts from 0; the clamp keeps the index into Precios within the array.
      line.Nivel = std::clamp(charge.Precio + 1, 1, static_cast<int32_t>(kPriceLevels));
      line.ProximaFecha = r;
      line.Costos = read.Costos;
      amount += line.Cantidad * line.Costos->Precios[line.Nivel - 1].TotalPrecio;
      lines_.push_back(std::move(line));
      ++used[i];
    }
    if (amount > Currency()) {
      periods_.push_back({"PERIODO DEL " + DateToStr(p) + " AL " + DateToStr(r - 1), amount, number, p, r - 1});
      ++number;
    }
    p = r;
  }
  // Lines of zero-amount periods after the last entry belong to no entry.
  std::erase_if(lines_, [number](const TDueLine& line) { return line.Periodo >= number; });
  return !periods_.empty();
}

bool OkCargosMarcados(const std::vector<bool>& ticked) {
  bool gap = false;
  // Ticks 1,1,0 pass and 1,0,1 fails at the third; no tick at all passes.
  for (bool on : ticked) {
    if (on && gap) return false;
    if (!on) gap = true;
  }
  return true;
}
