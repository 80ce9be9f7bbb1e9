// TWorksheetTotalizar: "Totalizar" of the count and the maximum/minimum
// sheets: the totals window, the period check, the posting of the whole
// sheet behind IWorksheetPosting, printing the posted document through the
// stored formats of the sheet's kind, the clean-up and message 86.
//
// A failed posting (false or an exception) leaves the sheet's rows as they
// were, with their FA_HASUPDATE, and the tools enabled again: the error is
// shown once, then message 36.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "core/document_records.h"
#include "core/print_formats.h"

class QWidget;
class TKelvoDataModules;
class TKelvoTotales;

// The posting of a sheet: writes the whole sheet as one document and
// answers OkUpdate; `header` comes back numbered (AutoCode, number, totals).
// Raises on failure with nothing written.
class IWorksheetPosting {
 public:
  virtual ~IWorksheetPosting() = default;
  virtual bool UpdateTransaccion(RegEncOperacion& header) = 0;
};

class TWorksheetTotalizar {
 public:
  // What the sheet's window does along the way.
  struct THost {
    std::function<void(bool)> EnableTools;          // Totalizar and the tools that follow it
    std::function<void(RegEncOperacion&)> LoadEncabezado;  // the header from the totals window
    std::function<void()> CloseSheet;               // before printing: the print engine opens it
    std::function<void()> CleanTransaccion;         // after success: the sheet emptied
  };

  // `modules` and `owner` outlive the object.
  TWorksheetTotalizar(TKelvoDataModules& modules, QWidget* owner, int kind, THost host);
  ~TWorksheetTotalizar();
  TWorksheetTotalizar(const TWorksheetTotalizar&) = delete;
  TWorksheetTotalizar& operator=(const TWorksheetTotalizar&) = delete;

  // ---- Set by the window.
  IWorksheetPosting* Posting = nullptr;  // none: "Opción en construcción: Totalizar"
  bool MakeUpdate = false;               // the sheet holds something to post
  std::string NameFile;                  // the working table printed
  TListaFormatos* Formatos = nullptr;    // the kind's stored layouts

  // The header of the last posted document.
  RegEncOperacion PrintEncabezado;

  // B_Totalizar013Click with the worksheet's caption.
  void Run(const std::string& caption);
  // The totals window, created on first use (null before).
  TKelvoTotales* Totales() { return totales_; }
  // Prints the posted document through every format whose conditions hold;
  // nothing in training mode or without formats. A failed format is offered
  // again (Yes) or skipped (No).
  void PrintTransaccion();

 private:
  TKelvoTotales& EnsureTotales(const std::string& caption);

  TKelvoDataModules& modules_;
  QWidget* owner_;
  int kind_;
  THost host_;
  TKelvoTotales* totales_ = nullptr;  // owned by owner_
};
