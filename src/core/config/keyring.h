// The desktop's keyring through libsecret: one item per secret of a run
// directory's account. Every call blocks until the Secret Service answers,
// which may take as long as the user leaves its prompt up, so callers with a
// window run them off the UI thread. Any thread may call; each call talks to
// the service over a connection of its own.
#pragma once

#include <cstdint>

#include "core/text/text.h"

namespace quarrow::config::keyring {

// What became of a call.
enum class Answer {
  done,        // the service did it (a lookup may still have found nothing)
  none_found,  // no Secret Service on the session bus, or it did not answer
  declined,    // the service is there but would not: a prompt cancelled, a locked keyring
  gave_up,     // the program stopped waiting (give_up_waiting)
};

Answer store(const Text& account, const char* kind, const Text& secret);
// `secret` is "" when the keyring holds none (the answer is still done).
Answer lookup(const Text& account, const char* kind, Text& secret);
Answer remove(const Text& account, const char* kind);
// Every item of this run directory whose account is not `keep`.
Answer remove_others(const Text& keep);

// A refusal is remembered for the rest of the run: later calls answer
// declined at once instead of prompting the user again.
bool declined_this_run();
// Ends the calls waiting now, and answers later ones gave_up at once, until
// allow_waiting: the program is ending, or the user stopped the command.
void give_up_waiting();
// Calls may wait again (a new course of the program; tests run several).
void allow_waiting();
// Ends the calls waiting now and counts the keyring as declined for the rest
// of the run (the user pressed Ctrl+C at the terminal's wait).
void decline_for_this_run();

// Milliseconds the longest call in progress has waited; 0 when none runs.
int64_t waiting_ms();
// Calls in progress; safe to read from a signal handler.
int calls_in_progress();

namespace detail {
// Forgets a refusal (tests that run several programs' lives in one process).
void forget_refusal();
}

}  // namespace quarrow::config::keyring
