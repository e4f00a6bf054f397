#include "core/config/keyring.h"

#include <libsecret/secret.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <map>
#include <mutex>
#include <string>

#include "core/config/run_dir.h"
#include "core/text/codepage.h"

namespace quarrow::config::keyring {
namespace {

using Clock = std::chrono::steady_clock;

const SecretSchema* schema() {
  static const SecretSchema s = {
      "io.github.quarrow.Quarrow",
      SECRET_SCHEMA_NONE,
      {{"run_dir", SECRET_SCHEMA_ATTRIBUTE_STRING},
       {"account", SECRET_SCHEMA_ATTRIBUTE_STRING},
       {"kind", SECRET_SCHEMA_ATTRIBUTE_STRING},
       {nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING}},
      0, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr};
  return &s;
}

// Without a session bus, GLib would try to start one (and hang or fail
// slowly): no address, no keyring.
bool bus_there() {
  const char* address = g_getenv("DBUS_SESSION_BUS_ADDRESS");
  if (address && *address) return true;
  const char* runtime = g_getenv("XDG_RUNTIME_DIR");
  return runtime && *runtime && g_file_test((std::string(runtime) + "/bus").c_str(), G_FILE_TEST_EXISTS);
}

std::atomic<bool> g_declined{false};
std::atomic<bool> g_given_up{false};
std::atomic<int> g_calls{0};
static_assert(std::atomic<int>::is_always_lock_free, "calls_in_progress is read from signal handlers");

std::mutex g_mutex;
GCancellable* g_cancellable = nullptr;  // the calls waiting now share it
std::map<uint64_t, Clock::time_point> g_started;
uint64_t g_next_call = 0;

// One call in progress: counted, timed, and cancellable by give_up_waiting.
class Call {
 public:
  Call() {
    std::lock_guard lock(g_mutex);
    if (!g_cancellable) g_cancellable = g_cancellable_new();
    cancellable_ = G_CANCELLABLE(g_object_ref(g_cancellable));
    id_ = g_next_call++;
    g_started[id_] = Clock::now();
    ++g_calls;
  }
  ~Call() {
    std::lock_guard lock(g_mutex);
    g_started.erase(id_);
    g_object_unref(cancellable_);
    --g_calls;
  }
  Call(const Call&) = delete;
  Call& operator=(const Call&) = delete;
  GCancellable* cancellable() const { return cancellable_; }

 private:
  GCancellable* cancellable_;
  uint64_t id_;
};

// An error's meaning: the service is missing, the program stopped waiting, or
// the service (or the user at its prompt) said no.
Answer answer_for(const GError* error) {
  if (!error) return Answer::declined;
  if (g_error_matches(error, G_IO_ERROR, G_IO_ERROR_CANCELLED))
    return g_declined ? Answer::declined : Answer::gave_up;
  if (error->domain == G_IO_ERROR) return Answer::none_found;  // no bus to connect to, no answer in time
  if (error->domain == G_DBUS_ERROR) {
    switch (error->code) {
      case G_DBUS_ERROR_ACCESS_DENIED:
      case G_DBUS_ERROR_AUTH_FAILED:
        return Answer::declined;
      default:
        return Answer::none_found;  // no such service, no reply, a broken connection
    }
  }
  return Answer::declined;  // the Secret Service's own errors: locked, no such collection…
}

Answer settle(Answer answer) {
  if (answer == Answer::declined) g_declined = true;
  return answer;
}

// The Secret Service for one call. libsecret keeps it, and the session bus
// connection under it, for the rest of the process: dropped after each call
// instead, the next call finds the bus the environment names then, and a bus
// that goes away ends no more than the call using it (by default GLib ends the
// whole process when its session bus closes).
class Service {
 public:
  explicit Service(GCancellable* cancellable) {
    bus_ = g_bus_get_sync(G_BUS_TYPE_SESSION, cancellable, &error_);
    if (!bus_) return;
    if (g_dbus_connection_is_closed(bus_)) {
      // The bus went while something still held GLib's connection to it.
      g_set_error_literal(&error_, G_IO_ERROR, G_IO_ERROR_CLOSED, "the session bus connection is closed");
      return;
    }
    g_dbus_connection_set_exit_on_close(bus_, FALSE);
    service_ = secret_service_get_sync(SECRET_SERVICE_OPEN_SESSION, cancellable, &error_);
  }
  ~Service() {
    if (service_) g_object_unref(service_);
    secret_service_disconnect();
    if (bus_) g_object_unref(bus_);
    if (error_) g_error_free(error_);
  }
  Service(const Service&) = delete;
  Service& operator=(const Service&) = delete;

  SecretService* get() const { return service_; }
  // Why there is none.
  Answer failure() const { return answer_for(error_); }

 private:
  GDBusConnection* bus_ = nullptr;
  SecretService* service_ = nullptr;
  GError* error_ = nullptr;
};

// The attributes of one item, as a table libsecret reads.
class Attributes {
 public:
  Attributes(const Text& account, const char* kind) : account_(account.to_utf8()), kind_(kind ? kind : "") {
    table_ = g_hash_table_new(g_str_hash, g_str_equal);
    g_hash_table_insert(table_, const_cast<char*>("run_dir"), run_dir_.data());
    if (kind) {
      g_hash_table_insert(table_, const_cast<char*>("account"), account_.data());
      g_hash_table_insert(table_, const_cast<char*>("kind"), kind_.data());
    }
  }
  // Every item of the run directory.
  Attributes() : Attributes(Text(), nullptr) {}
  ~Attributes() { g_hash_table_unref(table_); }
  Attributes(const Attributes&) = delete;
  Attributes& operator=(const Attributes&) = delete;
  GHashTable* get() const { return table_; }

