/*
 * Carries a stepped range table between its BLOB, the columns in memory and the copy being edited.
 * LoadData decodes the bytes into a record that Load spreads over the columns, and SaveData goes
 * back through Record. The two free functions hold the range rules and work on bare from and to
 * columns, so they do not depend on the editor.
 */
#include "masters/range_table_editor.h"

#include <vector>

#include "core/settings.h"
#include "engine/dataset/dataset.h"
#include "engine/dataset/nuxtor_blob_stream.h"

void TRangeTableEditor::Load(const RegTablasToleran& record) {
  CheckPorcentaje = record.EjeXPorcent;
  CheckUtilidad = record.EjeYPorcent;
  for (int i = 0; i < kTablaRows; ++i) {
    VentasDesde[i] = record.EjesVentas[i].Eje1;
    VentasHasta[i] = record.EjesVentas[i].Eje2;
    VentasResult[i] = record.EjesVentas[i].EjeZ;
    CobrosDesde[i] = record.EjesCobros[i].Eje1;
    CobrosHasta[i] = record.EjesCobros[i].Eje2;
    CobrosResult[i] = record.EjesCobros[i].EjeZ;
  }
}

RegTablasToleran TRangeTableEditor::Record() const {
  RegTablasToleran record;
  record.EjeXPorcent = CheckPorcentaje;
  record.EjeYPorcent = CheckUtilidad;
  for (int i = 0; i < kTablaRows; ++i) {
    record.EjesVentas[i] = {VentasDesde[i], VentasHasta[i], VentasResult[i], {}};
    record.EjesCobros[i] = {CobrosDesde[i], CobrosHasta[i], CobrosResult[i], {}};
  }
  return record;
}

void TRangeTableEditor::LoadData(nuxtor::TDataSet& table, std::string_view field) {
  std::vector<uint8_t> image;
  {
    nuxtor::TNUXTORBlobStream stream(table.FieldByName(field), nuxtor::bmRead);
    image.resize(kRegTablasToleranSize);
    // The buffer is first made full size for the read, then cut to the bytes received: a 100-byte
    // BLOB leaves an image of 100 bytes for the decoder.
    image.resize(static_cast<std::size_t>(stream.Read(image.data(), kRegTablasToleranSize)));
  }
  Load(TablasToleranFromImage(image));
}

void TRangeTableEditor::SaveData(nuxtor::TDataSet& table, std::string_view field) const {
  if (!HasShow) return;
  const auto image = TablasToleranImage(Record());
  nuxtor::TNUXTORBlobStream stream(table.FieldByName(field), nuxtor::bmWrite);
  stream.Write(image.data(), static_cast<int64_t>(image.size()));
}

void TRangeTableEditor::CleanForm() {
  for (Column* column : {&DataDesde, &DataHasta, &DataResult, &VentasDesde, &VentasHasta, &VentasResult,
                         &CobrosDesde, &CobrosHasta, &CobrosResult}) {
    column->fill(Currency());
  }
  CheckPorcentaje = true;
  CheckUtilidad = true;
}

void TRangeTableEditor::Show() {
  HasShow = true;
  DataDesde = VentasDesde;
  DataHasta = VentasHasta;
  DataResult = VentasResult;
}

void TRangeTableEditor::Accept() {
  VentasDesde = DataDesde;
  VentasHasta = DataHasta;
  VentasResult = DataResult;
}

void RebuildRanges(std::array<Currency, kTablaRows>& desde, std::array<Currency, kTablaRows>& hasta) {
  for (int i = 1; i < kTablaRows; ++i) {
    // With to values 10, 20, 15, row 2 fails because 15 is below 20, and rows 2 to 14 are cleared.
    // An empty to after a filled one fails the same way, so a from value entered without its to is
    // cleared too.
    if (hasta[i] < hasta[i - 1] || desde[i] > hasta[i]) {
      for (int later = i; later < kTablaRows; ++later) {
        desde[later] = Currency();
        hasta[later] = Currency();
      }
      return;
    }
  }
}

void ProposeRange(std::array<Currency, kTablaRows>& desde, std::array<Currency, kTablaRows>& hasta, int row,
                  bool from_previous) {
  RebuildRanges(desde, hasta);
  const Currency zero;
  if (!from_previous) {
    // The last row has no row below it, and a to value of zero or less gives no width to carry on.
    if (row < 0 || row >= kTablaRows - 1 || hasta[row] <= zero) return;
    const int next = row + 1;
    if (desde[next] == zero) desde[next] = hasta[row];
    // A row from 0 to 10 makes the next one start at 10 and end at 10 + (10 - 0) = 20.
    if (hasta[next] == zero) hasta[next] = desde[next] + (hasta[row] - desde[row]);
    // A first row from 30 to 10 has width -20, so the proposed to would be -10, below its from of
    // 10, and is cleared.
    if (desde[next] > hasta[next]) hasta[next] = zero;
    return;
  }
  if (row < 1 || row >= kTablaRows || hasta[row - 1] <= zero) return;
  if (desde[row] == zero) desde[row] = hasta[row - 1];
  // The same width in another form: above a row from 0 to 10, 10 * 2 - 0 gives 20.
  if (hasta[row] == zero) hasta[row] = hasta[row - 1] * 2 - desde[row - 1];
  if (desde[row] > hasta[row]) hasta[row] = zero;
}

void TRangeTableEditor::RebuildData() { RebuildRanges(DataDesde, DataHasta); }

void TRangeTableEditor::CheckValue(int row, bool from_previous) { ProposeRange(DataDesde, DataHasta, row, from_previous); }

std::string TRangeTableEditor::ResultTitle() const {
  return CheckPorcentaje ? "% Comisión" : Settings().MonedaLocal + " Comisión";
}
