// Host parameters of the quick-start kit. A parameter is held by shared pointer in
// registration order, which is its host index; its name is also the name of its uniform.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "host/ffgl_types.h"

namespace ffglqs {

class Param {
public:
    Param(std::string name, FFUInt32 type, float value);
    virtual ~Param() = default;

    const std::string& GetName() const { return name_; }
    const std::string& GetDisplayName() const { return displayName_; }
    void SetDisplayName(std::string displayName) { displayName_ = std::move(displayName); }
    FFUInt32 GetType() const { return type_; }

    // The heading a host files the parameter under; empty for the top level.
    const std::string& GetGroup() const { return group_; }
    void SetGroup(std::string group) { group_ = std::move(group); }
    // Whether the host should show the control now; a hidden parameter still takes and
    // answers values.
    bool IsVisible() const { return visible_; }
    void SetVisible(bool visible) { visible_ = visible; }

    float GetValue() const { return value_; }
    // Stores the value as the host sent it; kinds with a fixed set of values override this.
    virtual void SetValue(float value) { value_ = value; }

    // Range the host shows; a parameter without one reports 0 to 1.
    virtual float GetMin() const { return 0.0f; }
    virtual float GetMax() const { return 1.0f; }

    // Text and file parameters carry a string instead of a float.
    bool IsText() const { return type_ == ffgl::kParamText || type_ == ffgl::kParamFile; }
    const std::string& GetText() const { return text_; }
    void SetText(std::string text) { text_ = std::move(text); }

    // Option labels; none for other kinds.
    virtual std::size_t GetNumElements() const { return 0; }
    virtual const std::string* GetElementName(std::size_t) const { return nullptr; }
    virtual float GetElementValue(std::size_t) const { return 0.0f; }

private:
    std::string name_;
    std::string displayName_;
    std::string group_;
    bool visible_ = true;
    FFUInt32 type_;
    float value_;
    std::string text_;
};

class ParamRange : public Param {
public:
    ParamRange(std::string name, float value, RangeStruct range);
    static std::shared_ptr<ParamRange> Create(std::string name, float value, RangeStruct range);

    float GetMin() const override { return range_.min; }
    float GetMax() const override { return range_.max; }

private:
    RangeStruct range_;
};

class ParamOption : public Param {
public:
    ParamOption(std::string name, std::vector<std::string> labels, std::size_t defaultIndex);
    static std::shared_ptr<ParamOption> Create(std::string name, std::vector<std::string> labels,
                                               std::size_t defaultIndex = 0);

    // Hosts send the label values 0, 1, 2, ...; a value whose whole part is no label index is
    // stored as 0, the first label.
    void SetValue(float value) override;

    // No range of its own: like every parameter without one it reports 0 to 1, and hosts take
    // the choices from the labels.
    std::size_t GetNumElements() const override { return labels_.size(); }
    const std::string* GetElementName(std::size_t index) const override;
    float GetElementValue(std::size_t index) const override { return static_cast<float>(index); }

private:
    std::vector<std::string> labels_;
};

}  // namespace ffglqs
