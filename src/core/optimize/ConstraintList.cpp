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

} // namespace

ConstraintList::ConstraintList() : ConstraintList(DefaultElementList(), Options{}) {}

ConstraintList::ConstraintList(std::vector<std::string> elementList)
    : ConstraintList(std::move(elementList), Options{}) {}

ConstraintList::ConstraintList(Options options) : ConstraintList(DefaultElementList(), options) {}

ConstraintList::ConstraintList(std::vector<std::string> elementList, Options options)
    : elementList_(std::move(elementList)), options_(options), constraints_(elementList_.size()) {}

ConstraintList::View ConstraintList::Load(const ElementConstraints& constraints) {
    constraints_ = ElementConstraints(elementList_.size());
    for (size_t e = 0; e < constraints_.Count() && e < constraints.Count(); ++e) {
        constraints_.set[e] = constraints.set[e];
        constraints_.min[e] = constraints.min[e];
        constraints_.max[e] = constraints.max[e];
        constraints_.label[e] = constraints.label[e];
    }
    lines_.clear();
    selected_.reset();
    for (size_t e = 0; e < constraints_.Count(); ++e)
        if (constraints_.IsSet(e))
            lines_.push_back(
                FormatConstraintLine(constraints_.min[e], constraints_.label[e], constraints_.max[e]));
    if (lines_.empty())
        return View{};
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

std::optional<int> ConstraintList::ElementOfLine(int line) const {
    if (line < 0 || line >= static_cast<int>(lines_.size()))
        return std::nullopt;
    const std::optional<std::string> label = ParseConstraintLabel(lines_[static_cast<size_t>(line)]);
    if (!label)
        return std::nullopt;
    return FindLabel(*label);
}

bool ConstraintList::RefusedInTarget(int element, const OptimizeSelection& optimize) const {
    return optimize.mode == OptimizationMode::Target && optimize.element == element;
}

void ConstraintList::SetConstraint(int element, double min, double max) {
    const auto e = static_cast<size_t>(element);
    constraints_.min[e] = min;
    constraints_.max[e] = max;
    constraints_.set[e] = 1;
    constraints_.label[e] = elementList_[e];
}

ConstraintList::Edit ConstraintList::Add(std::optional<int> element, double min, double max,
                                         const OptimizeSelection& optimize) {
    if (!element || *element < 0 || *element >= static_cast<int>(elementList_.size()))
        return {};
    if (constraints_.IsSet(static_cast<size_t>(*element)))
        return {false, Message(msg::ConstraintAlreadySet)};
    if (RefusedInTarget(*element, optimize))
        return {false, Message(msg::NoConstraintOnTarget)};
    SetConstraint(*element, min, max);
    lines_.push_back(FormatConstraintLine(min, elementList_[static_cast<size_t>(*element)], max));
    return {true, std::nullopt};
}

ConstraintList::Edit ConstraintList::Remove() {
    if (!selected_)
        return {};
    const std::optional<int> element = ElementOfLine(*selected_);
    if (!element)
        return {};
    constraints_.set[static_cast<size_t>(*element)] = 0;
    lines_.erase(lines_.begin() + *selected_);
    selected_.reset();
    return {true, std::nullopt};
}

ConstraintList::Edit ConstraintList::Modify(std::optional<int> element, double min, double max,
                                            const OptimizeSelection& optimize) {
    if (!selected_ || !element || *element < 0 || *element >= static_cast<int>(elementList_.size()))
        return {};
    const std::optional<int> lineElement = ElementOfLine(*selected_);
    if (constraints_.IsSet(static_cast<size_t>(*element)) && lineElement != element)
        return {false, Message(msg::ConstraintAlreadySet)};
    if (options_.refuseModifyOnTargetElement && RefusedInTarget(*element, optimize))
        return {false, Message(msg::NoConstraintOnTarget)};
    if (lineElement)
        constraints_.set[static_cast<size_t>(*lineElement)] = 0;
    SetConstraint(*element, min, max);
    lines_[static_cast<size_t>(*selected_)] =
        FormatConstraintLine(min, elementList_[static_cast<size_t>(*element)], max);
    return {true, std::nullopt};
}

std::optional<ConstraintList::View> ConstraintList::Select(int line) {
    if (line < 0 || line >= static_cast<int>(lines_.size())) {
        selected_.reset();
        return std::nullopt;
    }
    selected_ = line;
    const std::optional<int> element = ElementOfLine(line);
    if (!element)
        return std::nullopt;
    const auto e = static_cast<size_t>(*element);
    return View{*element, constraints_.min[e], constraints_.max[e]};
}

} // namespace kalvera
