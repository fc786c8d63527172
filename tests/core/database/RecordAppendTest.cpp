#include "DatabaseFixture.h"

#include "database/RecordAppend.h"
#include "database/Statement.h"
#include "database/Transaction.h"

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>

namespace kalvera::test {
namespace {

class RecordAppendTest : public ProjectDbTest {
protected:
    std::vector<int> Fields(const std::string& table, const std::vector<std::string>& names) {
        std::vector<int> fields;
        for (const std::string& name : names)
            fields.push_back(db_.GetTableDef(table).FindField(name));
        return fields;
    }
    int Count(const std::string& table) {
        return static_cast<int>(Number("SELECT count(*) FROM [" + table + "]"));
    }
};

// Texts that a row-and-field text form must escape, and numbers at the ends of their types, come back
// exactly, in the order they were added.
TEST_F(RecordAppendTest, AwkwardTextsAndExtremeNumbersComeBackExactly) {
    const struct {
        std::string name, source;
        double quantity;
        float sio2;
    } records[] = {
        {"tab\there", "line\nfeed", 0.1, 0.1f},
        {"carriage\rreturn", "crlf\r\n", 1.0 / 3.0, 1.0f / 3.0f},
        {"back\\slash", "ends in a backslash\\", 1e300, std::numeric_limits<float>::max()},
        {"\\N", "\\.", std::numeric_limits<double>::denorm_min(), std::numeric_limits<float>::denorm_min()},
        {"\\\tt\\\\n", "it's \"quoted\" ; -- not a comment", 5e-324 * 3, std::numeric_limits<float>::min()},
        {"\xc3\x9cnic\xc3\xb6"
         "de \xe2\x80\x93 \xc3\x97",
         "\xe6\x97\xa5\xe6\x9c\xac \xf0\x9f\x98\x80", 2.5e-10, -1.17549421e-38f},
        {"last", " ", 123456789.123456789, 3.14159274f},
    };
    const std::vector<int> fields = Fields("Stockpile", {"Name", "Source", "Quantity", "SiO2"});
    const int before = Count("Stockpile");
    {
        Transaction transaction(db_);
        RecordAppend append(db_, "Stockpile", fields);
        for (const auto& r : records)
            append.Add({Variant(r.name), Variant(r.source), Variant(r.quantity), Variant(r.sio2)});
        EXPECT_EQ(append.Size(), std::size(records));
        append.Write();
        EXPECT_EQ(append.Size(), 0u);
        transaction.Commit();
    }
    Statement read(db_, "SELECT [Name], [Source], [Quantity], [SiO2] FROM [Stockpile] ORDER BY rowid");
    for (int i = 0; i < before; ++i)
        ASSERT_TRUE(read.Step());
    for (const auto& r : records) {
        SCOPED_TRACE(r.name);
        ASSERT_TRUE(read.Step());
        EXPECT_EQ(read.ColumnText(0), r.name);
        EXPECT_EQ(read.ColumnText(1), r.source);
        EXPECT_EQ(std::bit_cast<std::uint64_t>(read.ColumnDouble(2)),
                  std::bit_cast<std::uint64_t>(r.quantity));
        EXPECT_EQ(std::bit_cast<std::uint32_t>(read.ColumnValue(3, FieldType::Single).ToFloat()),
                  std::bit_cast<std::uint32_t>(r.sio2));
    }
    EXPECT_FALSE(read.Step());
}

// A double given for a single field is stored as the single it rounds to, as a value set through a
// recordset is; the fields not named keep their defaults.
TEST_F(RecordAppendTest, ValuesTakeTheirFieldsTypesAndTheRestTheirDefaults) {
    RecordAppend append(db_, "Blast", Fields("Blast", {"Name", "SiO2"}));
    // Half-way between two singles: rounded to even.
    const double halfway = 1.0 + std::ldexp(1.0, -24);
    append.Add({Variant("B1"), Variant(halfway)});
    append.Write();
    EXPECT_EQ(Number("SELECT [SiO2] FROM [Blast] WHERE [Name] = 'B1'"), 1.0);
    EXPECT_EQ(Number("SELECT [Al2O3] FROM [Blast] WHERE [Name] = 'B1'"), -1.0);
    EXPECT_EQ(Number("SELECT count(*) FROM [stdBlast]"), 0.0);
    EXPECT_THROW(append.Add({Variant("B2")}), DatabaseError);
}

// A record the table refuses refuses its whole batch with the engine's text; the transaction goes on,
// and dropping it takes back every batch written in it.
TEST_F(RecordAppendTest, ARefusedRecordWritesNoneOfItsBatchAndTheTransactionGoesOn) {
    const std::vector<int> name = Fields("Blast", {"Name"});
    {
        Transaction transaction(db_);
        RecordAppend append(db_, "Blast", name);
        append.Add({Variant("B1")});
        append.Add({Variant("B2")});
        append.Write();
        for (const char* batch : {"B3", "b1", "B4"})
            append.Add({Variant(batch)});
        try {
            append.Write();
            ADD_FAILURE() << "a name given twice was stored";
        } catch (const DatabaseError& e) {
            EXPECT_EQ(e.Code(), 19) << e.what(); // a rule of the schema
        }
        EXPECT_EQ(append.Size(), 0u);
        EXPECT_EQ(Count("Blast"), 2);
        // Also when the refused record comes early in a batch larger than one piece of the sending.
        for (int i = 0; i < 20000; ++i)
            append.Add({Variant(i == 10 ? std::string("B2") : "L" + std::to_string(i))});
        try {
            append.Write();
            ADD_FAILURE() << "a name given twice was stored";
        } catch (const DatabaseError& e) {
            EXPECT_EQ(e.Code(), 19) << e.what();
        }
        EXPECT_EQ(Count("Blast"), 2);
        // Nor does a deviations record without its blast go in.
        RecordAppend twins(db_, "stdBlast", Fields("stdBlast", {"Name"}));
        twins.Add({Variant("B1")});
        twins.Add({Variant("B9")});
        EXPECT_THROW(twins.Write(), DatabaseError);
        EXPECT_EQ(Count("stdBlast"), 0);
        append.Add({Variant("B5")});
        append.Write();
        EXPECT_EQ(Count("Blast"), 3);
    }
    EXPECT_EQ(Count("Blast"), 0);

    // Outside a transaction a batch is its own.
    RecordAppend append(db_, "Blast", name);
    append.Add({Variant("B1")});
    append.Add({Variant("B1")});
    EXPECT_THROW(append.Write(), DatabaseError);
    append.Add({Variant("B1")});
    append.Write();
    EXPECT_EQ(Count("Blast"), 1);
    EXPECT_FALSE(db_.InTransaction());
}

} // namespace
} // namespace kalvera::test
