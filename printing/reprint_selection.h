// ReprintSelection: which stored documents the reprint window prints and
// with which formats, without the window. The window keeps its controls;
// this holds the filters they give, the kind and status lists, the header
// table's index and range, the row check and the format choice.
//
// Kind entries read "caption @NN": the live menu caption without its first
// "&" and with one blank appended, "@", the kind in two digits.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/date_time.h"
#include "core/print_formats.h"
#include "engine/dataset/variant.h"

namespace nuxtor {
class TDataSet;
class TNUXTORTable;
}  // namespace nuxtor

inline constexpr const char* kSerieNinguna = "<Ninguna>";
inline constexpr const char* kSerieTodas = "Todas";
inline constexpr const char* kEmailDeLaFicha = "<Enviar al email registrado en la ficha>";

// The index and range InicializarIndex sets.
struct TReprintRange {
  std::string Index;  // "" = primary
  std::vector<nuxtor::Variant> From, To;
};

class ReprintSelection {
 public:
  // ---- Filters (the window's controls).
  int Mode = 1;  // SourceOperacion: 0 purchases, 1 sales, 2 banks
  int Kind = 0;  // the active kind (GetOperacionActiva)
  int StatusPosition = 0;
  std::string Desde, Hasta;
  std::string KeyDocumentoInit, KeyDocumentoFinal;
  std::string Cliente;            // customer, supplier or bank code
  std::string Usuario;            // the chosen user's name ("Usuario :")
  std::string ActualKeyUsuario;   // its code
  TDateTime FechaDesde = 0, FechaHasta = 0;  // 0: empty
  bool SerieVisible = false;
  std::string Serie;              // the chosen series entry

  // ---- Format choice.
  std::string ActualMaster;
  bool SortedActivado = false;

  // The kind entries of a mode: the visible menu entries of purchases and
  // sales in their order, the four bank kinds always.
  static std::vector<std::string> KindEntries(int mode);
  // The shown text of an entry (before "@") and its kind (last two
  // characters; -1 when they are not a number).
  static std::string EntryText(const std::string& entry);
  static int EntryKind(const std::string& entry);

  // The status list a mode starts with.
  static std::vector<std::string> StatusEntries(int mode);
  // A change of kind: "Tránsito" added for the kinds that keep documents in
  // transit, removed (and the first status chosen) for the others that
  // never do; other kinds leave the list alone.
  static void AdjustStatus(int kind, std::vector<std::string>& entries, int& position);
  // Status position → stored status: 0 → 1, 1 → 2, 2 → 4.
  static int StatusCode(int position);

  // LoadSeriesActivas: "<Ninguna>", the DUMMYKEY of every settings row
  // after the first, "Todas" (only "<Ninguna>" with one row).
  static std::vector<std::string> LoadSeriesActivas(nuxtor::TNUXTORTable& settings);

  // GetFechaHasta, GetDocumentoHasta.
  TDateTime GetFechaHasta() const;
  std::string GetDocumentoHasta() const;

  // The index and range of the current filters, and InicializarIndex,
  // which sets them on the header table.
  TReprintRange Range() const;
  void InicializarIndex(nuxtor::TNUXTORTable& headers) const;
  // OkOperacion: the header row passes every filter.
  bool OkOperacion(const nuxtor::TDataSet& header) const;

  // LoadFormatosDisponibles: the active formats of the kind (the bank
  // transaction type as sub-kind in the banks mode).
  int LoadFormatosDisponibles(TListaFormatos& list) const;
  // GetActualMaster: the user's format name for the kind, and for kinds 9
  // to 14 whether their item lists print sorted.
  void GetActualMaster(int kind);
  // The user's main format and every other one, never a preliminary's.
  bool OkFormatoForPrint(const RegLoadFormatos& format) const;

  // GetEmailDisponibles: the address a document of `customer` is mailed
  // to, from the e-mail box's text (`first_entry`: its first entry is
  // chosen); `customer_email` gives FC_EMAIL (nullopt: not found).
  static std::string GetEmailDisponibles(const std::string& text, bool first_entry, const std::string& customer,
                                         const std::optional<std::string>& customer_email);
};

// CheckEmailText: one "@" with text on both sides, a dot after it, and no
// blank, CR, LF, "," or ";".
bool CheckEmailText(const std::string& text);
