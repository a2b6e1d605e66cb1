/*
 * Reads JSON rows into id-and-name records through two templates, one for a row and one that
 * applies a row reader to a list.
 */
#include "core/list_records.h"

#include "core/json_members.h"

namespace kova {
namespace {

template <typename Record>
Record _read(const Json& row, std::initializer_list<const char*> id_keys) {
  Record r;
  r.id = first_int(row, id_keys);
  r.name = trimmed_member(row, "name");
  return r;
}

template <typename Record>
std::vector<Record> _read_all(const Json& rows, Record (*read)(const Json&)) {
  std::vector<Record> out;
  if (!rows.is_array()) return out;
  out.reserve(rows.size());
  // A row that is not a map still adds a record, with id 0 and an empty name.
  for (const Json& row : rows) out.push_back(read(row));
  return out;
}

}  // namespace

// Key order decides when both are set: t_id 7 with id 3 gives account 7, but booker or area 3.
Account read_account(const Json& row) { return _read<Account>(row, {"t_id", "id"}); }
Booker read_booker(const Json& row) { return _read<Booker>(row, {"id", "t_id"}); }
Area read_area(const Json& row) { return _read<Area>(row, {"id", "t_id"}); }

std::vector<Account> read_accounts(const Json& rows) { return _read_all(rows, &read_account); }
std::vector<Booker> read_bookers(const Json& rows) { return _read_all(rows, &read_booker); }
std::vector<Area> read_areas(const Json& rows) { return _read_all(rows, &read_area); }

}  // namespace kova
