// layouttool: stored layouts and print settings from the shell.
//   layouttool help                       what follows
//   layouttool check [--kind K] [--formulas F] <file.SPR>…   faults, readings and warnings
//   layouttool render --layout F.SPR [--rows N] (--pdf out.pdf | --png prefix [--dpi d] | --dump pages.json | --preview)
//   layouttool render --kind K --doc document.json (--format B.format.json | --layout F.SPR) (--pdf out.pdf | --preview)
//   layouttool render --kind 21|22 --company DIR (--format B.format.json | --layout F.SPR) [--rows N] --pdf out.pdf
//                                         labels of a company's products or customers, N copies each
//   layouttool pfg dump F.PFG             the settings record as JSON
//   layouttool pfg write B.format.json F.PFG
//   layouttool pack <formats folder> <out.cpp>   the shipped formats as a C++ source
// Exit codes: 0 done, 1 failure, 2 usage.
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSaveFile>
#include <QSet>
#include <QTemporaryDir>
#include <cstdio>
#include <exception>
#include <iostream>
#include <optional>
#include <string_view>

#include "core/data/data_modules.h"
#include "core/data/terminator.h"
#include "core/path_mapper.h"
#include "core/print_formats.h"
#include "core/settings.h"
#include "printing/windows/preview_form.h"
#include "printing/band_events.h"
#include "printing/bar_codes.h"
#include "printing/labels.h"
#include "printing/master_fields.h"
#include "printing/company_variables.h"
#include "printing/document_fixture.h"
#include "printing/document_variables.h"
#include "printing/worksheet_variables.h"
#include "printing/format_json.h"
#include "printing/print_job.h"
#include "printing/report/font_setup.h"
#include "printing/report/layout_document.h"
#include "printing/report/page_painter.h"
#include "printing/report/printer_catalogue.h"
#include "printing/report/report_runner.h"
#include "printing/report/text_measurer.h"
#include "printing/shipped_formats.h"
#include "printing/stored_formats.h"
#include "printing/value_binder.h"
#include "printing/variable_registry.h"
#include "printing/vat_book_variables.h"

namespace {

// Goes to standard output for the help command and to standard error from Usage, so a new option
// has to be described here once for both.
constexpr const char* kHelp =
    "layouttool: formatos de impresion desde la consola.\n"
    "  layouttool help\n"
    "  layouttool check [--kind K] [--formulas VIMP_xxxF.PFG] <archivo.SPR>...\n"
    "      Carga cada formato y lista sus faltas: \"archivo: banda B, componente C: motivo\";\n"
    "      luego la lectura de cada componente con valor y los avisos: campos de tablas que aun no\n"
    "      se llenan y formulas fuera de la lista del tipo K (la lista junto a la carpeta del\n"
    "      formato, o la dada con --formulas).\n"
    "  layouttool render --layout F.SPR [--rows N] (--pdf salida.pdf | --png prefijo [--dpi d] | --dump paginas.json | --preview)\n"
    "      Imprime los textos del diseno; cada SubDetail se repite N veces (1 sin --rows).\n"
    "      --preview muestra las paginas en la vista previa; \"Imprimir\" las envia a la impresora\n"
    "      de la aplicacion (\"PDF\" con PDF=1 en Impresoras.cfg de la carpeta actual).\n"
    "  layouttool render --kind K --doc documento.json (--format <Base>.format.json | --layout F.SPR) (--pdf salida.pdf | --preview)\n"
    "  layouttool render --kind 21|22 --company CARPETA (--format <Base>.format.json | --layout F.SPR) [--rows N] --pdf salida.pdf\n"
    "      Imprime el documento del tipo K con el formato (su diseno <Base>.SPR al lado, o F.SPR\n"
    "      con una copia) como lo hace el programa; cada pasada se agrega al mismo PDF. Con\n"
    "      --preview muestra la vista previa del programa.\n"
    "      documento.json: {\"Encabezado\": {campo: valor}, \"Lineas\": [{campo: valor}]}, montos en texto.\n"
    "  layouttool pfg dump F.PFG\n"
    "      Muestra el registro de 820 bytes por nombre de campo, en JSON.\n"
    "  layouttool pfg write <Base>.format.json F.PFG\n"
    "      Escribe el registro desde su JSON.\n"
    "  layouttool pack <carpeta de formatos> <salida.cpp>\n"
    "      Genera la fuente con los formatos que instala mkempresa.\n"
    "Salida: 0 hecho, 1 fallo, 2 uso incorrecto.\n";

// Callers return this value straight up to main, where it becomes the exit code 2. Standard output
// stays free for results such as the JSON of "pfg dump".
int Usage() {
  std::cerr << kHelp;
  return 2;
}

std::string Text(const QString& text) { return text.toStdString(); }

// QSaveFile writes to a temporary file and puts it in place at commit, so a failure leaves an
// earlier file at `path` as it was. The result of write needs no test of its own, because commit
// fails after a write error.
bool WriteFile(const QString& path, const QByteArray& bytes) {
  QSaveFile file(path);
  if (!file.open(QIODevice::WriteOnly)) return false;
  file.write(bytes);
  return file.commit();
}

// The files this tool reads besides layouts (formats, documents, settings
// records) are small: one past the layouts' own limit, or a device that
// never ends, is refused instead of read whole into memory.
constexpr qint64 kMaxInputBytes = 16 * 1024 * 1024;

QByteArray ReadFile(const QString& path) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) throw std::runtime_error("No se puede leer " + Text(path));
  // Asks for one byte more than allowed to tell a file at the limit from a longer one: 16777216
  // bytes pass, while 16777217 or more come back as 16777217 and are refused.
  const QByteArray bytes = file.read(kMaxInputBytes + 1);
  if (file.error() != QFileDevice::NoError) throw std::runtime_error("No se puede leer " + Text(path));
  if (bytes.size() > kMaxInputBytes) throw std::runtime_error(Text(path) + ": el archivo pasa de 16 MB");
  return bytes;
}

