#include "core/config/keyring.h"

#include <libsecret/secret.h>

#include <string>

#include "core/config/run_dir.h"
#include "core/text/codepage.h"

namespace quarrow::config::keyring {
namespace {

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

std::string run_dir_attribute() { return util::local_path(run_dir()); }

}  // namespace

bool store(const Text& account, const char* kind, const Text& secret) {
  if (!bus_there()) return false;
  GError* error = nullptr;
  const std::string dir = run_dir_attribute(), name = account.to_utf8(), value = secret.to_utf8();
  const std::string label = ("Quarrow盘 "_t).to_utf8() + kind + " (" + name + ")";
  gboolean ok = secret_password_store_sync(schema(), SECRET_COLLECTION_DEFAULT, label.c_str(), value.c_str(), nullptr,
                                           &error, "run_dir", dir.c_str(), "account", name.c_str(), "kind", kind,
                                           nullptr);
  if (error) g_error_free(error);
  return ok;
}

bool lookup(const Text& account, const char* kind, Text& secret) {
  if (!bus_there()) return false;
  GError* error = nullptr;
  const std::string dir = run_dir_attribute(), name = account.to_utf8();
  gchar* value = secret_password_lookup_sync(schema(), nullptr, &error, "run_dir", dir.c_str(), "account",
                                             name.c_str(), "kind", kind, nullptr);
  if (error) g_error_free(error);
  if (!value) return false;
  secret = Text::from_utf8(value);
  secret_password_free(value);
  return true;
}

void remove(const Text& account, const char* kind) {
  if (!bus_there()) return;
  GError* error = nullptr;
  const std::string dir = run_dir_attribute(), name = account.to_utf8();
  secret_password_clear_sync(schema(), nullptr, &error, "run_dir", dir.c_str(), "account", name.c_str(), "kind", kind,
                             nullptr);
  if (error) g_error_free(error);
}

void remove_others(const Text& keep) {
  if (!bus_there()) return;
  GError* error = nullptr;
  const std::string dir = run_dir_attribute(), kept = keep.to_utf8();
  GList* items = secret_password_search_sync(schema(), SECRET_SEARCH_ALL, nullptr, &error, "run_dir", dir.c_str(),
                                             nullptr);
  if (error) g_error_free(error);
  for (GList* it = items; it; it = it->next) {
    auto* item = static_cast<SecretRetrievable*>(it->data);
    GHashTable* found = secret_retrievable_get_attributes(item);
    const char* account = static_cast<const char*>(g_hash_table_lookup(found, "account"));
    if (account && kept != account) {
      const char* kind = static_cast<const char*>(g_hash_table_lookup(found, "kind"));
      GError* clear_error = nullptr;
      secret_password_clear_sync(schema(), nullptr, &clear_error, "run_dir", dir.c_str(), "account", account, "kind",
                                 kind ? kind : "", nullptr);
      if (clear_error) g_error_free(clear_error);
    }
    g_hash_table_unref(found);
  }
  g_list_free_full(items, g_object_unref);
}

}  // namespace quarrow::config::keyring
