/*
 * Works out which printer a job goes to and sends it there. The names on offer are those of the
 * source plus the pseudo-printer, which the station file can switch on. PrintPages falls back from
 * the given name to the application printer and then to the default, and either writes a file or
 * drives a QPrinter, both through PagePainter. It applies no aliases itself, so a name taken from
 * a format has to pass through AliasFor first.
 */
#include "printing/report/printer_catalogue.h"

#include <QDir>
#include <QFile>
#include <QPrinter>
#include <QPrinterInfo>

#include "core/company_folder.h"
#include "core/path_mapper.h"
#include "core/settings.h"
#include "core/system_messages.h"
#include "printing/report/page_painter.h"

namespace {

std::unique_ptr<TPrinterCatalogue>& SharedCatalogue() {
  static std::unique_ptr<TPrinterCatalogue> catalogue;
  return catalogue;
}

QString MessageText(int n) {
  // Entries begin with the digit of their dialog kind.
  return QString::fromStdString(KelvoMessageString()[static_cast<std::size_t>(n)]).mid(1);
}

}  // namespace

QStringList TQtPrinterSource::Printers() const { return QPrinterInfo::availablePrinterNames(); }
QString TQtPrinterSource::DefaultPrinter() const { return QPrinterInfo::defaultPrinterName(); }

TPrinterCatalogue::TPrinterCatalogue(std::unique_ptr<TPrinterSource> source) : source_(std::move(source)) {}

TPrinterCatalogue& TPrinterCatalogue::Shared() {
  auto& shared = SharedCatalogue();
  if (!shared) {
    shared = std::make_unique<TPrinterCatalogue>(std::make_unique<TQtPrinterSource>());
    shared->LoadStationFile(QStringLiteral("Impresoras.cfg"));
  }
  return *shared;
}

// Destroys the catalogue held until now, so a reference obtained from Shared() must not be kept
// across this call.
void TPrinterCatalogue::SetShared(std::unique_ptr<TPrinterCatalogue> catalogue) {
  SharedCatalogue() = std::move(catalogue);
}

void TPrinterCatalogue::LoadStationFile(const QString& path) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) return;
  for (const QByteArray& raw : file.readAll().split('\n')) {
    const QString line = QString::fromUtf8(raw).trimmed();
    const qsizetype equals = line.indexOf(u'=');
    // Skips lines without "=" and lines with nothing before it. The split is at the first "=", so
    // "A=B=C" gives key "A" and value "B=C".
    if (equals <= 0) continue;
    const QString key = line.left(equals).trimmed();
    const QString value = line.mid(equals + 1).trimmed();
    if (key.compare(kPdfPrinter, Qt::CaseInsensitive) == 0) {
      pdf_ = value == QLatin1String("1");
    } else {
      // Stored in upper case because AliasFor looks names up that way; a later line with the same
      // key replaces the earlier one.
      aliases_.insert(key.toUpper(), value);
    }
  }
}

QStringList TPrinterCatalogue::Printers() const {
  QStringList printers = source_->Printers();
  if (pdf_) printers << kPdfPrinter;
  return printers;
}

QString TPrinterCatalogue::DefaultPrinter() const {
  const QString system = source_->DefaultPrinter();
  if (!system.isEmpty()) return system;
  if (pdf_) return kPdfPrinter;
  const QStringList printers = source_->Printers();
  return printers.isEmpty() ? QString() : printers.first();
}

QString TPrinterCatalogue::ApplicationPrinter() const {
  return application_printer_.isEmpty() ? DefaultPrinter() : application_printer_;
}

QString TPrinterCatalogue::AliasFor(const QString& name_in_formats) const {
  return aliases_.value(name_in_formats.toUpper());
}

// Replaces character by character, so the length stays the same: "Nota 1/2" becomes "Nota 1_2".
// Control characters below 0x20 are replaced too.
QString SafeFileName(const QString& name) {
  QString result = name;
  for (QChar& c : result)
    if (c == u'/' || c == u'\\' || c == u':' || c == u'*' || c == u'?' || c == u'"' || c == u'<' || c == u'>' ||
        c == u'|' || c.unicode() < 0x20)
      c = u'_';
  return result;
}

QString TPrinterCatalogue::PdfFileFor(const QString& directory, const QString& document_name) {
  const QString name = SafeFileName(document_name);
  // Tested after the replacement, and an empty name is refused along with the two dot names.
  if (name.isEmpty() || name == QLatin1String(".") || name == QLatin1String(".."))
    throw EPrinterError("El nombre del documento \"" + document_name.toStdString() + "\" no es válido");
  const QStringList existing = QDir(directory).entryList(QDir::Files);
  const auto taken = [&existing](const QString& candidate) {
    for (const QString& entry : existing)
      if (entry.compare(candidate, Qt::CaseInsensitive) == 0) return true;
    return false;
  };
  QString file = name + QStringLiteral(".Pdf");
  // Numbering starts at 2: with "Nota.Pdf" and "nota (2).pdf" in the folder, the document "Nota"
  // gets "Nota (3).Pdf".
  for (int n = 2; taken(file); ++n) file = QStringLiteral("%1 (%2).Pdf").arg(name).arg(n);
  return QDir(directory).filePath(file);
}

QString TPrinterCatalogue::PrintPages(const PreparedPages& pages, const QString& printer,
                                      const QString& document_name, int copies, int from, int to) const {
  const QString target = printer.isEmpty() ? ApplicationPrinter() : printer;
  if (target.isEmpty() || (target != kPdfPrinter && Printers().isEmpty()))
    throw EPrinterError(MessageText(93).toStdString());
  if (target == kPdfPrinter) {
    if (!pdf_) throw EPrinterError(MessageText(93).toStdString());
    const QString directory = QString::fromStdString(ResolvePath(CompanyFolder(Settings().REPORTPATH)));
    QDir().mkpath(directory);
    const QString path = PdfFileFor(directory, document_name);
    PreparedPages selected;
    const int count = pages.PageCount();
    // Page numbers count from 1 and are cut to what exists: of 5 pages, 0 to 0 selects 1 to 5, and
    // 2 to 9 selects 2 to 5.
    for (int i = std::max(from, 1); i <= (to > 0 ? std::min(to, count) : count); ++i)
      selected.Pages.push_back(pages.Pages[static_cast<std::size_t>(i - 1)]);
    if (!PagePainter::WritePdf(selected, path))
      throw EPrinterError("No se puede escribir el archivo " + path.toStdString());
    return path;
  }
  QPrinter device(QPrinter::HighResolution);
  device.setPrinterName(target);
  device.setDocName(document_name);
  if (!PagePainter::Print(pages, device, copies, from, to))
    throw EPrinterError("No se puede imprimir en " + target.toStdString());
  return {};
}
