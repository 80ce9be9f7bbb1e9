// What a restore into the company's data directory needs of the program:
// every table of the data database closed and the company in no one else's
// use while its files are replaced, and the system tables open again after.
// The program fills it from its system data module; a restore elsewhere
// does without.
#pragma once

class TSistemaFiles;

class TRestoreDataAccess {
 public:
  virtual ~TRestoreDataAccess() = default;
  // Closes the program's tables on the data directory and takes the
  // exclusive check; false (after telling the user) when another
  // workstation uses the company.
  virtual bool Acquire() = 0;
  // Gives the exclusive check back and reopens the system tables.
  // REQUIRES: Acquire answered true.
  virtual void Release() = 0;
};

// The access through the system data module: disconnects qzDataBaseI
// (closing every table opened through it), opens the settings table
// "SSistema" exclusively (OkOpeningSystem: "El Sistema se encuentra en uso
// en este momento. La operación no puede ser ejecutada." when it fails),
// and on Release closes it and runs SistemaOpenFiles.
class TSistemaRestoreAccess : public TRestoreDataAccess {
 public:
  explicit TSistemaRestoreAccess(TSistemaFiles& sistema) : sistema_(sistema) {}
  bool Acquire() override;
  void Release() override;

 private:
  TSistemaFiles& sistema_;
  bool connected_ = false;
};
