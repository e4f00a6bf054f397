// What a finished run says to the user: how many files arrived, and which
// failed and why.
#pragma once

#include <QString>

#include "core/download/engine.h"

namespace quarrow::gui {

struct RunWords {
  QString title;
  QString text;
};
RunWords run_summary_words(const download::RunSummary& summary);

}  // namespace quarrow::gui
