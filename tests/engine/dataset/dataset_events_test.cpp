// The order of a dataset's events, state changes and link notifications,
// operation by operation, over the in-memory test dataset.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/dataset/data_link.h"
#include "engine/storage/error_codes.h"
#include "engine/storage/engine_error.h"
#include "memory_dataset.h"

namespace nuxtor::testing {
namespace {

using Log = std::vector<std::string>;

// Indexes the table with the enum's numeric value, so the names must stand in the order of
// TDataSetState; a new state needs its name at the same position.
std::string StateName(TDataSetState state) {
  static const char* names[] = {"inactive", "browse", "edit",      "insert",   "set-key",       "calc-fields", "filter",
                                "new-value", "old-value", "cur-value", "block-read", "internal-calc", "opening"};
  return names[state];
}

// A link that writes down every notification it gets.
class RecordingLink : public TDataLink {
 public:
  // Keeps a reference, so the log must outlive the link.
  explicit RecordingLink(Log& log) : log_(log) {}

 protected:
  // Active() is read at the moment of the notification, so the text tells which state the link can
  // already see, not just that something changed.
  void ActiveChanged() override { log_.push_back(Active() ? "link active" : "link inactive"); }
  void EditingChanged() override { log_.push_back(Editing() ? "link editing" : "link not editing"); }
  void DataSetChanged() override { log_.push_back("link data-set change"); }
  void DataSetScrolled(int32_t distance) override { log_.push_back("link scrolled " + std::to_string(distance)); }
  // A null field stands for the whole record: Edit gives "link record change", while writing
  // Nombre gives "link field Nombre".
  void RecordChanged(TField* field) override {
    log_.push_back(field != nullptr ? "link field " + field->FieldName() : "link record change");
  }
  void LayoutChanged() override { log_.push_back("link layout"); }
  void UpdateData() override { log_.push_back("link update data"); }
  void CheckBrowseMode() override { log_.push_back("link check browse"); }

 private:
  Log& log_;
};

// Three rows (Codigo, Nombre), a data source with a recording link, and
// every dataset event and source step written to one log.
struct Fixture {
  // Declared first because `link` is built from it, and because members die in reverse order: the
  // link and the hooks can still write to it while the others are torn down.
  Log log;
  TMemoryDataSet dataset;
  TDataSource source;
  RecordingLink link{log};
  // The action the error hooks hand back. With daFail the error goes on to the caller; a case sets
  // another answer in its setup.
  TDataAction error_answer = daFail;

