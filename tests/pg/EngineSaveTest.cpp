// Saves, write-backs and several planners at once, one set of cases run on both engines.
#include "EngineDatabase.h"

#include "combine/WorkingCopy.h"
#include "database/Statement.h"
#include "database/Transaction.h"
#include "messages/ScriptedUserInterface.h"
#include "optimize/blast/BlastStockpileSave.h"

#include <chrono>
#include <future>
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