// The formula list a layout of `kind` reads: `given`, or the kind's list in
// the folder above the layout's (the layout root).
std::optional<std::vector<std::string>> FormulaListFor(const QString& layout, int kind, const QString& given) {
  // A list given by hand wins, even when no kind was named. Without either, nullopt tells
  // DescribeComponents to skip the formula check, which is not the same as an empty list.
  if (!given.isEmpty()) return ReadFormulaListFile(Text(given));
  if (kind < 0) return std::nullopt;
  const QDir root = QFileInfo(layout).absoluteDir().filePath(QStringLiteral(".."));
  const QString name = TPrintJob::FormulaListName(kind) + QString::fromStdString(Settings().PRINTCFG);
  // The name is compared without regard to case, since the file system may tell cases apart and
  // the list may be stored in another one.
  for (const QString& entry : root.entryList(QDir::Files))
    if (entry.compare(name, Qt::CaseInsensitive) == 0) return ReadFormulaListFile(Text(root.filePath(entry)));
  // No list found counts as a list of no formulas, so that a layout using formula 0 or above gets
  // a warning for it.
  return std::vector<std::string>();
}

// Each component's reading, with warnings for what will not print yet.
void DescribeComponents(const QString& file, const LayoutDocument& doc,
                        const std::optional<std::vector<std::string>>& formulas, int kind) {
  for (const LayoutBand& band : doc.Bands) {
    for (const LayoutComponent& component : band.Components) {
      const TComponentReading reading = ReadComponent(component);
      // A component without a role gets neither a reading nor a warning.
      if (reading.Role == TComponentRole::None) continue;
      const std::string where = Text(file) + ": banda " + Text(band.Name) + ", componente " +
                                Text(component.Name.isEmpty() ? QStringLiteral("(sin nombre)") : component.Name) + ": ";
      std::cout << where << Text(DescribeReading(reading)) << "\n";
      // Tables 3 to 9 and 11 to 13 are accepted, so 2, 10 and 14 give the warning. Table 0 is left
      // out of the check.
      if (reading.Role == TComponentRole::Field && reading.Table != 0 &&
          (reading.Table < 3 || reading.Table > 13 || reading.Table == 10))
        std::cout << where << "aviso: la tabla " << reading.Table << " no existe; imprime su texto de diseno\n";
      // Indexes count from 0: with a list of 5 formulas, 4 is the last one accepted and 5 is
      // reported. Group 10 is the group looked up in the formula list.
      if (reading.Role == TComponentRole::Value && reading.Group == 10 && formulas &&
          static_cast<std::size_t>(reading.Index) >= formulas->size())
        std::cout << where << "aviso: la formula " << reading.Index << " no esta en la lista (" << formulas->size()
                  << " formulas); imprime 0\n";
      // Here the limit is the last valid index itself, not a count: with a last index of 12, 12
      // passes and 13 is reported. Where LastVariableIndex gives no value, nothing is checked.
      if (reading.Role == TComponentRole::Value)
        if (const std::optional<int> last = LastVariableIndex(kind, reading.Group); last && reading.Index > *last)
          std::cout << where << "aviso: la variable " << reading.Index << " del grupo " << reading.Group
                    << " no existe para el tipo " << kind << "; no imprime nada\n";
      if (const QString warning = VatBookComponentWarning(kind, band, reading, component); !warning.isEmpty())
        std::cout << where << "aviso: " << Text(warning) << "\n";
    }
  }
}

