#pragma once

#include <string>

namespace kalvera {

class Database;

// All of it or none of it: rolls back in the destructor unless committed. Nested transactions become
// savepoints of the outer one.
class Transaction {
public:
    explicit Transaction(Database& db);
    ~Transaction();
    Transaction(const Transaction&) = delete;
    Transaction& operator=(const Transaction&) = delete;

    void Commit();

private:
    void Rollback() noexcept;
    Database& db_;
    std::string savepoint_; // empty for the outermost transaction
    bool done_ = false;
};

// One read over a run of statements, so that they see the same data and do not each open and end a read
// of their own; inside a transaction already open it does nothing. Nothing is written through it.
class ReadTransaction {
public:
    explicit ReadTransaction(Database& db);
    ~ReadTransaction();
    ReadTransaction(const ReadTransaction&) = delete;
    ReadTransaction& operator=(const ReadTransaction&) = delete;

private:
    Database& db_;
    bool own_ = false;
};

} // namespace kalvera
