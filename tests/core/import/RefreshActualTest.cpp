/*
 * These tests refresh the local Actual stockpiles from an outside SQLite file reached through
 * ODBC. Each test writes the outside table, queues the connection and the answer to the
 * confirmation question in a scripted user interface, and then compares the local rows with the
 * result lists. Local rows start with marker values, so an untouched row can be told from a
 * written one. The last test checks separately how passwords are hidden in connection strings.
 */
#include "OutsideDatabase.h"
#include "database/StockpileFixture.h"

#include "database/Odbc.h"
#include "import/RefreshActual.h"
#include "messages/ScriptedUserInterface.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>

namespace kalvera::test {
namespace {

// Reads the whole file unchanged, so that two calls can prove that the outside database was not
// written to.
std::string FileBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

// One outside row: name, source, quantity, then Titration..C4AF in query order with the given values.
std::string OutsideRow(const std::string& name, const std::string& source, const std::string& quantity,
                       const std::string& titration, const std::string& sio2, const std::string& al2o3,
                       const std::string& fe2o3, const std::string& cao, const std::string& ms) {
    // MgO..P2O5 1.5; MA..C4AF stored as 99 so that a kept outside derived value shows.
    return "insert into stkpiles values ('" + name + "', " + source + ", " + quantity + ", " + titration +
           ", " + sio2 + ", " + al2o3 + ", " + fe2o3 + ", " + cao + ", 1.5, 1.5, 1.5, 1.5, 1.5, 1.5, 1.5, " +
           ms + ", 99, 99, 99, 99, 99, 99, 7, 99);";
}

class RefreshActualTest : public StockpileDbTest {
protected:
    // The base set-up has to run first, since the path and the database used below come from it.
    // The 11 in Quantity and SiO2 marks a row as untouched: a test that still finds it knows that
    // nothing was written there.
    void SetUp() override {
        StockpileDbTest::SetUp();
        outside_ = PathOf("lab.sqlite");
        // Local Cl values that the refresh must keep.
        db_.Execute("Update [Stockpile] Set [Cl] = 0.05, [Quantity] = 11, [SiO2] = 11");
    }
    // Queues one data source and one answer for each call, then runs the refresh. The extra text
    // is appended to the connection string, for example to add a password.
    RefreshActualResult Refresh(bool yes = true, const std::string& extra = "") {
        ui_.dataSources.push_back(SqliteOdbcConnection(outside_) + extra);
        ui_.answers.push_back(yes);
        return RefreshActualStockpiles(db_, ui_);
    }

