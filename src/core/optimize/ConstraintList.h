#pragma once

#include "optimize/ElementConstraints.h"
#include "optimize/ModelMessage.h"
#include "optimize/OptimizationMode.h"

#include <optional>
#include <string>
#include <vector>

namespace kalvera {

// The rules of the constraint list that every optimization dialog shows beside its element lists.
// The dialog binds its widgets to this and shows what it returns; positions of the constraint element
// list are the indexes of the constraint arrays.
class ConstraintList {
public:
    struct Options {
        // The stockpile and clinker dialogs refuse Modify onto the optimized element in Target mode
        // (29105) as Add does; the blast and coal dialogs let it through.
        bool refuseModifyOnTargetElement = false;
    };

    // What the "Optimize:" lists show while a constraint is edited.
    struct OptimizeSelection {
        OptimizationMode mode = OptimizationMode::Maximize;
        std::optional<int> element; // position in the "Optimize:" element list
    };

    struct Edit {
        bool changed = false;
        std::optional<ModelMessage> message; // to be shown by the caller
    };

    // What the bound fields and the constraint element list show for a line.
    struct View {
        int element = 0;
        double min = 0.0;
        double max = 0.0;
        bool operator==(const View&) const = default;
    };

    // The labels of the constraint element list; by default the 22 element labels.
    ConstraintList();
    explicit ConstraintList(std::vector<std::string> elementList, Options options);
    explicit ConstraintList(std::vector<std::string> elementList);
    explicit ConstraintList(Options options);

    // Refills from stored constraints, one line per set element in element order, and selects the
    // first line. Returns what the fields show: the first line, or element 0 with bounds 0.
    View Load(const ElementConstraints& constraints);

    Edit Add(std::optional<int> element, double min, double max, const OptimizeSelection& optimize);
    Edit Remove();
    Edit Modify(std::optional<int> element, double min, double max, const OptimizeSelection& optimize);
    // Selects a line; nullopt (and no selection) for a line that is not there, nullopt with the line
    // selected when its label is not in the element list.
    std::optional<View> Select(int line);
    void ClearSelection() { selected_.reset(); }

    const ElementConstraints& Constraints() const { return constraints_; }
    const std::vector<std::string>& Lines() const { return lines_; }
    std::optional<int> SelectedLine() const { return selected_; }
    // The element a line names, looked up by its label in the constraint element list.
    std::optional<int> ElementOfLine(int line) const;
    const std::vector<std::string>& ElementList() const { return elementList_; }

private:
    std::optional<int> FindLabel(const std::string& label) const;
    bool RefusedInTarget(int element, const OptimizeSelection& optimize) const;
    void SetConstraint(int element, double min, double max);

    std::vector<std::string> elementList_;
    Options options_;
    ElementConstraints constraints_;
    std::vector<std::string> lines_;
    std::optional<int> selected_;
};

} // namespace kalvera
