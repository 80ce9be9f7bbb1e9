// TAutorizadosFile: the authorised persons of one customer (Sautorizados,
// layout 05, dictionary Sautorizadosconfig), opened only from the customer
// screen's persons button. It works on one of two sources:
//  - a stored customer: Sautorizados itself, limited to the customer's rows
//    (FCA_KEYCLIENTE); a save writes there in the data transaction;
//  - a customer being included: the user's work copy in the temporary
//    folder ("SAuto" + user), written outside the data transaction (which
//    refuses a table of that folder); its persons carry the customer code
//    "0000" and provisional numbers until the customer's save moves them.
// The name is the key: a name this customer already has is refused
// (FCA_KEYDESCR, name then customer); another customer may use it.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "masters/main_form_files.h"

class TKelvoDataModules;

// How the customer screen sets the persons screen up.
struct TPersonsScreenSetup {
  bool NewClient = false;      // the work copy of a customer being included
  std::string CodeCliente;     // "0000" for the work copy, else the stored code
  std::string CodeAutorizado;  // the customer code as the customer screen shows it
  // The work copy, open (NewClient only; not owned).
  nuxtor::TNUXTORTable* WorkCopy = nullptr;
  // Prints the person label formats (ModuleAutorizados) of customer
  // `customer`, person `person`; true when no format was printed.
  std::function<bool(const std::string& customer, const std::string& person, bool flag, bool force)> PrintLabels;
};

class TAutorizadosFile : public TKelvoMainFormFiles {
  Q_OBJECT

 public:
  TAutorizadosFile(TKelvoDataModules& modules, TPersonsScreenSetup setup, QWidget* parent = nullptr);
  ~TAutorizadosFile() override;
  void FormCreate() override;

  bool NewClient = false;
  std::string CodeCliente;
  std::string CodeAutorizado;

  void ToolButton1Click(QObject* sender) override;
  int GetOrigenMensaje(std::string& origin) override;
  bool ChequeoEspecial(TNewControl& entry) override;
  bool LocalFindKey(const std::string& text) override;
  bool ImprimirEtiquetasRegistro(uint8_t modulo, uint8_t flag, const std::string& autorizado, int force) override;
  std::string GetSufixImagen() override;
  std::string GetActiveCode() override;
  void MoveInsideData() override;
  void AfterCreate() override;
  void MoveDataParticular() override;
  void CancelarOtros() override;
  void ImprimirRegistro() override;
  bool ChooseRecord(std::string& code, std::string& text) override;
  bool BusquedaRegistros() override;
  std::vector<nuxtor::TNUXTORTable*> SaveTables() override;

 private:
  // The customer's persons only, on FCA_KEYCLIENTE (stored customer).
  void RangeToCustomer(nuxtor::TNUXTORTable& table);
  TPersonsScreenSetup setup_;
};
