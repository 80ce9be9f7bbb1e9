#include "core/shell/directorios_form.h"

#include <filesystem>
#include <system_error>

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

#include "core/path_mapper.h"
#include "core/prompt_service.h"
#include "core/shell/app_exception.h"
#include "core/shell/directory_lists.h"

namespace {

constexpr const char* kCrearDirectorio = "El directorio de datos no existe. Desea crearlo ?  ";
constexpr const char* kNoCreado = "El directorio propuesto no pudo ser creado";

bool IsAbsolute(const QString& text) {
  return text.startsWith('/') || text.startsWith('\\') || (text.size() > 1 && text[1] == ':');
}

}  // namespace

QString ConDelimitador(const QString& directory) {
  if (directory.isEmpty() || directory.endsWith('\\') || directory.endsWith('/')) return directory;
  return directory + "\\";
}

TDirectorios::TDirectorios(QWidget* parent) : QDialog(parent) {
  setObjectName("Directorios");
  setWindowTitle("Directorios");
  auto* data_label = new QLabel("Nombre del directorio", this);
  Data = new QLineEdit(this);
  Data->setObjectName("Data");
  data_label->setBuddy(Data);
  Lists = new TDirectoryLists(this);
  auto* filter_label = new QLabel("Filtro :", this);
  auto* filter = new QComboBox(this);
  filter->setObjectName("FilterComboBox1");
  filter->addItem("Todos (*.*)|*.*| ");
  filter->setEnabled(false);
  filter_label->setBuddy(filter);
  B_Aceptar = new QPushButton("&Aceptar", this);
  B_Aceptar->setObjectName("B_Aceptar");
  B_Aceptar->setDefault(true);
  B_Cancelar = new QPushButton("&Cancelar", this);
  B_Cancelar->setObjectName("B_Cancelar");

  auto* buttons = new QHBoxLayout;
  buttons->addWidget(filter_label);
  buttons->addWidget(filter);
  buttons->addStretch();
  buttons->addWidget(B_Aceptar);
  buttons->addWidget(B_Cancelar);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(data_label);
  layout->addWidget(Data);
  layout->addWidget(Lists);
  layout->addLayout(buttons);

  connect(Lists, &TDirectoryLists::DirectoryChanged, this, [this](const QString& directory) {
    Data->setText(ConDelimitador(QString::fromStdString(TPathMapper::ToStored(directory.toStdString()))) + ExtraDir);
  });
  connect(B_Aceptar, &QPushButton::clicked, this, [this] { RunHandler([this] { AceptarClick(); }); });
  connect(B_Cancelar, &QPushButton::clicked, this, &QDialog::reject);
}

QString TDirectorios::NativeOf(const QString& text) const {
  const QString full = IsAbsolute(text) || SourcePath.isEmpty() ? text : ConDelimitador(SourcePath) + text;
  const std::string stored = full.toStdString();
  try {
    return QString::fromStdString(PathMapper().Resolve(stored));
  } catch (const EPathError&) {
    return {};  // a drive with no mapping: nothing there
  }
}

void TDirectorios::Start(const QString& text) {
  Data->setText(text);
  const QString native = NativeOf(text);
  if (!native.isEmpty() && std::filesystem::is_directory(native.toStdString())) {
    // The list announces its directory; the caller's text stays as written.
    const QSignalBlocker block(Lists);
    Lists->SetDirectory(native);
  }
}

void TDirectorios::showEvent(QShowEvent* event) {
  Lists->SetFilesVisible(!IsOnlyDirectory);
  Lists->FileList->setSelectionMode(IsOnlyDirectory ? QAbstractItemView::SingleSelection
                                                    : QAbstractItemView::ExtendedSelection);
  if (Lists->Directory().isEmpty()) {
    const QSignalBlocker block(Lists);
    Lists->SetDirectory(NativeOf(SourcePath.isEmpty() ? QString("/") : SourcePath));
  }
  QDialog::showEvent(event);
}

void TDirectorios::AceptarClick() {
  const QString text = Data->text().trimmed();
  if (ExtraDir.trimmed().isEmpty() && !text.isEmpty()) {
    const QString native = NativeOf(text);
    std::error_code error;
    if (native.isEmpty() || !std::filesystem::is_directory(native.toStdString(), error)) {
      if (MessageDlg(kCrearDirectorio, mtWarning, mbYes | mbNo) == mrYes) {
        if (native.isEmpty()) throw ErrorMessages(kNoCreado);
        std::filesystem::create_directories(native.toStdString(), error);
        if (error || !std::filesystem::is_directory(native.toStdString())) throw ErrorMessages(kNoCreado);
        const QSignalBlocker block(Lists);
        Lists->SetDirectory(native);
      }
    }
  }
  const QStringList files = Lists->SelectedFiles();
  _FileTarget = files.isEmpty() ? QString() : files.first();
  done(QDialog::Accepted);
}
