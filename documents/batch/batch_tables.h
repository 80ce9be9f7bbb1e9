// IBatchTables over the company's open tables: what a batch run reads of a
// customer and writes after posting it. Each read puts the table's index
// and range back; writes post at once, inside the caller's transaction.
#pragma once

#include "documents/batch/batch_lines.h"

namespace nuxtor {
class TNUXTORTable;
}

// The customer row (FC_*) as the batch reads it.
TBatchCustomer BatchCustomerOf(nuxtor::TNUXTORTable& customers);

class TBatchTables : public IBatchTables {
 public:
  struct TTables {
    nuxtor::TNUXTORTable* Fixed = nullptr;        // SFixed
    nuxtor::TNUXTORTable* Charges = nullptr;      // Scargosfijos
    nuxtor::TNUXTORTable* Products = nullptr;     // Sinventario
    nuxtor::TNUXTORTable* Agreements = nullptr;   // Sconvenios
    nuxtor::TNUXTORTable* Sistema = nullptr;      // SSistema
    nuxtor::TNUXTORTable* Receivables = nullptr;  // Scuentasxcobrar
    nuxtor::TNUXTORTable* Persons = nullptr;      // Sautorizados
    nuxtor::TNUXTORTable* Currencies = nullptr;   // Smoneda
    nuxtor::TNUXTORTable* Cortes = nullptr;       // SUltCorte, when the file exists
  };
  explicit TBatchTables(const TTables& tables) : t_(tables) {}

  std::optional<TBatchFixed> Fixed(const std::string& customer) override;
  std::vector<TBatchCharge> Charges(const std::string& customer) override;
  std::optional<TBatchProduct> Product(const std::string& code) override;
  std::optional<TBatchAgreement> Agreement(int kind, const std::string& customer, const std::string& key) override;
  std::optional<int> ConvenioValida() override;
  std::vector<TBatchAdvance> Advances(const std::string& customer) override;
  std::optional<TBatchPerson> Person(int32_t code) override;
  std::optional<double> CurrencyFactor(int32_t code) override;
  void WriteFixed(const std::string& customer, const TBatchFixed& row) override;
  void WriteUltCorte(const std::string& customer, TDateTime date) override;
  bool AddInstalment(const std::string& customer, const std::string& product, int32_t autoincrement) override;

 private:
  TTables t_;
};