  // Adds the columns before the rows, since each row gives its values in column order. Row i holds
  // Codigo i and "Fila i", counted from 1. The dataset stays closed, so each case decides when to
  // open it and can add persistent fields first.
  explicit Fixture(int rows = 3) {
    dataset.AddColumn("Codigo", ftInteger);
    dataset.AddColumn("Nombre", ftString, 30);
    for (int i = 1; i <= rows; ++i) dataset.AddRow({std::to_string(i), "Fila " + std::to_string(i)});
    source.SetDataSet(&dataset);
    link.SetDataSource(&source);
    // The link hears of a change before this event fires, hence "link editing" ahead of "state
    // edit" in the expected logs.
    source.OnStateChange = [this](TDataSource& s) { log.push_back("state " + StateName(s.State())); };
    dataset.OnTrace = [this](const std::string& step) { log.push_back(step); };
    // The stored lambda copies `name`, because the argument is a temporary that ends with the
    // call. It also holds `this`, so a Fixture must stay where it was built and not be copied.
    auto hook = [this](TDataSet::TDataSetNotifyEvent& event, const std::string& name) {
      event = [this, name](TDataSet&) { log.push_back(name); };
    };
    hook(dataset.BeforeOpen, "BeforeOpen");
    hook(dataset.AfterOpen, "AfterOpen");
    hook(dataset.BeforeClose, "BeforeClose");
    hook(dataset.AfterClose, "AfterClose");
    hook(dataset.BeforeInsert, "BeforeInsert");
    hook(dataset.AfterInsert, "AfterInsert");
    hook(dataset.BeforeEdit, "BeforeEdit");
    hook(dataset.AfterEdit, "AfterEdit");
    hook(dataset.BeforePost, "BeforePost");
    hook(dataset.AfterPost, "AfterPost");
    hook(dataset.BeforeCancel, "BeforeCancel");
    hook(dataset.AfterCancel, "AfterCancel");
    hook(dataset.BeforeDelete, "BeforeDelete");
    hook(dataset.AfterDelete, "AfterDelete");
    hook(dataset.BeforeScroll, "BeforeScroll");
    hook(dataset.AfterScroll, "AfterScroll");
    hook(dataset.BeforeRefresh, "BeforeRefresh");
    hook(dataset.AfterRefresh, "AfterRefresh");
    hook(dataset.OnNewRecord, "OnNewRecord");
    auto error_hook = [this](TDataSet::TDataSetErrorEvent& event, const std::string& name) {
      event = [this, name](TDataSet&, const EDatabaseError&, TDataAction& action) {
        log.push_back(name);
        // The action is an output: the dataset reads it after the event returns. After one daRetry
        // the answer falls back to daFail, so an operation that kept failing would raise rather
        // than loop.
        action = error_answer;
        // A retry succeeds the second time.
        if (error_answer == daRetry) error_answer = daFail;
      };
    };
    error_hook(dataset.OnEditError, "OnEditError");
    error_hook(dataset.OnPostError, "OnPostError");
    error_hook(dataset.OnDeleteError, "OnDeleteError");
  }

  // Looks the field up on every call instead of keeping a pointer; the field must exist by then,
  // which is why the cases call this after Open.
  TField& Nombre() { return *dataset.FieldByName("Nombre"); }

  // Persistent fields with a calculated "Largo" (the name's length).
  void AddCalculatedField() {
    // The fields are created with the dataset as their owner, so nothing here deletes them. Both
    // cases that use this method call it before Open, so that opening works with these fields.
    auto* codigo = new TIntegerField(&dataset);
    codigo->SetFieldName("Codigo");
    codigo->SetDataSet(&dataset);
    auto* nombre = new TStringField(&dataset);
    nombre->SetSize(30);
    nombre->SetFieldName("Nombre");
    nombre->SetDataSet(&dataset);
    auto* largo = new TIntegerField(&dataset);
    largo->SetFieldName("Largo");
    // Largo has no column in the dataset, so its kind is set before it is attached; its value
    // comes from the handler below.
    largo->SetFieldKind(fkCalculated);
    largo->SetDataSet(&dataset);
    // Logs the state because the handler runs under dsCalcFields, even when the dataset itself is
    // browsing or editing. The length counts bytes: "Otro" gives 4, while an accented letter in
    // UTF-8 counts as two.
    dataset.OnCalcFields = [this](TDataSet& d) {
      log.push_back("OnCalcFields " + StateName(d.State()));
      d.FieldByName("Largo")->SetAsInteger(static_cast<int32_t>(d.FieldByName("Nombre")->AsString().size()));
    };
  }

