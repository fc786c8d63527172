/*
 * Binds the optimization, blast combination and quarry map commands to the functions that run
 * them, passing the project, the user interface and the parent window.
 */
#include "app/OptimizeCommands.h"

#include "app/CommandDispatcher.h"
#include "app/CommandTable.h"
#include "combine/CCombineBlasts.h"
#include "map/CQuarryMap.h"
#include "optimize/blast/COptimizeBlasts.h"
#include "optimize/clinker/COptimizeAdditives.h"
#include "optimize/coal/COptimizeCoal.h"
#include "optimize/stockpile/COptimizeStockpiles.h"
#include "project/CKalveraDoc.h"

namespace kalvera {

void OptimizeCommands::Register(CommandDispatcher& d) {
    // Captured by reference, c stands for the context object itself and not for this local name,
    // so the handlers stay valid after Register returns, as long as the context lives.
    auto& c = ctx_;
    d.Register(cmd::OptimizeBlasts, [&c] { RunOptimizeBlastsCommand(c.doc, c.ui, c.window); });
    d.Register(cmd::OptimizeClinker, [&c] { RunOptimizeClinkerCommand(c.doc, c.ui, c.window); });
    d.Register(cmd::AnalyseBlastCombinations, [&c] { RunCombineBlastsCommand(c.doc, c.ui, c.window); });
    d.Register(cmd::ViewQuarryMap, [&c] { ShowQuarryMap(*c.doc.database.db, c.ui, c.window); });
    d.Register(cmd::OptimizeStockpiles, [&c] { RunOptimizeStockpilesCommand(c.doc, c.ui, c.window); });
    d.Register(cmd::OptimizeCoal, [&c] { RunOptimizeCoalCommand(c.doc, c.ui, c.window); });
}

} // namespace kalvera
