#include "database/Statement.h"

#include "database/Database.h"

#include <sqlite3.h>

#include <cerrno>

namespace kalvera {

DatabaseError EngineError(sqlite3* db, int rc) {
    if (db && (rc & 0xff) == SQLITE_IOERR) {
        const int error = sqlite3_system_errno(db);
        // Growing the shared-memory index at open fails this way on a full disk.
        if (error == ENOSPC || error == EDQUOT)
            return DatabaseError(sqlite3_errstr(SQLITE_FULL), SQLITE_FULL);
    }
    return DatabaseError(db ? sqlite3_errmsg(db) : sqlite3_errstr(rc), rc);
}

Statement::Statement(Database& db, std::string_view sql) : owner_(&db), db_(db.Handle()) {
    if (!db_)
        throw DatabaseError("The database is not open.");
    const char* tail = nullptr;
    const int rc = sqlite3_prepare_v2(db_, sql.data(), static_cast<int>(sql.size()), &stmt_, &tail);
    if (rc != SQLITE_OK)
        Fail(rc);
    if (!stmt_)
        throw DatabaseError("The query text holds no statement.");
}

Statement::~Statement() {
    sqlite3_finalize(stmt_);
}

Statement::Statement(Statement&& other) noexcept : owner_(other.owner_), db_(other.db_), stmt_(other.stmt_) {
    other.stmt_ = nullptr;
}

Statement& Statement::operator=(Statement&& other) noexcept {
    if (this != &other) {
        sqlite3_finalize(stmt_);
        db_ = other.db_;
        stmt_ = other.stmt_;
        owner_ = other.owner_;
        other.stmt_ = nullptr;
    }
    return *this;
}

void Statement::Fail(int rc) const {
    throw EngineError(db_, rc);
}

void Statement::Bind(int index, const Variant& value) {
    int rc = SQLITE_OK;
    switch (value.GetKind()) {
    case Variant::Kind::Null:
        rc = sqlite3_bind_null(stmt_, index);
        break;
    case Variant::Kind::Text:
        rc = sqlite3_bind_text(stmt_, index, value.Text().data(), static_cast<int>(value.Text().size()),
                               SQLITE_TRANSIENT);
        break;
    case Variant::Kind::Single:
    case Variant::Kind::Double:
        rc = sqlite3_bind_double(stmt_, index, value.ToDouble());
        break;
    }
    if (rc != SQLITE_OK)
        Fail(rc);
}

void Statement::BindKept(int index, const Variant& value) {
    if (value.GetKind() != Variant::Kind::Text)
        return Bind(index, value);
    const int rc = sqlite3_bind_text(stmt_, index, value.Text().data(), static_cast<int>(value.Text().size()),
                                     SQLITE_STATIC);
    if (rc != SQLITE_OK)
        Fail(rc);
}

void Statement::Bind(int index, std::int64_t value) {
    const int rc = sqlite3_bind_int64(stmt_, index, value);
    if (rc != SQLITE_OK)
        Fail(rc);
}

void Statement::BindAll(const std::vector<Variant>& values) {
    if (static_cast<int>(values.size()) != sqlite3_bind_parameter_count(stmt_))
        throw DatabaseError("Too few or too many parameters for the query text.");
    for (size_t i = 0; i < values.size(); ++i)
        Bind(static_cast<int>(i) + 1, values[i]);
}

bool Statement::Step() {
    const int rc = sqlite3_step(stmt_);
    if (rc == SQLITE_ROW)
        return true;
    if (rc == SQLITE_DONE) {
        owner_->RoundWrittenRecords();
        return false;
    }
    // The statement must be reset before the next use, and the error read first.
    DatabaseError error = EngineError(db_, rc);
    sqlite3_reset(stmt_);
    owner_->ForgetWrittenRecords();
    throw error;
}

void Statement::Reset() {
    sqlite3_reset(stmt_);
    sqlite3_clear_bindings(stmt_);
}

int Statement::ColumnCount() const {
    return sqlite3_column_count(stmt_);
}

std::string Statement::ColumnName(int column) const {
    const char* name = sqlite3_column_name(stmt_, column);
    return name ? name : "";
}

std::string Statement::ColumnDeclType(int column) const {
    const char* type = sqlite3_column_decltype(stmt_, column);
    return type ? type : "";
}

bool Statement::ColumnIsNull(int column) const {
    return sqlite3_column_type(stmt_, column) == SQLITE_NULL;
}
std::int64_t Statement::ColumnInt64(int column) const {
    return sqlite3_column_int64(stmt_, column);
}
double Statement::ColumnDouble(int column) const {
    return sqlite3_column_double(stmt_, column);
}

std::string Statement::ColumnText(int column) const {
    const unsigned char* text = sqlite3_column_text(stmt_, column);
    return text ? std::string(reinterpret_cast<const char*>(text),
                              static_cast<size_t>(sqlite3_column_bytes(stmt_, column)))
                : std::string();
}

Variant Statement::ColumnValue(int column, FieldType type) const {
    const int storage = sqlite3_column_type(stmt_, column);
    if (storage == SQLITE_NULL)
        return Variant();
    switch (type) {
    case FieldType::Text:
        return Variant(ColumnText(column));
    case FieldType::Single:
        if (storage == SQLITE_TEXT)
            return Variant(ColumnText(column)); // a value stored by another program; shown as it is
        return Variant(static_cast<float>(ColumnDouble(column)));
    case FieldType::Double:
        if (storage == SQLITE_TEXT)
            return Variant(ColumnText(column));
        return Variant(ColumnDouble(column));
    }
    return Variant();
}

Variant Statement::ColumnValue(int column) const {
    switch (sqlite3_column_type(stmt_, column)) {
    case SQLITE_NULL:
        return Variant();
    case SQLITE_INTEGER:
    case SQLITE_FLOAT:
        return Variant(ColumnDouble(column));
    default:
        return Variant(ColumnText(column));
    }
}

} // namespace kalvera
