// TKelvoMainFormFiles: the window behind every master-file screen. A leaf
// fixes the table, the field dictionary, the layout number and its hooks;
// this base builds the screen from the layout file (TScreenBuilder), the
// tool bar and the local menus from its user keys (TToolBarPlan), keeps the
// browse state of the buttons, the branch-office rights and the
// inactivity guard.
//
// Lifecycle: the leaf's constructor runs FormCreate (the base part first:
// lists, timer, icon positions; then the leaf's tables and NameFormFile);
// the opener calls AfterCreate, which never throws: a failure sets
// NoShowForm and goes to the application's exception handler, and the
// opener frees the window unshown. Closing closes the tables it owns.
//
// The record operations behind the standard buttons, the leaf buttons and
// the control events are virtuals; those whose behaviour another part of
// the program gives are stand-ins here that tell the user the option is
// not available yet.
#pragma once

#include <array>
#include <functional>
#include <map>
#include <unordered_map>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <QHash>
#include <QIcon>
#include <QList>
#include <QPointer>
#include <QStringList>

#include "core/widgets/eform.h"
#include "core/widgets/new_control.h"
#include "masters/screen_builder.h"
#include "masters/tool_bar_plan.h"

class QAction;
class QComboBox;
class QFrame;
class QHBoxLayout;
class QLabel;
class QMenu;
class QMenuBar;
class QProgressBar;
class QScrollArea;
class QStatusBar;
class QTimer;
class QToolButton;
class TKelvoDataModules;
class TRecordMover;
class TRecordPictures;
namespace nuxtor {
class TNUXTORTable;
class TTableReadHold;
}

// The tag of the exit button, which every scan of the tool bar leaves out.
inline constexpr int kExitTag = -1;

class TKelvoMainFormFiles : public TEForm, public TScreenHost {
  Q_OBJECT
  Q_PROPERTY(bool NoShowForm MEMBER NoShowForm)

 public:
  // `modules` must outlive the window.
  explicit TKelvoMainFormFiles(TKelvoDataModules& modules, QWidget* parent = nullptr);
  ~TKelvoMainFormFiles() override;

  // The base creation steps; leaves call it first from their own.
  void FormCreate() override;

  // --- Components ---
  QTimer* TimerLoad = nullptr;
  QStatusBar* fcStatusBar1 = nullptr;
  std::array<QLabel*, 3> Panels{};  // Panel0 … Panel2
  QWidget* ToolBar1 = nullptr;
  QComboBox* Url_Users = nullptr;
  QMenuBar* MenuBar1 = nullptr;
  QMenu* MenuArchivos = nullptr;  // "&Archivo"
  QMenu* MenuDetalles = nullptr;  // "&Detalle"
  QWidget* MainPanelProgress = nullptr;
  QLabel* MainLabel1 = nullptr;
  QProgressBar* MainProgressBar1 = nullptr;
  QWidget* Client = nullptr;  // where the layout's containers and controls go
  QList<QIcon> NormalImages, HotImages, DisabledImages;

  // --- Fields ---
  bool AllowComboEdit = false;
  bool InCombo = false;
  uint8_t B_Anterior = 0, B_Siguiente = 0, B_Cancelar = 0, B_Imprimir = 0, B_Busqueda = 0, B_Incluir = 0,
          B_Modificar = 0, B_Borrar = 0, B_Grabar = 0;
  int NextCompo = 0;
  bool VisibleComponent = true;
  bool ActiveShadow = false;
  std::string OldIndex;
  std::string LocalCaption;
  QStringList LocalListaImage;
  std::string SufixImagen, PrefixImagen;
  std::string LocalMasterKey;
  bool AutoIncludeOp = false;
  std::string LastCodeInclude;
  QWidget* Plantilla = nullptr;
  std::string KeyFieldName;
  std::string UniqIndexKey;
  std::array<int32_t, 25> IConosPos{};
  std::vector<uint8_t> DataEstadistics;
  std::vector<uint8_t> RecordFixCopy;
  bool HasFixed = false;
  char KeyFixed = '\0';
  bool InsideComprasVenta = false;
  bool NoPostRecord = false, NoVerifyChange = false;
  QWidget* ActiveParent = nullptr;
  bool DummyFalse = false;
  bool EnabledGrabar = false;
  bool ActiveTime = true;
  bool NoShowForm = false;
  uint8_t Operacion = 0;  // 0 browse, 1 include, 2 modify, 3 delete
  std::vector<TNewControl> ListComponent;
  bool InsideInfo = false;
  nuxtor::TNUXTORTable* F_NewFile = nullptr;            // the last lookup table opened
  nuxtor::TNUXTORTable* F_SourcePersistent = nullptr;   // the data module's table (not owned)
  std::unique_ptr<nuxtor::TNUXTORTable> F_Source;       // the window's own table
  nuxtor::TNUXTORTable* F_SourceFix = nullptr;          // SFixed (not owned)
  nuxtor::TNUXTORTable* F_ConfigSource = nullptr;       // the field dictionary (not owned)
  std::string TitleInfo;
  std::string NameFormFile;  // stored form of the layout's path
  bool WellLoad = false;
  bool OnlyEdit = true;
  QStringList SearchSource;
  bool ChangedNotMade = false;

