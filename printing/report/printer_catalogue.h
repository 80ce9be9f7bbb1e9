// The printers this station may use. The system's printers come from a
// TPrinterSource (Qt's printer list in the program, a fake list in tests);
// the station file "Impresoras.cfg" in the program folder adds the "PDF"
// pseudo-printer (line "PDF=1") and alias lines "<name as written in
// formats>=<system printer>".
//
// The "PDF" pseudo-printer writes each job to the company's REPORTPATH
// folder as the job's document name + ".Pdf"; the name is sanitised
// (separators and characters invalid in file names become "_"; "." and ".."
// are refused) and an existing file, compared without regard to case, is
// never overwritten (" (2)", " (3)", … are added).
#pragma once

#include <QMap>
#include <QString>
#include <QStringList>
#include <memory>
#include <stdexcept>

#include "printing/report/prepared_pages.h"

// A job that cannot be printed; what() is the user's text.
class EPrinterError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// A document name fit for a file name: separators and characters file
// systems refuse become "_".
QString SafeFileName(const QString& name);

class TPrinterSource {
 public:
  virtual ~TPrinterSource() = default;
  virtual QStringList Printers() const = 0;
  // Empty when the system names none.
  virtual QString DefaultPrinter() const = 0;
};

// The system's printers through QPrinterInfo.
class TQtPrinterSource : public TPrinterSource {
 public:
  QStringList Printers() const override;
  QString DefaultPrinter() const override;
};

class TPrinterCatalogue {
 public:
  static inline const QString kPdfPrinter = QStringLiteral("PDF");

  explicit TPrinterCatalogue(std::unique_ptr<TPrinterSource> source);

  // The program's catalogue: Qt's printers and the station file of the
  // working folder (the program folder), read on first use.
  static TPrinterCatalogue& Shared();
  // Replaces the program's catalogue (tests); nullptr goes back to the
  // default on next use.
  static void SetShared(std::unique_ptr<TPrinterCatalogue> catalogue);

  // Reads a station file; a missing file offers no pseudo-printer and no
  // aliases. Lines are "key=value"; others are ignored.
  void LoadStationFile(const QString& path);
  void SetPdfPrinter(bool offered) { pdf_ = offered; }
  bool PdfPrinterOffered() const { return pdf_; }

  // The system's printers, then "PDF" when offered.
  QStringList Printers() const;
  // The system default; else "PDF" when offered; else the first printer;
  // else empty.
  QString DefaultPrinter() const;
  // The printer the printer dialog and the preview print on: the last one
  // chosen, else the default.
  QString ApplicationPrinter() const;
  void SetApplicationPrinter(const QString& printer) { application_printer_ = printer; }
  // The system printer a format's printer name stands for on this station,
  // or empty (compared without regard to case).
  QString AliasFor(const QString& name_in_formats) const;

  // Prints pages `from`..`to` (0, 0 = all) in `copies` copies on `printer`
  // (empty = ApplicationPrinter()). Returns the file written by the "PDF"
  // pseudo-printer, else empty. Raises EPrinterError with system message 93
  // when there is no printer at all, or when the job cannot be written.
  QString PrintPages(const PreparedPages& pages, const QString& printer, const QString& document_name,
                     int copies = 1, int from = 0, int to = 0) const;

  // The file the pseudo-printer would write for `document_name` in the
  // folder `directory` (a file-system path). Raises EPrinterError for "."
  // and "..".
  static QString PdfFileFor(const QString& directory, const QString& document_name);

 private:
  std::unique_ptr<TPrinterSource> source_;
  bool pdf_ = false;
  QMap<QString, QString> aliases_;  // upper-cased name in formats → system printer
  QString application_printer_;
};
