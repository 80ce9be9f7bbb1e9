// A browser leaf standing in for the real one in tests of the windows that
// choose through ChooseFromLeaf: registered by class name, it shows nothing
// and answers the code `choose` gives (given the properties it was sent).
#pragma once

#include <functional>
#include <string>
#include <utility>

#include <QDialog>

#include "core/shell/window_factory.h"

class TFakeLeaf : public QDialog {
 public:
  TFakeLeaf(QWidget* parent, std::function<std::string(const QDialog&)> choose)
      : QDialog(parent), choose_(std::move(choose)) {}
  int exec() override {
    setProperty("RecFile", QString::fromStdString(choose_(*this)));
    return QDialog::Accepted;
  }

 private:
  std::function<std::string(const QDialog&)> choose_;
};

inline void RegisterFakeLeaf(const char* class_name, std::function<std::string(const QDialog&)> choose) {
  TWindowClass leaf;
  leaf.Subsystem = 16;
  leaf.Create = [choose](const TWindowRequest& request) -> QDialog* { return new TFakeLeaf(request.Owner, choose); };
  RegisterWindowClass(class_name, std::move(leaf));
}