  // --- The overridable operations, in their order ---
  virtual bool OkAllowDelete(uint8_t flag);
  virtual bool OkIncluir();
  virtual void ToolButton1Click(QObject* sender) = 0;
  std::string AssignMonedaLocal() override;
  virtual bool BusquedaRegistros();
  virtual bool ActivandoRealPath(nuxtor::TNUXTORTable& table);
  virtual bool ChequeoEspecial(TNewControl& entry);
  virtual bool EnabledAutoCode(TNewControl& entry);
  virtual std::string GetTitleEstadisticas(uint8_t index);
  virtual std::string AssignNameAutorizado(int image, const std::string& text);
  virtual bool TieneAutoCode();
  std::string ReviewMatrices(const std::string& item, const std::string& owner) override;
  virtual bool LocalFindKey(const std::string& code);
  virtual bool DeleteOtros(uint8_t flag);
  virtual bool MostrarPrecios(uint8_t mode, char flag, int image);
  virtual bool ImprimirEtiquetasRegistro(uint8_t a, uint8_t b, const std::string& text, int n);
  virtual std::string GetSufixImagen();
  virtual std::string GetActiveCode();
  virtual bool EstadisticasDepartamento();
  // The message origin (0 customers, 1 suppliers, 2 sellers); `origin`
  // takes the record's code.
  virtual int GetOrigenMensaje(std::string& origin) = 0;
  bool LoadItemsParticulares(QWidget* control, const std::string& field) override;
  virtual void GetValueCampo(int index, const std::string& field, std::string& value, const std::string& text);
  virtual int GetRealIndexCampo(QWidget* control, const std::string& field);
  virtual bool VerifyRUC();
  virtual void MoveInsideData();
  virtual void ActiveEstadisticas(bool hide_decimals, int last_column);
  virtual void LoadTools();
  virtual void InsertCombo(const std::string& code, const std::string& description);
  Q_INVOKABLE virtual void AfterCreate();
  virtual void GrabarRegistro();
  // Right after a save's commit (before the screen is cleared), and after a
  // save rolled back: for what a leaf keeps outside the data transaction.
  virtual void SaveCommitted() {}
  virtual void SaveRolledBack() {}
  virtual void ModificarRegistros();
  virtual void CancelarOperacion(uint8_t mode, bool& can_close);
  virtual void BorrarRegistros();
  virtual void MoveDataU(bool import, bool full);
  // The record a search chose (F_Source stands on it) into the controls and
  // its key into the recent records: an import's values while including,
  // the record before a delete, and while browsing the record to look at
  // (the controls stay read-only); nothing loaded in a modify, which loads
  // it once the row is locked.
  void TakeChosenRecord(const std::string& code, const std::string& text, bool full);
  // Puts F_Source on the record a search chose. The code is the table's
  // primary key, so it is found on the primary index whatever index the
  // browser searched on; F_Source then keeps that index, on the record.
  bool FindChosenRecord(const std::string& code);
  virtual void MoveDataD();
  virtual void ActivarPasarRif();
  virtual void MoveDataParticular();
  virtual void CancelarOtros();
  virtual void ActiveLookUpCombo(TNewControl& entry);
  virtual void DeleteFixPart();
  virtual void AssignIncludeCode();
  virtual void ImprimirRegistro();
  virtual void GetDataEstadisticas(const std::string& code);
  // Every table a save or delete writes: the transaction checks them all
  // before it starts. The window's table and its fixed part by default.
  virtual std::vector<nuxtor::TNUXTORTable*> SaveTables();

  // Record operations the standard buttons run besides (stand-ins here).
  virtual void IncluirRegistro();
  virtual void SigAntRegistro(bool forwards);
  // Events of the created controls (the code field's exit, a mail field's
  // change, a picture's double click).
  virtual void CheckRecordExit(QWidget* control);
  virtual void qzSendMailWeb(QWidget* control);
  virtual void ManageImageForm(QWidget* control);

