// The program's main block and the main window's login sequence, as plain
// functions over three seams: the components the main block creates (a
// factory by class name that app/main.cpp fills with the real windows and
// data modules, and tests with recorders), the main window's side
// (TShellHost) and the tables (TStartupTables).
//
// app/main.cpp builds its TStartupComponents, calls KelvoMainBlock and runs
// the event loop only when it returns true. The main window keeps one
// TLoginSequence and calls FormActivate, TimerPasswordTimer and AltU from
// its own handlers.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "core/startup/shell_host.h"

class TStartupTables;
class TPasswordController;
class TLoginJournal;

// What the main block creates and shows. Every window runs modally inside
// the call that shows it.
class TStartupComponents {
 public:
  virtual ~TStartupComponents() = default;

  // Creates the long-lived component of class `class_name` with the
  // application as owner. The main block calls it in this order:
  // TMenuDataModule, TMenuPrincipal, TBancosFiles, TClientesFiles,
  // TInventarioFiles, TProveedoresFiles, TSistemaFiles, TDataModuleTrans,
  // TKelvoCalculator, TKelvoCalendarioForm, TKelvoInfoSystemForm,
  // TKelvoWaitForm, TEForm, TCambio_Fecha.
  virtual void Create(std::string_view class_name) = 0;
  // REQUIRES: "TMenuPrincipal" has been created.
  virtual TShellHost& MainWindow() = 0;
  // REQUIRES: the data modules have been created.
  virtual TStartupTables& Tables() = 0;
  // "REPARAR": TKelvoReindexForm without owner, its ReindexClock on, shown
  // modally and freed.
  virtual void RunReindexForm() = 0;
  // A company older than the program, at the login of a user with the
  // maintenance right: TKelvoEstructuraForm (the plan and "Actualizar la
  // estructura de datos") shown modally and freed.
  virtual void RunEstructuraForm() = 0;
  // The repair of the products' total stock the login offers once
  // (RepairStockTotals of core/maintenance/stock_totals_repair.h on the
  // data modules); the products corrected.
  virtual int RepairStockTotals() = 0;
  // First run: TConfigMainForm with InsideInstalation set, shown modally
  // and freed (it leaves the company tables open).
  virtual void RunConfigMainForm() = 0;
  // The login window TKelvoPasswordForm over `controller`, shown modally
  // (the controller's settings say for what) and freed.
  virtual void ShowPasswordForm(TPasswordController& controller) = 0;
  // The journals of runs the login must see finished or undone first
  // (core/startup/login_journal.h), in the order they are asked.
  virtual std::vector<TLoginJournal*> LoginJournals() { return {}; }
  // Failure path: destroys every component created so far.
  virtual void DestroyAll() = 0;
};

// The start-up error text of the only start-up failure box.
inline constexpr std::string_view kStartupErrorText = "La aplicación no puede ser inicializada";
inline constexpr std::string_view kStartupErrorCaption = "Error Inicialización";

// The main block: sets the start-up error text, creates the components in
// order, runs file maintenance for "REPARAR" (exactly, as first parameter),
// loads the company (OkEmpresa) and trims the branch menus. Returns true when
// the event loop is to run; on failure shows the start-up error box under
// "Error Inicialización" (through MessageDlg), destroys the components and
// returns false. `parameters` are the command-line parameters after the
// program name.
bool KelvoMainBlock(TStartupComponents& components, const std::vector<std::string>& parameters);

// The main window's login: first activation, relogin and workstation lock.
class TLoginSequence {
 public:
  explicit TLoginSequence(TStartupComponents& components) : components_(components) {}

  // Whether the first login has run (FirstPassword).
  bool FirstPassword() const { return first_password_; }
  // FormActivate: true when the one-shot login timer must be started (no
  // login has run yet).
  bool FormActivate() const { return !first_password_; }
  // The timer's tick: ActivatePassWord(true, true), CheckFactordeCambio,
  // FirstPassword := true.
  void TimerPasswordTimer();
  // Alt+U: while a user is logged in and no past period is active
  // (AltUApplies), opens the system tables and runs ActivatePassWord(false,
  // false). Returns whether it ran.
  bool AltU();
  bool AltUApplies() const;
  // The login sequence proper (see the main window's login).
  void ActivatePassWord(bool close_program, bool connect);
  // Shows the exchange-factor window when the user reviews factors and has
  // not on this working date.
  void CheckFactordeCambio();

 private:
  TStartupComponents& components_;
  bool first_password_ = false;
};
