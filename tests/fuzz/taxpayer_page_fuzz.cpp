// The tax authority's answers are untrusted: any bytes, read as an XML
// answer, as the web form page or as the answer page, must give texts cut
// from within the page, never a read outside it.
// Input: a mode byte (0 XML, 1 form page, else the answer page), then the
// bytes of the answer.
#include <QByteArray>
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "core/tools/taxpayer_lookup.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  const QByteArray body(reinterpret_cast<const char*>(data + 1), static_cast<qsizetype>(size - 1));
  const QString page = TTaxpayerLookup::DecodePage(body, {});
  switch (data[0] % 3) {
    case 0:
      if (!TTaxpayerLookup::InterpretarXML(page).porcentaje.endsWith(u'%')) std::abort();
      break;
    case 1: {
      const auto form = TTaxpayerLookup::ReadFormPage(page);
      if (!form.has_form && !form.inputs.empty()) std::abort();
      break;
    }
    default: {
      const auto result = TTaxpayerLookup::GetDatosRif(page, "J123456789");
      for (const QString* text : {&result.nombre, &result.act_eco, &result.porct_ret, &result.condicion}) {
        if (text->size() > page.size()) std::abort();
      }
      TTaxpayerLookup::PageAnswered(page, "J123456789");
      break;
    }
  }
  return 0;
}
