// Data sources and links: buffer windows, references cleared on either
// side's destruction, master links, and the data source's own events.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/dataset/data_link.h"
#include "memory_dataset.h"

namespace nuxtor::testing {
namespace {

class CountingLink : public TDataLink {
 public:
  int active_changes = 0;
  std::vector<int32_t> scrolls;

 protected:
  void ActiveChanged() override { ++active_changes; }
  void DataSetScrolled(int32_t distance) override { scrolls.push_back(distance); }
};

std::unique_ptr<TMemoryDataSet> Numbers(int rows) {
  auto dataset = std::make_unique<TMemoryDataSet>();
  dataset->AddColumn("Codigo", ftInteger);
  for (int i = 1; i <= rows; ++i) dataset->AddRow({std::to_string(i)});
  return dataset;
}

// The codes shown in each row of the link's window.
std::vector<int32_t> Window(TDataLink& link) {
  // FieldByName reads from the active buffer, so a row is read by making it the link's active
  // record. The old position is put back at the end, which lets the tests call this between moves.
  // An empty code shows as 0.
  std::vector<int32_t> codes;
  const int32_t active = link.ActiveRecord();
  for (int32_t i = 0; i < link.RecordCount(); ++i) {
    link.SetActiveRecord(i);
    codes.push_back(link.DataSet()->FieldByName("Codigo")->AsInteger());
  }
  link.SetActiveRecord(active);
  return codes;
}

TEST(DataLinks, BuffersFollowTheLargestLinkAndScrollTheWindow) {
  auto dataset = Numbers(6);
  TDataSource source;
  source.SetDataSet(dataset.get());
  CountingLink grid, edit;
  grid.SetBufferCount(3);
  grid.SetDataSource(&source);
  edit.SetDataSource(&source);
  dataset->Open();
  // The data set keeps as many buffers as its largest link asks for: grid wants 3 and edit has its
  // default, so there are 3.
  EXPECT_EQ(dataset->BufferCount(), 3);
  EXPECT_EQ(Window(grid), (std::vector<int32_t>{1, 2, 3}));
  dataset->Next();
  dataset->Next();
  EXPECT_EQ(grid.ActiveRecord(), 2);
  // The window of edit moves along with the active record, which is why its position is 0 while
  // grid is at 2.
  EXPECT_EQ(edit.ActiveRecord(), 0);
  dataset->Next();
  // The third Next goes past the last row of the window, so the window shifts by one record and
  // the active row stays at position 2.
  EXPECT_EQ(grid.scrolls.back(), 1);
  EXPECT_EQ(grid.ActiveRecord(), 2);
  EXPECT_EQ(Window(grid), (std::vector<int32_t>{2, 3, 4}));
  EXPECT_EQ(dataset->FieldByName("Codigo")->AsInteger(), 4);
  // Centred on a jump.
  dataset->SetRecNo(2);
  EXPECT_EQ(Window(grid), (std::vector<int32_t>{1, 2, 3}));
  EXPECT_EQ(grid.ActiveRecord(), 1);
  dataset->Last();
  EXPECT_EQ(Window(grid), (std::vector<int32_t>{4, 5, 6}));
  dataset->Prior();
  dataset->Prior();
  dataset->Prior();
  // Last left record 6 active in the bottom row. Two steps back reach record 4 in the top row, and
  // the third shifts the window by -1 to show 3, 4 and 5.
  EXPECT_EQ(Window(grid), (std::vector<int32_t>{3, 4, 5}));
  EXPECT_EQ(grid.scrolls.back(), -1);
  // A smaller largest link shrinks the buffers around the active record.
  grid.SetBufferCount(1);
  EXPECT_EQ(dataset->BufferCount(), 1);
  EXPECT_EQ(dataset->FieldByName("Codigo")->AsInteger(), 3);
  grid.SetBufferCount(4);
  EXPECT_EQ(dataset->FieldByName("Codigo")->AsInteger(), 3);
  EXPECT_EQ(dataset->BufferedRecordCount(), 4);
  // The larger window must still contain record 3, but its place there is left open, so the active
  // position is used to find it.
  EXPECT_EQ(Window(grid)[static_cast<size_t>(grid.ActiveRecord())], 3);
}

TEST(DataLinks, InsertCancelPostAndDeleteKeepTheWindowInOrder) {
  auto dataset = Numbers(5);
  TDataSource source;
  source.SetDataSet(dataset.get());
  CountingLink grid;
  grid.SetBufferCount(3);
  grid.SetDataSource(&source);
  dataset->Open();
  dataset->Next();
  dataset->Insert();  // before the active record
  EXPECT_EQ(grid.ActiveRecord(), 1);
  // The new row takes position 1 and pushes record 2 down; its empty code reads as 0. Cancel takes
  // the row out, and record 3 comes back into the window.
  EXPECT_EQ(Window(grid), (std::vector<int32_t>{1, 0, 2}));
  dataset->Cancel();
  EXPECT_EQ(Window(grid), (std::vector<int32_t>{1, 2, 3}));
  EXPECT_EQ(dataset->FieldByName("Codigo")->AsInteger(), 2);
  dataset->Insert();
  dataset->FieldByName("Codigo")->SetAsInteger(9);
  dataset->Post();
  EXPECT_EQ(Window(grid), (std::vector<int32_t>{1, 9, 2}));
  EXPECT_EQ(dataset->FieldByName("Codigo")->AsInteger(), 9);
  std::vector<std::string> rows;
  for (int32_t i = 0; i < dataset->RowCount(); ++i) rows.push_back(dataset->RowValue(i, 1));
  EXPECT_EQ(rows, (std::vector<std::string>{"1", "9", "2", "3", "4", "5"}));
  dataset->Append();
  dataset->FieldByName("Codigo")->SetAsInteger(7);
  dataset->Post();
  // The window ends on the appended row. Standing on the last row does not set Eof; that takes an
  // attempt to move beyond it.
  EXPECT_EQ(Window(grid), (std::vector<int32_t>{4, 5, 7}));
  EXPECT_TRUE(dataset->Eof() == false);
  // Deleting the last row shows the one before; deleting all leaves none.
  dataset->Delete();
  EXPECT_EQ(dataset->FieldByName("Codigo")->AsInteger(), 5);
  while (!dataset->IsEmpty()) dataset->Delete();
  // An empty data set is at both ends at once, and its field is null and does not keep the value
  // of the last deleted row.
  EXPECT_TRUE(dataset->Bof());
  EXPECT_TRUE(dataset->Eof());
  EXPECT_EQ(grid.RecordCount(), 0);
  EXPECT_TRUE(dataset->FieldByName("Codigo")->IsNull());
}

TEST(DataLinks, EitherSideGoingAwayClearsTheOther) {
  auto dataset = Numbers(2);
  auto source = std::make_unique<TDataSource>();
  auto link = std::make_unique<CountingLink>();
  source->SetDataSet(dataset.get());
  link->SetDataSource(source.get());
  dataset->Open();
  EXPECT_TRUE(link->Active());
  source.reset();
  EXPECT_EQ(link->DataSource(), nullptr);
  EXPECT_FALSE(link->Active());

  source = std::make_unique<TDataSource>();
  source->SetDataSet(dataset.get());
  link->SetDataSource(source.get());
  EXPECT_TRUE(link->Active());
  link.reset();
  EXPECT_EQ(source->LinkCount(), 0);
  dataset->Next();  // nothing left to tell

  dataset.reset();
  EXPECT_EQ(source->DataSet(), nullptr);
  EXPECT_EQ(source->State(), dsInactive);
}

// GetDataSource hands out the source of the master link, so code that knows just the base class
// can follow the detail to its master.
class DetailDataSet : public TMemoryDataSet {
 public:
  TMasterDataLink master{this};
  TDataSource* GetDataSource() const override { return master.DataSource(); }
};

TEST(DataLinks, MasterLinkFollowsItsMaster) {
  auto master = Numbers(3);
  TDataSource master_source;
  master_source.SetDataSet(master.get());
  DetailDataSet detail;
  detail.AddColumn("Maestro", ftInteger);
  std::vector<std::string> log;
  detail.master.OnMasterChange = [&] { log.push_back("change " + master->FieldByName("Codigo")->AsString()); };
  detail.master.OnMasterDisable = [&] { log.push_back("disable"); };
  detail.master.SetDataSource(&master_source);
  detail.master.SetFieldNames("Codigo");
  detail.OnMasterValues = [&](TMemoryDataSet& d) {
    // Fills a new detail row from the master's current record: with the master on its second
    // record, Insert below must set Maestro to 2.
    d.FieldByName("Maestro")->SetAsInteger(detail.master.Fields()[0]->AsInteger());
  };
  master->Open();
  detail.Open();
  detail.master.SetFieldNames("Codigo");
  ASSERT_EQ(detail.master.Fields().size(), 1u);
  master->Next();
  detail.Insert();
  EXPECT_EQ(detail.FieldByName("Maestro")->AsInteger(), 2);
  detail.Cancel();
  master->Close();
  // Being on master records 1 and 2 gives one "change" apiece. Insert and Cancel on the detail add
  // none, and closing the master gives "disable".
  EXPECT_EQ(log, (std::vector<std::string>{"change 1", "change 2", "disable"}));

  // The detail's own data source cannot become its master's.
  TDataSource detail_source;
  detail_source.SetDataSet(&detail);
  detail.master.SetFieldNames("");
  detail.master.SetDataSource(&detail_source);
  EXPECT_THROW(master_source.SetDataSet(&detail), EDatabaseError);
  // The refused assignment must leave the earlier data set in place.
  EXPECT_EQ(master_source.DataSet(), master.get());
}

TEST(DataLinks, DataSourceEventsAndAutoEdit) {
  auto dataset = Numbers(2);
  TDataSource source;
  source.SetDataSet(dataset.get());
  CountingLink link;
  link.SetDataSource(&source);
  std::vector<std::string> log;
  // A null field stands for a change of the whole record and is logged as "data". Setting Codigo
  // below reports that field by name; Post then asks for pending edits ("update") before it
  // reports the record.
  source.OnDataChange = [&](TDataSource&, TField* field) { log.push_back(field ? field->FieldName() : "data"); };
  source.OnUpdateData = [&](TDataSource&) { log.push_back("update"); };
  dataset->Open();
  source.SetAutoEdit(false);
  EXPECT_FALSE(link.Edit());
  source.SetAutoEdit(true);
  EXPECT_TRUE(link.Edit());
  EXPECT_EQ(dataset->State(), dsEdit);
  log.clear();
  dataset->FieldByName("Codigo")->SetAsInteger(9);
  dataset->Post();
  EXPECT_EQ(log, (std::vector<std::string>{"Codigo", "update", "data"}));
  source.SetEnabled(false);
  EXPECT_FALSE(link.Active());
  // The data set itself stays open, but a disabled source reports dsInactive and passes on no
  // change, so the Next below logs nothing.
  EXPECT_EQ(source.State(), dsInactive);
  log.clear();
  dataset->Next();
  EXPECT_TRUE(log.empty());
  source.SetEnabled(true);
  EXPECT_TRUE(link.Active());
}

}  // namespace
}  // namespace nuxtor::testing
