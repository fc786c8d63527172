// Saves, write-backs and several planners at once, one set of cases run on both engines.
#include "EngineDatabase.h"

#include "combine/WorkingCopy.h"
#include "database/Statement.h"
#include "database/Transaction.h"
#include "messages/ScriptedUserInterface.h"
#include "optimize/blast/BlastStockpileSave.h"

#include <algorithm>
#include <chrono>
#include <future>
#include <map>
#include <thread>

namespace kalvera::test {
namespace {

class EngineSaveTest : public EngineTest {
protected:
    void AddBlast(Database& db, const std::string& name, double quantity) {
        db.Execute("INSERT INTO [Blast] ([Name], [Quantity], [SiO2]) VALUES (?, ?, ?)",
                   {Variant(name), Variant(quantity), Variant(14.0)});
        db.Execute("INSERT INTO [stdBlast] ([Name]) VALUES (?)", {Variant(name)});
    }
    std::unique_ptr<Database> Other(int busyTimeoutMs = 2000) {
        auto other = std::make_unique<Database>();
        other->Open(place_.DbText());
        other->SetBusyTimeout(busyTimeoutMs);
        return other;
    }
    double QuantityOf(Database& db, const std::string& name) {
        return db.QueryValue("SELECT [Quantity] FROM [Blast] WHERE [Name] = ?", {Variant(name)}).ToDouble();
    }
};

INSTANTIATE_TEST_SUITE_P(Engines, EngineSaveTest, ::testing::Values(Engine::File, Engine::Server),
                         EngineName);

TEST_P(EngineSaveTest, ASaveReducesItsBlastsAndAppendsTheStockpile) {
    AddBlast(db_, "A", 1000);
    AddBlast(db_, "B", 90);
    ScriptedUserInterface ui;
    ui.promptValues.push_back("Pile");
    ui.answers.push_back(true);
    const BlastStockpileSaveResult result = SaveBlastStockpile(db_, ui, {{"a", "B"}, {400, 90}, {}});
    EXPECT_TRUE(result.saved);
    EXPECT_EQ(result.blastsReduced, 1);
    EXPECT_EQ(result.blastsDeleted, 1);
    EXPECT_DOUBLE_EQ(QuantityOf(db_, "A"), 600);
    EXPECT_TRUE(db_.QueryValue("SELECT [Name] FROM [Blast] WHERE [Name] = 'B'").IsNull());
    EXPECT_DOUBLE_EQ(db_.QueryValue("SELECT [Quantity] FROM [Stockpile] WHERE [Name] = 'pile'").ToDouble(),
                     490);
    EXPECT_DOUBLE_EQ(db_.QueryValue("SELECT count(*) FROM [backup-Blast]").ToDouble(), 2);
}

// A save of more blasts than one statement takes, entries in an order other than the stored one: the
// backups keep the entries' order across the statements; a blast without deviations gets a deviations
// backup of its name alone; a blast taken from twice (once in the same statement's rows, once in a later
// one) is backed up with what each entry found; a blast used up goes with its deviations, and a second
// entry of it is passed over.
TEST_P(EngineSaveTest, ASaveOfMoreBlastsThanAStatementTakesKeepsTheEntriesOrder) {
    constexpr int kBlasts = 1103;
    const auto hasDeviations = [](int i) { return !(i >= 490 && i < 510) && i % 9 != 4; };
    {
        Transaction transaction(db_);
        for (int i = 0; i < kBlasts; ++i) {
            const Variant name("B" + std::to_string(i));
            db_.Execute("INSERT INTO [Blast] ([Name], [Quantity]) VALUES (?, ?)",
                        {name, Variant(1000.0 + i)});
            if (hasDeviations(i))
                db_.Execute("INSERT INTO [stdBlast] ([Name], [SiO2]) VALUES (?, ?)",
                            {name, Variant(0.25 + i)});
        }
        transaction.Commit();
    }
    BlastStockpileInput input;
    for (int i = kBlasts - 1; i >= 0; --i) {
        const double holds = 1000.0 + i;
        input.blasts.push_back("B" + std::to_string(i));
        input.tonnes.push_back(i == 999 ? holds - 0.05 : i % 3 == 0 ? holds : i % 3 == 1 ? 100 : 0);
        if (i == 1000 || i == 999) {
            input.blasts.push_back("b" + std::to_string(i));
            input.tonnes.push_back(i == 1000 ? 200 : 0.04);
        }
    }
    input.blasts.push_back("B4");
    input.tonnes.push_back(300);

    // What each entry finds and leaves, entry by entry.
    std::map<std::string, double> held;
    for (int i = 0; i < kBlasts; ++i)
        held["b" + std::to_string(i)] = 1000.0 + i;
    std::vector<std::pair<std::string, double>> backups;
    int reduced = 0, deleted = 0;
    for (size_t j = 0; j < input.blasts.size(); ++j) {
        const auto found = held.find("b" + input.blasts[j].substr(1));
        if (input.tonnes[j] <= 0.0001 || found == held.end())
            continue;
        backups.emplace_back("B" + input.blasts[j].substr(1), found->second);
        if (found->second - input.tonnes[j] > 0.1) {
            found->second -= input.tonnes[j];
            ++reduced;
        } else {
            held.erase(found);
            ++deleted;
        }
    }

    ScriptedUserInterface ui;
    ui.promptValues.push_back("Pile");
    ui.answers.push_back(true);
    const BlastStockpileSaveResult result = SaveBlastStockpile(db_, ui, input);
    ASSERT_TRUE(result.saved);
    EXPECT_EQ(result.blastsReduced, reduced);
    EXPECT_EQ(result.blastsDeleted, deleted);
    const auto rows = [&](const std::string& sql) {
        std::vector<std::pair<std::string, double>> read;
        Statement statement(db_, sql);
        while (statement.Step())
            read.emplace_back(statement.ColumnText(0), statement.ColumnDouble(1));
        return read;
    };
    EXPECT_EQ(rows("SELECT [Name], [Quantity] FROM [backup-Blast] ORDER BY rowid"), backups);
    std::vector<std::pair<std::string, double>> deviations;
    for (const auto& [name, quantity] : backups) {
        const int i = std::stoi(name.substr(1));
        deviations.emplace_back(name, hasDeviations(i) ? 0.25 + i : 0);
    }
    EXPECT_EQ(rows("SELECT [Name], [SiO2] FROM [backup-stdBlast] ORDER BY rowid"), deviations);
    std::vector<std::pair<std::string, double>> left;
    for (const auto& [name, quantity] : rows("SELECT [Name], [Quantity] FROM [Blast]"))
        left.emplace_back("b" + name.substr(1), quantity);
    std::sort(left.begin(), left.end());
    const std::vector<std::pair<std::string, double>> expectedLeft(held.begin(), held.end());
    EXPECT_EQ(left, expectedLeft);
    EXPECT_DOUBLE_EQ(Number("SELECT count(*) FROM [stdBlast]"),
                     Number("SELECT count(*) FROM [Blast] b JOIN [stdBlast] s ON s.[Name] = b.[Name]"));
}

// Blasts of long record numbers, some half-way between two singles, are found by the save's rows of
// record numbers, backed up and reduced.
TEST_P(EngineSaveTest, ASaveFindsBlastsOfLongRecordNumbers) {
    BlastStockpileInput input;
    for (const long long rowid : {100000LL, 16777217LL, 33554434LL, 4000000000LL}) {
        const std::string number = std::to_string(rowid);
        const std::string name = "N" + number;
        db_.Execute("INSERT INTO [Blast] (rowid, [Name], [Quantity]) VALUES (" + number + ", ?, 100)",
                    {Variant(name)});
        input.blasts.push_back(name);
        input.tonnes.push_back(name == "N16777217" ? 100 : 40);
    }
    ScriptedUserInterface ui;
    ui.promptValues.push_back("Pile");
    ui.answers.push_back(true);
    const BlastStockpileSaveResult result = SaveBlastStockpile(db_, ui, input);
    ASSERT_TRUE(result.saved) << (ui.shown.empty() ? "" : ui.shown.back().text);
    EXPECT_EQ(result.blastsReduced, 3);
    EXPECT_EQ(result.blastsDeleted, 1);
    EXPECT_DOUBLE_EQ(Number("SELECT sum([Quantity]) FROM [Blast]"), 180);
    EXPECT_DOUBLE_EQ(Number("SELECT count(*) FROM [Blast] WHERE [Name] = 'N16777217'"), 0);
    EXPECT_DOUBLE_EQ(Number("SELECT count(*) FROM [backup-Blast]"), 4);
}

// Names that a list of values could split or misread reach the save's statements whole: each blast is
// found, checked, backed up and reduced.
TEST_P(EngineSaveTest, ASaveFindsBlastsOfAnyName) {
    const std::vector<std::string> names = {"a,b",      "{x}",  "q\"uote",           "back\\slash", "NULL",
                                            " spaced ", "it's", "\xc3\xa9t\xc3\xa9", "(1, 2)"};
    BlastStockpileInput input;
    for (const std::string& name : names) {
        AddBlast(db_, name, 100);
        input.blasts.push_back(name);
        input.tonnes.push_back(40);
    }
    ScriptedUserInterface ui;
    ui.promptValues.push_back("Pile");
    ui.answers.push_back(true);
    const BlastStockpileSaveResult result = SaveBlastStockpile(db_, ui, input);
    ASSERT_TRUE(result.saved) << (ui.shown.empty() ? "" : ui.shown.back().text);
    EXPECT_EQ(result.blastsReduced, static_cast<int>(names.size()));
    std::vector<std::string> backedUp;
    for (Statement statement(db_, "SELECT [Name] FROM [backup-stdBlast] ORDER BY rowid"); statement.Step();)
        backedUp.push_back(statement.ColumnText(0));
    EXPECT_EQ(backedUp, names);
    for (const std::string& name : names)
        EXPECT_DOUBLE_EQ(QuantityOf(db_, name), 60) << name;
}

// A statement refused late in a save, in the rows of its second statement of reductions, leaves every
// table as it was.
TEST_P(EngineSaveTest, ASaveRefusedInALaterStatementWritesNothing) {
    constexpr int kBlasts = 700;
    BlastStockpileInput input;
    {
        Transaction transaction(db_);
        for (int i = 0; i < kBlasts; ++i) {
            AddBlast(db_, "B" + std::to_string(i), 1000);
            input.blasts.push_back("B" + std::to_string(i));
            input.tonnes.push_back(100);
        }
        transaction.Commit();
    }
    if (GetParam() == Engine::File) {
        db_.Execute("CREATE TRIGGER refuse BEFORE UPDATE ON [Blast] WHEN OLD.[Name] = 'B650' "
                    "BEGIN SELECT RAISE(ABORT, 'record is locked'); END");
    } else {
        db_.Server()->Execute("CREATE FUNCTION kv_refuse() RETURNS trigger LANGUAGE plpgsql AS $$ BEGIN "
                              "IF OLD.\"Name\" = 'B650' THEN RAISE EXCEPTION 'record is locked'; END IF; "
                              "RETURN NEW; END $$");
        db_.Server()->Execute(
            "CREATE TRIGGER refuse BEFORE UPDATE ON \"Blast\" FOR EACH ROW EXECUTE FUNCTION kv_refuse()");
    }
    ScriptedUserInterface ui;
    ui.promptValues.push_back("Pile");
    ui.answers.push_back(true);
    EXPECT_THROW(SaveBlastStockpile(db_, ui, input), DatabaseError);
    EXPECT_FALSE(db_.InTransaction());
    EXPECT_DOUBLE_EQ(Number("SELECT count(*) FROM [Stockpile] WHERE [Name] = 'Pile'"), 0);
    EXPECT_DOUBLE_EQ(Number("SELECT sum([Quantity]) FROM [Blast]"), kBlasts * 1000.0);
    EXPECT_DOUBLE_EQ(Number("SELECT count(*) FROM [stdBlast]"), kBlasts);
    EXPECT_DOUBLE_EQ(
        Number("SELECT count(*) FROM [backup-Blast]") + Number("SELECT count(*) FROM [backup-stdBlast]"), 0);
}

// A second writer waits for the first to commit and then reads what it wrote, so that the save rule
// is checked against the latest quantities.
TEST_P(EngineSaveTest, ASecondWriterWaitsAndSeesTheFirstsReduction) {
    AddBlast(db_, "A", 1000);
    const std::unique_ptr<Database> second = Other(30000);
    auto first = std::make_unique<Transaction>(db_);
    db_.Execute("UPDATE [Blast] SET [Quantity] = [Quantity] - 100 WHERE [Name] = 'A'");
    std::promise<void> started;
    std::future<double> seen = std::async(std::launch::async, [&] {
        started.set_value();
        Transaction transaction(*second);
        const double quantity = QuantityOf(*second, "A");
        second->Execute("UPDATE [Blast] SET [Quantity] = ? WHERE [Name] = 'A'", {Variant(quantity - 50)});
        transaction.Commit();
        return quantity;
    });
    started.get_future().wait();
    // Gives the second writer the time to reach its lock; the result does not depend on it.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    first->Commit();
    first.reset();
    EXPECT_DOUBLE_EQ(seen.get(), 900);
    EXPECT_DOUBLE_EQ(QuantityOf(db_, "A"), 850);
}

// Several planners saving from the same blasts at once: each save either takes what the blasts still
// hold or writes nothing, so the stockpiles hold exactly what the blasts gave up.
TEST_P(EngineSaveTest, ConcurrentSavesPutNoTonnesIntoStockpilesThatNoBlastGaveUp) {
    AddBlast(db_, "A", 1000);
    AddBlast(db_, "B", 1200);
    AddBlast(db_, "C", 900);
    constexpr int kSavers = 4;
    constexpr int kRounds = 8;
    std::vector<std::unique_ptr<Database>> connections;
    for (int i = 0; i < kSavers; ++i)
        connections.push_back(Other(30000));
    std::vector<int> saved(kSavers, 0);
    std::vector<std::string> failures(kSavers);
    std::vector<std::thread> savers;
    for (int i = 0; i < kSavers; ++i) {
        savers.emplace_back([&, i] {
            try {
                for (int round = 0; round < kRounds; ++round) {
                    ScriptedUserInterface ui;
                    ui.promptValues.push_back("Saver " + std::to_string(i) + "." + std::to_string(round));
                    ui.answers.push_back(true);
                    if (SaveBlastStockpile(*connections[static_cast<size_t>(i)], ui,
                                           {{"A", "B", "C"}, {100, 150, 90}, {}})
                            .saved)
                        ++saved[static_cast<size_t>(i)];
                }
            } catch (const std::exception& e) {
                failures[static_cast<size_t>(i)] = e.what();
            }
        });
    }
    for (std::thread& t : savers)
        t.join();
    connections.clear();
    for (const std::string& failure : failures)
        EXPECT_EQ(failure, "");
    int saves = 0;
    for (int s : saved)
        saves += s;
    // B gives out after eight saves of 150 t; every later save is refused.
    EXPECT_EQ(saves, 8);
    const double stockpiled =
        db_.QueryValue("SELECT sum([Quantity]) FROM [Stockpile] WHERE [Source] <> 'Actual'").ToDouble();
    EXPECT_DOUBLE_EQ(stockpiled, 8 * 340.0);
    EXPECT_DOUBLE_EQ(db_.QueryValue("SELECT sum([Quantity]) FROM [Blast]").ToDouble(), 3100 - 8 * 340.0);
    EXPECT_DOUBLE_EQ(db_.QueryValue("SELECT count(*) FROM [backup-Blast]").ToDouble(), 3 * saves);
}

// The combination's working copy is its connection's own; its write-back reduces the live blasts.
TEST_P(EngineSaveTest, AWorkingCopyIsPrivateToItsConnectionAndWritesBack) {
    AddBlast(db_, "A", 1000);
    AddBlast(db_, "B", 500);
    const std::unique_ptr<Database> other = Other();
    WorkingCopy copy(db_);
    EXPECT_DOUBLE_EQ(db_.QueryValue("SELECT count(*) FROM [temp-Blast]").ToDouble(), 2);
    EXPECT_DOUBLE_EQ(other->QueryValue("SELECT count(*) FROM [temp-Blast]").ToDouble(), 0);
    EXPECT_EQ(copy.Take({{"A", "B"}, {600, 500}}), (std::vector<std::string>{"B"}));
    EXPECT_EQ(ListWorkingCopyNames(db_, false, {}, false), (std::vector<std::string>{"A"}));
    // Another planner takes from A meanwhile: the write-back subtracts from what A holds now.
    other->Execute("UPDATE [Blast] SET [Quantity] = 900 WHERE [Name] = 'a'");
    ScriptedUserInterface ui;
    const WriteBackResult result = copy.WriteBack(ui);
    EXPECT_FALSE(result.refused);
    EXPECT_EQ(result.blastsReduced, 1);
    EXPECT_EQ(result.blastsDeleted, 1);
    EXPECT_DOUBLE_EQ(QuantityOf(*other, "A"), 300);
    copy.Close();
    EXPECT_DOUBLE_EQ(db_.QueryValue("SELECT count(*) FROM [temp-Blast]").ToDouble(), 0);
}

} // namespace
} // namespace kalvera::test
