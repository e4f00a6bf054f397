/*
 * Turns a listing's entries into rows carrying integer sort keys: an icon, a time key taken
 * against one shared now, the service's place, and a rank of each name among all the names. Names
 * are ranked once, by collator sort keys of the names with their digit runs zero-padded to one
 * width, so sorted_order later compares only integers and sorts a permutation of row indices,
 * leaving the rows where they are.
 */
#include "gui/disk/disk_rows.h"

#include <QCollator>

#include <algorithm>
#include <numeric>
#include <tuple>

#include "core/text/file_types.h"
#include "gui/common/qt_text.h"

namespace quarrow::gui {
namespace {

bool ascii_digit(QChar c) { return c >= QLatin1Char('0') && c <= QLatin1Char('9'); }

// The longest run of digits in the name.
int longest_number(const QString& name) {
  // E.g. "ep12_v345" gives 3.
  int longest = 0, run = 0;
  for (QChar c : name) {
    run = ascii_digit(c) ? run + 1 : 0;
    longest = std::max(longest, run);
  }
  return longest;
}

QCollator name_collator(const QLocale& locale) {
  // Qt's collator of the C locale compares code points ("B" before "a") and
  // knows nothing of numbers; English orders as a person expects.
  QCollator collator(locale.language() == QLocale::C ? QLocale(QLocale::English, QLocale::UnitedStates) : locale);
  collator.setCaseSensitivity(Qt::CaseInsensitive);
  collator.setNumericMode(true);
  return collator;
}

// Gives every row the place of its name among all the names.
void rank_names(DiskRows& rows, const QLocale& locale) {
  std::vector<QString> names;
  names.reserve(rows.size());
  // Starts at 1, so a listing without digits pads nothing.
  int width = 1;
  for (const DiskRow& row : rows) {
    names.push_back(qs(row.entry.name));
    width = std::max(width, longest_number(names.back()));
  }
  const QCollator collator = name_collator(locale);
  std::vector<QCollatorSortKey> keys;
  keys.reserve(rows.size());
  for (QString& name : names) {
    keys.push_back(collator.sortKey(with_padded_numbers(name, width)));
    // Each name is dropped once its key is made, so the text copies are freed as the keys grow.
    name = QString();
  }
  std::vector<uint32_t> by_name(rows.size());
  std::iota(by_name.begin(), by_name.end(), 0u);
  std::sort(by_name.begin(), by_name.end(), [&keys](uint32_t a, uint32_t b) { return keys[a].compare(keys[b]) < 0; });
  uint32_t rank = 0;
  for (size_t i = 0; i < by_name.size(); ++i) {
    // Equal keys share the rank of the first of them: keys A, A, B rank 0, 0, 2.
    if (i > 0 && keys[by_name[i - 1]].compare(keys[by_name[i]]) != 0) rank = static_cast<uint32_t>(i);
    rows[by_name[i]].name_rank = rank;
  }
}

}  // namespace

QString with_padded_numbers(const QString& name, int width) {
  QString out;
  out.reserve(name.size() + 8);
  for (qsizetype i = 0; i < name.size();) {
    if (!ascii_digit(name[i])) {
      out += name[i++];
      continue;
    }
    qsizetype end = i;
    while (end < name.size() && ascii_digit(name[end])) ++end;
    const qsizetype digits = end - i;
    // E.g. width 3 turns "v2.10" into "v002.010".
    if (digits < width) out += QString(width - digits, QLatin1Char('0'));
    out += QStringView(name).mid(i, digits);
    i = end;
  }
  return out;
}

DiskRows make_disk_rows(std::vector<disk::DiskEntry> entries, const QLocale& locale) {
  DiskRows rows(entries.size());
  // Read once, so every row's time key is measured against the same moment.
  const int64_t now = disk::local_now();
  for (size_t i = 0; i < entries.size(); ++i) {
    DiskRow& row = rows[i];
    row.entry = std::move(entries[i]);
    row.seq = static_cast<uint32_t>(i);
    row.icon = row.entry.folder ? 0 : util::file_type_icon(row.entry.name);
    row.time_key = disk::time_order(row.entry.time, now);
  }
  // Frees the moved-from entries' buffer before the ranking allocates its names and keys.
  std::vector<disk::DiskEntry>().swap(entries);
  rank_names(rows, locale);
  return rows;
}

std::vector<uint32_t> sorted_order(const DiskRows& rows, int column, Qt::SortOrder order) {
  struct Key {
    int64_t primary;
    uint32_t rank;
    uint32_t seq;
    uint32_t index;
    bool file;
  };
  std::vector<Key> keys(rows.size());
  for (size_t i = 0; i < rows.size(); ++i) {
    const DiskRow& r = rows[i];
    // The name column, the note column and -1 have no primary key, so the name rank decides; for
    // -1 the rank is 0 too, so only seq orders.
    const int64_t primary = column == kDiskSize ? r.entry.size : column == kDiskTime ? r.time_key : 0;
    keys[i] = {primary, column < 0 ? 0u : r.name_rank, r.seq, static_cast<uint32_t>(i), !r.entry.folder};
  }
  const bool down = column >= 0 && order == Qt::DescendingOrder;
  std::sort(keys.begin(), keys.end(), [down](const Key& a, const Key& b) {
    // Folders come first before the direction is looked at, so a descending sort still lists them
    // on top.
    if (a.file != b.file) return b.file;
    const auto x = std::tie(a.primary, a.rank, a.seq), y = std::tie(b.primary, b.rank, b.seq);
    return down ? y < x : x < y;
  });
  std::vector<uint32_t> order_of_rows(rows.size());
  for (size_t i = 0; i < keys.size(); ++i) order_of_rows[i] = keys[i].index;
  return order_of_rows;
}

}  // namespace quarrow::gui
