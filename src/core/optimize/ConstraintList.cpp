/*
 * Keeps the constraint list of a dialog in two forms: slots by group and element, which hold the
 * numbers, and the text lines shown. No index links the two; SlotOfLine finds a line's slot by
 * parsing the label and group suffix back out of its text. Load fills both forms and Add, Remove
 * and Modify change both together, so a change to the line format must keep the parsing in step.
 * Refused edits carry a message for the user, while edits that have nothing to act on return an
 * empty Edit.
 */
#include "optimize/ConstraintList.h"

namespace kalvera {
namespace {

std::vector<std::string> DefaultElementList() {
    std::vector<std::string> labels;
    for (int e = 0; e < kConstraintElementCount; ++e)
        labels.emplace_back(ElementLabel(e));
    return labels;
}

ModelMessage Message(int id) {
    return ModelMessage{id, {}};
}

// An empty suffix matches every text, which matters for the order of groups in SlotOfLine.
bool EndsWith(const std::string& text, const std::string& suffix) {
    return text.size() >= suffix.size() &&
           text.compare(text.size() - suffix.size(), suffix.size(), suffix) == 0;
}

} // namespace

// Takes the text between the first two "<=" and trims its blanks: "1 <= CaO <= 3 x" gives "CaO".
// What follows the second sign is not looked at, so a group suffix there does no harm.
std::optional<std::string> ParseGroupedConstraintLabel(std::string_view line) {
    const size_t first = line.find("<=");
    if (first == std::string_view::npos)
        return std::nullopt;
    const size_t second = line.find("<=", first + 2);
    if (second == std::string_view::npos)
        return std::nullopt;
    std::string_view label = line.substr(first + 2, second - first - 2);
    while (!label.empty() && label.front() == ' ')
        label.remove_prefix(1);
    while (!label.empty() && label.back() == ' ')
        label.remove_suffix(1);
    return std::string(label);
}

ConstraintList::ConstraintList() : ConstraintList(DefaultElementList(), Options{}) {}

ConstraintList::ConstraintList(std::vector<std::string> elementList)
    : ConstraintList(std::move(elementList), Options{}) {}

ConstraintList::ConstraintList(Options options) : ConstraintList(DefaultElementList(), std::move(options)) {}

ConstraintList::ConstraintList(std::vector<std::string> elementList, Options options)
    : elementList_(std::move(elementList)), options_(std::move(options)) {
    // There is always at least one group, so the last-group fallback in SlotOfLine has an index to
    // return. groups_ gets the same size as options_.groups, and both are read with the same group
    // index.
    if (options_.groups.empty())
        options_.groups.push_back(Group{});
    groups_.assign(options_.groups.size(), ElementConstraints(elementList_.size()));
}

ConstraintList::View ConstraintList::Load(const ElementConstraints& constraints) {
    return Load(std::vector<ElementConstraints>{constraints});
}

ConstraintList::View ConstraintList::Load(const std::vector<ElementConstraints>& stored) {
    lines_.clear();
    selected_.reset();
    for (size_t g = 0; g < groups_.size(); ++g) {
        ElementConstraints& slots = groups_[g];
        // Starting from fresh slots clears what an earlier load left, also for groups that stored
        // does not have. Stored elements beyond the element list are dropped.
        slots = ElementConstraints(elementList_.size());
        if (g >= stored.size())
            continue;
        for (size_t e = 0; e < slots.Count() && e < stored[g].Count(); ++e) {
            slots.set[e] = stored[g].set[e];
            slots.min[e] = stored[g].min[e];
            slots.max[e] = stored[g].max[e];
            // The stored label is kept rather than the one from elementList_. If the list does not
            // contain it, the line is still shown but SlotOfLine cannot trace it.
            slots.label[e] = stored[g].label[e];
        }
    }
    // Lines are ordered by group and then by element after a load; constraints added later go to
    // the end whatever their element.
    for (size_t g = 0; g < groups_.size(); ++g)
        for (size_t e = 0; e < groups_[g].Count(); ++e)
            if (groups_[g].IsSet(e))
                lines_.push_back(
                    FormatConstraintLine(groups_[g].min[e], groups_[g].label[e], groups_[g].max[e]) +
                    options_.groups[g].suffix);
    if (lines_.empty())
        return View{};
    // The first line becomes the selected one. It stays selected even when its label is unknown
    // and an empty view is returned.
    if (std::optional<View> view = Select(0))
        return *view;
    return View{};
}

std::optional<int> ConstraintList::FindLabel(const std::string& label) const {
    for (size_t i = 0; i < elementList_.size(); ++i)
        if (elementList_[i] == label)
            return static_cast<int>(i);
    return std::nullopt;
}

std::optional<ConstraintList::Slot> ConstraintList::SlotOfLine(int line) const {
    if (line < 0 || line >= static_cast<int>(lines_.size()))
        return std::nullopt;
    const std::string& text = lines_[static_cast<size_t>(line)];
    // With several groups a line may end in a suffix, so the parser that ignores the tail is used.
    const bool grouped = groups_.size() > 1;
    const std::optional<std::string> label =
        grouped ? ParseGroupedConstraintLabel(text) : ParseConstraintLabel(text);
    if (!label)
        return std::nullopt;
    const std::optional<int> element = FindLabel(*label);
    if (!element)
        return std::nullopt;
    // The last group is the one of any line that ends in no other group's suffix.
    int group = static_cast<int>(groups_.size()) - 1;
    // The first matching suffix decides. If one suffix is the ending of another, the longer one
    // must come first, or its lines are taken for the shorter one's group.
    for (size_t g = 0; g + 1 < groups_.size(); ++g)
        if (EndsWith(text, options_.groups[g].suffix)) {
            group = static_cast<int>(g);
            break;
        }
    return Slot{group, *element};
}

std::optional<int> ConstraintList::ElementOfLine(int line) const {
    const std::optional<Slot> slot = SlotOfLine(line);
    return slot ? std::optional<int>(slot->element) : std::nullopt;
}

// Add and Modify call this before they index with the element and group, as the helpers below do
// no range check of their own.
bool ConstraintList::ValidSlot(std::optional<int> element, int group) const {
    return element && *element >= 0 && *element < static_cast<int>(elementList_.size()) && group >= 0 &&
           group < static_cast<int>(groups_.size());
}

// The refusal needs all of these at once: Target mode, this very element as the target, the rule
// switched on in the dialog, and a group that takes part in it.
bool ConstraintList::RefusedInTarget(int element, int group, const OptimizeSelection& optimize) const {
    return optimize.mode == OptimizationMode::Target && optimize.element == element &&
           optimize.targetRuleOn && options_.groups[static_cast<size_t>(group)].targetRule;
}

void ConstraintList::SetConstraint(int group, int element, double min, double max) {
    ElementConstraints& slots = groups_[static_cast<size_t>(group)];
    const auto e = static_cast<size_t>(element);
    slots.min[e] = min;
    slots.max[e] = max;
    slots.set[e] = 1;
    // LineOf prints this label, so the slot has to be set before its line is made.
    slots.label[e] = elementList_[e];
}

std::string ConstraintList::LineOf(int group, int element) const {
    const ElementConstraints& slots = groups_[static_cast<size_t>(group)];
    const auto e = static_cast<size_t>(element);
    return FormatConstraintLine(slots.min[e], slots.label[e], slots.max[e]) +
           options_.groups[static_cast<size_t>(group)].suffix;
}

ConstraintList::Edit ConstraintList::Add(std::optional<int> element, double min, double max,
                                         const OptimizeSelection& optimize, int group) {
    if (!ValidSlot(element, group))
        return {};
    // Each group has one slot per element, so a second constraint would overwrite the first while
    // both lines stayed in the list. The same element in another group is allowed.
    if (groups_[static_cast<size_t>(group)].IsSet(static_cast<size_t>(*element)))
        return {false, Message(msg::ConstraintAlreadySet)};
    if (RefusedInTarget(*element, group, optimize))
        return {false, Message(msg::NoConstraintOnTarget)};
    SetConstraint(group, *element, min, max);
    lines_.push_back(LineOf(group, *element));
    // Without this option the selection stays where it was; appending does not shift it.
    if (options_.selectAdded)
        selected_ = static_cast<int>(lines_.size()) - 1;
    return {true, std::nullopt};
}

ConstraintList::Edit ConstraintList::Remove() {
    if (!selected_)
        return {};
    // The slot is found from the line's text, so it must be looked up before the line is erased. A
    // line that cannot be traced is left in place.
    const std::optional<Slot> slot = SlotOfLine(*selected_);
    if (!slot)
        return {};
    groups_[static_cast<size_t>(slot->group)].set[static_cast<size_t>(slot->element)] = 0;
    lines_.erase(lines_.begin() + *selected_);
    // The old index would now point at the following line, or past the end.
    selected_.reset();
    return {true, std::nullopt};
}

ConstraintList::Edit ConstraintList::Modify(std::optional<int> element, double min, double max,
                                            const OptimizeSelection& optimize, int group) {
    if (!selected_ || !ValidSlot(element, group))
        return {};
    const std::optional<Slot> replaced = SlotOfLine(*selected_);
    const Slot chosen{group, *element};
    // Changing only the bounds of the selected constraint passes, because its slot equals the
    // chosen one. Moving it onto another slot that is already set is refused. If the line could
    // not be traced, replaced is empty and differs from any choice.
    if (groups_[static_cast<size_t>(group)].IsSet(static_cast<size_t>(*element)) && replaced != chosen)
        return {false, Message(msg::ConstraintAlreadySet)};
    if (options_.refuseModifyOnTargetElement && RefusedInTarget(*element, group, optimize))
        return {false, Message(msg::NoConstraintOnTarget)};
    // The old slot is cleared before the new one is set: when both are the same slot, the other
    // order would wipe out the constraint just written.
    if (replaced)
        groups_[static_cast<size_t>(replaced->group)].set[static_cast<size_t>(replaced->element)] = 0;
    SetConstraint(group, *element, min, max);
    // The line is replaced where it stands, so its position and the selection remain valid.
    lines_[static_cast<size_t>(*selected_)] = LineOf(group, *element);
    return {true, std::nullopt};
}

std::optional<ConstraintList::View> ConstraintList::Select(int line) {
    if (line < 0 || line >= static_cast<int>(lines_.size())) {
        // An index outside the list, such as -1 for no selection, clears the selection, and Remove
        // and Modify then do nothing.
        selected_.reset();
        return std::nullopt;
    }
    selected_ = line;
    const std::optional<Slot> slot = SlotOfLine(line);
    // The line stays selected although no view is returned: Remove leaves such a line alone, but
    // Modify can still replace it.
    if (!slot)
        return std::nullopt;
    const ElementConstraints& slots = groups_[static_cast<size_t>(slot->group)];
    const auto e = static_cast<size_t>(slot->element);
    return View{slot->element, slots.min[e], slots.max[e], slot->group};
}

// The counterpart of the target rule in Add: it reports when the element about to be optimized
// already has a constraint in this group. It looks at neither mode nor target rule, so the caller
// decides when to ask. An invalid element or group gives no message.
std::optional<ModelMessage> ConstraintList::CheckOptimizedElement(std::optional<int> element,
                                                                  int group) const {
    if (ValidSlot(element, group) && groups_[static_cast<size_t>(group)].IsSet(static_cast<size_t>(*element)))
        return Message(msg::ConstraintAlreadySet);
    return std::nullopt;
}

} // namespace kalvera
