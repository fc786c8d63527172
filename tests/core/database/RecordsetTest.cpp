#include "DatabaseFixture.h"

#include "database/Recordset.h"
#include "database/Transaction.h"
#include "database/VariantToText.h"

namespace kalvera::test {
namespace {

using RecordsetTest = ProjectDbTest;

std::vector<std::string> Names(Recordset rs) {
    std::vector<std::string> names;
    for (; !rs.IsEOF(); rs.MoveNext())
        names.push_back(rs.GetField("Name").Text());
    return names;
}

// Stored order is the order of insertion, also for a query whose plan would walk the name index.
TEST_F(RecordsetTest, UnsortedQueriesComeInStoredOrder) {
    for (const char* name : {"B2", "B3", "B1"})
        db_.Execute("INSERT INTO [Blast] (Name) VALUES (?)", {Variant(name)});
    db_.Execute("DELETE FROM [Blast] WHERE Name = 'B3'");
    db_.Execute("INSERT INTO [Blast] (Name) VALUES ('B0')");
    const std::vector<std::string> stored = {"B2", "B1", "B0"};
    EXPECT_EQ(Names(Recordset::OpenTable(db_, "Blast")), stored);
    EXPECT_EQ(Names(Recordset::OpenQuery(db_, "Select [Name] From [Blast]")), stored);
    EXPECT_EQ(Names(Recordset::OpenQuery(db_, "Select * From [Blast] Where [Name] > ?", {Variant("A")})),
              stored);
    EXPECT_EQ(Names(Recordset::OpenQuery(db_, "Select * From [Blast] ORDER BY [Name]")),
              (std::vector<std::string>{"B0", "B1", "B2"}));
    // The inner join of blasts with their deviations, read-only.
    db_.Execute("INSERT INTO [stdBlast] (Name) VALUES ('B1'), ('B2')");
    Recordset join = Recordset::OpenQuery(
        db_, "Select * From [Blast] Inner Join [stdBlast] On [Blast].[Name] = [stdBlast].[Name]");
    EXPECT_EQ(join.GetRecordCount(), 2);
    EXPECT_EQ(join.GetFieldCount(), 27 + 14);
    EXPECT_EQ(join.GetField(0).Text(), "B2");
    EXPECT_FALSE(join.IsUpdatable());
    EXPECT_THROW(join.Edit(), DatabaseError);
}

TEST_F(RecordsetTest, NavigationPositionsAndBookmarks) {
    Recordset empty = Recordset::OpenTable(db_, "Coal");
    EXPECT_TRUE(empty.IsBOF());
    EXPECT_TRUE(empty.IsEOF());
    EXPECT_EQ(empty.GetRecordCount(), 0);
    EXPECT_THROW(empty.MoveLast(), DatabaseError);
    EXPECT_THROW(empty.GetField(0), DatabaseError);

    Recordset rs = Recordset::OpenTable(db_, "Stockpile");
    rs.MoveLast();
    EXPECT_EQ(rs.GetRecordCount(), 4);
    EXPECT_EQ(rs.GetAbsolutePosition(), 3);
    EXPECT_EQ(rs.GetField("name").Text(), "Actual 4");
    const Bookmark fourth = rs.GetBookmark();
    rs.MoveNext();
    EXPECT_TRUE(rs.IsEOF());
    EXPECT_THROW(rs.MoveNext(), DatabaseError);
    rs.SetAbsolutePosition(1);
    EXPECT_EQ(rs.GetField(0).Text(), "Actual 2");
    rs.MovePrev();
    rs.MovePrev();
    EXPECT_TRUE(rs.IsBOF());
    rs.SetBookmark(fourth);
    EXPECT_EQ(rs.GetField(0).Text(), "Actual 4");
    EXPECT_THROW(rs.SetAbsolutePosition(4), DatabaseError);
    EXPECT_THROW(rs.SetBookmark(9999), DatabaseError);
    EXPECT_THROW(rs.GetField("NoSuchField"), DatabaseError);
}

TEST_F(RecordsetTest, AddEditDeleteWriteThroughAndKeepTheSetInStep) {
    Recordset rs = Recordset::OpenTable(db_, "Stockpile");
    rs.MoveFirst();
    rs.AddNew();
    rs.SetField("Name", Variant("P1"));
    rs.SetField("Quantity", Variant("1500.5")); // a text for a number field takes the field's type
    rs.Update();
    // The current record stays what it was; the new one is at the end with its defaults.
    EXPECT_EQ(rs.GetField("Name").Text(), "Actual 1");
    EXPECT_EQ(rs.GetRecordCount(), 5);
    rs.SetBookmark(rs.GetLastModified());
    EXPECT_EQ(rs.GetAbsolutePosition(), 4);
    EXPECT_EQ(rs.GetField("Quantity"), Variant(1500.5));
    EXPECT_EQ(rs.GetField("Source").Text(), "unknown");

    rs.Edit();
    rs.SetField("SiO2", Variant(12.5));
    rs.SetField("Source", Variant("Bench 2"));
    rs.Update();
    EXPECT_EQ(Number("SELECT SiO2 FROM [Stockpile] WHERE Name = 'P1'"), 12.5);
    EXPECT_EQ(db_.QueryValue("SELECT Source FROM [Stockpile] WHERE Name = 'P1'").Text(), "Bench 2");

    rs.SetAbsolutePosition(1);
    rs.Delete();
    EXPECT_THROW(rs.GetField(0), DatabaseError); // no current record until the next move
    rs.MoveNext();
    EXPECT_EQ(rs.GetField(0).Text(), "Actual 3");
    EXPECT_EQ(Number("SELECT count(*) FROM [Stockpile]"), 4);

    // Writing outside AddNew or Edit, or a value that breaks a rule, is refused and writes nothing.
    EXPECT_THROW(rs.SetField("Name", Variant("x")), DatabaseError);
    rs.Edit();
    rs.SetField("Name", Variant(""));
    EXPECT_THROW(rs.Update(), DatabaseError);
    rs.CancelUpdate();
    EXPECT_EQ(rs.GetField(0).Text(), "Actual 3");
    rs.Edit();
    EXPECT_THROW(rs.SetField("Quantity", Variant("lots")), DatabaseError);
}

// Records written one after another with the same fields, other fields, fields set in another order, after
// a refused record and after the prepared statements were dropped each land with their own values.
TEST_F(RecordsetTest, SuccessiveWritesKeepTheirOwnFieldsAndValues) {
    Recordset rs = Recordset::OpenTable(db_, "Coal");
    const auto add = [&rs](const std::vector<std::pair<std::string, Variant>>& values) {
        rs.AddNew();
        for (const auto& [field, value] : values)
            rs.SetField(field, value);
        rs.Update();
    };
    add({{"Name", Variant("a")}, {"BTU", Variant(1.0)}});
    add({{"BTU", Variant(2.0)}, {"Name", Variant("b")}});
    add({{"Name", Variant("c")}});
    rs.AddNew();
    rs.SetField("Name", Variant(""));
    rs.SetField("BTU", Variant(9.0));
    EXPECT_THROW(rs.Update(), DatabaseError);
    rs.CancelUpdate();
    add({{"Name", Variant("d")}, {"BTU", Variant(4.0)}});
    rs.MoveFirst();
    rs.Edit();
    rs.SetField("BTU", Variant(5.0));
    rs.Update();
    db_.InvalidateTableDefs();
    add({{"Name", Variant("e")}, {"BTU", Variant(6.0)}});
    rs.MoveFirst();
    rs.Edit();
    rs.SetField("BTU", Variant(7.0));
    rs.Update();

    EXPECT_EQ(Names(Recordset::OpenTable(db_, "Coal")), (std::vector<std::string>{"a", "b", "c", "d", "e"}));
    EXPECT_EQ(
        db_.QueryValue("SELECT group_concat(BTU, ' ') FROM (SELECT BTU FROM [Coal] ORDER BY rowid)").Text(),
        "7.0 2.0 -1.0 4.0 6.0");
    std::vector<double> kept;
    for (rs.MoveFirst(); !rs.IsEOF(); rs.MoveNext())
        kept.push_back(rs.GetField("BTU").ToDouble());
    EXPECT_EQ(kept, (std::vector<double>{7.0, 2.0, -1.0, 4.0, 6.0}));
}

// A name travels bound: a quote in it is a character like any other.
TEST_F(RecordsetTest, NamesWithQuotesAreValuesNotQueryText) {
    const std::string name = "O'Brien'); DELETE FROM [Stockpile]; --";
    db_.Execute("INSERT INTO [Blast] (Name) VALUES (?)", {Variant(name)});
    Recordset rs = Recordset::OpenQuery(db_, "Select * From [Blast] Where [Name] = ?", {Variant(name)});
    ASSERT_EQ(rs.GetRecordCount(), 1);
    EXPECT_EQ(rs.GetField("Name").Text(), name);
    EXPECT_EQ(Number("SELECT count(*) FROM [Stockpile]"), 4);
}

TEST_F(RecordsetTest, TransactionRollsBackUnlessCommitted) {
    {
        Transaction outer(db_);
        db_.Execute("INSERT INTO [Coal] (Name) VALUES ('kept')");
        {
            Transaction inner(db_);
            db_.Execute("INSERT INTO [Coal] (Name) VALUES ('dropped')");
        }
        outer.Commit();
    }
    {
        Transaction abandoned(db_);
        db_.Execute("INSERT INTO [Coal] (Name) VALUES ('abandoned')");
    }
    EXPECT_EQ(Names(Recordset::OpenTable(db_, "Coal")), std::vector<std::string>{"kept"});
}

TEST(VariantToTextTest, CellTexts) {
    const std::vector<std::pair<Variant, std::string>> cases = {
        {Variant(), "NULL"},          {Variant("Actual 1"), "Actual 1"}, {Variant(-1.0f), "-1.00"},
        {Variant(1000.0), "1000.00"}, {Variant(0.125f), "0.12"},         {Variant(2.675), "2.67"},
    };
    for (const auto& [value, text] : cases)
        EXPECT_EQ(VariantToText(value), text);
}

} // namespace
} // namespace kalvera::test
