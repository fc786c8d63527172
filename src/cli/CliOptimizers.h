#pragma once

#include "CliCommon.h"

namespace kalvera::cli {

// One entry point per optimization, dispatched from RunOptimize's table.
int RunOptimizeBlasts(Args& args, Context& ctx);

inline constexpr const char* kOptimizeBlastsUsage =
    "usage: kalvera-cli optimize blasts --db DB --request REQUEST.json [--project FILE.kvr] [--json]\n"
    "                                   [--save NAME]... [--subtract] [--debug-file PATH]\n"
    "\n"
    "The request holds the fields of the blast optimization parameters (mode, element, target, tonnage,\n"
    "min, max, set, label, filter, eastMin ... elevMax), \"constraints\": [{\"element\", \"min\", \"max\"}]\n"
    "and \"blasts\": [names]. Each --save saves the result as a stockpile of that name, as one press of\n"
    "\"Stockpile\" does; --subtract then takes the tonnes out of the blasts.\n";

} // namespace kalvera::cli
