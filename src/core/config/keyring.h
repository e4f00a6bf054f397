// The desktop's keyring through libsecret: one item per secret of a run
// directory's account. Every call is synchronous and fails quietly (false, "")
// when no Secret Service runs.
#pragma once

#include "core/text/text.h"

namespace quarrow::config::keyring {

bool store(const Text& account, const char* kind, const Text& secret);
// The secret, or nothing.
bool lookup(const Text& account, const char* kind, Text& secret);
void remove(const Text& account, const char* kind);
// Every item of this run directory whose account is not `keep`.
void remove_others(const Text& keep);

}  // namespace quarrow::config::keyring
