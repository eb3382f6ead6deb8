/*
 * Builds host parameters behind shared pointers and decides what an option will accept: a value
 * sent to it is checked against the label list before the base class stores it.
 */
#include "host/params.h"

#include <cmath>

namespace ffglqs {

// The display name is copied from name_ and not from the moved-from argument. That works because
// name_ is declared first and members are initialised in declaration order.
Param::Param(std::string name, FFUInt32 type, float value)
    : name_(std::move(name)), displayName_(name_), type_(type), value_(value) {}

ParamRange::ParamRange(std::string name, float value, RangeStruct range)
    : Param(std::move(name), ffgl::kParamStandard, value), range_(range) {}

std::shared_ptr<ParamRange> ParamRange::Create(std::string name, float value, RangeStruct range) {
    return std::make_shared<ParamRange>(std::move(name), value, range);
}

ParamOption::ParamOption(std::string name, std::vector<std::string> labels,
                         std::size_t defaultIndex)
    : Param(std::move(name), ffgl::kParamOption, static_cast<float>(defaultIndex)),
      labels_(std::move(labels)) {}

std::shared_ptr<ParamOption> ParamOption::Create(std::string name, std::vector<std::string> labels,
                                                 std::size_t defaultIndex) {
    return std::make_shared<ParamOption>(std::move(name), std::move(labels), defaultIndex);
}

void ParamOption::SetValue(float value) {
    // Truncation toward zero, as a cast would; checked in double first so that a huge or
    // non-finite value never reaches an undefined float-to-int conversion.
    const double whole = std::trunc(static_cast<double>(value));
    // With three labels, 2.7 has the whole part 2 and is stored as 2.7, fraction included, while
    // 3.0 is stored as 0. With no labels at all the result is 0.
    const bool valid = std::isfinite(whole) && whole >= 0.0 &&
                       whole < static_cast<double>(labels_.size());
    Param::SetValue(valid ? value : 0.0f);
}

const std::string* ParamOption::GetElementName(std::size_t index) const {
    return index < labels_.size() ? &labels_[index] : nullptr;
}

}  // namespace ffglqs
