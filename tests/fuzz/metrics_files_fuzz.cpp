// The small settings files of the Metrics folder and the company's
// financing record are written by the program but live on disk where
// anything can damage them: whatever their bytes, each reader takes its
// values or its defaults, and what it took writes back and reads again
// unchanged once written.
// Input: one byte choosing the file, then its bytes.
//   0 Metrics<kind>.qz (grid widths)   3 ParamPago<option><user>.qz
//   1 Detalle<kind>.qz (comment lines) 4 SVenceC.qz (aging brackets)
//   2 Margenes<n>.qz (report margins)  5 SFinanciamiento.CFG (financing)
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <stdexcept>
#include <string>
#include <vector>

#include "core/settings.h"
#include "documents/framework/grid_metrics.h"
#include "documents/payments/financing_defaults.h"
#include "reports/due_brackets.h"
#include "reports/payment_form_list.h"
#include "printing/report_margins.h"
#include "tests/fuzz/fuzz_file.h"

namespace {

bool SameMargins(const TReportMargins& a, const TReportMargins& b) {
  return a.TopMargin == b.TopMargin && a.LeftMargin == b.LeftMargin && a.RightMargin == b.RightMargin &&
         a.BottomMargin == b.BottomMargin && a.FontSize == b.FontSize && a.FontName == b.FontName &&
         a.HideLogo == b.HideLogo;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  static const char* const kNames[] = {"Metrics3.qz",        "Detalle3.qz", "Margenes5.qz", "ParamPago6ADMIN.qz",
                                       "SVenceC.qz",          "SFinanciamiento.CFG"};
  const int kind = data[0] % 6;
  const TFuzzFile file(data + 1, size - 1, kNames[kind]);
  if (file.Path().empty()) return 0;
  TKelvoSettings& s = Settings();
  s.EXECPATH = file.Folder();
  s.METRICSPATH.clear();
  s.DATABASEPATH = file.Folder();
  s.DATAPATH.clear();
  s.EXTCONFIG = ".CFG";
  const std::string bytes(reinterpret_cast<const char*>(data + 1), size - 1);
  switch (kind) {
    case 0: {
      TGridMetrics metrics;
      metrics.LoadMetrics(3);
      TGridMetrics again;
      again.LoadFromText(bytes);
      break;
    }
    case 1: {
      // Once written back, the lines are what they will stay.
      std::vector<std::string> lines = TGridMetrics::LoadDetalle(3);
      try {
        TGridMetrics::SaveDetalle(file.Path(), lines);
        lines = TGridMetrics::LoadDetalle(3);
        TGridMetrics::SaveDetalle(file.Path(), lines);
      } catch (const std::runtime_error&) {
        break;  // a line the code page cannot hold: nothing written
      }
      if (TGridMetrics::LoadDetalle(3) != lines) std::abort();
      break;
    }
    case 2: {
      TReportMargins margins = ReadReportMargins(file.Folder(), 5);
      if (!WriteReportMargins(file.Folder(), 5, margins).empty()) break;
      margins = ReadReportMargins(file.Folder(), 5);
      if (!WriteReportMargins(file.Folder(), 5, margins).empty()) break;
      if (!SameMargins(ReadReportMargins(file.Folder(), 5), margins)) std::abort();
      break;
    }
    case 3: {
      for (const TPaymentForm& form : TPaymentFormList::Parse(bytes)) {
        if (form.Origen < 0) std::abort();
      }
      break;
    }
    case 4: {
      TDueBrackets brackets;
      brackets.Load(file.Path());
      for (int field = 1; field <= 7; ++field) {
        if (brackets.Value(field) < 0 || brackets.Value(field) > TDueBrackets::kMaximum) std::abort();
      }
      brackets.UpperLimits();
      break;
    }
    default: {
      RegConfigGiros record;
      try {
        record = ReadConfigGiros();
      } catch (const EFinancingFileError&) {
        break;  // a short file, refused by name
      } catch (const std::invalid_argument&) {
        break;  // a damaged amount
      }
      const auto image = EncodeConfigGiros(record);
      if (EncodeConfigGiros(DecodeConfigGiros(image)) != image) std::abort();
      break;
    }
  }
  return 0;
}
