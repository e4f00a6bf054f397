// The disk list's model: the order each column sorts in, names with numbers in
// them in the C and the Chinese locale, rows arriving in batches, and the
// selection kept across a sort.
#include <gtest/gtest.h>

#include <QHeaderView>
#include <QSignalSpy>
#include <QTreeView>

#include "core/text/codepage.h"
#include "desktop_fixture.h"
#include "gui/disk/disk_browser.h"
#include "gui/disk/disk_list_model.h"

namespace quarrow::testing {
namespace {

using gui::kDiskName;
using gui::kDiskSize;
using gui::kDiskTime;

disk::DiskEntry file(const std::string& name, int64_t size = 1, const std::string& time = "2024-03-01") {
  disk::DiskEntry e;
  e.id = Text::number(static_cast<long long>(std::hash<std::string>{}(name) % 1000000));
  e.name = util::utf8_to_gbk(name);
  e.size = size;
  e.time = util::utf8_to_gbk(time);
  return e;
}

disk::DiskEntry folder(const std::string& name) {
  disk::DiskEntry e = file(name, -1, "");
  e.folder = true;
  return e;
}

std::vector<std::string> names_sorted(const std::vector<disk::DiskEntry>& entries, const QLocale& locale, int column,
                                      Qt::SortOrder order = Qt::AscendingOrder) {
  const gui::DiskRows rows = gui::make_disk_rows(entries, locale);
  std::vector<std::string> names;
  for (uint32_t i : gui::sorted_order(rows, column, order)) names.push_back(util::gbk_to_utf8(rows[i].entry.name));
  return names;
}

std::vector<disk::DiskEntry> files_named(const std::vector<std::string>& names) {
  std::vector<disk::DiskEntry> entries;
  for (const std::string& name : names) entries.push_back(file(name));
  return entries;
}

// Numbers in names count by their value whatever the locale: the C locale
// (as under LANG=C.UTF-8), whose own collator knows no numbers and puts "B"
// before "a", and Chinese, which orders by pinyin.
TEST(DiskListOrder, NumbersInNamesCountByTheirValueInEveryLocale) {
  const QLocale c = QLocale::c(), zh(QLocale::Chinese, QLocale::China);
  struct Case {
    const char* what;
    std::vector<std::string> names, sorted;
  };
  const Case cases[] = {
      {"thousands", {"f100k", "f10k", "f1k", "F2k"}, {"f1k", "F2k", "f10k", "f100k"}},
      {"case aside", {"B", "a", "C10", "c9"}, {"a", "B", "c9", "C10"}},
      {"episodes", {"第10集.mp4", "第2集.mp4", "第1集.mp4", "第100集.mp4"}, {"第1集.mp4", "第2集.mp4", "第10集.mp4", "第100集.mp4"}},
      {"several numbers", {"v1.10.zip", "v1.9.zip", "v1.2.zip", "v10.0.zip"}, {"v1.2.zip", "v1.9.zip", "v1.10.zip", "v10.0.zip"}},
      // Leading zeros do not count; equal names keep the service's order.
      {"leading zeros", {"x010", "x7", "x007", "x9"}, {"x7", "x007", "x9", "x010"}},
      {"past 64 bits", {"n100000000000000000000", "n99999999999999999999", "n2"},
       {"n2", "n99999999999999999999", "n100000000000000000000"}},
  };
  for (const QLocale& locale : {c, zh}) {
    for (const Case& k : cases) {
      SCOPED_TRACE(locale.name().toStdString() + ": " + k.what);
      EXPECT_EQ(names_sorted(files_named(k.names), locale, kDiskName), k.sorted);
    }
  }
  // Chinese names by pinyin in the Chinese locale (阿 a, 北京 bei, 上海 shang),
  // not by code point (上 4E0A, 北 5317, 阿 963F).
  EXPECT_EQ(names_sorted(files_named({"上海", "北京", "阿"}), zh, kDiskName),
            (std::vector<std::string>{"阿", "北京", "上海"}));
}

TEST(DiskListOrder, EachColumnKeepsFoldersFirst) {
  const std::vector<disk::DiskEntry> entries = {
      folder("b"),
      file("mid.dat", 1500, "2024-02-01"),
      folder("A"),
      file("big.bin", 300000, "3 小时前"),
      file("small.txt", 4, "2023-12-31"),
      file("same.txt", 1500, "2024-02-01"),
  };
  struct Case {
    int column;
    Qt::SortOrder order;
    std::vector<std::string> names;
  };
  const Case cases[] = {
      {-1, Qt::AscendingOrder, {"b", "A", "mid.dat", "big.bin", "small.txt", "same.txt"}},
      {kDiskName, Qt::AscendingOrder, {"A", "b", "big.bin", "mid.dat", "same.txt", "small.txt"}},
      {kDiskName, Qt::DescendingOrder, {"b", "A", "small.txt", "same.txt", "mid.dat", "big.bin"}},
      // Equal sizes and times go by name.
      {kDiskSize, Qt::AscendingOrder, {"A", "b", "small.txt", "mid.dat", "same.txt", "big.bin"}},
      {kDiskSize, Qt::DescendingOrder, {"b", "A", "big.bin", "same.txt", "mid.dat", "small.txt"}},
      // A time a few hours ago is later than any date before today.
      {kDiskTime, Qt::AscendingOrder, {"A", "b", "small.txt", "mid.dat", "same.txt", "big.bin"}},
      {kDiskTime, Qt::DescendingOrder, {"b", "A", "big.bin", "same.txt", "mid.dat", "small.txt"}},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(std::to_string(k.column) + (k.order == Qt::AscendingOrder ? " up" : " down"));
    EXPECT_EQ(names_sorted(entries, QLocale::c(), k.column, k.order), k.names);
  }
}

class DiskListModelTest : public ::testing::Test {
 protected:
  static std::vector<disk::DiskEntry> numbered(int n) {
    std::vector<disk::DiskEntry> entries;
    for (int i = 1; i <= n; ++i) entries.push_back(file("f" + std::to_string(i), i));
    return entries;
  }
  static std::string name_at(const QAbstractItemModel& model, int row) {
    return model.index(row, kDiskName).data().toString().toStdString();
  }
};

// A large listing arrives in batches, one per turn of the event loop; a sort
// asked for meanwhile takes in the rows still to come.
TEST_F(DiskListModelTest, RowsArriveInBatches) {
  gui::DiskListModel model;
  QSignalSpy inserted(&model, &QAbstractItemModel::rowsInserted);
  QSignalSpy filled(&model, &gui::DiskListModel::filled);
  const int n = static_cast<int>(gui::DiskListModel::kBatchRows * 2 + 500);
  model.show_rows(gui::prepare_rows(numbered(n), QLocale::c(), -1, Qt::AscendingOrder));
  EXPECT_EQ(model.rowCount(), static_cast<int>(gui::DiskListModel::kBatchRows));
  EXPECT_TRUE(model.filling());
  ASSERT_TRUE(wait_for([&] { return !filled.isEmpty(); }));
  EXPECT_EQ(model.rowCount(), n);
  EXPECT_EQ(inserted.size(), 3);
  EXPECT_EQ(name_at(model, n - 1), "f" + std::to_string(n));

  model.show_rows(gui::prepare_rows(numbered(n), QLocale::c(), -1, Qt::AscendingOrder));
  ASSERT_TRUE(model.filling());
  model.sort(kDiskSize, Qt::DescendingOrder);
  EXPECT_FALSE(model.filling());
  EXPECT_EQ(model.rowCount(), n);
  EXPECT_EQ(name_at(model, 0), "f" + std::to_string(n));

  // A small listing is whole at once, in the sort chosen.
  model.show_rows(gui::prepare_rows(numbered(3), QLocale::c(), -1, Qt::AscendingOrder));
  EXPECT_FALSE(model.filling());
  EXPECT_EQ(name_at(model, 0), "f3");
}

// The selection and the current row stay on the same entries across a sort.
TEST_F(DiskListModelTest, TheSelectionFollowsItsRowsAcrossASort) {
  QTreeView* view = gui::make_disk_list(nullptr);
  auto* model = qobject_cast<gui::DiskListModel*>(view->model());
  ASSERT_NE(model, nullptr);
  model->show_rows(gui::prepare_rows(numbered(50), QLocale::c(), -1, Qt::AscendingOrder));
  for (int row : {2, 6, 40})
    view->selectionModel()->select(model->index(row, 0), QItemSelectionModel::Select | QItemSelectionModel::Rows);
  view->selectionModel()->setCurrentIndex(model->index(6, 0), QItemSelectionModel::NoUpdate);

  view->sortByColumn(kDiskName, Qt::DescendingOrder);
  std::vector<std::string> selected;
  for (const QModelIndex& i : view->selectionModel()->selectedRows()) selected.push_back(name_at(*model, i.row()));
  std::sort(selected.begin(), selected.end());
  EXPECT_EQ(selected, (std::vector<std::string>{"f3", "f41", "f7"}));
  EXPECT_EQ(name_at(*model, view->currentIndex().row()), "f7");
  EXPECT_EQ(name_at(*model, 0), "f50");
  delete view;
}

// The size and time columns fit the widest text of the whole listing, though
// only the rows shown are measured.
TEST_F(DiskListModelTest, ColumnsFitTheWidestTextOfTheListing) {
  std::vector<disk::DiskEntry> entries = numbered(3000);
  for (disk::DiskEntry& e : entries) e.size = 4;
  entries.back().size = 1073636966;  // "1023.9 MB"
  entries.back().time = util::utf8_to_gbk("2024-03-01 12:30:45");
  std::unique_ptr<QTreeView> view(gui::make_disk_list(nullptr));
  view->resize(600, 200);
  view->show();
  auto* model = qobject_cast<gui::DiskListModel*>(view->model());
  model->show_rows(gui::prepare_rows(std::move(entries), QLocale::c(), -1, Qt::AscendingOrder));
  ASSERT_TRUE(wait_for([&] { return !model->filling(); }));
  QCoreApplication::processEvents();
  const QFontMetrics metrics = view->fontMetrics();
  EXPECT_GE(view->header()->sectionSize(kDiskSize), metrics.horizontalAdvance("1023.9 MB"));
  EXPECT_GE(view->header()->sectionSize(kDiskTime), metrics.horizontalAdvance("2024-03-01 12:30:45"));
}

// The window lists with the program's locale: under the C locale a click on
// the name header puts "f1k" before "f10k".
class DiskListWindowTest : public DesktopTest {
 protected:
  void TearDown() override {
    QLocale::setDefault(QLocale::system());
    DesktopTest::TearDown();
  }
};

TEST_F(DiskListWindowTest, NamesWithNumbersUnderTheCLocale) {
  QLocale::setDefault(QLocale::c());
  std::string account;
  const std::string cookie = new_user("clocale", &account);
  for (const char* name : {"f100k.txt", "f10k.txt", "f1k.txt", "F2k.txt"}) server().create_file(account, name, "x");
  save_login(account, cookie);
  start();
  gui::MainWindow* w = wait_for_main_window();
  ASSERT_NE(w, nullptr);
  w->disk_list()->sortByColumn(kDiskName, Qt::AscendingOrder);
  EXPECT_EQ(row_titles(w->disk_list()), (std::vector<std::string>{"f1k.txt", "F2k.txt", "f10k.txt", "f100k.txt"}));
  // A refresh keeps the order, made on the way in.
  w->disk_browser()->refresh();
  ASSERT_TRUE(wait_for([&] { return !w->disk_browser()->listing(); }));
  EXPECT_EQ(row_titles(w->disk_list()), (std::vector<std::string>{"f1k.txt", "F2k.txt", "f10k.txt", "f100k.txt"}));
}

}  // namespace
}  // namespace quarrow::testing
