// What the download runner needs of the program around it besides the queue
// and the status: the clipboard, a sound, the user's attention for a failure,
// and the resume setting. Every call returns at once; the runner never waits
// on the program's UI thread.
#pragma once

#include <memory>

#include "core/download/user_question.h"
#include "core/text/text.h"

namespace quarrow::download {

class RunHost {
 public:
  virtual ~RunHost() = default;

  virtual void copy_to_clipboard(const Text& text) = 0;
  virtual void completion_sound() = 0;
  // Shows the question's message; answers the question when the user closes
  // it. The runner waits on the question, not on this call.
  virtual void ask(std::shared_ptr<UserQuestion> question) = 0;
  // The setting "启用断点续载" as it is now.
  virtual bool resume_enabled() = 0;
};

}  // namespace quarrow::download
