// "Información de sistema": facts about the workstation and the program's
// folders on six tabs. It reads only. The disk tab's lines are kept between
// visits until "&Aceptar"; "&Actualizar" reads the disks again.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <QDialog>

#include "core/tools/system_info.h"

class QLabel;
class QListWidget;
class QPushButton;
class QTabBar;

class TKelvoInfoSystemForm : public QDialog {
  Q_OBJECT

 public:
  // `provider`: where the facts come from (the machine's own when none).
  explicit TKelvoInfoSystemForm(QWidget* parent = nullptr, std::unique_ptr<TSystemInfoProvider> provider = nullptr);
  ~TKelvoInfoSystemForm() override;

  QTabBar* TabSystem;
  QListWidget* ListStatus;
  QPushButton* B_Aceptar;
  QPushButton* B_Reload;
  QLabel* PanelEspere;

  // Fills the list with the chosen tab's lines.
  void TabSystemChange(int index);
  void B_ReloadClick();

 protected:
  void showEvent(QShowEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  void ShowDiskInformation(bool reload);
  void PlaceButtons();

  std::unique_ptr<TSystemInfoProvider> provider_;
  std::optional<std::vector<std::string>> DiskStatusList;  // the disk cache
};

// The window, created once on first use under the shared plain window
// (under `fallback` while there is none).
TKelvoInfoSystemForm& KelvoInfoSystemForm(QWidget* fallback);
