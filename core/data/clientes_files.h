// TClientesFiles: the customer data module: customers and their detail,
// occasional customers, sales history, zones, cards, sellers and their
// commissions, authorised persons, agreements, fixed charges, receivables
// and the tax withheld by customers, plus tables declared for their users
// (transactions, classifications, payrolls, dispatch guides). Same pattern
// as TInventarioFiles.
#pragma once

#include "engine/dataset/nuxtor_table.h"

class TSistemaFiles;

class TClientesFiles {
 public:
  explicit TClientesFiles(TSistemaFiles& sistema);
  // ClientesFilesDestroy: the data tables (FV_COMISIONES too), then the
  // dictionaries.
  ~TClientesFiles();
  TClientesFiles(const TClientesFiles&) = delete;
  TClientesFiles& operator=(const TClientesFiles&) = delete;

  nuxtor::TNUXTORTable FC_CLIENTE;        // "Sclientes"
  nuxtor::TNUXTORTable FHC_HISTORICO;     // "SHistoricoCliente"
  nuxtor::TNUXTORTable FZ_ZONA;           // "Szonas"
  nuxtor::TNUXTORTable FTJ_TARJETA;       // "Starjetas"
  nuxtor::TNUXTORTable FV_VENDEDORE;      // "Svendedores"
  nuxtor::TNUXTORTable FCA_AUTORIZADO;    // "Sautorizados"
  nuxtor::TNUXTORTable FCV_CONVENIO;      // "Sconvenios"
  nuxtor::TNUXTORTable FCF_CARGOSFIJO;    // "Scargosfijos"
  nuxtor::TNUXTORTable FCC_RETENCIONES;   // PREFIXHISTORICO + "SRetencioncliente", history
  nuxtor::TNUXTORTable FCC_CLIENTE;       // PREFIXHISTORICO + "Scuentasxcobrar", history
  nuxtor::TNUXTORTable FEC_EVENTUAL;      // "SclientesEventuales"
  nuxtor::TNUXTORTable FC_DETALLE;        // "SClientesDetalle"
  nuxtor::TNUXTORTable FV_COMISIONES;     // "SComisiones", only on request
  nuxtor::TNUXTORTable FTC_TRANSACCIONE;  // set by its users
  nuxtor::TNUXTORTable FCL_CLASIFICA, FC_PLANILLA, FC_PLANILLADETALLE, FC_GUIA, FC_GUIADETALLE,
      FC_GUIAPRODUCTOS;  // set by their users
  nuxtor::TNUXTORTable FC_CLIENTECONFIG, FZ_ZONACONFIG, FTJ_TARJETACONFIG, FV_VENDEDORCONFIG, FCA_AUTORIZACONFIG;

  // The twelve data tables in the order above; FV_COMISIONES last, only
  // with `open_all` (its user closes it).
  void ClientesOpenFiles(bool open_all);
  // The twelve; FV_COMISIONES stays as it is.
  void ClientesCloseFiles();
  void ClientesConfigOpenFiles();
  void ClientesConfigCloseFiles();
  // Receivables alone, always through the history database.
  void ClientesCxCOpenFiles();
  void ClientesCxCCloseFiles();

 private:
  TSistemaFiles& sistema_;
};
