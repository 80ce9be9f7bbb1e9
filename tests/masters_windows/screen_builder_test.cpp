// The screen builder on a fake host, offscreen: the control of each kind,
// pages, lists, number and date settings, fonts, and the order rules whose
// breach refuses the layout.
#include "masters/screen_builder.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QTabWidget>
#include <QVBoxLayout>

#include "core/pascal_format.h"
#include "core/settings.h"
#include "core/system_messages.h"
#include "core/widgets/kelvo_date_edit.h"
#include "core/widgets/kelvo_edit.h"
#include "core/widgets/kelvo_imager.h"
#include "core/widgets/kelvo_number_edit.h"
#include "core/widgets/kelvo_prop.h"
#include "core/widgets/kelvo_radio_group.h"
#include "masters/rotated_label.h"

namespace {

// Stands in for the real host with fixed answers that need no company data. Some answers depend on
// the field or owner name, so a test can tell from the built controls what the builder asked.
class TFakeHost : public TScreenHost {
 public:
  std::optional<TDictionaryEntry> DictionaryEntry(const std::string&) override { return std::nullopt; }
  nuxtor::TNUXTORTable* NewTable(const std::string&, const std::string&, bool& empty) override {
    empty = true;
    return nullptr;
  }
  // Only F_PROPIA gets false, and the test then expects that group to stay empty although its
  // layout lists X; F_RADIO gets true and shows its own items.
  bool LoadItemsParticulares(QWidget*, const std::string& field) override { return field != "F_PROPIA"; }
  // The star proves that items passed through here with their owner's name: for Radio, "Uno"
  // becomes "Uno*".
  std::string ReviewMatrices(const std::string& item, const std::string& owner) override {
    return owner == "Radio" ? item + "*" : item;
  }
  std::string AssignMonedaLocal() override { return "Bolívares"; }
  // Keeps the names in call order, so a test can count which controls were reported.
  void ControlCreated(TNewControl& entry) override { created.push_back(entry.Name); }
  std::vector<std::string> created;
};

// Ends inside the [O] section, so the text of the objects can follow directly.
const char kHead[] = "[S]\n[V]\n6Caption=Prueba\n[O]\n";

// Builds one layout in a window of its own. The builder is declared last and so destroyed first,
// while the window, client and host it was given still exist; the client belongs to the window as
// its child.
struct Screen {
  explicit Screen(const std::string& objects) {
    window.setLayout(new QVBoxLayout);
    client = new QWidget(&window);
    client->setLayout(new QVBoxLayout);
    builder = std::make_unique<TScreenBuilder>(window, *client, host);
    // The objects must end with a line break, or "[C]" would not start its own line. An exception
    // from Build leaves the constructor, which the test of refused layouts relies on.
    builder->Build(ParseLayout(kHead + objects + "[C]\n[T]\n"));
  }
  // Searches at every depth, so controls on a sheet or in a group are found too. The type must
  // match as well as the name, which makes each call a check of the kind built.
  template <typename T>
  T* Get(const char* name) {
    T* child = window.findChild<T*>(name);
    EXPECT_NE(child, nullptr) << name;
    return child;
  }
  QWidget window;
  QWidget* client = nullptr;
  TFakeHost host;
  std::unique_ptr<TScreenBuilder> builder;
};

TEST(ScreenBuilderTest, EveryKindOnPages) {
  ResetSettings();
  ResetFormatSettings();
  // Monto's limits and value are written with a comma: "1,5" has to be read as 1.5 and "12,345" as
  // 12.345.
  FormatSettings().DecimalSeparator = ',';
  Settings().DecimalAllowMto = 2;
  // The literal is split after \xe9 because the "d" of "dito" is a hex digit and would be taken
  // into the escape.
  Screen screen(
      "object Paginas: TPageControl\nKStyle=1\n"
      "object Hoja1: TTabSheet\n6Caption=General\n"
      "object Hoja2: TTabSheet\n6Caption=Otros\n"
      "object Tipo: TKelvoEdit, 10, 10, 120, 21, 1, 2, Hoja1, Tipo, F_TIPO,\n"
      "C=1\n9Etiqueta=Tipo:\nHItems=(\n Contado \nCr\xe9" "dito\n)\n6Text=Cr\xe9" "dito\n"
      "object Radio: TKelvoRadioGroup, 10, 40, 200, 60, 0, 0, Hoja1, Radio, F_RADIO,\n"
      "HItems=(\nUno\nDos\n)\n5ItemIndex=1\n"
      "object Propia: TKelvoRadioGroup, 10, 110, 200, 60, 0, 0, Hoja1, Propia, F_PROPIA,\nHItems=(\nX\n)\n"
      "object Monto: TKelvoNumberEdit, 10, 180, 90, 21, 0, 0, Hoja1, Monto, F_MONTO,\n"
      "E1=1\nE2=1,5\nE3=1000\nE4=12,345\n41Color=255\n42Height=-14\n44Style=1100\n"
      "object Fecha: TKelvoDateEdit, 10, 210, 90, 21, 0, 0, Hoja2, Fecha, F_FECHA,\n"
      "G1=01/01/2026\nG3=15/03/2026\n"
      "object Foto: TPanel, 220, 10, 100, 120, 0, 0, Hoja2, Foto, F_FOTO,\n"
      "object Giro: TOvcRotatedLabel, 5, 5, 0, 0, 0, 0, Hoja2, Giro, None,\n6Caption=Vertical\n8Angle=90\n"
      "object Grupo: TGroupBox, 330, 10, 150, 80, 0, 0, Hoja2, Grupo, None,\n6Caption=Datos\n"
      "object Activo: TCheckBox, 10, 20, 100, 20, 0, 0, Grupo, Activo, F_ACTIVO,\n6Caption=Activo\n");
  auto* pages = screen.Get<QTabWidget>("Paginas");
  EXPECT_EQ(screen.builder->Plantilla, pages);
  ASSERT_EQ(pages->count(), 2);
  EXPECT_EQ(pages->tabText(1), "Otros");
  EXPECT_FALSE(pages->documentMode());  // 'K' 1: tabs

  auto* tipo = screen.Get<QComboBox>("Tipo");
  EXPECT_EQ(tipo->parentWidget(), screen.Get<QWidget>("Hoja1"));
  EXPECT_EQ(tipo->count(), 2);
  EXPECT_EQ(tipo->currentText(), "Crédito");
  EXPECT_EQ(screen.Get<QLabel>("TipoLabel")->text(), "Tipo:");
  // Page control and sheets are in this list too: Paginas, Hoja1 and Hoja2 take 0 to 2, so Tipo is
  // at 3.
  const std::vector<TNewControl>& list = screen.builder->ListComponent;
  EXPECT_EQ(list[3].InitValor, "1");  // the item index the '6' line left
  // The layout has blanks round "Contado"; they are gone here.
  EXPECT_EQ(list[3].Items, (std::vector<std::string>{"Contado", "Crédito"}));
  EXPECT_EQ(screen.Get<TKelvoRadioGroup>("Radio")->Items(), (QStringList{"Uno*", "Dos*"}));
  EXPECT_EQ(screen.Get<TKelvoRadioGroup>("Radio")->ItemIndex(), 1);
  EXPECT_TRUE(screen.Get<TKelvoRadioGroup>("Propia")->Items().isEmpty());  // the leaf fills it

  auto* monto = screen.Get<TKelvoNumberEdit>("Monto");
  EXPECT_EQ(monto->KelvoNumberObject().TipoDato, Reales);
  EXPECT_EQ(monto->KelvoNumberObject().MinValor(), Currency::Parse("1.5"));
  EXPECT_EQ(monto->KelvoNumberObject().MaxValor(), Currency::Parse("1000"));
  EXPECT_EQ(monto->InitText(), Currency::Parse("12.345"));
  EXPECT_EQ(monto->KelvoNumberObject().Decimales(), 2);  // DecimalAllowMto for a real amount
  // The layout's height is -14; its size without the sign is the pixel size.
  EXPECT_EQ(monto->font().pixelSize(), 14);
  EXPECT_TRUE(monto->font().bold() && monto->font().italic() && !monto->font().underline());
  // 255 is 0x0000FF, and the lowest byte is red.
  EXPECT_EQ(monto->palette().color(QPalette::Text), QColor(255, 0, 0));  // TColor is BGR

  auto* fecha = screen.Get<TKelvoDateEdit>("Fecha");
  EXPECT_EQ(fecha->KelvoDateObject().MinFecha(), "01/01/2026");
  EXPECT_EQ(fecha->text(), "15/03/2026");
  auto* foto = screen.Get<TKelvoImager>("Foto");
  EXPECT_TRUE(foto->Stretch());
  // The layout's rectangle is on the widget round the imager, not on the imager itself.
  EXPECT_EQ(foto->parentWidget()->geometry(), QRect(220, 10, 100, 120));
  auto* giro = screen.Get<TRotatedLabel>("Giro");
  EXPECT_EQ(giro->Angle(), 90);
  // The layout gives width and height 0, so the size can't come from there; text turned by 90
  // degrees is taller than wide.
  EXPECT_GT(giro->height(), giro->width());
  EXPECT_EQ(screen.Get<QGroupBox>("Grupo")->title(), "Datos");
  auto* activo = screen.Get<QCheckBox>("Activo");
  EXPECT_EQ(activo->parentWidget(), screen.Get<QGroupBox>("Grupo"));
  EXPECT_EQ(activo->text(), "Activo");
  EXPECT_EQ(list.back().Caption, "Activo");  // the record browser's width of the column
  // Twelve objects are laid out; nine is the count without the page control and its two sheets.
  EXPECT_EQ(screen.host.created.size(), 9u);
}

TEST(ScreenBuilderTest, OrderRulesAndBadLinesRefuseTheLayout) {
  ResetSettings();
  const char* const bad[] = {
      // '$' needs a scroll box on top.
      "object E: TKelvoEdit, 1, 1, 9, 9, 0, 0, , E, F,\n$H=5\n",
      // A combo's '9' before its 'C'.
      "object E: TKelvoEdit, 1, 1, 9, 9, 1, 0, , E, F,\n9Etiqueta=X\nC=1\n",
      // '42' before '41'.
      "object E: TKelvoEdit, 1, 1, 9, 9, 0, 0, , E, F,\n42Height=9\n",
      // A value that is no number.
      "object E: TKelvoEdit, uno, 1, 9, 9, 0, 0, , E, F,\n",
      // A property the kind lacks.
      "object E: TKelvoEdit, 1, 1, 9, 9, 0, 0, , E, F,\n8Angle=5\n",
      // A sheet without a page control.
      "object H: TTabSheet\n",
  };
  for (const char* objects : bad) {
    // All the layouts expect the same message, so only this trace tells which one failed.
    SCOPED_TRACE(objects);
    try {
      Screen screen(objects);
      // Does not end the test, so the remaining layouts are still tried.
      ADD_FAILURE() << "accepted";
    } catch (const DebugMessages& error) {
      EXPECT_STREQ(error.what(), "Prueba : 2");
    }
  }
}

}  // namespace
