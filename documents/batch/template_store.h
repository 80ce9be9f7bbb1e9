// TTemplateStore: the sales templates on disk without a display. It reads
// the template list and a template's lines, saves a new or modified
// template, deletes templates and recalculates manual-price ones.
//
// Invariants:
//  1. Each template's writes (its header and its lines) run in one
//     TDataTransaction: a failure or a kill leaves the template as it was.
//  2. A modification rewrites the header (FPV_COSTOS included), deletes
//     the rows of removed lines, inserts the new lines with their own price
//     sets and touches a kept line's row only to change its quantity.
//  3. Every price set written has its totals recomputed (PriceSetImage).
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/date_time.h"
#include "documents/batch/template_prices.h"
#include "engine/dataset/nuxtor_table.h"

class TKelvoDataModules;

inline constexpr const char* kMsgProcesoConcluido = "Proceso concluído con éxito.";

// One row of SPlantillaVentas.
struct TTemplateHeader {
  std::string Codigo, Descripcion, DescripcionDetallada;
  bool Status = true;
  TDateTime FechaInicio = 0, FechaFinal = 0;  // 0: no limit
  Currency Comision;
  bool ComisionPorcent = false;
  int32_t TipoUpdate = 0;  // 0 automatic prices, 1 manual
  TPriceSet Costos{};
};

// Active, and valid on `date` (0 limits mean none): offered to the sales
// window.
bool OfferedOn(const TTemplateHeader& header, TDateTime date);

// Current product data read from the company's tables.
class TTemplateTables final : public ITemplatePriceSource {
 public:
  explicit TTemplateTables(TKelvoDataModules& modules) : modules_(modules) {}
  std::optional<TTemplateProduct> Product(const std::string& code) override;
  std::optional<TTemplatePresentation> Presentation(const std::string& product, const std::string& code) override;
  std::optional<TTemplateLot> Lot(const std::string& product, const std::string& lot, int32_t random) override;
  // The active sale presentations and the visible active lots of a product.
  std::vector<TTemplatePresentation> Presentations(const TTemplateProduct& product);
  std::vector<TTemplateLot> Lots(const std::string& product);

 private:
  TKelvoDataModules& modules_;
};

class TTemplateStore {
 public:
  // Opens the two template tables through the data database.
  explicit TTemplateStore(TKelvoDataModules& modules);
  ~TTemplateStore();
  TTemplateStore(const TTemplateStore&) = delete;
  TTemplateStore& operator=(const TTemplateStore&) = delete;

  int32_t Count();
  bool Exists(const std::string& code);
  // Every template in code order.
  std::vector<TTemplateHeader> List();
  std::optional<TTemplateHeader> Header(const std::string& code);
  std::vector<TStoredTemplateLine> Lines(const std::string& code);
  // The codes of the templates with a line of `product` (index
  // FDP_KEYPRODUCTO); `go_on` is asked after every row read and false
  // stops the search (what was found so far is given).
  std::vector<std::string> WithProduct(const std::string& product, const std::function<bool()>& go_on);
  // Some template is offered on `date` (OkPlantillasDeVenta).
  bool AnyOfferedOn(TDateTime date);

  // Saves `header` with `lines`: new (refused with "El código <code> ya
  // existe." when the code is taken) or a modification of the stored one.
  // Gives the error text, empty on success. Raises what the engine raises
  // (nothing written then).
  std::string Save(const TTemplateHeader& header, const std::vector<TTemplateLine>& lines, bool is_new);
  // Deletes each template with its lines, one transaction per template.
  void Delete(const std::vector<std::string>& codes);
  // Brings the marked manual-price templates up to the current prices;
  // gives the number of templates rewritten.
  int32_t Recalculate(const std::vector<std::string>& codes, const TTemplatePrices& prices,
                      ITemplatePriceSource& source);

  nuxtor::TNUXTORTable& Plantilla() { return plantilla_; }
  nuxtor::TNUXTORTable& Detalle() { return detalle_; }

 private:
  std::string SaveWork(const TTemplateHeader& header, const std::vector<TTemplateLine>& lines, bool is_new);
  void DeleteWork(const std::vector<std::string>& codes);
  void RecalculateWork(const std::vector<std::string>& codes, const TTemplatePrices& prices,
                       ITemplatePriceSource& source, int32_t& rewritten);
  void CancelEdits();
  void WriteHeader(const TTemplateHeader& header);
  void RangeOn(const std::string& code);

  TKelvoDataModules& modules_;
  nuxtor::TNUXTORTable plantilla_, detalle_;
};
