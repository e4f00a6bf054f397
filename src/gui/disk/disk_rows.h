// The rows of the disk list: the core's entries with what sorting needs, made
// once per listing off the UI thread, so that a sort compares integers only.
#pragma once

#include <QLocale>
#include <QString>

#include <cstdint>
#include <vector>

#include "core/disk/disk_entry.h"

namespace quarrow::gui {

// The disk list's columns.
enum DiskColumn : int { kDiskName = 0, kDiskSize = 1, kDiskTime = 2, kDiskNote = 3 };
inline constexpr int kDiskColumns = 4;

struct DiskRow {
  disk::DiskEntry entry;
  int64_t time_key = disk::kUnknownTime;  // disk::time_order of the time text
  uint32_t name_rank = 0;  // the name's place among the listing's names; equal names share one
  uint32_t seq = 0;        // the row's place in the service's order
  int icon = 0;            // the icon index: 0 a folder
};
using DiskRows = std::vector<DiskRow>;

// The rows of a listing's entries, in the service's order, with their keys.
// Names are ranked as the locale orders them, without regard to case, and with
// the numbers in them compared as numbers in every locale: the C locale ranks
// as English does, and every run of digits counts by its value, whatever the
// collator knows of numbers.
DiskRows make_disk_rows(std::vector<disk::DiskEntry> entries, const QLocale& locale);

// The name with every run of ASCII digits written with leading zeros to
// `width` digits (runs as long or longer are left alone), so that any
// collator orders the numbers in names by their value.
QString with_padded_numbers(const QString& name, int width);

// The order of the rows for a sort by a column (-1: the service's order):
// folders first in both directions; sizes in bytes, times by time_key, names
// by rank; rows equal in the column by name, then in the service's order.
// Descending is ascending reversed within the folders and within the files.
std::vector<uint32_t> sorted_order(const DiskRows& rows, int column, Qt::SortOrder order);

}  // namespace quarrow::gui
