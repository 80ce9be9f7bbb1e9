// The prices a buyer changed in the price editor during a purchase, written
// with the purchase: offer and presentation rows of SInvOferta and the price
// levels of the composites' cost records.
#include <map>
#include <string>

#include "core/cost_record.h"
#include "core/data/data_modules.h"
#include "core/document_kinds.h"
#include "documents/posting/offer_price_editor.h"
#include "documents/posting/posting_run.h"
#include "documents/posting/posting_support.h"

using nuxtor::TNUXTORTable;
using nuxtor::Variant;
using posting::TIndexRestore;
using posting::TRowWriter;

// The editor pointer is tested before its list is read, so a purchase without a price editor
// simply writes nothing.
bool PostingRun::EscribePreciosEditados() const {
  return TipoOperacion == _Compras && EditorPrecios != nullptr && !EditorPrecios->ListaPreciosVarios.empty();
}

// Each node is either an offer, written to its own row of the offers table, or a composite,
// written into the cost record of its fixed row. A node of another type, or one whose row is not
// found, is skipped and the loop goes on with the next.
void PostingRun::UpdateOfertasPresentacionesYCompuestos() {
  if (!EscribePreciosEditados()) return;
  TNUXTORTable& offers = modules_.InventarioFiles.FII_OFERTAS;
  TNUXTORTable& fixed = modules_.SistemaFiles.FX_FIXED;
  TIndexRestore restore_offers(offers);
  TIndexRestore restore_fixed(fixed);
  offers.SetIndexName("FO_KEYLOAD");
  // The FindKey below passes the kind "B" and the composite's code, so the index chosen here has
  // to begin with those two columns.
  fixed.SetIndexName("");
  // The rows of an offer's product, by FO_CODE (no key of the table): read
  // once per product, so many nodes of one product cost one pass.
  std::map<std::string, std::map<int32_t, nuxtor::TBookmark>> rows;
  // On true the table stands on the node's row, ready to be written; on false the caller must not
  // write. A product without rows keeps its empty map, so it is not read again either.
  auto find_offer = [&](const TNodoPrecio& node) {
    auto product = rows.find(node.CodeProducto);
    if (product == rows.end()) {
      product = rows.emplace(node.CodeProducto, std::map<int32_t, nuxtor::TBookmark>()).first;
      const nuxtor::TKeyValues key{Variant(node.CodeProducto)};
      offers.SetRange(key, key);
      nuxtor::TField& code = *offers.FieldByName("FO_CODE");
      // emplace keeps the first row when an FO_CODE occurs twice in a product.
      for (offers.First(); !offers.Eof(); offers.Next()) product->second.emplace(code.AsInteger(), offers.GetBookmark());
      // The range is lifted before the jump, which then works the same for a product just read and
      // for one remembered earlier.
      offers.CancelRange();
    }
    const auto row = product->second.find(node.CodeAuto);
    if (row == product->second.end()) return false;
    offers.GotoBookmark(row->second);
    return true;
  };
  for (const TNodoPtr& node : EditorPrecios->ListaPreciosVarios) {
    if (const auto* offer = dynamic_cast<const TNodoComprasOferta*>(node.get())) {
      if (!find_offer(*offer)) continue;
      posting::WriteRow(offers, true, [&] {
        TRowWriter w{offers};
        w.C("FO_PRECIODESC", offer->PrecioSinIva);
        w.C("FO_MTOIMPUESTO1", offer->Impuesto1);
        w.C("FO_MTOIMPUESTO2", offer->Impuesto2);
        w.C("FO_MTOTOTAL", offer->TotalPrecio);
        w.I("FO_TIPOROUND", 0);
      });
    } else if (const auto* composite = dynamic_cast<const TNodoComprasCompuesto*>(node.get())) {
      if (!fixed.FindKey({Variant("B"), Variant(composite->CodeCompuesto)})) continue;
      posting::WriteRow(fixed, true, [&] {
        nuxtor::TField& field = *fixed.FieldByName("FX_COSTOS");
        // The stored record is read, changed and written back whole, so the parts of it that the
        // loop does not touch are kept. A null field counts as an empty image.
        RegCostos record = CostosFromImage(field.IsNull() ? std::vector<uint8_t>() : field.AsBytes());
        ReadFixedCostos(record);
        for (int i = 0; i < kPriceLevels; ++i) {
          RegUnPrecio& level = record.Precios[i];
          const RegUnPrecio& edited = composite->CostoProducto.Precios[i];
          level.SinImpuesto = edited.SinImpuesto;
          level.MtoImpuesto1 = edited.MtoImpuesto1;
          level.MtoImpuesto2 = edited.MtoImpuesto2;
          // The total is added up from the stored parts, not taken from the editor: 100 with taxes
          // of 16 and 0 gives 116.
          level.TotalPrecio = level.SinImpuesto + level.MtoImpuesto1 + level.MtoImpuesto2;
          level.TipoRound = 0;
        }
        // Runs after the loop because the margins have to be worked out from the new prices.
        posting::MargenesSobre(record, record.CostoPromedioBs);
        const auto image = FixedCostosImage(record);
        field.SetAsBytes({image.begin(), image.end()});
      });
    }
  }
}
