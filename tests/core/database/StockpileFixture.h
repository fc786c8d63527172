#pragma once

#include "database/DatabaseFixture.h"

#include "chemistry/Elements.h"

#include <map>
#include <string>

namespace kalvera::test {

// A project database (with the four Actual stockpiles of a new database) and a short way to add and
// read stockpiles.
class StockpileDbTest : public ProjectDbTest {
protected:
    using Fields = std::map<std::string, Variant>;

    // Adds a stockpile; fields not given keep the table defaults (every element -1).
    std::int64_t AddStockpile(const std::string& name, double tonnes, const Fields& fields = {},
                              const std::string& source = "Pit") {
        std::string columns = "[Name], [Source], [Quantity]", marks = "?, ?, ?";
        std::vector<Variant> values{Variant(name), Variant(source), Variant(tonnes)};
        for (const auto& [field, value] : fields) {
            columns += ", [" + field + "]";
            marks += ", ?";
            values.push_back(value);
        }
        db_.Execute("Insert Into [Stockpile] (" + columns + ") Values (" + marks + ")", values);
        return db_.LastInsertRowid();
    }
    double Field(std::int64_t rowid, const std::string& field) {
        return Number("Select [" + field + "] From [Stockpile] Where rowid = ?",
                      {Variant(static_cast<long long>(rowid))});
    }
    // A Single column as the float it is stored as.
    float SingleField(std::int64_t rowid, const std::string& field) {
        return static_cast<float>(Field(rowid, field));
    }
    std::string Text(std::int64_t rowid, const std::string& field) {
        return db_
            .QueryValue("Select [" + field + "] From [Stockpile] Where rowid = ?",
                        {Variant(static_cast<long long>(rowid))})
            .Text();
    }
    bool Exists(std::int64_t rowid) {
        return Number("Select count(*) From [Stockpile] Where rowid = ?",
                      {Variant(static_cast<long long>(rowid))}) == 1;
    }
    std::int64_t Actual(int n) {
        return static_cast<std::int64_t>(Number("Select min(rowid) From [Stockpile] Where [Name] = ?",
                                                {Variant("Actual " + std::to_string(n))}));
    }
};

} // namespace kalvera::test
