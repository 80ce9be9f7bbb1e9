// The customer area's browser leaves: customers, sellers, zones, cards and
// the persons a customer authorises, each a TInfoLeafForm with its own
// detail actions. As choosers (ChooseFromLeaf) they answer the code in
// RecFile; the authorised persons' also the person's name in StringExit.
#pragma once

#include <string>

#include "inquiry/leaves/info_leaf_form.h"

class TKelvoInfoClientesForm : public TInfoLeafForm {
  Q_OBJECT

 public:
  explicit TKelvoInfoClientesForm(TKelvoDataModules& modules, QWidget* parent = nullptr);

  // The sales window's price history: the customer whose purchases are
  // listed alone (ShowProductos), the chosen product in RecFile.
  std::string HistoricoCliente;

  int exec() override;
  void ActiveSubMenu(int tag) override;
  std::string DetailCaption(int tag, const std::string& caption) override;
  void ReadLeafProperties() override;
  int GetOrigenMensaje(std::string& code) override;

  void ShowConvenioPrecios();
  void ShowCargosAutomaticos();
  // The purchase history of the current customer; its choice in RecFile.
  bool ShowProductos();
  void ShowAutorizados();
  // The currency index a stored choice gives (0 when it is no number).
  static int CurrencyIndex(const std::string& stored);
};

class TKelvoInfoVendedoresForm : public TInfoLeafForm {
  Q_OBJECT

 public:
  explicit TKelvoInfoVendedoresForm(TKelvoDataModules& modules, QWidget* parent = nullptr);
  void ActiveSubMenu(int tag) override;
  std::string DetailCaption(int tag, const std::string& caption) override;
  int GetOrigenMensaje(std::string& code) override;
  void ActiveComisiones(bool sales, const std::string& caption);
  void ActiveTablaComisionesVolumen(const std::string& field, const std::string& caption, int help);
  // "FC_VENDEDOR = '<code>'  OR FC_COBRADOR = '<code>'".
  static std::string CustomersFilter(const std::string& seller);
  // "Ventas " + name and the others, the commission name without its colon.
  static std::string CommissionCaption(int tag, const std::string& caption);

 private:
  std::string clicked_caption_;
};

class TKelvoInfoZonasForm : public TInfoLeafForm {
  Q_OBJECT

 public:
  explicit TKelvoInfoZonasForm(TKelvoDataModules& modules, QWidget* parent = nullptr);
  void ActiveSubMenu(int tag) override;
};

class TKelvoInfoTarjetasForm : public TInfoLeafForm {
  Q_OBJECT

 public:
  explicit TKelvoInfoTarjetasForm(TKelvoDataModules& modules, QWidget* parent = nullptr);
  void ActiveSubMenu(int tag) override;
  void ActiveTablaImpuestos();
};

class TKelvoInfoAutorizadosForm : public TInfoLeafForm {
  Q_OBJECT

 public:
  explicit TKelvoInfoAutorizadosForm(TKelvoDataModules& modules, QWidget* parent = nullptr);

  std::string CodeClient;          // the customer whose persons show; empty: all
  std::string RealFileAutorizado;  // another table in TMPPATH to browse instead
  bool EmptyArchivo = false;       // the window found nothing

  bool ShowModule(QWidget* owner, bool show, const std::string& title, const std::string& extra) override;
  void ReadLeafProperties() override;
  void ReadLookup(const TLeafLookupRequest& request) override;
  void LoadIndices() override;
  void ApplyDetailRange() override;
  std::string GetSpecialString() override;
};

// Registers the customer area's leaves in the window factory and their
// master-screen lookups.
void RegisterInfoClientes(TKelvoDataModules& modules);
