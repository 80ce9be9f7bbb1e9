// TBancosFiles: the bank data module: bank accounts, currencies with their
// exchange factors, concepts, beneficiaries, fixed payments, financial
// institutions, bank transactions and their accounts, payment-form flags and
// the tax on large financial transactions, plus components declared for
// their users (calendar, a second institutions table, the accounting
// product's auxiliaries and chart of accounts). No history tables. Same
// pattern as TInventarioFiles.
#pragma once

#include "engine/dataset/nuxtor_table.h"

class TSistemaFiles;

class TBancosFiles {
 public:
  explicit TBancosFiles(TSistemaFiles& sistema);
  // BancosFilesDestroy: the data tables, then the dictionaries.
  ~TBancosFiles();
  TBancosFiles(const TBancosFiles&) = delete;
  TBancosFiles& operator=(const TBancosFiles&) = delete;

  nuxtor::TNUXTORTable FB_BANCO;          // "Sbancos"
  nuxtor::TNUXTORTable FM_MONEDAS;        // "Smoneda"
  nuxtor::TNUXTORTable FBC_CONCEPTO;      // "Sconceptos"
  nuxtor::TNUXTORTable FBB_BENEFICIA;     // "Sbeneficiario"
  nuxtor::TNUXTORTable FBF_PAGOSFIJOS;    // "Spagosfijos"
  nuxtor::TNUXTORTable FIF_INSTITUCION;   // "SInstitucion"
  nuxtor::TNUXTORTable FTB_TRANBANCOS;    // "Stransbanco"
  nuxtor::TNUXTORTable FTB_TRANSCUENTAS;  // "STransCuentas"
  nuxtor::TNUXTORTable F_FPAGOFLAG;       // "SFormasPagoFlag"
  nuxtor::TNUXTORTable FB_IGTF;           // "SIGTF"
  nuxtor::TNUXTORTable FCA_CALENDAR, FInstitucion, DbAuxiliarContab, DbCuentasContab;  // set by their users
  nuxtor::TNUXTORTable FB_BANCOCONFIG, FM_MONEDASCONFIG, FBC_CONCEPTOCONFIG, FBB_BENEFICIACONFIG;

  // The ten data tables in the order above.
  void BancosOpenFiles();
  void BancosCloseFiles();
  void BancosConfigOpenFiles();
  void BancosConfigCloseFiles();
  // FIF_INSTITUCION alone (left as it is when already open).
  void InstitucionOpenFiles();
  void InstitucionCloseFiles();
  // FM_MONEDAS alone.
  void MonedasOpenFiles();

 private:
  TSistemaFiles& sistema_;
};

// The currencies open for as long as it lives: opened when they were closed
// (a document printed right after posting finds them so), closed again then.
class TMonedasAbiertas {
 public:
  explicit TMonedasAbiertas(TBancosFiles& banks);
  ~TMonedasAbiertas();
  TMonedasAbiertas(const TMonedasAbiertas&) = delete;
  TMonedasAbiertas& operator=(const TMonedasAbiertas&) = delete;

 private:
  TBancosFiles& banks_;
  bool opened_ = false;
};