// Reads the whole command line before opening a layout, so --kind and --formulas hold for the
// files named before them too. Repeated names and layouts that do not load make the result 1; the
// warnings of DescribeComponents are printed without changing it.
int Check(const QStringList& args) {
  QStringList files;
  QString formulas_file;
  // -1 stands for no kind given; FormulaListFor then looks for no list beside the layout.
  int kind = -1;
  for (int i = 0; i < args.size(); ++i) {
    if (args[i] == "--kind" || args[i] == "--formulas") {
      if (i + 1 >= args.size()) return Usage();
      bool ok = true;
      // The increment steps over the option's value, which would otherwise be taken for a file
      // name. A value that is no number clears `ok` and ends in Usage.
      if (args[i] == "--kind") kind = args[++i].toInt(&ok);
      else formulas_file = args[++i];
      if (!ok || kind > 35) return Usage();
      continue;
    }
    files << args[i];
  }
  if (files.isEmpty()) return Usage();
  // A list that cannot be read would read as empty and flag every formula.
  if (!formulas_file.isEmpty() && !QFileInfo(formulas_file).isFile())
    throw std::runtime_error("No se puede leer la lista de formulas " + Text(formulas_file));
  bool faults = false;
  for (const QString& file : files) {
    // One try per file, so a layout that is refused is reported and the next ones are still
    // checked. Errors of other types leave Check and end the run in main.
    try {
      const LayoutDocument doc = LayoutDocument::LoadFromFile(file, file);
      // One set for the whole layout, not one per band: the same name in two bands is a fault as
      // well. Keys are in upper case, so "Total" and "TOTAL" clash, while components without a
      // name are skipped.
      QSet<QString> names;
      for (const LayoutBand& band : doc.Bands) {
        for (const LayoutComponent& component : band.Components) {
          if (component.Name.isEmpty()) continue;
          const QString key = component.Name.toUpper();
          if (names.contains(key)) {
            std::cout << Text(file) << ": banda " << Text(band.Name) << ", componente " << Text(component.Name)
                      << ": nombre repetido\n";
            faults = true;
          }
          names.insert(key);
        }
      }
      DescribeComponents(file, doc, FormulaListFor(file, kind, formulas_file), kind);
    } catch (const ELayoutError& error) {
      std::cout << Text(file) << ": " << (error.Path().isEmpty() ? "" : Text(error.Path()) + ": ")
                << Text(error.Reason()) << "\n";
      faults = true;
    }
  }
  return faults ? 1 : 0;
}

// The print settings of `format` (defaults without one) and the layout
// beside it when `layout` is empty.
RegConfigPrint ReadFormatSettings(const QString& format, QString& layout) {
  RegConfigPrint config;
  config.NameReport = "Documento";
  config.NCopias = 1;
  config.EstaActivo = true;
  if (format.isEmpty()) return config;
  // The record read from the JSON replaces the defaults above as a whole; they serve just the case
  // without a format.
  config = ConfigPrintFromJson(ReadFile(format));
  if (layout.isEmpty()) {
    layout = format;
    // "Factura.format.json" becomes "Factura.SPR" in the same folder; the ending matches in either
    // case.
    layout.replace(QRegularExpression(QStringLiteral("\\.format\\.json$"), QRegularExpression::CaseInsensitiveOption),
                   QStringLiteral(".SPR"));
  }
  return config;
}

