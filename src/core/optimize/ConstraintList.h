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
// list are the indexes of the constraint arrays. A list may hold several groups of constraints (the
// stockpile dialog's product and left-in-stockpiles constraints), each with its own slots, so that one
// element can carry one constraint per group.
class ConstraintList {
public:
    struct Group {
        std::string suffix;     // follows the line, e.g. " (in Product)"; empty for a list of one group
        bool targetRule = true; // whether 29105 refuses a constraint on the optimized element here
    };

    struct Options {
        // The stockpile and clinker dialogs refuse Modify onto the optimized element in Target mode
        // (29105) as Add does; the blast and coal dialogs let it through.
        bool refuseModifyOnTargetElement = false;
        // The stockpile dialog selects a line it has just added.
        bool selectAdded = false;
        // Empty: one group without suffix, whose line element is read as ParseConstraintLabel does.
        // With groups a line's element is the text between its first and second "<=", and its group the
        // one whose suffix ends the line.
        std::vector<Group> groups;
    };

    // What the "Optimize:" lists show while a constraint is edited.
    struct OptimizeSelection {
        OptimizationMode mode = OptimizationMode::Maximize;
        std::optional<int> element; // position in the "Optimize:" element list
        // The stockpile dialog's optimize-on code switches 29105 off unless it is 0.
        bool targetRuleOn = true;
    };

    struct Edit {
        bool changed = false;
        std::optional<ModelMessage> message; // to be shown by the caller
    };

    // What the bound fields, the constraint element list and the group choice show for a line.
    struct View {
        int element = 0;
        double min = 0.0;
        double max = 0.0;
        int group = 0;
        bool operator==(const View&) const = default;
    };

    struct Slot {
        int group = 0;
        int element = 0;
        bool operator==(const Slot&) const = default;
    };

    // The labels of the constraint element list; by default the 22 element labels.
    ConstraintList();
    explicit ConstraintList(std::vector<std::string> elementList, Options options);
    explicit ConstraintList(std::vector<std::string> elementList);
    explicit ConstraintList(Options options);

    // Refills from stored constraints, one line per set slot in element order, group after group, and
    // selects the first line. Returns what the fields show: the first line, or element 0 with bounds 0.
    View Load(const ElementConstraints& constraints);
    View Load(const std::vector<ElementConstraints>& groups);

    Edit Add(std::optional<int> element, double min, double max, const OptimizeSelection& optimize,
             int group = 0);
    Edit Remove();
    Edit Modify(std::optional<int> element, double min, double max, const OptimizeSelection& optimize,
                int group = 0);
    // Selects a line; nullopt (and no selection) for a line that is not there, nullopt with the line
    // selected when its label is not in the element list.
    std::optional<View> Select(int line);
    void ClearSelection() { selected_.reset(); }

    // Choosing the element to optimize while its slot of the group holds a constraint: warning 29100.
    std::optional<ModelMessage> CheckOptimizedElement(std::optional<int> element, int group = 0) const;

    const ElementConstraints& Constraints(int group = 0) const {
        return groups_.at(static_cast<size_t>(group));
    }
    int GroupCount() const { return static_cast<int>(groups_.size()); }
    const std::vector<std::string>& Lines() const { return lines_; }
    std::optional<int> SelectedLine() const { return selected_; }
    // The slot a line names, its element looked up by its label in the constraint element list.
    std::optional<Slot> SlotOfLine(int line) const;
    std::optional<int> ElementOfLine(int line) const;
    const std::vector<std::string>& ElementList() const { return elementList_; }

private:
    std::optional<int> FindLabel(const std::string& label) const;
    bool ValidSlot(std::optional<int> element, int group) const;
    bool RefusedInTarget(int element, int group, const OptimizeSelection& optimize) const;
    void SetConstraint(int group, int element, double min, double max);
    std::string LineOf(int group, int element) const;

    std::vector<std::string> elementList_;
    Options options_;
    std::vector<ElementConstraints> groups_;
    std::vector<std::string> lines_;
    std::optional<int> selected_;
};

// The text between the first and the second "<=" of a line, without the blanks around it.
std::optional<std::string> ParseGroupedConstraintLabel(std::string_view line);

} // namespace kalvera
