/*
 * Runs a modal choice of a supplier and returns its code as text: through the window class when
 * the factory has one it can create, else through a record chooser on the suppliers table, opened
 * on demand.
 */
#include "documents/framework/supplier_browser.h"

#include <memory>

#include <QDialog>

#include "core/data/data_modules.h"
#include "core/data/table_state_guard.h"
#include "core/shell/record_chooser.h"
#include "core/shell/window_factory.h"

std::string ChooseSupplierCode(QWidget* owner, TKelvoDataModules& modules, const std::string& caption) {
  TWindowRequest request;
  request.ClassName = "TKelvoInfoProveedoresForm";
  request.Subsystem = 16;
  request.Owner = owner;
  NotifyWindowFactorySpy(request);
  if (const TWindowClass* browser = FindWindowClass(request.ClassName); browser != nullptr && browser->Create) {
    std::unique_ptr<QDialog> window(browser->Create(request));
    // A factory call that yields no window counts as no choice.
    if (!window) return {};
    window->setProperty("NoDetail", true);
    window->exec();
    return window->property("RecFile").toString().toStdString();
  }
  nuxtor::TNUXTORTable& suppliers = modules.ProveedoresFiles.FP_PROVEEDOR;
  if (!suppliers.Active()) modules.ProveedoresFiles.ProveedoresOpenFiles(false);
  TRecordChoice choice;
  choice.SourceName = QString::fromStdString(caption);
  choice.Table = &suppliers;
  choice.KeyField = "FP_CODIGO";
  // Taken before the index changes and released after ChooseRecord returns, so the shared table
  // gets its state back.
  TTableStateGuard guard(suppliers);
  suppliers.SetIndexName("");
  return ChooseRecord(owner, choice);
}
