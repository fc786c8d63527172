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
    Database& db_;
    std::string savepoint_; // empty for the outermost transaction
    bool done_ = false;
};

} // namespace kalvera