// The job of the program over a document fixture, in a temporary layout root.
int RenderDocument(int kind, const QString& doc, const QString& format, QString layout, const QString& pdf) {
  // Read before the temporary folder is made and the settings are changed, so a bad document or
  // format ends the run first. The job is later given pointers into `fixture`, which therefore has
  // to live until Run returns.
  TDocumentFixture fixture = ReadDocumentFixture(ReadFile(doc));
  RegConfigPrint config = ReadFormatSettings(format, layout);
  // A preview or a file of the format's own would not reach the PDF.
  config.SalidaADisco = false;
  QTemporaryDir root;
  if (!root.isValid()) throw std::runtime_error("No se puede crear una carpeta temporal");
  // The path mapper and the settings are shared by the whole process. Pointing the base at the
  // temporary folder and emptying DATABASEPATH makes the stored path below resolve inside that
  // folder instead of a company's.
  PathMapper().SetBaseDirectory(root.path().toStdString());
  Settings().DATABASEPATH.clear();
  const std::string folder = PrintFormatFolder(kind, 0);
  const std::string stored = Settings().REPORTCONFIGPATH + folder + "Documento.SPR";
  const QString copy = QString::fromStdString(PathMapper().ToNative(stored));
  QDir().mkpath(QFileInfo(copy).path());
  if (!QFile::copy(layout, copy)) throw std::runtime_error("No se puede leer " + Text(layout));
  // The entry names the layout relative to REPORTCONFIGPATH, so folder and file name must agree
  // with those of the copy made above.
  RegLoadFormatos entry{folder + "Documento.SPR", std::nullopt, config};
  InstallBandEvents();
  RegisterDocumentVariables();
  // The job gets no data modules: header, lines and the other lists come from the fixture assigned
  // below.
  TPrintJob job(PrintJobOptions{&entry, true, 0}, nullptr);
  job.SourceOpePrint = kind;
  job.FormatEnc = fixture.Header;
  job.ArrayItems = &fixture.Lines;
  job.ArraySeriales = &fixture.Seriales;
  job.ArrayCompuesto = &fixture.Partes;
  job.ArrayCuentas = &fixture.Cuentas;
  job.ListaRetencionesIVA = &fixture.Retenciones;
  // A worksheet prints the records of its working table, made here from
  // the fixture's sheet.
  nuxtor::TNUXTORTable sheet;
  // These two kinds read records from a table instead of the lists above. `sheet` is declared
  // outside the block because the job keeps its address until Run, and it is set to its first
  // record once filled.
  if (kind == 4 || kind == 17) {
    CreateWorksheetTable(sheet, root.path().toStdString(), "HOJA");
    for (const auto& record : fixture.Hoja) AppendWorksheetRecord(sheet, record);
    sheet.First();
    job.FromFileUpdate = true;
    job.TableAjuste = &sheet;
  }
  PreparedPages all;
  int passes = 0;
  // Render lets through either a PDF path or --preview, never both or neither, so an empty path
  // means the preview.
  if (pdf.isEmpty()) {
    // The job's own preview, as the program shows it before printing.
    TPreview_Form::InstallAsPreviewSeam();
    job.BeforePreview = true;
    job.Run();
    if (!job.OkImpresion) throw std::runtime_error(Text(job.ErrorPrintMsg));
    return 0;
  }
  // The sink takes the pages of each pass in place of a printer and appends them to one list. Two
  // passes of 3 pages give a single PDF and the line "2 pasadas, 6 páginas".
  job.PrintSink = [&all, &passes](const PreparedPages& pages, const QString&, const QString&, int) {
    all.Pages.insert(all.Pages.end(), pages.Pages.begin(), pages.Pages.end());
    ++passes;
  };
  job.Run();
  // Run tells of a failure through this flag, not through its return value. Testing it before
  // WritePdf keeps a failed job from leaving a PDF.
  if (!job.OkImpresion) throw std::runtime_error(Text(job.ErrorPrintMsg));
  if (!PagePainter::WritePdf(all, pdf)) throw std::runtime_error("No se puede escribir " + Text(pdf));
  std::cout << passes << (passes == 1 ? " pasada, " : " pasadas, ") << all.PageCount()
            << (all.PageCount() == 1 ? " página\n" : " páginas\n");
  return 0;
}