  // --- Record movement, codes, pictures and links ---
  // The mover over ListComponent and F_Source (made on first use).
  TRecordMover& Mover();
  virtual void ReviewNumberDate();
  bool IsModify();
  virtual bool OkCodeNuevo();
  // The next code; with `lock` taken under the system semaphore. Raises a
  // quiet EAbort (the save is refused) when the user stops waiting for it.
  // The saves draw it inside their transaction, which holds the company's
  // transaction lock: another station's save waits for the commit, so two
  // stations never draw one code.
  std::string GetAutoCode(const std::string& prefix, bool lock, const std::string& fill_field, int length);
  // True when the record stays out of edit state (another user has it).
  virtual bool RegistroBloqueado(nuxtor::TNUXTORTable& table);
  // Lets go of the read lock a record chosen in the recent-records list
  // keeps until its lock was tried: an override of RegistroBloqueado that
  // may show anything calls it first.
  void LetGoChosenRecord();
  // Mode 0 marks the picture of `component` changed (recording `extension`
  // when given); mode 1 gives its recorded extension.
  void MarkImage(int mode, QWidget* component, std::string& extension);
  bool LoadImagenesFromDisco(std::string& extension, const std::string& field, QWidget* imager);
  // Plans the picture files of the saved record (written after the commit).
  void MoveImagenes(const std::string& code);
  void DeleteImagenes(const std::string& code);
  // The record's phones for text messages ("label@phone\t" …), or empty
  // with a message.
  std::string OkMensajeria(char letter);
  void EnviarMensajesDeTexto(const std::string& phones);
  void ClickMail(QWidget* label);
  void Url_UsersChange();
  // Whether the window may close (questions of the current mode).
  bool FormCloseQuery();
  // The record browser's choice; tests and leaves may drive it.
  virtual bool ChooseRecord(std::string& code, std::string& text);
  // The browser leaf the search opens (LookupInLeaf); empty: the plain
  // record browser. LeafHideCostos: the leaf hides costs.
  virtual std::string LeafClassName() const { return {}; }
  virtual bool LeafHideCostos() const { return false; }
  // ChooseRecord with InsideInfo set while the browser shows.
  bool ChooseInsideInfo(std::string& code, std::string& text);
  bool AllowImagenesExternas = false;
  // The random numbers of automatic codes (tests fix them).
  std::function<std::int64_t()> AutoCodeRandom;
  // Leaving a combo (kinds 4 and 11) without text chooses its first item
  // or its lookup table's first row.
  void wwDBComboBox1Exit(QWidget* control);

  // The function keys are bound only when a leaf asks with `inherited`.
  void LoadBotonesSource(bool clear, bool inherited, int32_t window_tag) override;

  // --- Operations of the base ---
  // Appends to `destination` the images of `source` at IConosPos[0 … last].
  QList<QIcon>& AddCommonImages(QIcon (*source)(int), int last, QList<QIcon>& destination);
  void InitOperation();
  void LoadMenuLocal();
  // Enables the controls (tag 1, editable, rights) and, with
  // `load_defaults`, puts in their defaults.
  void ActiveForm(bool enable, bool load_defaults);
  bool AllowSucursal(int offset) const;
  void DisableTools(bool enabled);
  // Gives the menu item of `button` a new caption.
  void InMenu(QToolButton* button, const QString& caption);
  // The menu items take their buttons' enabled states when their menu is
  // about to show, not at every change of mode: each item's change is an
  // event to the menu and an accessibility notice, and a menu is seen only
  // open (a triggered item clicks its button, which does nothing disabled).
  void FollowButtons(QMenu* menu);
  bool ExisteDetalle(int tag) const;
  const TNewControl* FindTitle(const std::string& field) const;
  // The control bound to `field` that is on the screen (widget and access), or null.
  TNewControl* BoundControl(const std::string& field);
  std::string GetNodoString(int mode, const std::string& field) const;
  bool CheckIndices(int mode, const std::string& field) const;
  bool CheckEnabledEdit(TNewControl& entry);
  void AddTitleInfo(TNewControl& entry);
  bool NotFieldRequired();
  // A lookup table of the data folder, owned by the window, kept as F_NewFile.
  nuxtor::TNUXTORTable* NewTable(const std::string& name, const std::string& index, bool& empty) override;
  // Opens a private table of the data folder for a window of this screen
  // (the caller owns and closes it).
  std::unique_ptr<nuxtor::TNUXTORTable> OpenPrivateTable(const std::string& name);
  // Grows the window by the rows the tool bar wraps onto.
  void FitWrappedToolBar();
  // Reads NameFormFile and builds the screen and the tool bar.
  void LoadComponents();
  // Amount edits whose field has a companion percent flag take "%" too.
  void AllowPercentCompanions();
  // The layout's path: the user's "SCUSER" file, else the common "FMASTER".
  static std::string LayoutFileName(const std::string& screen_number);
  // Puts into the controls the values and states kept for them while their
  // page was not shown (TWidgetAccess): before code reads the widgets.
  void SettleControls();
  // The tool button with `tag`, or null.
  QToolButton* ToolButton(int tag) const;