    // Only the path is set beforehand. Each test creates the file itself, or leaves it out to test
    // a failed connection.
    std::string outside_;
    ScriptedUserInterface ui_;
};

TEST_F(RefreshActualTest, ReplacesTheOutsideActualStockpilesOnly) {
    // "Pile 9" is no Actual stockpile and must show up in neither result list.
    WriteOutsideDatabase(outside_,
                         std::string(kStkpilesTable) +
                             OutsideRow("Actual 1", "'Lab'", "120", "80", "20", "5", "3", "65", "9.9") +
                             OutsideRow("Actual 3", "'Lab'", "300", "78", "14", "3", "2", "44", "1") +
                             OutsideRow("Pile 9", "'Lab'", "5", "1", "1", "1", "1", "1", "1"));
    const std::string before = FileBytes(outside_);
    const RefreshActualResult result = Refresh(true, ";PWD=s3cret");
    ASSERT_TRUE(result.done);
    EXPECT_EQ(result.refreshed, (std::vector<std::string>{"Actual 1", "Actual 3"}));
    // Actual 2 and 4 lack an outside row, yet they are not listed here: the list names outside
    // rows without a local stockpile, not the reverse.
    EXPECT_TRUE(result.missing.empty());

    const auto a1 = Actual(1);
    EXPECT_EQ(Text(a1, "Source"), "Lab");
    EXPECT_EQ(Field(a1, "Quantity"), 120);
    EXPECT_FLOAT_EQ(SingleField(a1, "Titration"), 80);
    EXPECT_FLOAT_EQ(SingleField(a1, "SiO2"), 20);
    EXPECT_FLOAT_EQ(SingleField(a1, "MgO"), 1.5);
    EXPECT_FLOAT_EQ(SingleField(a1, "CostFactor"), 7);
    EXPECT_FLOAT_EQ(SingleField(a1, "MS"), 2.5); // from the oxides, not the outside 9.9
    // MA and C4AF are stored outside as 99, so 5 / 3 and 3.04 * 3 = 9.12 can only come from the
    // oxides taken over.
    EXPECT_NEAR(Field(a1, "MA"), 5.0 / 3.0, 1e-6);
    EXPECT_NEAR(Field(a1, "C4AF"), 3.04 * 3, 1e-4);
    EXPECT_FLOAT_EQ(SingleField(a1, "Cl"), 0.05f);
    EXPECT_EQ(Field(Actual(3), "Quantity"), 300);
    // Without an outside row, the marker tonnage and the local source text stay.
    for (int n : {2, 4}) {
        EXPECT_EQ(Field(Actual(n), "Quantity"), 11);
        EXPECT_EQ(Text(Actual(n), "Source"), "Actual");
    }
    EXPECT_EQ(FileBytes(outside_), before);

    // The question names the database and the connection, whose password the driver hands back.
    ASSERT_EQ(ui_.Ids(), (std::vector<int>{msg::ReplaceActualStockpiles}));
    const std::string& question = ui_.shown.back().text;
    // The connection text is the one completed by the driver, which is why it is searched for a
    // driver option as well as for the password.
    EXPECT_NE(question.find("database " + outside_ + "\n(connected via "), std::string::npos) << question;
    EXPECT_NE(question.find("NoCreat=1"), std::string::npos) << question;
    EXPECT_EQ(question.find("s3cret"), std::string::npos) << question;
}

TEST_F(RefreshActualTest, FirstOfTwoNamesakesNullsAndMissingLocalStockpiles) {
    // The namesake gets a higher rowid, so the lookup by lowest rowid below still finds the
    // original, the one that has to be refreshed.
    const auto second = AddStockpile("Actual 2", 1, {}, "Second");
    db_.Execute("Delete From [Stockpile] Where [Name] = 'Actual 4'");
    WriteOutsideDatabase(outside_,
                         std::string(kStkpilesTable) +
                             OutsideRow("Actual 2", "NULL", "NULL", "NULL", "20", "5", "3", "NULL", "0") +
                             OutsideRow("Actual 4", "'Lab'", "1", "1", "1", "1", "1", "1", "1"));
    // The refresh counts as done although one outside row found no local stockpile. That row is
    // only reported and no stockpile is created for it.
    const RefreshActualResult result = Refresh();
    ASSERT_TRUE(result.done);
    EXPECT_EQ(result.refreshed, (std::vector<std::string>{"Actual 2"}));
    EXPECT_EQ(result.missing, (std::vector<std::string>{"Actual 4"}));

    const auto a2 = Actual(2);
    EXPECT_EQ(Text(a2, "Source"), "Actual"); // an outside Null keeps the local text and tonnage
    EXPECT_EQ(Field(a2, "Quantity"), 11);
    // Elements treat Null differently from source and tonnage: the local value is not kept but
    // replaced by the missing mark -1. Here CaO is missing as well, so LSF, which needs it,
    // becomes -1 too.
    EXPECT_EQ(Field(a2, "Titration"), -1);
    EXPECT_EQ(Field(a2, "CaO"), -1);
    EXPECT_EQ(Field(a2, "LSF"), -1);
    EXPECT_FLOAT_EQ(SingleField(a2, "SiO2"), 20);
    EXPECT_EQ(Field(second, "Quantity"), 1);
    EXPECT_EQ(Text(second, "Source"), "Second");
}

// A row holding a value no door lets in is reported by name with the field, and its local stockpile
// stays as it was; the other rows are written.
TEST_F(RefreshActualTest, RowsWithValuesNoDoorLetsInAreReportedAndNotWritten) {
    // Source, quantity and the two oxides are pieces of SQL, so the quotes decide the type: 'lots'
    // arrives as text, 9e999 as an infinite number. The text 'nan' is told as not finite, while
    // 'n/a' is told as no number. 1e308 still fits a double and is refused only because the field
    // is single precision.
    const struct {
        const char* what;
        std::string source, quantity, sio2, cao;
        std::string reason;
    } cases[] = {
        {"text in a tonnage", "'Lab'", "'lots'", "20", "65", "The Quantity is not a number."},
        {"text in an element", "'Lab'", "120", "'n/a'", "65", "The SiO2 is not a number."},
        {"a negative tonnage", "'Lab'", "-5000", "20", "65",
         "The Quantity is a tonnage and may not be negative."},
        {"an infinite tonnage", "'Lab'", "9e999", "20", "65", "The Quantity is not a finite number."},
        {"1e300 in a single field", "'Lab'", "120", "1e300", "65",
         "The SiO2 lies beyond 3.4e38 or -3.4e38, the range of its field."},
        {"1e308 in a single field", "'Lab'", "120", "20", "1e308",
         "The CaO lies beyond 3.4e38 or -3.4e38, the range of its field."},
        {"nan", "'Lab'", "120", "'nan'", "65", "The SiO2 is not a finite number."},
        {"-inf", "'Lab'", "120", "20", "-9e999", "The CaO is not a finite number."},
        {"BEL in the source", "'B' || char(7)", "120", "20", "65",
         "The Source may not hold control characters such as a tab or a line break."},
        {"ESC in the source", "'B' || char(27)", "120", "20", "65",
         "The Source may not hold control characters such as a tab or a line break."},
        {"invalid UTF-8 in the source", "cast(x'ff41' as text)", "120", "20", "65",
         "The Source holds bytes that are not valid UTF-8 text."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The table is created anew for each case, which would fail on the file left by the case
        // before.
        std::filesystem::remove(outside_);
        WriteOutsideDatabase(
            outside_, std::string(kStkpilesTable) +
                          OutsideRow("Actual 1", "'Lab'", "120", "80", "20", "5", "3", "65", "1") +
                          OutsideRow("Actual 2", c.source, c.quantity, "80", c.sio2, "5", "3", c.cao, "1"));
        // Actual 1 is valid in each case, so the checks show that one refused row neither stops
        // the others nor makes the refresh count as not done.
        const RefreshActualResult result = Refresh();
        ASSERT_TRUE(result.done);
        EXPECT_EQ(result.refreshed, (std::vector<std::string>{"Actual 1"}));
        ASSERT_EQ(result.refused.size(), 1u);
        EXPECT_EQ(result.refused[0].name, "Actual 2");
        EXPECT_EQ(result.refused[0].reason, c.reason);
        const auto a2 = Actual(2);
        // The outside row holds valid values beside the bad one. The markers prove that it was
        // refused as a whole and not written field by field.
        EXPECT_EQ(Field(a2, "Quantity"), 11);
        EXPECT_EQ(Field(a2, "SiO2"), 11);
        EXPECT_EQ(Text(a2, "Source"), "Actual");
    }
}

TEST_F(RefreshActualTest, NoChoiceOrNoChangesNothing) {
    WriteOutsideDatabase(outside_, std::string(kStkpilesTable) + OutsideRow("Actual 1", "'Lab'", "120", "80",
                                                                            "20", "5", "3", "65", "9.9"));
    // A cancelled choice and an empty connection string both end the refresh before anything is
    // asked, so no answer is queued for these two calls.
    ui_.dataSources.push_back(std::nullopt);
    EXPECT_FALSE(RefreshActualStockpiles(db_, ui_).done);
    ui_.dataSources.push_back(std::string());
    EXPECT_FALSE(RefreshActualStockpiles(db_, ui_).done);
    EXPECT_TRUE(ui_.Ids().empty());

    // Now a source is chosen and the question is shown once. Answering no must leave the tonnage
    // at its marker.
    EXPECT_FALSE(Refresh(false).done);
    EXPECT_EQ(ui_.Ids(), (std::vector<int>{msg::ReplaceActualStockpiles}));
    EXPECT_EQ(Field(Actual(1), "Quantity"), 11);
}

TEST_F(RefreshActualTest, DriverFailuresCarryTheDriversTextAndWriteNothing) {
    // No such file: the driver refuses to create one.
    try {
        Refresh();
        FAIL() << "connected to a missing file";
    } catch (const odbc::OdbcError& e) {
        // ODBC drivers put their component names in square brackets before the message, so a
        // bracket shows that the driver's own text was passed on.
        EXPECT_NE(std::string(e.what()).find('['), std::string::npos) << e.what();
    }
    // SQLite would normally create a missing file on opening it, and a mistyped path would then
    // look like an empty database.
    EXPECT_FALSE(std::filesystem::exists(outside_));

    // A table without one of the columns.
    WriteOutsideDatabase(outside_, "create table stkpiles (Name text, Source text, Quantity double);"
                                   "insert into stkpiles values ('Actual 1', 'Lab', 5);");
    try {
        Refresh();
        FAIL() << "read a table without its columns";
    } catch (const DatabaseError& e) {
        EXPECT_NE(std::string(e.what()).find("Titration"), std::string::npos) << e.what();
    }
    EXPECT_EQ(Field(Actual(1), "Quantity"), 11);
}

// Keys match in either case and with blanks around them, and the mask has five stars whatever the
// length, so it does not give the length away. A value in braces may hold semicolons, and }}
// stands for one brace inside it: {a;b}}c} ends at the last brace, and stopping at the first
// semicolon would leave part of the password readable.
TEST(MaskPasswords, HidesEveryPasswordValue) {
    struct Case {
        const char* in;
        const char* out;
    } cases[] = {
        {"DSN=lab;UID=planner;PWD=secret", "DSN=lab;UID=planner;PWD=*****"},
        {"pwd=secret;DSN=lab;", "pwd=*****;DSN=lab;"},
        {"Driver={X};Password={a;b}}c};Server=s", "Driver={X};Password=*****;Server=s"},
        {"DRIVER=SQLite3;Database=f.db", "DRIVER=SQLite3;Database=f.db"},
        {" PWD =x", " PWD =*****"},
        {"DSN=lab;PWD=;UID=u", "DSN=lab;PWD=;UID=u"}, // nothing to hide
    };
    for (const Case& c : cases)
        EXPECT_EQ(odbc::MaskPasswords(c.in), c.out) << c.in;
}

} // namespace
} // namespace kalvera::test
