/*
 * Defines the special members here, where Database is complete, because deleting through the
 * unique_ptr needs the full type.
 */
#include "database/DatabaseLink.h"

#include "database/Database.h"

namespace kalvera {

DatabaseLink::DatabaseLink() : db(std::make_unique<Database>()) {}
DatabaseLink::~DatabaseLink() = default;
DatabaseLink::DatabaseLink(DatabaseLink&&) noexcept = default;
DatabaseLink& DatabaseLink::operator=(DatabaseLink&&) noexcept = default;

} // namespace kalvera