// The labels of a company's products (21) or customers (22), `copies` each,
// through the program's job. The layout is copied for the run into the
// company's layout folder of the kind and removed afterwards.
int RenderLabels(int kind, const QString& company, const QString& format, QString layout, int copies,
                 const QString& pdf) {
  // A folder without the companies table is no company: nothing is
  // written into it.
  if (!QFileInfo::exists(QDir(company).filePath(QStringLiteral("Sempresas.dat"))))
    throw std::runtime_error("No hay una empresa en " + Text(company));
  RegConfigPrint config = ReadFormatSettings(format, layout);
  config.SalidaADisco = false;
  TKelvoSettings& s = Settings();
  // The trailing slash is needed because the stored path is joined to DATABASEPATH as plain text.
  // This must come before the modules open their files, and it decides where the layout copy goes.
  s.DATABASEPATH = s.LOCALPATH = QDir(company).absolutePath().toStdString() + "/";
  // A name of the tool's own keeps the copy apart from the company's layouts in that folder, since
  // the file is deleted both before and after the run.
  const std::string stored = PrintFormatFolder(kind, 0) + "~layouttool.SPR";
  const QString copy = QString::fromStdString(ResolvePath(s.DATABASEPATH + s.REPORTCONFIGPATH + stored));
  QDir().mkpath(QFileInfo(copy).path());
  // QFile::copy refuses to overwrite, so a copy left by a run that was cut short has to go first.
  QFile::remove(copy);
  if (!QFile::copy(layout, copy)) throw std::runtime_error("No se puede leer " + Text(layout));
  // Deletes the copy on each way out of the function, the exceptions below included. Declared
  // before the modules and the job, it is destroyed after them, so the file is there as long as
  // they are.
  struct Remove {
    QString file;
    ~Remove() { QFile::remove(file); }
  } remove{copy};
  TRecordingTerminator terminator;
  TKelvoDataModules modules(terminator);
  modules.SistemaFiles.InitConexionesDatos(false);
  modules.SistemaFiles.SistemaOpenFiles();
  modules.InventarioFiles.InventarioOpenFiles();
  modules.ClientesFiles.ClientesOpenFiles(true);
  RegLoadFormatos entry{stored, std::nullopt, config};
  InstallBandEvents();
  RegisterCompanyVariables();
  InstallBarCodes();
  RegisterMasterFields();
  RegisterLabelVariables();
  TPrintJob job(PrintJobOptions{&entry, true, 0}, &modules);
  job.SourceOpePrint = kind;
  job.FromFileUpdate = true;
  // Render lets through just 21 and 22, so the other branch is always the customers.
  if (kind == 21) {
    ProductLabelOptions options;
    options.Cantidad = copies;
    SetProductLabels(job, options);
  } else {
    CustomerLabelOptions options;
    options.Cantidad = copies;
    SetCustomerLabels(job, options);
  }
  // Paired with DeActiveFileOperation, which runs before OkImpresion is tested, so a job that
  // reports a failure is closed down too.
  job.ActiveFileOperation();
  PreparedPages all;
  job.PrintSink = [&all](const PreparedPages& pages, const QString&, const QString&, int) {
    all.Pages.insert(all.Pages.end(), pages.Pages.begin(), pages.Pages.end());
  };
  job.Run();
  job.DeActiveFileOperation();
  if (!job.OkImpresion) throw std::runtime_error(Text(job.ErrorPrintMsg));
  if (!PagePainter::WritePdf(all, pdf)) throw std::runtime_error("No se puede escribir " + Text(pdf));
  std::cout << all.PageCount() << (all.PageCount() == 1 ? " página\n" : " páginas\n");
  return 0;
}

