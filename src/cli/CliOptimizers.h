/*
 * Declares the entry points of the four optimize commands and holds their help texts. The
 * stockpile, clinker and coal entry points each hand their text to RunOptimizeCommand together
 * with their callbacks, so a text and its request reader have to change together: the reader
 * refuses keys it does not know, and the help is where a user finds the ones it takes. The texts
 * are inline constants, so source files that include this header share one definition of each.
 */
#pragma once

#include "CliCommon.h"

namespace kalvera::cli {

// One entry point per optimization, dispatched from RunOptimize's table.
int RunOptimizeBlasts(Args& args, Context& ctx);
// Needs at least two sources, stockpiles and additives counted together, before it reads them from
// the database.
int RunOptimizeStockpiles(Args& args, Context& ctx);
// Unlike the stockpile and coal commands, it passes a debug file on to the optimizer and takes the
// process settings from the project document.
int RunOptimizeClinker(Args& args, Context& ctx);
// Also works with fewer choices fixed: when tonnage is maximized the element to optimize need not
// be a known one.
int RunOptimizeCoal(Args& args, Context& ctx);

// Here a repeated --save makes one stockpile for each name, unlike the clinker command, where
// several names can belong to a single press. The continuation lines are indented to stand under
// the options of the first line.
inline constexpr const char* kOptimizeBlastsUsage =
    "usage: kalvera-cli optimize blasts --db DB --request REQUEST.json [--project FILE.kvr] [--json]\n"
    "                                   [--save NAME]... [--subtract] [--debug-file PATH] [--explain]\n"
    "\n"
    "The request holds the fields of the blast optimization parameters (mode, element, target, tonnage,\n"
    "min, max, set, label, filter, eastMin ... elevMax), \"constraints\": [{\"element\", \"min\", \"max\"}]\n"
    "and \"blasts\": [names]. Each --save saves the result as a stockpile of that name, as one press of\n"
    "\"Stockpile\" does; --subtract then takes the tonnes out of the blasts.\n"
    "--explain adds the explanation of the result: each limit (bound, tonnage line, available tonnes,\n"
    "requested tonnage) with whether it holds the blend and the rates of the optimized figure as its\n"
    "value rises and falls, with how far each holds; the sources left out; for an infeasible request\n"
    "the conflicting limits and the least relaxations; with --json as \"explanation\", else after the\n"
    "report after a blank line.\n";

// The reader takes more forms than are listed here: a stockpile may also be {"name": NAME}, and a
// tonnage constraint may be a line in the stored text form. The "on" values must match the two
// words that BuildConstraintList passes to AddConstraintLines.
inline constexpr const char* kOptimizeStockpilesUsage =
    "usage: kalvera-cli optimize stockpiles --db DB --request REQUEST.json [--project FILE.kvr] [--json]\n"
    "                                       [--save NAME]... [--subtract] [--explain]\n"
    "\n"
    "The request holds the fields of the stockpile optimization parameters (mode, element, target,\n"
    "tonnage, productMin ... leftApplyOn, optimizeOn), \"constraints\": [{\"element\", \"min\", \"max\",\n"
    "\"on\": \"product\" or \"left\"}], \"tonnageConstraints\": [{\"stockpile\", \"min\", \"max\"}],\n"
    "\"stockpiles\": [names] and \"additives\": [names]. Each --save saves the product as a crude of that\n"
    "name, as one press of \"Crude...\" does; --subtract then takes the tonnes out of the stockpiles.\n"
    "--explain adds the explanation of the result: each limit (bound, tonnage line, available tonnes,\n"
    "requested tonnage) with whether it holds the blend and the rates of the optimized figure as its\n"
    "value rises and falls, with how far each holds; the sources left out; for an infeasible request\n"
    "the conflicting limits and the least relaxations; with --json as \"explanation\", else after the\n"
    "report after a blank line.\n";

// The two selection texts must match kSelections letter by letter, since the reader compares them
// exactly; it also takes 0 or 1. The order of the --save names matters: by this text, a run that
// took stockpiles, additives and coal uses them for crude, clinker and coal, while one that took
// crude and coal uses the first for the clinker and the second for the coal.
inline constexpr const char* kOptimizeClinkerUsage =
    "usage: kalvera-cli optimize clinker --db DB --request REQUEST.json [--project FILE.kvr] [--json]\n"
    "                                    [--save NAME]... [--subtract] [--debug-file PATH] [--explain]\n"
    "\n"
    "The request holds the fields of the clinker optimization parameters (mode, element, target, tonnage\n"
    "of clinker, min, max, set, label), \"constraints\": [{\"element\", \"min\", \"max\"}], \"selection\":\n"
    "\"Crude + Coal\" or \"Stockpile + Additives + Coal\", the sources \"crude\" and \"stockpiles\"\n"
    "([{\"name\", \"source\"}]), \"additives\" and \"coal\" ([names]), and \"tonnageConstraints\":\n"
    "[{\"stockpile\", \"min\", \"max\"}]. The process parameters come from --project or the defaults.\n"
    "The --save names answer the name prompts of \"Save...\" in its order: crude (when stockpiles and\n"
    "additives were taken), clinker, coal (when coal was taken); --subtract then takes the tonnes out\n"
    "of the stockpiles, crudes and coals.\n"
    "--explain adds the explanation of the result: each limit (bound, tonnage line, available tonnes,\n"
    "requested tonnage) with whether it holds the blend and the rates of the optimized figure as its\n"
    "value rises and falls, with how far each holds; the sources left out; for an infeasible request\n"
    "the conflicting limits and the least relaxations; with --json as \"explanation\", else after the\n"
    "report after a blank line.\n";

// The reader also accepts "selected" in place of "coal", but not both in one request. Constraint
// labels are those of the coal list, the same ones CoalResultJson uses for the composition.
inline constexpr const char* kOptimizeCoalUsage =
    "usage: kalvera-cli optimize coal --db DB --request REQUEST.json [--project FILE.kvr] [--json]\n"
    "                                 [--save NAME]... [--subtract] [--explain]\n"
    "\n"
    "The request holds the fields of the coal optimization parameters (mode, element, target, tonnage,\n"
    "min, max, set, label: 25 slots in the coal list's order), \"constraints\": [{\"element\", \"min\",\n"
    "\"max\"}] with the coal list's labels (BTU, Ash, Humidity, Volatiles, Sulfur, SiO2 ... C4AF) and\n"
    "\"coal\": [names]. Each --save saves the mix as a coal of that name, as one press of \"Save\" does;\n"
    "--subtract then takes the tonnes out of the coals.\n"
    "--explain adds the explanation of the result: each limit (bound, tonnage line, available tonnes,\n"
    "requested tonnage) with whether it holds the blend and the rates of the optimized figure as its\n"
    "value rises and falls, with how far each holds; the sources left out; for an infeasible request\n"
    "the conflicting limits and the least relaxations; with --json as \"explanation\", else after the\n"
    "report after a blank line.\n";

} // namespace kalvera::cli
