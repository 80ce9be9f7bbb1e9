// TSerialAssignment: the serialisation of a processed document without a
// display. The serial nodes assigned to the document's lines become rows of
// the serial table: an available serial (kind 2) is moved onto the
// document, a new one is inserted; kinds that leave the serial in stock
// (RepitSeriales) keep a kind-2 copy of it in the line's warehouse.
//
// Invariants:
//  1. First every target key (kind 9, or 15 for a purchase order; product;
//     serial) is checked: a row of another document there refuses the whole
//     run, naming the serial, and nothing is written.
//  2. Then every row, with the copies, in one TDataTransaction: a failure
//     rolls all of it back (an available serial is not lost).
//  3. A node marked NoDelete (recorded with the document already) is not
//     written again.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/date_time.h"
#include "core/document_records.h"

class TKelvoDataModules;
struct TUserOptions;
namespace nuxtor {
class TNUXTORTable;
}

// The document the serials are written for (its header).
struct TSerialDocumento {
  int Kind = 0;  // the chosen kind
  int32_t StatusOp = 0;
  int32_t AutoCode = 0;
  int32_t DepSource = 0;
  std::string Numero;
  std::string Responsable;  // customer or supplier text
  TDateTime Fecha = 0;      // TotalF_Emision
};

// One line's own data the rows take.
struct TSerialLinea {
  std::string Producto;
  int32_t RandomPosTran = 0;
  std::string Lote;
  int32_t Deposito = 0;  // DepositoUpdateS
};

struct TSerialRun {
  bool Ok = false;
  std::string Refusal;  // invariant 1's refusal
  int Written = 0;      // rows written, copies included
};

class TSerialAssignment {
 public:
  explicit TSerialAssignment(TKelvoDataModules& modules);
  ~TSerialAssignment();
  TSerialAssignment(const TSerialAssignment&) = delete;
  TSerialAssignment& operator=(const TSerialAssignment&) = delete;

  // GetPoliticaSeriales: true when no new serial may be created for a line
  // of `kind` (the kind's option for new serials off; only the kinds that
  // take goods out have one).
  static bool GetPoliticaSeriales(int kind, const TUserOptions& options);
  // Whether the serial stays available after `kind` records it.
  static bool RepitSeriales(int kind);
  // The kind of the row a document of `kind` writes: 15 for a purchase order.
  static int TipoDestino(int kind);
  // "El serial <s> de <product> pertenece a otro documento."
  static std::string OtroDocumentoText(const std::string& product, const std::string& serial);

  // Writes the rows of `nodes` whose line is in `lines` (invariants 1-3).
  // `progress` is called once per line. `working` is the working date (for
  // a document without one).
  TSerialRun Escribir(const TSerialDocumento& document, const std::vector<TSerialLinea>& lines,
                      const std::vector<TNodosSeriales>& nodes, TDateTime working,
                      const std::function<void(int)>& progress = {});

  nuxtor::TNUXTORTable& Serials();

 private:
  struct TTables;
  // The (kind, product, serial) row of another document, when there is one.
  bool DeOtroDocumento(int kind, const std::string& product, const std::string& serial,
                       const TSerialDocumento& document);
  void GoUpdateSeriales(const TSerialDocumento& document, const TSerialLinea& line, const TNodosSeriales& node,
                        TDateTime fecha, TSerialRun& run);
  int32_t FindTiempoGarantia(const std::string& product);
  TKelvoDataModules& modules_;
  std::unique_ptr<TTables> tables_;
};