// Collects the options first, then picks one of three ways: labels from a company folder, a
// document through the program's job, or the bare layout through ReportRunner. Each way checks its
// own combination of options, and a wrong one gives Usage before anything is loaded.
int Render(const QStringList& args) {
  QString layout, pdf, png, dump, doc, format, company;
  int kind = -1;
  int rows = 1;
  double dpi = 96;
  bool preview = false;
  for (int i = 0; i < args.size(); ++i) {
    const QString& arg = args[i];
    // Handled ahead of the others because it takes no value; the options below consume the next
    // argument.
    if (arg == "--preview") {
      preview = true;
      continue;
    }
    const bool has_value = i + 1 < args.size();
    if (!has_value) return Usage();
    const QString value = args[++i];
    bool ok = true;
    if (arg == "--layout") layout = value;
    else if (arg == "--pdf") pdf = value;
    else if (arg == "--png") png = value;
    else if (arg == "--dump") dump = value;
    else if (arg == "--rows") rows = value.toInt(&ok);
    else if (arg == "--kind") kind = value.toInt(&ok);
    else if (arg == "--doc") doc = value;
    else if (arg == "--format") format = value;
    else if (arg == "--company") company = value;
    else if (arg == "--dpi") dpi = value.toDouble(&ok);
    else return Usage();
    // `ok` starts as true for each option and is cleared by a failed number. Zero rows is allowed
    // and prints no SubDetail, while a resolution must be above zero.
    if (!ok || rows < 0 || dpi <= 0) return Usage();
  }
  if (!company.isEmpty()) {
    if ((kind != 21 && kind != 22) || !doc.isEmpty() || (layout.isEmpty() && format.isEmpty()) || pdf.isEmpty() ||
        preview || !png.isEmpty() || !dump.isEmpty())
      return Usage();
    // --rows has a second meaning here: it is passed as the number of copies of each label, 1 when
    // not given.
    return RenderLabels(kind, company, format, layout, rows, pdf);
  }
  if (kind >= 0 || !doc.isEmpty() || !format.isEmpty()) {
    // The comparison of `pdf` with `preview` is true when both are given or neither is, so exactly
    // one output passes. With --pdf alone it compares false with true and goes on.
    if (kind < 0 || kind > 35 || doc.isEmpty() || (layout.isEmpty() && format.isEmpty()) || pdf.isEmpty() == !preview ||
        !png.isEmpty() || !dump.isEmpty())
      return Usage();
    return RenderDocument(kind, doc, format, layout, pdf);
  }
  // Counts the outputs not asked for; of the four, exactly three must be missing. --pdf alone
  // gives 0+1+1+1 = 3, while --pdf with --preview gives 2 and is refused.
  if (layout.isEmpty() || (pdf.isEmpty() + png.isEmpty() + dump.isEmpty() + !preview) != 3) return Usage();
  const FontTextMeasurer measurer;
  ReportRunner runner(LayoutDocument::LoadFromFile(layout, QFileInfo(layout).fileName()), measurer);
  std::vector<int> counts(runner.Document().Bands.size(), 0);
  // The preview may run the same layout again to print it, so the counters go back to 0 first.
  // With 2 rows a counter ends the first run at 3, and without the reset the second would print no
  // rows.
  runner.BeforePrint = [&counts](ReportRunner&) { std::fill(counts.begin(), counts.end(), 0); };
  for (std::size_t i = 0; i < runner.Document().Bands.size(); ++i) {
    if (runner.Document().Bands[i].Type != BandType::SubDetail) continue;
    // Compares first and counts after: with 2 rows the answers are 0<2, 1<2 and then 2<2, which
    // ends the band after two. `i` is captured by value because the loop variable is gone when the
    // runner calls this.
    runner.SetNeedData(static_cast<int>(i), [&counts, i, rows](bool& more) { more = counts[i]++ < rows; });
  }
  if (preview) {
    const PreparedPages pages = runner.Run(ReportRunner::Mode::Preview);
    const QString document = QFileInfo(layout).completeBaseName();
    // Printing runs the layout anew in Print mode instead of sending the preview's pages. The
    // lambda holds references to `runner` and `document`, which stay alive because exec returns
    // only after the window closes.
    TPreview_Form form(pages, [&runner, &document] {
      const PreparedPages printed = runner.Run(ReportRunner::Mode::Print);
      const QString file = TPrinterCatalogue::Shared().PrintPages(printed, {}, document);
      // A file name comes back when the output went to a file; without one there is nothing to
      // report.
      if (!file.isEmpty()) std::cout << "Impreso en " << Text(file) << "\n";
    });
    form.setWindowTitle(QStringLiteral("Vista previa: ") + document);
    form.exec();
    return 0;
  }
  const PreparedPages pages = runner.Run(ReportRunner::Mode::Export);
  if (!dump.isEmpty()) {
    if (!WriteFile(dump, pages.ToJson())) throw std::runtime_error("No se puede escribir " + Text(dump));
  } else if (!pdf.isEmpty()) {
    if (!PagePainter::WritePdf(pages, pdf)) throw std::runtime_error("No se puede escribir " + Text(pdf));
  } else {
    // With the other outputs ruled out above, this is --png, the one that uses `dpi`. Pages are
    // numbered from 1: the prefix "hoja" gives hoja-1.png and hoja-2.png for two pages. A failure
    // stops here and leaves the images already saved.
    for (int p = 0; p < pages.PageCount(); ++p) {
      const QString name = QStringLiteral("%1-%2.png").arg(png).arg(p + 1);
      if (!PagePainter::RenderImage(pages.Pages[p], dpi).save(name))
        throw std::runtime_error("No se puede escribir " + Text(name));
    }
  }
  std::cout << pages.PageCount() << (pages.PageCount() == 1 ? " página\n" : " páginas\n");
  return 0;
}

