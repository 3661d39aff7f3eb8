/*
 * Chooses the report store by the prefix of `where` and hands it out only once Open has succeeded;
 * after a failure the store is destroyed and its reason stays in `error`.
 */
#include "report_store.h"

#include "postgres_report_store.h"
#include "sqlite_report_store.h"

namespace freshen::service {

bool IsPostgresConnection(std::string_view where) {
  return where.starts_with("postgresql://") || where.starts_with("postgres://");
}

std::unique_ptr<ReportStore> OpenReportStore(const std::string& where, std::string& error) {
  if (IsPostgresConnection(where)) {
    auto store = std::make_unique<PostgresReportStore>();
    if (!store->Open(where, error)) return nullptr;
    return store;
  }
  auto store = std::make_unique<SqliteReportStore>();
  if (!store->Open(where, error)) return nullptr;
  return store;
}

}  // namespace freshen::service
