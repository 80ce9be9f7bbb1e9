/*
 * Builds the serial inquiry report in code and runs it over the collected movements. The
 * constructor lays out the title, column and item bands once; Prepare then attaches handlers that
 * write the texts into components found by name. Those names tie the two halves together: the
 * result of FindComponent is used without a test, so a component renamed in one half must be
 * renamed in the other. Serial, Producto and Items have to be filled before Prepare.
 */
#include "documents/framework/reporte_seriales_form.h"

#include "core/settings.h"
#include "printing/windows/report_library.h"
#include "printing/report/report_runner.h"
#include "core/qt_text.h"

TKelvoReporteSerialesForm::TKelvoReporteSerialesForm(const TextMeasurer& measurer) : measurer_(measurer) {
  layout_.Page.Paper = PaperSize::Letter;
  layout_.FileName = "Consulta de Seriales";
  auto band = [this](const char* name, BandType type, double height) {
    return layout_.AddBand(LayoutBand{name, type, 0, height, false, {}, {}});
  };
  const int title = band("BandaTitulo", BandType::Title, 150);
  AddCompanyHeading(layout_, title, 520);
  layout_.AddComponent(title, ReportLabel("FechaSistema", {}, 560, 0, 160));
  layout_.AddComponent(title, ReportLabel("Titulo", "Consulta de Seriales", 0, 84, 400, 12, true));
  layout_.AddComponent(title, ReportLabel("LabelSerial", {}, 0, 106, 400, 10, true));
  layout_.AddComponent(title, ReportLabel("QRLabel10", {}, 0, 126, 720));
  const int header = band("BandaColumnas", BandType::ColumnHeader, 22);
  // Each column starts where the one before ends: 0 + 150 = 150, 150 + 95 = 245, 245 + 95 = 340,
  // and 340 + 380 = 720. The item labels below repeat these positions, so change both together.
  for (auto [name, caption, left, width] :
       {std::tuple{"TitOperacion", "Operación", 0.0, 150.0}, {"TitNumero", "Número", 150.0, 95.0},
        {"TitFecha", "Fecha", 245.0, 95.0}, {"TitDescripcion", "Cliente / Proveedor", 340.0, 380.0}}) {
    LayoutComponent c = ReportLabel(name, caption, left, 2, width, 9, true);
    c.Frame = "B";
    layout_.AddComponent(header, c);
  }
  // The index is kept because Prepare hooks its data handlers to this band.
  items_band_ = band("BandaItems", BandType::SubDetail, 36);
  layout_.AddComponent(items_band_, ReportLabel("Label_Operacion", {}, 0, 0, 150));
  layout_.AddComponent(items_band_, ReportLabel("Label_Estado", {}, 0, 17, 150));
  layout_.AddComponent(items_band_, ReportLabel("Label_Numero", {}, 150, 0, 95));
  layout_.AddComponent(items_band_, ReportLabel("Label_FechaOp", {}, 245, 0, 95));
  layout_.AddComponent(items_band_, ReportLabel("LabelDescripcion", {}, 340, 0, 380));
  // Sits in the second row of the entry, under number and date together: 150 + 190 = 340, where
  // the last column begins.
  layout_.AddComponent(items_band_, ReportLabel("Label_Monto", {}, 150, 17, 190));
  layout_.FindComponent("Label_Monto")->Alignment = TextAlignment::Right;
  layout_.AddComponent(items_band_, ReportLabel("Label_ProductoItem", {}, 340, 17, 380));
}

PreparedPages TKelvoReporteSerialesForm::Prepare() {
  // On the report's own layout, so that later passes keep the logo.
  AlinearTitulos(logo_done_, layout_);
  // Created after the titles are aligned, so that the run starts from the adjusted layout.
  ReportRunner runner(layout_, measurer_);
  LayoutDocument& doc = runner.Document();
  // Index of the next entry, shared by the three handlers by reference. That holds because Run
  // finishes before this function returns.
  std::size_t next = 0;
  runner.BeforePrint = [this, &doc, &next](ReportRunner&) {
    const TKelvoSettings& s = Settings();
    // Starts again from the first entry whenever the hook runs.
    next = 0;
    doc.FindComponent("Nombre_Empresa")->Caption = Q(s.Nombre_Empresa);
    doc.FindComponent("Direccion01")->Caption = Q(s.Direccion01);
    doc.FindComponent("Direccion02")->Caption = Q(s.Direccion02);
    doc.FindComponent("Telefonos")->Caption = Q(s.Telefonos);
    doc.FindComponent("FechaSistema")->Caption = Q(s.FechaSistema);
    doc.FindComponent("LabelSerial")->Caption = Q("Serial : " + Serial);
    doc.FindComponent("QRLabel10")->Caption = Q(Producto);
  };
  // With no entries this is false at the first question, and the item band prints nothing.
  runner.SetNeedData(items_band_, [this, &next](bool& more) { more = next < Items.size(); });
  runner.SetBandBeforePrint(items_band_, [this, &doc, &next](LayoutBand&, bool&) {
    // Advances the index, relying on the check above having just confirmed an entry: two entries
    // take it from 0 to 2, where the check stops the band.
    const TTextosSerial t = TextosSerial(Items[next++], Settings().DecimalAllowMto);
    auto set = [&doc](const char* name, const std::string& text) { doc.FindComponent(name)->Caption = Q(text); };
    set("Label_Operacion", t.Operacion);
    set("Label_Estado", t.Estado);
    set("Label_Numero", t.Numero);
    set("Label_FechaOp", t.Fecha);
    set("LabelDescripcion", t.Tercero);
    set("Label_Monto", QString::fromStdString(t.Monto).trimmed().toStdString());
    set("Label_ProductoItem", t.Producto);
  });
  return runner.Run(ReportRunner::Mode::Print);
}
