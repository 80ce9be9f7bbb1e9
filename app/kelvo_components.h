// The program's long-lived components as the start-up creates them: the
// menu data module, the main window, the data modules, the wait window, the
// shared plain window and the working-date window; the company's tables for
// the start-up and the login; the login window. One object owns them all
// and frees them in the reverse order of creation.
#pragma once

#include <memory>
#include <string_view>
#include <vector>

#include "core/data/terminator.h"
#include "core/startup/startup.h"

class TCambio_Fecha;
class TEForm;
class TKelvoDataModules;
class TKelvoWaitForm;
class TDataModuleStartupTables;
class TMenuDataModule;
class TMenuPrincipal;
class TRestoreDataAccess;
class TLoginJournal;
class TCierreSteps;

// Ends the run: leaves every modal loop and then the event loop.
class TApplicationTerminator : public TTerminator {
 public:
  void Terminate() override;
  // Whether the end was asked for (before the event loop runs, asking has
  // no loop to leave: main checks this).
  bool Requested() const { return requested_; }

 private:
  bool requested_ = false;
};

class TKelvoComponents : public TStartupComponents {
 public:
  TKelvoComponents();
  ~TKelvoComponents() override;
  TKelvoComponents(const TKelvoComponents&) = delete;
  TKelvoComponents& operator=(const TKelvoComponents&) = delete;

  void Create(std::string_view class_name) override;
  TShellHost& MainWindow() override;
  TStartupTables& Tables() override;
  void RunReindexForm() override;
  void RunEstructuraForm() override;
  int RepairStockTotals() override;
  void RunConfigMainForm() override;
  void ShowPasswordForm(TPasswordController& controller) override;
  std::vector<TLoginJournal*> LoginJournals() override;
  void DestroyAll() override;

  // REQUIRES: "TMenuPrincipal" has been created.
  TMenuPrincipal& Main() { return *main_; }
  // REQUIRES: the data modules have been created.
  TKelvoDataModules& Data() { return *data_; }
  const TApplicationTerminator& Terminator() const { return terminator_; }

 private:
  TApplicationTerminator terminator_;
  std::unique_ptr<TMenuDataModule> menus_;
  std::unique_ptr<TMenuPrincipal> main_;
  std::unique_ptr<TKelvoDataModules> data_;
  std::unique_ptr<TDataModuleStartupTables> tables_;
  // Closes the data tables for a restore into the data directory.
  std::unique_ptr<TRestoreDataAccess> restore_access_;
  // The journals of the runs a login must see finished or undone, made with
  // the data modules, in the order the login asks them.
  std::vector<std::unique_ptr<TLoginJournal>> login_journals_;
  // The period closing's row steps.
  std::unique_ptr<TCierreSteps> cierre_steps_;
  std::unique_ptr<TKelvoWaitForm> wait_;
  std::unique_ptr<TEForm> plain_;
  std::unique_ptr<TCambio_Fecha> cambio_fecha_;
};

// Registers the windows this program carries with the window factory (the
// working-date window given by `cambio_fecha`, which lives for the run).
void RegisterProgramWindows(TCambio_Fecha* cambio_fecha);
