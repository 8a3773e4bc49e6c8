/*
 * Checks how NSObjectHelper turns an object into a flat dictionary and lists its property names,
 * using a small tree of hand-described classes. Each fixture class keeps one static
 * ClassDescription with its name, library, superclass and a table of getters, and returns it from
 * classDescription(), so a base reference still leads to the real class. The library name steers
 * the results: "Trovix" marks an SDK class, while "HostApp" and "Kindra" do not. The tests build
 * an object, sometimes change its fields, convert it and read the result by key.
 */
#include "Platform/Records/ClassDescription.h"
#include "Platform/Records/DescribedObject.h"
#include "Platform/Records/Value.h"
#include "Trovix/Core/Categories/NSObjectHelper.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>

using namespace trovix;
using platform::ClassDescription;
using platform::DescribedObject;
using platform::Dictionary;
using platform::Value;

namespace {

// Maps an absent optional to the default Value, which stands for nil here, so a field without text
// leaves no dictionary entry.
Value optionalText(const std::optional<std::string>& text) { return text ? Value(*text) : Value(); }

// A small SDK class tree in the shape of the gateway responses: a base, a
// subclass with a nested SDK object, a subclass from another library, and a
// nested object of a class that is not the SDK's.
struct Tip : DescribedObject {
    double tipAmount = 1.5;
    // The description is a function-local static, built on the first call and never moved, so its
    // address can serve as the superclass pointer of another description.
    static const ClassDescription& describedClass() {
        static const ClassDescription d("Tip", "Trovix", nullptr,
                                        {{"tipAmount", nullptr, [](const DescribedObject& o) {
                                              // The downcast holds because this getter is listed
                                              // only in Tip's description, so it must be called
                                              // with a Tip or a subclass of it.
                                              return Value(static_cast<const Tip&>(o).tipAmount);
                                          }}});
        return d;
    }
    const ClassDescription& classDescription() const override { return describedClass(); }
};

struct HostThing : DescribedObject {
    static const ClassDescription& describedClass() {
        // The library is not the SDK's, which makes this object stay whole when nested. The getter
        // ignores its argument and returns a constant.
        static const ClassDescription d("HostThing", "HostApp", nullptr,
                                        {{"secret", nullptr, [](const DescribedObject&) { return Value("x"); }}});
        return d;
    }
    const ClassDescription& classDescription() const override { return describedClass(); }
};

struct Response : DescribedObject {
    // This "A1" must not reach a converted GatewayResponse, whose own "approvalCode" entry takes
    // precedence.
    std::optional<std::string> approvalCode = "A1";
    std::optional<std::string> currency = "USD";
    bool approved = true;
    static const ClassDescription& describedClass() {
        static const ClassDescription d(
            "Response", "Trovix", nullptr,
            {{"approvalCode", nullptr,
              [](const DescribedObject& o) { return optionalText(static_cast<const Response&>(o).approvalCode); }},
             {"currency", nullptr,
              [](const DescribedObject& o) { return optionalText(static_cast<const Response&>(o).currency); }},
             {"approved", nullptr,
              [](const DescribedObject& o) { return Value(static_cast<const Response&>(o).approved); }}});
        return d;
    }
    const ClassDescription& classDescription() const override { return describedClass(); }
};

struct GatewayResponse : Response {
    std::optional<std::string> cardType;                  // nil
    // The C++ name differs from the inherited field, so one object holds both "A1" and "OWN" and
    // the value found shows which getter ran.
    std::optional<std::string> ownApprovalCode = "OWN";   // declared again under "approvalCode"
    std::shared_ptr<Tip> tip = std::make_shared<Tip>();
    std::shared_ptr<HostThing> host = std::make_shared<HostThing>();
    static const ClassDescription& describedClass() {
        // Naming Response's description here builds it first. Nested objects give their class as a
        // function, plain values give nullptr.
        static const ClassDescription d(
            "GatewayResponse", "Trovix", &Response::describedClass(),
            {{"cardType", nullptr,
              [](const DescribedObject& o) { return optionalText(static_cast<const GatewayResponse&>(o).cardType); }},
             {"approvalCode", nullptr,
              [](const DescribedObject& o) {
                  return optionalText(static_cast<const GatewayResponse&>(o).ownApprovalCode);
              }},
             {"tip", &Tip::describedClass,
              [](const DescribedObject& o) { return Value(static_cast<const GatewayResponse&>(o).tip); }},
             {"host", &HostThing::describedClass,
              [](const DescribedObject& o) { return Value(static_cast<const GatewayResponse&>(o).host); }}});
        return d;
    }
    const ClassDescription& classDescription() const override { return describedClass(); }
};

// Inherits every GatewayResponse field but belongs to another library, so the object is not the
// SDK's while its direct superclass is.
struct BridgeResponse : GatewayResponse {
    static const ClassDescription& describedClass() {
        static const ClassDescription d("BridgeResponse", "Kindra", &GatewayResponse::describedClass(),
                                        {{"bridgeOnly", nullptr, [](const DescribedObject&) { return Value(7); }}});
        return d;
    }
    const ClassDescription& classDescription() const override { return describedClass(); }
};

}  // namespace

