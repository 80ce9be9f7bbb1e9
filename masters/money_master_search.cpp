#include "masters/money_master_search.h"

#include <QToolButton>

#include "engine/dataset/nuxtor_table.h"
#include "inquiry/info_form.h"
#include "masters/main_form_files.h"

bool MoneyMasterSearch(TKelvoMainFormFiles& screen) {
  screen.InsideInfo = true;
  struct TInside {
    TKelvoMainFormFiles& screen;
    ~TInside() { screen.InsideInfo = false; }
  } inside{screen};
  std::string code, text;
  {
    TKelvoInfoForm info(&screen);
    const QString caption = screen.windowTitle().toUpper();
    info.setWindowTitle(QStringLiteral("INFORMACION ") + caption);
    info.SourceName = caption;
    info.AllowField = &screen.ListComponent;
    info.TableSource = screen.F_Source.get();
    info.TablePersistent = screen.F_SourcePersistent;
    if (!info.InitForm(&info)) return false;
    screen.LoadTools();
    info.InicializarGrid();
    // The dedicated browsers fill their grid themselves; the record browser
    // standing in for them is filled here, so the user sees the records.
    info.LoadRegister(true);
    info.exec();
    if (!info.NameIndex.empty() && info.NameIndex != screen.F_Source->IndexName())
      screen.F_Source->SetIndexName(info.NameIndex);
    code = info.RecFile;
    text = info.RectText;
  }
  if (code.empty() || !screen.FindChosenRecord(code)) return false;
  QToolButton* save = screen.ToolButton(8);
  screen.TakeChosenRecord(code, text, save == nullptr || !save->isVisible());
  return true;
}
