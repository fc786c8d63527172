#pragma once

// Random linear programs of the shape the blend optimizations build, shared by the solver
// cross-check test and the solver benchmarks, with loaders for ClpSolve and GLPK.

#include "lp/ClpSolve.h"

#include <glpk.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <string>
#include <vector>

namespace kalvera::blendlp {

enum class Mode { Minimize, Maximize, Target, MaximizeTonnage };

// What the generator aims for; the actual outcome is whatever the peer solver says.
enum class Kind {
    Random,     // bounds around a reachable blend
    Infeasible, // tonnage above the available quantity or bounds outside the sources
    Degenerate  // equal sources, bounds equal to source values, tonnage equal to the quantity
};

struct Program {
    int n = 0;
    int sense = 1;
    int ge = 0;
    int eq = 0;
    int le = 0;
    std::vector<double> a; // row-major m x n, 0-based
    std::vector<double> rhs;
    std::vector<int> type; // ClpSolve::RowType
    std::vector<double> objective;

    int m() const { return static_cast<int>(rhs.size()); }
    double At(int i, int j) const { return a[static_cast<std::size_t>(i) * n + j]; }
};

inline const char* ModeName(Mode mode) {
    switch (mode) {
    case Mode::Minimize:
        return "Minimize";
    case Mode::Maximize:
        return "Maximize";
    case Mode::Target:
        return "Target";
    case Mode::MaximizeTonnage:
        return "MaximizeTonnage";
    }
    return "?";
}

inline const char* KindName(Kind kind) {
    switch (kind) {
    case Kind::Random:
        return "random";
    case Kind::Infeasible:
        return "infeasible";
    case Kind::Degenerate:
        return "degenerate";
    }
    return "?";
}

namespace detail {

inline void AddRow(Program& p, const std::vector<double>& coefs, double rhs, int type) {
    p.a.insert(p.a.end(), coefs.begin(), coefs.end());
    p.rhs.push_back(rhs);
    p.type.push_back(type);
    (type == ClpSolve::GreaterEqual ? p.ge : type == ClpSolve::Equal ? p.eq : p.le) += 1;
}

// Element values are single precision in the records, widened to double for the rows.
inline double Analysis(std::mt19937& rng, double low, double high) {
    std::uniform_real_distribution<double> u(low, high);
    return static_cast<double>(static_cast<float>(std::round(u(rng) * 100.0) / 100.0));
}

} // namespace detail

// The programs of one optimization request: one for Minimize, Maximize and Maximize Tonnage, two for
// Target (P1 minimizes the excess over the target, P2 maximizes the shortfall towards it).
// n sources, k constrained elements; the optimized element is one more analysed element.
inline std::vector<Program> MakeBlendPrograms(std::mt19937& rng, int n, int k, Mode mode, Kind kind) {
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    const int elements = k + 1;
    // v[e][j]: element e of source j; element k is the optimized one.
    std::vector<std::vector<double>> v(elements, std::vector<double>(n));
    for (int e = 0; e < elements; ++e) {
        const double mean = 0.5 + 60.0 * unit(rng);
        const double spread = mean * (0.05 + 0.5 * unit(rng));
        for (int j = 0; j < n; ++j)
            v[e][j] = detail::Analysis(rng, std::max(0.0, mean - spread), mean + spread);
    }
    std::vector<double> quantity(n);
    for (int j = 0; j < n; ++j)
        quantity[j] = std::round(50.0 + 4950.0 * unit(rng));
    if (kind == Kind::Degenerate) {
        // Equal sources and sources with nothing left.
        for (int j = 1; j < n; ++j) {
            const double pick = unit(rng);
            if (pick < 0.25) {
                const int from = static_cast<int>(unit(rng) * j);
                for (int e = 0; e < elements; ++e)
                    v[e][j] = v[e][from];
                if (unit(rng) < 0.5)
                    quantity[j] = quantity[from];
            } else if (pick < 0.3) {
                quantity[j] = 0.0;
            }
        }
    }
    double available = 0.0;
    for (double q : quantity)
        available += q;
    double tonnage = std::round(available * (0.1 + 0.8 * unit(rng)));
    if (kind == Kind::Degenerate && unit(rng) < 0.3)
        tonnage = available;
    if (kind == Kind::Infeasible && unit(rng) < 0.5)
        tonnage = std::round(available * 1.05 + 10.0);

    // Bounds around the blend of a random mix, so that most random requests are feasible.
    std::vector<double> weight(n);
    double weights = 0.0;
    for (int j = 0; j < n; ++j) {
        weight[j] = quantity[j] * unit(rng);
        weights += weight[j];
    }
    std::vector<double> low(k), high(k);
    for (int e = 0; e < k; ++e) {
        double blend = 0.0, lowest = 1e300, highest = -1e300;
        for (int j = 0; j < n; ++j) {
            blend += weights > 0 ? v[e][j] * weight[j] / weights : v[e][j] / n;
            lowest = std::min(lowest, v[e][j]);
            highest = std::max(highest, v[e][j]);
        }
        const double width = (highest - lowest) * (0.02 + 0.5 * unit(rng));
        low[e] = std::round((blend - width * unit(rng)) * 100.0) / 100.0;
        high[e] = std::round((blend + width * unit(rng)) * 100.0) / 100.0;
        if (kind == Kind::Degenerate) {
            const double pick = unit(rng);
            const int j = static_cast<int>(unit(rng) * n);
            if (pick < 0.3) {
                low[e] = high[e] = v[e][j]; // the blend must equal one source's value
            } else if (pick < 0.5) {
                low[e] = lowest;
                high[e] = highest;
            } else if (pick < 0.65) {
                low[e] = v[e][j];
            }
        }
    }
    if (kind == Kind::Infeasible && (tonnage <= available || unit(rng) < 0.5)) {
        const int e = static_cast<int>(unit(rng) * k);
        if (k > 0) {
            double highest = -1e300;
            for (int j = 0; j < n; ++j)
                highest = std::max(highest, v[e][j]);
            low[e] = highest + 0.5 + unit(rng);
            high[e] = low[e] + 1.0;
        }
    }

    const int o = k; // optimized element
    double target = 0.0;
    if (mode == Mode::Target) {
        double lowest = 1e300, highest = -1e300;
        for (int j = 0; j < n; ++j) {
            lowest = std::min(lowest, v[o][j]);
            highest = std::max(highest, v[o][j]);
        }
        // Mostly inside the range of the sources, sometimes beyond it.
        target = std::round((lowest + (highest - lowest) * (-0.2 + 1.4 * unit(rng))) * 100.0) / 100.0;
    }

    std::vector<Program> programs;
    const int count = mode == Mode::Target ? 2 : 1;
    for (int which = 0; which < count; ++which) {
        Program p;
        p.n = n;
        p.sense = mode == Mode::Minimize ? -1 : mode == Mode::Target ? (which == 0 ? -1 : 1) : 1;
        std::vector<double> row(n);
        for (int e = 0; e < k; ++e) {
            for (int j = 0; j < n; ++j)
                row[j] = v[e][j] - high[e];
            detail::AddRow(p, row, 0.0, ClpSolve::LessEqual);
            for (int j = 0; j < n; ++j)
                row[j] = v[e][j] - low[e];
            detail::AddRow(p, row, 0.0, ClpSolve::GreaterEqual);
        }
        std::vector<double> targetRow(n);
        for (int j = 0; j < n; ++j)
            targetRow[j] = v[o][j] - target;
        if (mode == Mode::Target)
            detail::AddRow(p, targetRow, 0.0, which == 0 ? ClpSolve::GreaterEqual : ClpSolve::LessEqual);
        for (int j = 0; j < n; ++j) {
            std::fill(row.begin(), row.end(), 0.0);
            row[j] = 1.0;
            detail::AddRow(p, row, 0.0, ClpSolve::GreaterEqual);
            detail::AddRow(p, row, quantity[j], ClpSolve::LessEqual);
        }
        if (mode != Mode::MaximizeTonnage) {
            std::fill(row.begin(), row.end(), 1.0);
            detail::AddRow(p, row, tonnage, ClpSolve::Equal);
        }
        switch (mode) {
        case Mode::Minimize:
        case Mode::Maximize:
            p.objective = v[o];
            break;
        case Mode::Target:
            p.objective = targetRow;
            break;
        case Mode::MaximizeTonnage:
            p.objective.assign(n, 1.0);
            break;
        }
        programs.push_back(std::move(p));
    }
    return programs;
}

// Builds the program into a fresh ClpSolve; false if Init refuses it.
inline bool LoadClpSolve(ClpSolve& lp, const Program& p) {
    if (!lp.Init(p.m(), p.n, p.sense, p.ge, p.eq, p.le))
        return false;
    for (int i = 0; i < p.m(); ++i) {
        for (int j = 0; j < p.n; ++j) {
            const double value = p.At(i, j);
            if (value != 0.0)
                lp.SetCoefficient(i + 1, j + 1, value);
        }
        lp.SetConstraint(i + 1, p.rhs[i], p.type[i]);
    }
    for (int j = 0; j < p.n; ++j)
        lp.SetObjective(j + 1, p.objective[j]);
    return true;
}

struct PeerResult {
    int outcome = -1; // ClpSolve::Outcome, -1 when the peer failed
    double objective = 0.0;
    std::vector<double> x;
};

// Builds and solves the program with GLPK's primal simplex, presolver off.
// The same from the nonzeros: ia, ja, ar as glp_load_matrix takes them (1-based, entry 0 unused).
inline PeerResult SolveWithGlpk(int n, int sense, const std::vector<double>& rhs,
                                const std::vector<int>& type, const std::vector<double>& objective,
                                const std::vector<int>& ia, const std::vector<int>& ja,
                                const std::vector<double>& ar) {
    glp_prob* lp = glp_create_prob();
    glp_set_obj_dir(lp, sense > 0 ? GLP_MAX : GLP_MIN);
    const int m = static_cast<int>(rhs.size());
    glp_add_rows(lp, m);
    for (int i = 0; i < m; ++i) {
        const int bound = type[i] == ClpSolve::LessEqual ? GLP_UP
                          : type[i] == ClpSolve::Equal   ? GLP_FX
                                                         : GLP_LO;
        glp_set_row_bnds(lp, i + 1, bound, rhs[i], rhs[i]);
    }
    glp_add_cols(lp, n);
    for (int j = 0; j < n; ++j) {
        glp_set_col_bnds(lp, j + 1, GLP_LO, 0.0, 0.0);
        glp_set_obj_coef(lp, j + 1, objective[j]);
    }
    glp_load_matrix(lp, static_cast<int>(ar.size()) - 1, ia.data(), ja.data(), ar.data());
    glp_smcp parm;
    glp_init_smcp(&parm);
    parm.msg_lev = GLP_MSG_OFF;
    PeerResult result;
    if (glp_simplex(lp, &parm) == 0) {
        switch (glp_get_status(lp)) {
        case GLP_OPT:
            result.outcome = ClpSolve::Optimal;
            break;
        case GLP_NOFEAS:
            result.outcome = ClpSolve::Infeasible;
            break;
        case GLP_UNBND:
            result.outcome = ClpSolve::Unbounded;
            break;
        default:
            break;
        }
        result.objective = glp_get_obj_val(lp);
        result.x.resize(n);
        for (int j = 0; j < n; ++j)
            result.x[j] = glp_get_col_prim(lp, j + 1);
    }
    glp_delete_prob(lp);
    return result;
}

inline PeerResult SolveWithGlpk(const Program& p) {
    std::vector<int> ia(1), ja(1);
    std::vector<double> ar(1);
    for (int i = 0; i < p.m(); ++i) {
        for (int j = 0; j < p.n; ++j) {
            if (p.At(i, j) != 0.0) {
                ia.push_back(i + 1);
                ja.push_back(j + 1);
                ar.push_back(p.At(i, j));
            }
        }
    }
    return SolveWithGlpk(p.n, p.sense, p.rhs, p.type, p.objective, ia, ja, ar);
}

} // namespace kalvera::blendlp
