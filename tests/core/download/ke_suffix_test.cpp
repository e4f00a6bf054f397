/*
 * Checks strip_ke_suffix against a table: per these cases a lowercase ".ke" is dropped only after
 * another suffix, a "*" suffix goes with it, and uppercase, bare or space-holding names come back
 * unchanged.
 */
#include "core/download/ke_suffix.h"

#include <gtest/gtest.h>

#include "core/text/codepage.h"
#include "text_testing.h"

namespace quarrow::download {
namespace {

TEST(StripKeSuffix, Table) {
  struct Case {
    Text name, saved;
  };
  const Case cases[] = {
      {"x.txt.ke", "x.txt"}, {"x.*.ke", "x"},       {"x.ke", "x.ke"},     {"x.KE", "x.KE"},
      {"x.txt", "x.txt"},    {"报告.pdf.ke"_t, "报告.pdf"_t}, {".ke", ".ke"}, {"a b.tar gz.ke", "a b.tar gz.ke"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(strip_ke_suffix(c.name), c.saved);
  }
}

}  // namespace
}  // namespace quarrow::download
