// The settings files of the program folder and its Metrics folder are this
// computer's, edited by hand or by another program: whatever their bytes,
// each reader takes what it can use and leaves the rest, without failing.
// Input: one byte choosing the file, then its bytes.
//   0 TECLAS.qz (function keys)    3 INFOVENTA<user>.qz (information options)
//   1 Estacion.cfg                 4 Impresoras.cfg (printer aliases)
//   2 Puertos.cfg                  5 ConsultaRIF.cfg (taxpayer service)
#include <QString>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>

#include "core/com_ports.h"
#include "core/function_key_file.h"
#include "core/info_options.h"
#include "core/settings.h"
#include "core/station_settings.h"
#include "core/tools/taxpayer_query.h"
#include "printing/report/printer_catalogue.h"
#include "tests/fuzz/fuzz_file.h"

namespace {

class NoPrinters : public TPrinterSource {
 public:
  QStringList Printers() const override { return {}; }
  QString DefaultPrinter() const override { return {}; }
};

void FunctionKeys(const std::string& path) {
  constexpr int32_t kTag = 3204;
  const TFunctionKeyFileContents read = ReadFunctionKeyFile(path, kTag);
  std::vector<std::string> components(13);
  for (const TFunctionKeyAssignment& binding : read.bindings) {
    if (binding.window_tag != kTag || binding.key_number < 2 || binding.key_number > 12) std::abort();
    components[static_cast<size_t>(binding.key_number)] = binding.component;
  }
  // What the dialog would write back reads back to the same other lines.
  const std::string text = FunctionKeyFileText(read.other_lines, kTag, components);
  const TFuzzFile again(reinterpret_cast<const uint8_t*>(text.data()), text.size(), "TECLAS.qz");
  if (again.Path().empty()) return;
  const TFunctionKeyFileContents reread = ReadFunctionKeyFile(again.Path(), kTag);
  if (reread.other_lines != read.other_lines) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  static const char* const kNames[] = {"TECLAS.qz",        "Estacion.cfg",   "Puertos.cfg",
                                       "INFOVENTA7.qz",    "Impresoras.cfg", "ConsultaRIF.cfg"};
  const int kind = data[0] % 6;
  const TFuzzFile file(data + 1, size - 1, kNames[kind]);
  if (file.Path().empty()) return 0;
  switch (kind) {
    case 0:
      FunctionKeys(file.Path());
      break;
    case 1: {
      const auto lines = ReadSettingLines(file.Path());
      // A key ends at the first "=" (a line "=x" has an empty key, which
      // names no setting).
      for (const auto& [key, value] : lines) {
        if (key.find('=') != std::string::npos) std::abort();
      }
      if (LoadStationSettingsFile(file.Path()) > static_cast<int>(lines.size())) std::abort();
      break;
    }
    case 2:
      if (LoadComPortsFile(file.Path()) < 0) std::abort();
      break;
    case 3: {
      TKelvoSettings& s = Settings();
      s.EXECPATH = file.Folder();
      s.METRICSPATH.clear();
      const std::string options = NormalizeInfoOptions(ReadInfoOptions("7"));
      if (options.size() != kInfoOptionsLength) std::abort();
      for (const char c : options) {
        if (c < '0' || c > '2') std::abort();
      }
      break;
    }
    case 4: {
      TPrinterCatalogue catalogue(std::make_unique<NoPrinters>());
      catalogue.LoadStationFile(QString::fromStdString(file.Path()));
      // With no system printer the default is "PDF" or nothing.
      const QString chosen = catalogue.DefaultPrinter();
      if (!chosen.isEmpty() && chosen != TPrinterCatalogue::kPdfPrinter) std::abort();
      catalogue.AliasFor(QStringLiteral("EPSON"));
      break;
    }
    default: {
      const TTaxpayerHosts hosts = ReadTaxpayerHosts(QString::fromStdString(file.Path()));
      TaxpayerXmlUrl(hosts, QStringLiteral("J123456789"));
      TaxpayerFormUrl(hosts);
      break;
    }
  }
  return 0;
}