// The number of arguments is part of the match, so "dump" with an extra file name falls through to
// Usage.
int Pfg(const QStringList& args) {
  if (args.size() == 2 && args[0] == "dump") {
    const QByteArray bytes = ReadFile(args[1]);
    // A record is exactly its size: a cut copy, a layout or a formula list
    // (which shares the extension) would dump as made-up settings.
    if (bytes.size() != static_cast<qsizetype>(kRegConfigPrintSize))
      throw std::runtime_error(Text(args[1]) + " no es un registro de formato de impresión: tiene " +
                               std::to_string(bytes.size()) + " bytes y un registro tiene " +
                               std::to_string(kRegConfigPrintSize));
    // The span is a view into `bytes`, with no copy made; the size test above guarantees that it
    // covers the whole record.
    const auto* data = reinterpret_cast<const uint8_t*>(bytes.constData());
    std::cout << ConfigPrintToJson(DecodeConfigPrint(std::span(data, kRegConfigPrintSize))).toStdString();
    return 0;
  }
  if (args.size() == 3 && args[0] == "write") {
    // The JSON is read and encoded in full before the target is touched, so a faulty file leaves
    // an existing record unchanged.
    const auto record = EncodeConfigPrint(ConfigPrintFromJson(ReadFile(args[1])));
    if (!WriteFile(args[2], QByteArray(reinterpret_cast<const char*>(record.data()), record.size())))
      throw std::runtime_error("No se puede escribir " + Text(args[2]));
    return 0;
  }
  return Usage();
}

int Pack(const QStringList& args) {
  if (args.size() != 2) return Usage();
  // A folder that is not there would pack as no formats at all.
  if (!QFileInfo(args[0]).isDir()) throw std::runtime_error("No existe la carpeta de formatos " + Text(args[0]));
  // The source is built in memory first and the output file is then replaced in one step by
  // WriteFile.
  if (!WriteFile(args[1], ShippedFormatsSource(PackShippedFormats(args[0]))))
    throw std::runtime_error("No se puede escribir " + Text(args[1]));
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  UseKelvoFonts(argc > 0 ? argv[0] : nullptr);
  // Only the preview needs a screen.
  bool preview = false;
  // Looks through the raw arguments because the platform has to be chosen before QApplication is
  // constructed, well before Render parses its options.
  for (int i = 1; i < argc; ++i) preview = preview || std::string_view(argv[i]) == "--preview";
  // A platform already set in the environment is respected; otherwise the tool runs without a
  // display, as on a build machine.
  if (!preview && qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication application(argc, argv);
  QStringList args = application.arguments().mid(1);
  if (args.isEmpty()) return Usage();
  const QString command = args.takeFirst();
  // Errors thrown by the commands end here as one message on standard error and exit code 1. The
  // handler for ELayoutError comes ahead of the general one so that its reason is printed too.
  try {
    if (command == "help") {
      std::cout << kHelp;
      return 0;
    }
    if (command == "check") return Check(args);
    if (command == "render") return Render(args);
    if (command == "pfg") return Pfg(args);
    if (command == "pack") return Pack(args);
    return Usage();
  } catch (const EPrinterError& error) {
    std::cerr << "layouttool: " << error.what() << "\n";
  } catch (const ELayoutError& error) {
    std::cerr << "layouttool: " << error.what() << ": " << Text(error.Reason()) << "\n";
  } catch (const std::exception& error) {
    std::cerr << "layouttool: " << error.what() << "\n";
  }
  return 1;
}