  // --- The inactivity guard ---
  void ActiveMessages();
  void NetTimerTimer();
  void DisabledMessages();
  void TimerLoadTimer();
  // Drops the edit under way without asking: nothing is saved and the
  // record's lock is released.
  virtual void DropPendingEdit();
  int GuardRestarts = 0;  // times activity restarted the guard's timer
  // The master windows open now.
  static QList<TKelvoMainFormFiles*> OpenWindows();

  // --- TScreenHost ---
  std::optional<TDictionaryEntry> DictionaryEntry(const std::string& field) override;
  // The field's dictionary row as kept (read at the first ask); null when
  // there is none.
  const TDictionaryEntry* KnownDictionaryEntry(const std::string& field);
  void ControlCreated(TNewControl& entry) override;

 protected:
  // Opens F_Source on the data folder's table `name` (without extension).
  void OpenSource(const std::string& name);
  void FormClose();
  void showEvent(QShowEvent* event) override;
  void closeEvent(QCloseEvent* event) override;
  void reject() override;
  bool FormEventFilter(QObject* watched, QEvent* event) override;

  TKelvoDataModules& modules_;

 private:
  void ProcessUsersKey(const std::vector<TUserKey>& keys);
  void StandardButton1Click(int tag);
  void AssignTabOrder();
  int RecordCount() const;

  // Record operations (main_form_records.cpp).
  void SetButton(int tag, bool enabled);
  void SetSearchCaption(const std::string& caption);
  void FocusFirstControl();
  bool CodeIsNew(bool require_text);
  // After the commit of a save: picture files, the new code's message,
  // labels, CancelarOtros, AssignIncludeCode.
  void FinishSave();
  // The planned picture files; a picture that cannot be written goes back
  // into the row with a warning.
  void ApplyPictures();
  TRecordPictures& Pictures();
  TNewControl* EntryOf(QWidget* control);
  bool announce_code_ = false;
  std::string saved_code_;
  std::string unwritten_code_;

  std::unique_ptr<TRecordMover> mover_;
  std::unique_ptr<TRecordPictures> pictures_;
  // A record chosen in the recent-records list: the read lock of F_Source
  // from its find until its lock was tried (RegistroBloqueado), so that the
  // find, the row's read and the lock take one read section, not three.
  // Never held while anything is asked.
  std::unique_ptr<nuxtor::TTableReadHold> chosen_hold_;
  // A duplicate-code warning is up: the code field's own check, run when
  // the warning takes the focus from it, stays quiet.
  bool warning_duplicate_ = false;
  bool closing_by_timeout_ = false;
  bool close_asked_ = false;
  std::vector<std::unique_ptr<nuxtor::TNUXTORTable>> lookup_tables_;
  // The rows read so far (kept in place: callers hold pointers to them).
  std::unordered_map<std::string, std::optional<TDictionaryEntry>> dictionary_;
  QHash<const QWidget*, int> link_labels_;  // labels shown as links: 1 mail, 0 web
  std::unique_ptr<TScreenBuilder> builder_;
  QList<QToolButton*> buttons_;  // in bar order, the exit last
  // The buttons' tags in the same order, and the tags of the menu items the
  // buttons got: every change of mode reads them many times over, and a
  // tag kept as a dynamic property is a lookup by name each time.
  std::vector<int> button_tags_;
  mutable std::vector<TIndexInfo> unique_indexes_;  // of F_Source, read once
  mutable const nuxtor::TNUXTORTable* unique_indexes_source_ = nullptr;
  QHash<const QAction*, int> menu_tags_;
  QHash<const QAction*, QToolButton*> menu_buttons_;  // the button each item stands for
  int MenuTag(const QAction* item) const;
  QHBoxLayout* cool_bar_ = nullptr;
  bool guard_hooked_ = false;  // the application's events reach the guard
  bool base_created_ = false;
};
