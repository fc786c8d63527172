#include "optimize/LinearProgram.h"
#include "optimize/OptimizationModel.h"

#include <exception>
#include <thread>
#include <utility>

// Everything that needs the solver lives here, so that building and checking programs does not.

namespace kalvera {
namespace {

// Below this many sources a second thread costs more than it saves.
constexpr std::size_t kParallelFromSources = 200;

// Writes a program's debug file on a thread of its own; Finish waits for it and throws what the
// writing threw. Left unfinished (the solve threw), it still waits, and what it threw is dropped.
class DebugFileWriter {
public:
    DebugFileWriter(const LinearProgram& program, const std::string& path) {
        if (path.empty())
            return;
        thread_ = std::thread([this, &program, path] {
            try {
                WriteProgramDebugFile(program, path);
            } catch (...) {
                failure_ = std::current_exception();
            }
        });
    }
    ~DebugFileWriter() {
        if (thread_.joinable())
            thread_.join();
    }
    DebugFileWriter(const DebugFileWriter&) = delete;
    DebugFileWriter& operator=(const DebugFileWriter&) = delete;

    void Finish() {
        if (thread_.joinable())
            thread_.join();
        if (failure_)
            std::rethrow_exception(std::exchange(failure_, nullptr));
    }

private:
    std::thread thread_;
    std::exception_ptr failure_;
};

} // namespace

bool LoadProgram(const LinearProgram& program, ClpSolve& solver) {
    const LinearProgram::Sizes sizes = program.InitSizes();
    if (!solver.Init(sizes.m, sizes.n, sizes.sense, sizes.geRows, sizes.eqRows, sizes.leRows))
        return false;
    // The solver keeps every coefficient 0 after Init; only the others need setting.
    for (size_t i = 0; i < program.rows.size(); ++i) {
        const LinearProgram::Row& row = program.rows[i];
        const int r = static_cast<int>(i) + 1;
        if (row.boundColumn >= 0)
            solver.SetCoefficient(r, row.boundColumn + 1, 1.0);
        for (size_t j = 0; j < row.coefficients.size(); ++j)
            if (row.coefficients[j] != 0.0)
                solver.SetCoefficient(r, static_cast<int>(j) + 1, row.coefficients[j]);
        solver.SetConstraint(r, row.rhs, row.type);
    }
    for (size_t j = 0; j < program.objective.size(); ++j)
        solver.SetObjective(static_cast<int>(j) + 1, program.objective[j]);
    return true;
}

void WriteProgramDebugFile(const LinearProgram& program, const std::string& path) {
    ClpSolve solver;
    if (LoadProgram(program, solver))
        solver.WriteDebugFile(path);
}

SolvedPrograms SolvePrograms(const ModelInput& input, const std::string& debugFilePath,
                             const ModelRules& rules, const std::atomic<bool>* cancel) {
    SolvedPrograms solved;
    BuildResult built = BuildPrograms(input, rules);
    solved.programs = std::move(built.programs);
    if (built.message) {
        solved.message = std::move(built.message);
        return solved;
    }

    // Fresh solvers per run: nothing of a program outlives it. Outside Target mode P2 is P1 again; the
    // solver is deterministic, so P1's outcome stands for both and P2 is neither loaded nor solved.
    const bool sameProgram = solved.programs.p1 == solved.programs.p2;
    ClpSolve solver1, solver2;
    if (!LoadProgram(solved.programs.p1, solver1) ||
        (!sameProgram && !LoadProgram(solved.programs.p2, solver2))) {
        solved.message = ModelMessage{msg::SolverInitFailed, {}};
        return solved;
    }
    // The debug file of a whole quarry is hundreds of megabytes: it is written beside the solve, from a
    // solver of its own, rather than before it.
    DebugFileWriter debugFile(solved.programs.p1, debugFilePath);
    solver1.SetCancelFlag(cancel);
    solver2.SetCancelFlag(cancel);
    int outcome1 = ClpSolve::Inconsistent;
    int outcome2 = ClpSolve::Inconsistent;
    if (sameProgram) {
        outcome2 = outcome1 = solver1.Solve();
    } else if (input.sources.size() < kParallelFromSources) {
        outcome1 = solver1.Solve();
        outcome2 = solver1.Cancelled() ? outcome1 : solver2.Solve();
    } else {
        // The two programs share nothing: a large Target run solves them side by side.
        std::exception_ptr failure;
        std::thread second([&] {
            try {
                outcome2 = solver2.Solve();
            } catch (...) {
                failure = std::current_exception();
            }
        });
        try {
            outcome1 = solver1.Solve();
        } catch (...) {
            second.join();
            throw;
        }
        second.join();
        if (failure)
            std::rethrow_exception(failure);
    }
    debugFile.Finish();
    if (solver1.Cancelled() || solver2.Cancelled()) {
        solved.cancelled = true;
        solved.message = ModelMessage{msg::ConstraintsNotProcessed, {}};
        return solved;
    }
    const double objective1 = outcome1 == ClpSolve::Optimal ? solver1.GetObjectiveValue() : 0.0;
    const double objective2 =
        outcome2 == ClpSolve::Optimal ? (sameProgram ? solver1 : solver2).GetObjectiveValue() : 0.0;
    const OutcomeChoice choice =
        CombineOutcomes(input.request.mode, input.request.target, outcome1, objective1, outcome2, objective2);
    solved.mixed = choice.mixed;
    if (choice.message) {
        solved.message = choice.message;
        return solved;
    }
    solved.program = choice.program;
    const ClpSolve& used = choice.program == 1 || sameProgram ? solver1 : solver2;
    for (size_t j = 0; j < input.sources.size(); ++j) {
        double x = 0.0;
        solved.values.push_back(used.GetValue(static_cast<int>(j) + 1, x) ? std::optional<double>(x)
                                                                          : std::nullopt);
    }
    return solved;
}

OptimizationResult RunOptimization(const ModelInput& input, const RunOptions& options,
                                   const ModelRules& rules) {
    OptimizationResult result;
    SolvedPrograms solved = SolvePrograms(input, options.debugFilePath, rules, options.cancel);
    result.programs = std::move(solved.programs);
    result.mixed = solved.mixed;
    result.cancelled = solved.cancelled;
    if (solved.message) {
        result.message = std::move(solved.message);
        return result;
    }
    result.program = solved.program;
    result.tonnes = TonnesTaken(solved.values, options.usedTonnes);
    result.blend = BlendOfTaken(input.sources, result.tonnes, options.freeLime);
    result.total = result.blend.tonnes;
    // A solution that takes nothing is no blend: the solver can end on one when the program is not
    // really feasible.
    if (result.total == 0.0)
        result.message = ModelMessage{msg::Infeasible, {}};
    return result;
}

} // namespace kalvera