  // Runs `operation`, writing down the kind of error it raised.
  void Run(const std::function<void()>& operation) {
    // Handlers are tried from top to bottom, so the specific kinds stand above EDatabaseError. An
    // operation that raises nothing adds no "raised" line, and the comparison of the logs then
    // fails.
    try {
      operation();
    } catch (const EAbort&) {
      log.push_back("raised abort");
    } catch (const ENUXTOREngineError& error) {
      log.push_back("raised " + std::to_string(error.ErrorCode));
    } catch (const EDatabaseError& error) {
      log.push_back(std::string("raised ") + error.what());
    }
  }
};

struct EventCase {
  // Becomes part of the test's name, so it must be unique and made of letters and digits, without
  // spaces.
  const char* name;
  int rows;
  // May be null, for cases that start from a closed dataset.
  std::function<void(Fixture&)> setup;  // runs before the log is cleared
  std::function<void(Fixture&)> operation;
  // The complete log of the operation, in order; an extra line fails the case just as a missing
  // one does.
  Log expected;
  TDataSetState state_after;
};

// Expected log of a one-record step forward. The number is the signed distance: Prior gives -1 and
// MoveBy(2) gives 2. First, Last and a new RecNo send "link data-set change" instead of a
// distance, and SetRecNo with the present number logs nothing at all.
const Log kScroll = {"link check browse", "BeforeScroll", "link scrolled 1", "AfterScroll"};

// Builds the table from small lambdas that serve in both roles: `open` is the setup of many cases
// and the tested operation of the three Open cases.
std::vector<EventCase> Cases() {
  auto open = [](Fixture& f) { f.dataset.Open(); };
  auto edit = [](Fixture& f) {
    f.dataset.Open();
    // With no field written, a move from here cancels the edit. Delete does not cancel first: it
    // removes the row while still editing, and "link not editing" follows the "delete" step.
    f.dataset.Edit();
  };
  auto edit_modified = [](Fixture& f) {
    f.dataset.Open();
    f.dataset.Edit();
    // This write marks the record as modified, which decides what a move does: Next posts the edit
    // here, but cancels the one left by `edit`. Close cancels even a modified edit, so the new
    // text is dropped.
    f.Nombre().SetAsString("Cambiado");
  };
  auto insert = [](Fixture& f) {
    f.dataset.Open();
    // Insert, Append and Edit on an empty dataset are expected to give the same log and to end in
    // dsInsert.
    f.dataset.Insert();
    // The row is not stored yet, so Delete in this state gives the sequence of Cancel, without a
    // "delete" step.
    f.Nombre().SetAsString("Nueva");
  };
  // Common ending of a successful post. The write comes while the dataset is still editing or
  // inserting; the link and the source learn of the return to browse after it, and AfterPost
  // closes the sequence.
  const Log post_tail = {"write", "link not editing", "state browse", "link data-set change", "AfterPost"};
  // Takes `a` by value, so appending changes a copy and `post_tail` stays intact for the next
  // case.
  auto concat = [](Log a, const Log& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
  };
  // Opening with rows ends in AfterScroll, but OpenEmpty stops at AfterOpen, as there is no record
  // to arrive at. In CloseCancelsAnEdit the whole cancel sequence comes before BeforeClose, so the
  // link sees browse before it sees inactive.
  return {
      {"Open", 3, nullptr, open,
       {"BeforeOpen", "open", "link active", "state browse", "AfterOpen", "AfterScroll"}, dsBrowse},
      {"OpenWithCalculatedFields", 3, [](Fixture& f) { f.AddCalculatedField(); }, open,
       {"BeforeOpen", "open", "OnCalcFields calc-fields", "link active", "state browse", "AfterOpen", "AfterScroll"},
       dsBrowse},
      {"OpenEmpty", 0, nullptr, open, {"BeforeOpen", "open", "link active", "state browse", "AfterOpen"}, dsBrowse},
      {"Close", 3, open, [](Fixture& f) { f.dataset.Close(); },
       {"BeforeClose", "link inactive", "state inactive", "AfterClose"}, dsInactive},
      {"CloseCancelsAnEdit", 3, edit_modified, [](Fixture& f) { f.dataset.Close(); },
       {"link check browse", "BeforeCancel", "link not editing", "state browse", "link data-set change",
        "AfterCancel", "BeforeClose", "link inactive", "state inactive", "AfterClose"},
       dsInactive},
      {"Next", 3, open, [](Fixture& f) { f.dataset.Next(); }, kScroll, dsBrowse},
      {"NextAtEof", 3,
       [](Fixture& f) {
         // Last goes to row 3 and the Next in this setup runs into the end, so the tested Next
         // cannot move. It still gives the link check and BeforeScroll, but no scroll notification
         // and no AfterScroll.
         f.dataset.Open();
         f.dataset.Last();
         f.dataset.Next();
       },
       [](Fixture& f) { f.dataset.Next(); }, {"link check browse", "BeforeScroll"}, dsBrowse},
      {"Prior", 3,
       [](Fixture& f) {
         // Prior needs a row before the cursor, so the case starts on row 3 and steps back to row
         // 2.
         f.dataset.Open();
         f.dataset.Last();
       },
       [](Fixture& f) { f.dataset.Prior(); }, {"link check browse", "BeforeScroll", "link scrolled -1", "AfterScroll"},
       dsBrowse},
      {"First", 3, open, [](Fixture& f) { f.dataset.First(); },
       {"link check browse", "BeforeScroll", "link data-set change", "AfterScroll"}, dsBrowse},
      {"Last", 3, open, [](Fixture& f) { f.dataset.Last(); },
       {"link check browse", "BeforeScroll", "link data-set change", "AfterScroll"}, dsBrowse},
      {"MoveBy", 3, open, [](Fixture& f) { f.dataset.MoveBy(2); },
       {"link check browse", "BeforeScroll", "link scrolled 2", "AfterScroll"}, dsBrowse},
      {"RecNoOtherRecord", 3, open, [](Fixture& f) { f.dataset.SetRecNo(3); },
       {"link check browse", "BeforeScroll", "link data-set change", "AfterScroll"}, dsBrowse},
      {"RecNoOwnValue", 3, open, [](Fixture& f) { f.dataset.SetRecNo(1); }, {}, dsBrowse},
      {"NextPostsAModifiedEdit", 3, edit_modified, [](Fixture& f) { f.dataset.Next(); },
       // Pending values are asked for before the modified flag is read, and
       // again by Post.
       concat({"link check browse", "link update data", "link update data", "link check browse", "BeforePost"},
              concat(post_tail, {"BeforeScroll", "link scrolled 1", "AfterScroll"})),
       dsBrowse},
      {"NextCancelsAnUnmodifiedEdit", 3, edit, [](Fixture& f) { f.dataset.Next(); },
       {"link check browse", "link update data", "link check browse", "BeforeCancel", "link not editing",
        "state browse", "link data-set change", "AfterCancel", "BeforeScroll", "link scrolled 1", "AfterScroll"},
       dsBrowse},
      {"Edit", 3, open, [](Fixture& f) { f.dataset.Edit(); },
       {"link check browse", "BeforeEdit", "lock", "link editing", "state edit", "link record change", "AfterEdit"},
       dsEdit},
      {"EditRefusedByALock", 3,
       [](Fixture& f) {
         // Rows count from 0 here, so this locks the row Open stops on. The lock is tried after
         // BeforeEdit; when it is refused, OnEditError runs, the error reaches the caller, and the
         // state stays browse without any "link editing".
         f.dataset.LockedRows.insert(0);
         f.dataset.Open();
       },
       [](Fixture& f) { f.Run([&] { f.dataset.Edit(); }); },
       {"link check browse", "BeforeEdit", "lock", "OnEditError", "raised 10258"}, dsBrowse},
      {"EditOnEmptyInserts", 0, open, [](Fixture& f) { f.dataset.Edit(); },
       {"link check browse", "BeforeInsert", "BeforeScroll", "defaults", "link editing", "state insert",
        "OnNewRecord", "link data-set change", "AfterInsert", "AfterScroll"},
       dsInsert},
      {"Insert", 3, open, [](Fixture& f) { f.dataset.Insert(); },
       {"link check browse", "BeforeInsert", "BeforeScroll", "defaults", "link editing", "state insert",
        "OnNewRecord", "link data-set change", "AfterInsert", "AfterScroll"},
       dsInsert},
      {"Append", 3, open, [](Fixture& f) { f.dataset.Append(); },
       {"link check browse", "BeforeInsert", "BeforeScroll", "defaults", "link editing", "state insert",
        "OnNewRecord", "link data-set change", "AfterInsert", "AfterScroll"},
       dsInsert},
      {"InsertGivesMasterValues", 3,
       [](Fixture& f) {
         // Runs once the state is insert, so the field can be written, and before OnNewRecord, so
         // that event already finds Codigo set to 7. The write notifies the link like any other.
         f.dataset.OnMasterValues = [](TMemoryDataSet& d) { d.FieldByName("Codigo")->SetAsInteger(7); };
         f.dataset.Open();
       },
       [](Fixture& f) { f.dataset.Insert(); },
       {"link check browse", "BeforeInsert", "BeforeScroll", "defaults", "link editing", "state insert",
        "master values", "link field Codigo", "OnNewRecord", "link data-set change", "AfterInsert", "AfterScroll"},
       dsInsert},
      {"PostEdit", 3, edit_modified, [](Fixture& f) { f.dataset.Post(); },
       concat({"link update data", "link check browse", "BeforePost"}, post_tail), dsBrowse},
      {"PostInsert", 3, insert, [](Fixture& f) { f.dataset.Post(); },
       concat({"link update data", "link check browse", "BeforePost"}, post_tail), dsBrowse},
      {"KeyViolationAnsweredFail", 3,
       [](Fixture& f) {
         // One refused write is enough: the answer is daFail, so the error leaves Post. The
         // dataset stays in insert, with the entered row still pending.
         f.dataset.KeyViolations = 1;
         f.dataset.Open();
         f.dataset.Insert();
         f.Nombre().SetAsString("Doble");
       },
       [](Fixture& f) { f.Run([&] { f.dataset.Post(); }); },
       {"link update data", "link check browse", "BeforePost", "key violation", "OnPostError", "raised 9729"},
       dsInsert},
      {"KeyViolationAnsweredAbort", 3,
       [](Fixture& f) {
         f.dataset.KeyViolations = 1;
         // The same failure as above, but the caller gets an abort in place of the numbered error.
         // The state is still insert.
         f.error_answer = daAbort;
         f.dataset.Open();
         f.dataset.Insert();
       },
       [](Fixture& f) { f.Run([&] { f.dataset.Post(); }); },
       {"link update data", "link check browse", "BeforePost", "key violation", "OnPostError", "raised abort"},
       dsInsert},
      {"KeyViolationAnsweredRetry", 3,
       [](Fixture& f) {
         f.dataset.KeyViolations = 1;
         // The single violation is used up by the first try, so the retry writes the row. Only the
         // write is repeated: BeforePost and the link's update are logged once, and `post_tail`
         // follows OnPostError directly.
         f.error_answer = daRetry;
         f.dataset.Open();
         // No field is filled in, yet an explicit Post still writes the new record; the modified
         // flag matters when a move decides between posting and cancelling.
         f.dataset.Insert();
       },
       [](Fixture& f) { f.dataset.Post(); },
       concat({"link update data", "link check browse", "BeforePost", "key violation", "OnPostError"}, post_tail),
       dsBrowse},
      {"Cancel", 3, edit_modified, [](Fixture& f) { f.dataset.Cancel(); },
       {"link check browse", "BeforeCancel", "link not editing", "state browse", "link data-set change",
        "AfterCancel"},
       dsBrowse},
      {"Delete", 3, open, [](Fixture& f) { f.dataset.Delete(); },
       {"link check browse", "BeforeDelete", "BeforeScroll", "delete", "link data-set change", "AfterDelete",
        "AfterScroll"},
       dsBrowse},
      {"DeleteWhileEditing", 3, edit, [](Fixture& f) { f.dataset.Delete(); },
       {"link check browse", "BeforeDelete", "BeforeScroll", "delete", "link not editing", "state browse",
        "link data-set change", "AfterDelete", "AfterScroll"},
       dsBrowse},
      {"DeleteWhileInsertingCancels", 3, insert, [](Fixture& f) { f.dataset.Delete(); },
       {"link check browse", "BeforeCancel", "link not editing", "state browse", "link data-set change",
        "AfterCancel"},
       dsBrowse},
      {"DeleteRefused", 3,
       [](Fixture& f) {
         f.dataset.Open();
         // The refusal comes from the "delete" step itself, after BeforeDelete and BeforeScroll
         // have already run. Neither After event follows, and the dataset stays in browse.
         f.dataset.LockedRows.insert(0);
       },
       [](Fixture& f) { f.Run([&] { f.dataset.Delete(); }); },
       {"link check browse", "BeforeDelete", "BeforeScroll", "delete", "OnDeleteError", "raised 10258"}, dsBrowse},
      {"Refresh", 3, open, [](Fixture& f) { f.dataset.Refresh(); },
       {"link check browse", "BeforeRefresh", "refresh", "link data-set change", "AfterRefresh"}, dsBrowse},
      {"FieldWrite", 3,
       [](Fixture& f) {
         f.dataset.Open();
         f.dataset.Edit();
         // The handler reads the new text through the field, hence "OnValidate Otro". OnChange
         // comes next, and the link is told last.
         f.Nombre().OnValidate = [&f](TField& field) { f.log.push_back("OnValidate " + field.AsString()); };
         f.Nombre().OnChange = [&f](TField&) { f.log.push_back("OnChange"); };
       },
       [](Fixture& f) { f.Nombre().SetAsString("Otro"); }, {"OnValidate Otro", "OnChange", "link field Nombre"},
       dsEdit},
      {"FieldWriteRecalculates", 3,
       [](Fixture& f) {
         f.AddCalculatedField();
         f.dataset.Open();
         f.dataset.Edit();
         f.Nombre().OnValidate = [&f](TField&) { f.log.push_back("OnValidate"); };
       },
       [](Fixture& f) {
         // The calculation runs again before the link is notified, so a control reading Largo at
         // that point gets the new length, 4 for "Otro". The dataset is back in edit afterwards.
         f.Nombre().SetAsString("Otro");
         f.log.push_back("Largo " + f.dataset.FieldByName("Largo")->AsString());
       },
       {"OnValidate", "OnCalcFields calc-fields", "link field Nombre", "Largo 4"}, dsEdit},
      {"ControlsDisabled", 3, open,
       [](Fixture& f) {
         // Disabling nests: two calls need two enables. The dataset's own events keep firing
         // meanwhile; only the link and the source stay silent.
         f.dataset.DisableControls();
         f.dataset.DisableControls();
         f.dataset.Next();
         f.dataset.Edit();
         f.Nombre().SetAsString("Otro");
         f.dataset.Post();
         // One disable is still pending after this, so nothing is sent before the "outer enable"
         // mark.
         f.dataset.EnableControls();
         f.log.push_back("outer enable");
         // The last enable sends a single data-set change for the move, the edit and the post
         // together. The state was browse when the controls were disabled and is browse again, so
         // no state change is reported.
         f.dataset.EnableControls();
       },
       {"BeforeScroll", "AfterScroll", "BeforeEdit", "lock", "AfterEdit", "BeforePost", "write", "AfterPost",
        "outer enable", "link data-set change"},
       dsBrowse},
      {"ControlsDisabledAcrossAStateChange", 3, open,
       [](Fixture& f) {
         // Disabled in browse and enabled in edit: the two states differ, so the last enable first
         // makes up for the missed "link editing" and "state edit", then sends the data-set
         // change.
         f.dataset.DisableControls();
         f.dataset.Edit();
         f.dataset.EnableControls();
       },
       {"BeforeEdit", "lock", "AfterEdit", "link editing", "state edit", "link data-set change"}, dsEdit},
  };
}

// Operations refused by the dataset's state, with their messages.
TEST(DataSetStates, OperationsRefusedWithTheirMessages) {
  struct Refusal {
    const char* name;
    std::function<void(TMemoryDataSet&)> setup;
    std::function<void(TMemoryDataSet&)> operation;
    std::string message;
  };
  auto open = [](TMemoryDataSet& d) { d.Open(); };
  const Refusal refusals[] = {
      {"closed", nullptr, [](TMemoryDataSet& d) { d.First(); }, "Cannot perform this operation on a closed dataset"},
      {"empty delete",
       [](TMemoryDataSet& d) {
         // Each round opens, deletes the first row and closes again, three times for the three
         // rows. Closing in every round lets the Open after the loop start from a closed dataset.
         while (d.RowCount() > 0) {
           d.Open();
           d.Delete();
           d.Close();
         }
         d.Open();
       },
       [](TMemoryDataSet& d) { d.Delete(); }, "Cannot perform this operation on an empty dataset"},
      {"read-only edit",
       [](TMemoryDataSet& d) {
         // Set while the dataset is closed, so it already opens as read-only.
         d.ReadOnly = true;
         d.Open();
       },
       [](TMemoryDataSet& d) { d.Edit(); }, "Cannot modify a read-only dataset"},
      {"post in browse", open, [](TMemoryDataSet& d) { d.Post(); }, "Dataset not in edit or insert mode"},
      {"column added while open", open, [](TMemoryDataSet& d) { d.AddColumn("Otra", ftInteger); },
       "Cannot perform this operation on an open dataset"},
  };
  for (const Refusal& r : refusals) {
    // A new fixture for each refusal keeps ReadOnly, deleted rows or an open state from reaching
    // the next one.
    Fixture f;
    if (r.setup) r.setup(f.dataset);
    // Taken after the setup, so the check at the end shows that the refused operation itself left
    // the state alone: inactive for "closed", browse for the others.
    const TDataSetState before = f.dataset.State();
    try {
      r.operation(f.dataset);
      // Records the failure without leaving the test, so the remaining refusals still run.
      ADD_FAILURE() << r.name << ": no error";
    } catch (const EDatabaseError& error) {
      EXPECT_EQ(error.what(), r.message) << r.name;
    }
    EXPECT_EQ(f.dataset.State(), before) << r.name;
  }
}

TEST(DataSetStates, BlockReadPostsAPendingEditAndReturnsToBrowse) {
  Fixture f;
  f.dataset.Open();
  f.dataset.Edit();
  f.Nombre().SetAsString("Leído");
  f.log.clear();
  // Block reading cannot start on a pending edit, so the change is posted first; the stored row is
  // checked to prove it was not cancelled.
  f.dataset.SetBlockReadSize(10);
  EXPECT_EQ(f.dataset.State(), dsBlockRead);
  // Rows count from 0 and columns from 1 in this call: (0, 2) is the Nombre of the first row.
  EXPECT_EQ(f.dataset.RowValue(0, 2), "Leído");
  // Moving still refreshes the field values in block-read state.
  f.dataset.Next();
  EXPECT_EQ(f.Nombre().AsString(), "Fila 2");
  // A size of 0 ends block reading, and the return to browse is announced to the source.
  f.dataset.SetBlockReadSize(0);
  EXPECT_EQ(f.dataset.State(), dsBrowse);
  EXPECT_EQ(f.log.back(), "state browse");
}

TEST(DataSetStates, EdgesAndBookmarks) {
  // Without rows the cursor is at both ends at once, and there is no record for a bookmark to
  // name.
  Fixture empty(0);
  empty.dataset.Open();
  EXPECT_TRUE(empty.dataset.Bof());
  EXPECT_TRUE(empty.dataset.Eof());
  EXPECT_TRUE(empty.dataset.Bookmark().empty());

  Fixture f;
  f.dataset.Open();
  EXPECT_TRUE(f.dataset.Bof());
  EXPECT_FALSE(f.dataset.Eof());
  f.dataset.Next();
  const TBookmark second = f.dataset.Bookmark();
  // Returns the distance really covered: from row 2 only row 3 lies ahead, so asking for 5 gives 1
  // and reaches Eof.
  EXPECT_EQ(f.dataset.MoveBy(5), 1);
  EXPECT_TRUE(f.dataset.Eof());
  EXPECT_EQ(f.dataset.RecNo(), 3);
  // From row 3 only two rows lie behind, so -5 is cut to -2 and the cursor ends at Bof.
  EXPECT_EQ(f.dataset.MoveBy(-5), -2);
  EXPECT_TRUE(f.dataset.Bof());
  f.dataset.Last();
  const TBookmark third = f.dataset.Bookmark();
  f.dataset.GotoBookmark(second);
  EXPECT_EQ(f.Nombre().AsString(), "Fila 2");
  // The sign follows the order of the rows: the earlier bookmark compares as smaller.
  EXPECT_EQ(f.dataset.CompareBookmarks(second, third), -1);
  EXPECT_EQ(f.dataset.CompareBookmarks(third, second), 1);
  // An empty bookmark sorts after a real one, and two empty ones are equal.
  EXPECT_EQ(f.dataset.CompareBookmarks({}, second), 1);
  EXPECT_EQ(f.dataset.CompareBookmarks(second, {}), -1);
  EXPECT_EQ(f.dataset.CompareBookmarks({}, {}), 0);
  // The cursor is still on row 2, where GotoBookmark left it. After the delete, the following row
  // takes its place.
  f.dataset.Delete();
  EXPECT_EQ(f.Nombre().AsString(), "Fila 3");
  // The row behind this bookmark is gone. The failed jump must leave both the state and the
  // current record as they were.
  EXPECT_THROW(f.dataset.GotoBookmark(second), EDatabaseError);
  EXPECT_EQ(f.dataset.State(), dsBrowse);
  EXPECT_EQ(f.Nombre().AsString(), "Fila 3");
}

TEST(DataSetStates, TemporaryStatesAreRestoredSilently) {
  Fixture f;
  f.dataset.Open();
  f.dataset.Edit();
  f.log.clear();
  {
    // The guard sets the state when built and puts the former one back at the end of its block.
    TDataSetStateGuard guard(f.dataset, dsOldValue);
    EXPECT_EQ(f.dataset.State(), dsOldValue);
  }
  try {
    // Same check on the exception path: unwinding runs the guard's destructor, so dsEdit returns
    // even when the code inside throws.
    TDataSetStateGuard guard(f.dataset, dsCalcFields);
    throw EDatabaseError("en el cálculo");
  } catch (const EDatabaseError&) {
  }
  EXPECT_EQ(f.dataset.State(), dsEdit);
  // Neither the change nor the return may reach the link or the source, or controls would redraw
  // on every calculation.
  EXPECT_TRUE(f.log.empty());
}

class DataSetEvents : public ::testing::TestWithParam<EventCase> {};

TEST_P(DataSetEvents, GivesExactlyItsSequence) {
  const EventCase& c = GetParam();
  // The rows are added here, before the setup runs, and every case gets a dataset of its own.
  Fixture f(c.rows);
  if (c.setup) c.setup(f);
  // Drops what the setup logged, so the comparison covers the operation alone.
  f.log.clear();
  c.operation(f);
  EXPECT_EQ(f.log, c.expected);
  // Compares names rather than enum values, so a failure prints readable states.
  EXPECT_EQ(StateName(f.dataset.State()), StateName(c.state_after));
}

INSTANTIATE_TEST_SUITE_P(Operations, DataSetEvents, ::testing::ValuesIn(Cases()),
                         [](const ::testing::TestParamInfo<EventCase>& info) { return info.param.name; });

}  // namespace
}  // namespace nuxtor::testing
