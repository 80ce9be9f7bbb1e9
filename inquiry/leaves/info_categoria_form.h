// The department, warehouse, department-products and supplier browsers.
// The department products are the product browser ranged to one department
// over the data module's products; the warehouse's products are the product
// browser limited, by key, to the products with a stock row there.
#pragma once

#include <functional>
#include <string>

#include "inquiry/leaves/info_inventario_form.h"
#include "inquiry/leaves/info_leaf_form.h"

class TKelvoInfoCategoriaForm : public TInfoLeafForm {
  Q_OBJECT

 public:
  explicit TKelvoInfoCategoriaForm(TKelvoDataModules& modules, QWidget* parent = nullptr);
  void ActiveSubMenu(int tag) override;
  std::string DetailCaption(int tag, const std::string& caption) override;
  // The department's statistics: the first 13 values of its products'.
  void LoadDataEstadistica() override;
  // "Esta configuración no permite manejar " + the matrices' name.
  static std::string MatrixWarning();
  // Whether the last sum showed the progress panel; whether it was stopped.
  bool ProgressShown = false;
  bool SumStopped = false;
  // A key or click during the sum stops it (tests stop it on purpose).
  std::function<bool()> StopSum;
};

class TKelvoInfoDepositosForm : public TInfoLeafForm {
  Q_OBJECT

 public:
  explicit TKelvoInfoDepositosForm(TKelvoDataModules& modules, QWidget* parent = nullptr);
  void ActiveSubMenu(int tag) override;
  // The warehouse's products in the product browser.
  void ShowProductos();
  int LastProductCount = 0;  // the progress bar's maximum of the last listing
};

class TKelvoInfoInventarioCategoriasForm : public TKelvoInfoInventarioForm {
  Q_OBJECT

 public:
  explicit TKelvoInfoInventarioCategoriasForm(TKelvoDataModules& modules, QWidget* parent = nullptr);
  std::string CodeCategoria;

  bool ShowModule(QWidget* owner, bool show, const std::string& title, const std::string& extra) override;
  void ReadLeafProperties() override;
  void LoadIndices() override;
  void ApplyDetailRange() override;
  bool TakeButton(int index, QToolButton& button) override;
  std::string DetailCaption(int, const std::string& caption) override { return caption; }
};

class TKelvoInfoProveedoresForm : public TInfoLeafForm {
  Q_OBJECT

 public:
  explicit TKelvoInfoProveedoresForm(TKelvoDataModules& modules, QWidget* parent = nullptr);
  void ActiveSubMenu(int tag) override;
  int GetOrigenMensaje(std::string& code) override;
  // The supplier's products, read-only.
  bool ShowProductos();
};

// Registers the four leaves and their master-screen lookups.
void RegisterInfoCategorias(TKelvoDataModules& modules);
