// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <stdexcept>
#include <thread>

#include "platform/Automation.h"

namespace tallowin::platform {
namespace {

// Each row lists one Variant with its four expected coercions. A real truncates toward zero and
// saturates at the int64 maximum. NaN is true but gives integer 0. Text is never read as a number,
// and an object gives false, 0 and empty text.
TEST(Automation, VariantCoercions) {
    const struct {
        const char* name;
        Variant value;
        bool asBool;
        std::int64_t asInteger;
        double asReal;
        std::u16string asWide;
    } cases[] = {
        {"empty", Variant(), false, 0, 0.0, u""},
        {"true", Variant(true), true, 1, 1.0, u"True"},
        {"false", Variant(false), false, 0, 0.0, u"False"},
        {"integer", Variant(-42), true, -42, -42.0, u"-42"},
        {"zero", Variant(0), false, 0, 0.0, u"0"},
        {"real truncates toward zero", Variant(-2.75), true, -2, -2.75, u"-2.75"},
        {"whole real", Variant(3.0), true, 3, 3.0, u"3"},
        {"huge real saturates", Variant(1e300), true, std::numeric_limits<std::int64_t>::max(),
         1e300, u"1e+300"},
        {"not a number", Variant(std::nan("")), true, 0, std::nan(""), u"nan"},
        {"text is no number", Variant(u"12"), false, 0, 0.0, u"12"},
        {"object", Variant(AutomationObject(std::make_shared<Dispatch>())), false, 0, 0.0, u""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.value.AsBool(), c.asBool) << c.name;
        EXPECT_EQ(c.value.AsInteger(), c.asInteger) << c.name;
        // NaN never equals itself, so EXPECT_EQ would fail here even on a correct result.
        if (std::isnan(c.asReal)) {
            EXPECT_TRUE(std::isnan(c.value.AsReal())) << c.name;
        } else {
            EXPECT_EQ(c.value.AsReal(), c.asReal) << c.name;
        }
        EXPECT_EQ(c.value.AsWide(), c.asWide) << c.name;
    }
    // Asking a non-object value for an object gives an empty object rather than failing.
    EXPECT_TRUE(Variant(7).AsObject().IsEmpty());
}

TEST(Automation, TextsCrossAsUtf16) {
    const Variant value(common::Text("中文 abc"));
    EXPECT_EQ(value.AsWide(), u"中文 abc");
    EXPECT_EQ(value.AsText(), "中文 abc");
    EXPECT_EQ(Variant(u"\u0E01x").AsText(), "?x");  // not in the ANSI code page
    EXPECT_EQ(Variant(12).AsText(), "12");
}

// An object with one property, one method that throws and nothing else.
class Sample : public Dispatch {
public:
    // Returning nullopt means "no such property", which AutomationObject turns into an empty
    // Variant. The test asks for "value", so SameName is expected to match regardless of case.
    std::optional<Variant> GetProperty(std::string_view name,
                                       std::span<const Variant> args) override {
        if (SameName(name, "Value") && args.empty()) return Variant(value_);
        return std::nullopt;
    }
    bool SetProperty(std::string_view name, const Variant& value) override {
        if (!SameName(name, "Value")) return false;
        // The stored value is coerced with AsInteger, so any Variant type is accepted.
        value_ = value.AsInteger();
        return true;
    }
    std::optional<Variant> Invoke(std::string_view name, std::span<const Variant> args) override {
        // This throws so that the test can check the exception does not leave
        // AutomationObject::Call.
        if (SameName(name, "Fail")) throw std::runtime_error("inside the object");
        if (SameName(name, "Add") && args.size() == 2)
            return Variant(args[0].AsInteger() + args[1].AsInteger());
        return std::nullopt;
    }

private:
    // Every new Sample starts at 5, which ClassesByName uses to show that objects do not share
    // state.
    std::int64_t value_ = 5;
};

// Three targets are checked: a null object, Sample, and a bare Dispatch whose default members find
// nothing. Every failure gives an empty value or false, never an exception.
TEST(Automation, FailedCallsGiveEmptyValues) {
    const AutomationObject none;
    EXPECT_TRUE(none.IsEmpty());
    EXPECT_TRUE(none.Get("Value").IsEmpty());
    EXPECT_FALSE(none.Set("Value", 1));
    EXPECT_TRUE(none.Call("Add", {1, 2}).IsEmpty());

    const AutomationObject sample(std::make_shared<Sample>());
    EXPECT_EQ(sample.Get("value").AsInteger(), 5);
    EXPECT_TRUE(sample.Set("Value", 9));
    EXPECT_EQ(sample.Get("Value").AsInteger(), 9);
    EXPECT_EQ(sample.Call("Add", {2, 3}).AsInteger(), 5);
    EXPECT_TRUE(sample.Get("Missing").IsEmpty());
    EXPECT_FALSE(sample.Set("Missing", 1));
    EXPECT_TRUE(sample.Call("Add", {2}).IsEmpty());
    EXPECT_TRUE(sample.Call("Fail").IsEmpty());  // the exception stays inside

    const AutomationObject bare(std::make_shared<Dispatch>());
    EXPECT_TRUE(bare.Get("Anything").IsEmpty());
    EXPECT_FALSE(bare.Set("Anything", 1));
    EXPECT_TRUE(bare.Call("Anything").IsEmpty());
}

// Lookup by class name ignores case. A registered factory runs on each CreateObject, and a factory
// that throws yields an empty object.
TEST(Automation, ClassesByName) {
    EXPECT_TRUE(CreateObject("No.SuchClass").IsEmpty());
    EXPECT_TRUE(CreateObject("").IsEmpty());
    EXPECT_FALSE(CreateObject("VBScript.RegExp").IsEmpty());

    RegisterObjectClass("Tallowin.Sample", [] { return std::make_shared<Sample>(); });
    const AutomationObject first = CreateObject("tallowin.sample");
    const AutomationObject second = CreateObject("Tallowin.Sample");
    ASSERT_FALSE(first.IsEmpty());
    EXPECT_NE(first, second);  // a new object each time
    // Setting a value on first and then reading it from second proves the two objects are separate
    // instances.
    first.Set("Value", 1);
    EXPECT_EQ(second.Get("Value").AsInteger(), 5);

    RegisterObjectClass("Tallowin.Throws",
                        []() -> std::shared_ptr<Dispatch> { throw std::runtime_error("no"); });
    EXPECT_TRUE(CreateObject("Tallowin.Throws").IsEmpty());
}

// The count is kept per thread. The other thread starts from zero whatever this thread holds, so
// it sees 1.
TEST(Automation, InitialisationIsCountedPerThread) {
    const int before = AutomationInitCount();
    InitializeAutomation();
    InitializeAutomation();
    EXPECT_EQ(AutomationInitCount(), before + 2);
    int other = -1;
    std::thread([&] {
        InitializeAutomation();
        other = AutomationInitCount();
        UninitializeAutomation();
    }).join();
    EXPECT_EQ(other, 1);
    UninitializeAutomation();
    UninitializeAutomation();
    EXPECT_EQ(AutomationInitCount(), before);
    UninitializeAutomation();  // unpaired: the count stays at zero
    // An unpaired uninitialise leaves the count at zero. If before was positive, the count drops
    // by one instead.
    EXPECT_EQ(AutomationInitCount(), std::max(before - 1, 0));
    // This restores the count held before the test, so later tests in this thread find the same
    // state.
    if (before > 0) InitializeAutomation();
}

}  // namespace
}  // namespace tallowin::platform
