#include "BlastFixture.h"

#include "messages/ScriptedUserInterface.h"
#include "optimize/blast/BlastStockpileSave.h"

#include <thread>

namespace kalvera {
namespace {

using testing::BlastDatabase;

// Several programs saving from the same blasts at once: each save either takes what the blasts still
// hold or writes nothing, so the stockpiles hold exactly what the blasts gave up.
TEST_F(BlastDatabase, ConcurrentSavesPutNoTonnesIntoStockpilesThatNoBlastGaveUp) {
    AddBlast({"A", 1000});
    AddBlast({"B", 1200});
    AddBlast({"C", 900});
    const double before = Count("SELECT sum([Quantity]) FROM [Blast]");

    constexpr int kSavers = 4;
    constexpr int kRounds = 8;
    std::vector<std::unique_ptr<Database>> connections;
    for (int i = 0; i < kSavers; ++i) {
        connections.push_back(std::make_unique<Database>());
        connections.back()->Open(path_.string());
        connections.back()->SetBusyTimeout(
            30000); // the others' saves are short; sanitizers make them less so
    }
    std::vector<int> saved(kSavers, 0);
    std::vector<std::string> failures(kSavers);
    std::vector<std::thread> savers;
    for (int i = 0; i < kSavers; ++i) {
        savers.emplace_back([&, i] {
            try {
                for (int round = 0; round < kRounds; ++round) {
                    ScriptedUserInterface ui;
                    ui.promptValues.push_back("Saver " + std::to_string(i));
                    ui.answers.push_back(true);
                    BlastStockpileInput input{{"A", "B", "C"}, {100, 150, 90}, {}};
                    if (SaveBlastStockpile(*connections[static_cast<size_t>(i)], ui, input).saved)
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
    const double stockpiled = Count("SELECT total([Quantity]) FROM [Stockpile] WHERE [Name] LIKE 'Saver %'");
    const double left = Count("SELECT total([Quantity]) FROM [Blast]");
    EXPECT_DOUBLE_EQ(stockpiled, before - left);
    EXPECT_DOUBLE_EQ(stockpiled, 8 * 340.0);
    EXPECT_EQ(Count("SELECT count(*) FROM [backup-Blast]"), 3 * saves);
}

} // namespace
} // namespace kalvera