 private:
  std::string run_dir_ = util::local_path(run_dir());
  std::string account_;
  std::string kind_;
  GHashTable* table_;
};

// Runs `work` with the service unless the keyring is out of reach or
// declined; `work` returns its error (owned) and whether it succeeded.
template <typename Work>
Answer with_service(Work work) {
  if (!bus_there()) return Answer::none_found;
  Call call;
  // Read after the call took its cancellable: a give-up that came before it
  // is seen here, one that comes after cancels it.
  if (g_declined) return Answer::declined;
  if (g_given_up) return Answer::gave_up;
  Service service(call.cancellable());
  if (!service.get()) return settle(service.failure());
  GError* error = nullptr;
  const bool ok = work(service.get(), call.cancellable(), &error);
  const Answer answer = ok ? Answer::done : answer_for(error);
  if (error) g_error_free(error);
  return settle(answer);
}

}  // namespace

Answer store(const Text& account, const char* kind, const Text& secret) {
  return with_service([&](SecretService* service, GCancellable* cancellable, GError** error) {
    Attributes attributes(account, kind);
    const std::string value = secret.to_utf8();
    const std::string label = ("Quarrow盘 "_t).to_utf8() + kind + " (" + account.to_utf8() + ")";
    SecretValue* stored = secret_value_new(value.c_str(), -1, "text/plain");
    const gboolean ok = secret_service_store_sync(service, schema(), attributes.get(), SECRET_COLLECTION_DEFAULT,
                                                  label.c_str(), stored, cancellable, error);
    secret_value_unref(stored);
    return ok != FALSE;
  });
}

Answer lookup(const Text& account, const char* kind, Text& secret) {
  secret.clear();
  return with_service([&](SecretService* service, GCancellable* cancellable, GError** error) {
    Attributes attributes(account, kind);
    // Searched rather than looked up: a lookup reads a prompt the user
    // cancelled as "nothing stored", a search leaves the item locked.
    GList* items = secret_service_search_sync(
        service, schema(), attributes.get(),
        static_cast<SecretSearchFlags>(SECRET_SEARCH_UNLOCK | SECRET_SEARCH_LOAD_SECRETS), cancellable, error);
    if (*error) return false;
    bool ok = true;
    if (items) {
      auto* item = static_cast<SecretItem*>(items->data);
      if (secret_item_get_locked(item)) {
        ok = false;  // the user would not unlock it
      } else if (SecretValue* value = secret_item_get_secret(item)) {
        secret = Text::from_utf8(secret_value_get_text(value) ? secret_value_get_text(value) : "");
        secret_value_unref(value);
      }
    }
    g_list_free_full(items, g_object_unref);
    return ok;
  });
}

Answer remove(const Text& account, const char* kind) {
  return with_service([&](SecretService* service, GCancellable* cancellable, GError** error) {
    Attributes attributes(account, kind);
    secret_service_clear_sync(service, schema(), attributes.get(), cancellable, error);
    return *error == nullptr;  // FALSE without an error: there was nothing to remove
  });
}

Answer remove_others(const Text& keep) {
  return with_service([&](SecretService* service, GCancellable* cancellable, GError** error) {
    Attributes all;
    GList* items = secret_service_search_sync(service, schema(), all.get(), SECRET_SEARCH_ALL, cancellable, error);
    if (*error) return false;
    const std::string kept = keep.to_utf8();
    bool ok = true;
    for (GList* it = items; it && ok; it = it->next) {
      auto* item = static_cast<SecretItem*>(it->data);
      GHashTable* found = secret_item_get_attributes(item);
      const char* account = static_cast<const char*>(g_hash_table_lookup(found, "account"));
      if (account && kept != account) ok = secret_item_delete_sync(item, cancellable, error) != FALSE;
      g_hash_table_unref(found);
    }
    g_list_free_full(items, g_object_unref);
    return ok;
  });
}

bool declined_this_run() { return g_declined; }

void allow_waiting() { g_given_up = false; }

void give_up_waiting() {
  g_given_up = true;
  GCancellable* waiting = nullptr;
  {
    std::lock_guard lock(g_mutex);
    waiting = g_cancellable;
    g_cancellable = g_cancellable_new();
  }
  // Outside the lock: cancelling runs libsecret's handlers right here.
  if (waiting) {
    g_cancellable_cancel(waiting);
    g_object_unref(waiting);
  }
}

void decline_for_this_run() {
  g_declined = true;
  give_up_waiting();
}

int64_t waiting_ms() {
  std::lock_guard lock(g_mutex);
  if (g_started.empty()) return 0;
  Clock::time_point first = g_started.begin()->second;
  for (const auto& [id, at] : g_started) first = std::min(first, at);
  return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - first).count();
}

int calls_in_progress() { return g_calls.load(); }

namespace detail {
void forget_refusal() { g_declined = false; }
}  // namespace detail

}  // namespace quarrow::config::keyring