// The dictionary holds own and superclass values, own wins, nil leaves no entry, SDK objects flatten.
TEST(NSObjectHelper, ConvertToDict_GatewayResponse_ValuesByName) {
    GatewayResponse response;
    const Dictionary d = NSObjectHelper::convertToDict(response);
    EXPECT_FALSE(d.contains("cardType"));
    EXPECT_EQ(d.textOr("approvalCode"), "OWN");
    EXPECT_EQ(d.textOr("currency"), "USD");
    EXPECT_TRUE(d.boolean("approved").value());
    EXPECT_FALSE(d.contains("tip"));
    // The nested Tip's own property lands in the outer dictionary under its own name, in place of
    // a "tip" entry.
    EXPECT_DOUBLE_EQ(d.number("tipAmount").value(), 1.5);
    EXPECT_TRUE(d.object<HostThing>("host").isFound());  // not the SDK's: kept as the object
    EXPECT_FALSE(d.contains("secret"));
    // The five entries are approvalCode, currency, approved, tipAmount and host; the nil cardType
    // adds none and the twice-declared approvalCode counts once.
    EXPECT_EQ(d.size(), 5u);

    response.cardType = "VISA";
    // With no nested object there is nothing to flatten, so neither "tip" nor "tipAmount" may
    // appear.
    response.tip = nullptr;
    const Dictionary again = NSObjectHelper::convertToDict(response);
    EXPECT_EQ(again.textOr("cardType"), "VISA");
    EXPECT_FALSE(again.contains("tipAmount"));
}

// Only the direct superclass is looked at, and only when it is the SDK's.
TEST(NSObjectHelper, ConvertToDict_SubclassFromOtherLibrary_DirectSuperclassOnly) {
    BridgeResponse bridge;
    const Dictionary d = NSObjectHelper::convertToDict(bridge);
    EXPECT_EQ(d.signedInteger("bridgeOnly").value(), 7);
    EXPECT_EQ(d.textOr("approvalCode"), "OWN");   // GatewayResponse, the direct superclass
    EXPECT_FALSE(d.contains("currency"));         // Response is two levels up

    // Passed in directly, a class outside the SDK still has its own values read; its library
    // matters only when it is nested or a superclass.
    EXPECT_EQ(NSObjectHelper::convertToDict(HostThing()).textOr("secret"), "x");
}

// Property lists name the class's own declarations in order; the valued list skips nil.
TEST(NSObjectHelper, ClassProperties_GatewayResponse_OwnInOrder) {
    GatewayResponse response;
    EXPECT_EQ(NSObjectHelper::getAllClassProperties(response),
              (std::vector<std::string>{"cardType", "approvalCode", "tip", "host"}));
    // Nested objects are named here, not flattened, and only the nil cardType drops out.
    EXPECT_EQ(NSObjectHelper::getClassPropertiesWithValues(response),
              (std::vector<std::string>{"approvalCode", "tip", "host"}));
    EXPECT_TRUE(NSObjectHelper::isUserDefinedClass(&GatewayResponse::describedClass()));
    // The answer follows the class's own library: BridgeResponse derives from an SDK class and
    // still gets false.
    EXPECT_FALSE(NSObjectHelper::isUserDefinedClass(&BridgeResponse::describedClass()));
    EXPECT_FALSE(NSObjectHelper::isUserDefinedClass(nullptr));
}
