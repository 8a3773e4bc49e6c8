#include "Trovix/Core/Persistence/TVXKeyedCoding.h"

#include "Platform/Graphics/BezierPath.h"
#include "Platform/Records/DescribedObject.h"
#include "Platform/Storage/PropertyTableCoding.h"
#include "Trovix/Core/Components/TVXAmount.h"
#include "Trovix/Core/Components/TVXBezierPathExtension.h"
#include "Trovix/Core/Components/TVXDrawPath.h"
#include "Trovix/Core/Components/TVXFeeLineItem.h"
#include "Trovix/Core/Components/TVXLineItem.h"
#include "Trovix/Core/Components/TVXSignature.h"
#include "Trovix/Core/Components/TVXSurchargeLineItem.h"
#include "Trovix/Core/Components/TVXTaxLineItem.h"
#include "Trovix/Core/Components/TVXTipAdjustmentLineItem.h"
#include "Trovix/Core/Components/TVXTipLineItem.h"
#include "Trovix/Core/Reader/TVXDEROVDevice.h"
#include "Trovix/Core/Reader/TVXOrrin.h"
#include "Trovix/Core/Reader/TVXOrrinZR2.h"
#include "Trovix/Core/Reader/TrovixCardReader.h"
#include "Trovix/Core/Response/TVXGatewayResponse.h"
#include "Trovix/Core/Response/TVXTerminalResponse.h"
#include "Trovix/Core/Transaction/TVXCardTransaction.h"
#include "Trovix/Core/Transaction/TVXEmvTransaction.h"
#include "Trovix/Core/Transaction/TVXReferenceTransaction.h"
#include "Trovix/Core/Transaction/TVXSwipeTransaction.h"
#include "Trovix/Core/Transaction/TVXTransaction.h"
#include "Trovix/Core/Utilities/TVXUtilities.h"

#include <typeinfo>

namespace trovix {

namespace {

using platform::Array;
using platform::Dictionary;
using platform::KeyedCoder;
using platform::ObjectRef;
using platform::Point;
using platform::Value;

// A point (a structure) is coded as the value [x, y].
Value pointValue(const Point& p) { return Value(Array{p.x, p.y}); }

std::optional<Point> pointFrom(const Value* v) {
    if (!v) return std::nullopt;
    const Array* a = v->ifArray();
    if (!a || a->size() != 2) return std::nullopt;
    auto x = (*a)[0].toDouble();
    auto y = (*a)[1].toDouble();
    if (!x || !y) return std::nullopt;
    return Point(*x, *y);
}

template <class T>
bool isExactly(const platform::Object& o) {
    return typeid(o) == typeid(T);
}

KeyedCoder::ClassCoding amountCoding() {
    KeyedCoder::ClassCoding c;
    c.className = "TVXAmount";
    c.isInstance = isExactly<TVXAmount>;
    c.encode = [](const platform::Object& o, const KeyedCoder&, std::string*) -> std::optional<Dictionary> {
        const auto& a = static_cast<const TVXAmount&>(o);
        // The decimal is kept as its exact text, which reads back as the same value.
        return Dictionary{{"stringValue", a.stringValue()},
                          {"doubleValue", a.doubleValue()},
                          {"decimalValue", a.decimalValue().toString()},
                          {"isPercentageType", a.isPercentageType()}};
    };
    c.decode = [](const Dictionary& d, const KeyedCoder&, std::string* error) -> ObjectRef {
        auto decimal = d.text("decimalValue");
        if (!decimal) {
            if (error) *error = "amount without its decimal value";
            return nullptr;
        }
        auto a = TVXAmount::zero();
        // Each form is set back as it was stored, rounded or not.
        a->setDecimalValue(platform::Decimal::fromString(decimal.value()));
        a->setDoubleValue(d.number("doubleValue").valueOr(a->decimalValue().toDouble()));
        a->setStringValue(d.text("stringValue").valueOr(a->decimalValue().toString()));
        a->setIsPercentageType(d.boolean("isPercentageType").valueOr(false));
        return a;
    };
    return c;
}

KeyedCoder::ClassCoding pathCoding() {
    KeyedCoder::ClassCoding c;
    c.className = "BezierPath";
    c.isInstance = isExactly<platform::BezierPath>;
    c.encode = [](const platform::Object& o, const KeyedCoder&, std::string*) -> std::optional<Dictionary> {
        const auto& p = static_cast<const platform::BezierPath&>(o);
        return Dictionary{{"elements", TVXBezierPathExtension::bezierElements(p)}, {"lineWidth", p.lineWidth()}};
    };
    c.decode = [](const Dictionary& d, const KeyedCoder&, std::string*) -> ObjectRef {
        auto path = TVXBezierPathExtension::pathWithElements(d.array("elements").valueOr({}));
        path->setLineWidth(d.number("lineWidth").valueOr(1.0));
        return path;
    };
    return c;
}

KeyedCoder::ClassCoding drawPathCoding() {
    KeyedCoder::ClassCoding c;
    c.className = "TVXDrawPath";
    c.isInstance = isExactly<TVXDrawPath>;
    c.encode = [](const platform::Object& o, const KeyedCoder&, std::string*) -> std::optional<Dictionary> {
        const auto& step = static_cast<const TVXDrawPath&>(o);
        Dictionary d;
        if (step.start()) d.set("start", pointValue(*step.start()));
        if (step.move()) d.set("move", pointValue(*step.move()));
        if (step.end()) d.set("end", pointValue(*step.end()));
        return d;
    };
    c.decode = [](const Dictionary& d, const KeyedCoder&, std::string*) -> ObjectRef {
        auto step = std::make_shared<TVXDrawPath>();
        step->setStart(pointFrom(d.get("start")));
        step->setMove(pointFrom(d.get("move")));
        step->setEnd(pointFrom(d.get("end")));
        return step;
    };
    return c;
}

KeyedCoder::ClassCoding signatureCoding() {
    KeyedCoder::ClassCoding c;
    c.className = "TVXSignature";
    c.isInstance = isExactly<TVXSignature>;
    // `info` holds any value at all and is not coded.
    c.encode = [](const platform::Object& o, const KeyedCoder& coder, std::string* error) -> std::optional<Dictionary> {
        const auto& s = static_cast<const TVXSignature&>(o);
        Array steps;
        for (const auto& step : s.signaturePointsArray()) {
            if (step) steps.emplace_back(step);
        }
        Dictionary d{{"signaturePointsArray", steps}, {"signaturePath", s.signaturePath()}};
        if (s.details()) d.set("details", *s.details());
        auto coded = coder.encode(Value(std::move(d)), error);
        if (!coded) return std::nullopt;
        return *coded->ifDictionary();
    };
    c.decode = [](const Dictionary& d, const KeyedCoder& coder, std::string* error) -> ObjectRef {
        auto plain = coder.decode(Value(d), error);
        if (!plain) return nullptr;
        const Dictionary& p = *plain->ifDictionary();
        auto s = std::make_shared<TVXSignature>();
        TVXSignature::Steps steps;
        for (const Value& v : p.array("signaturePointsArray").valueOr({})) {
            if (auto step = v.objectAs<TVXDrawPath>()) steps.push_back(step);
        }
        s->setSignaturePointsArray(std::move(steps));
        if (auto path = p.object<platform::BezierPath>("signaturePath")) s->setSignaturePath(path.value());
        if (auto details = p.text("details")) s->setDetails(details.value());
        return s;
    };
    return c;
}

std::vector<KeyedCoder::ClassCoding> allCodings() {
    using platform::PropertyTableCoding;
    const std::set<std::string>& card = TVXKeyedCoding::transactionPropertiesNotCoded();
    return {
        PropertyTableCoding::coding(TVXTransaction::describedClass(), card),
        PropertyTableCoding::coding(TVXCardTransaction::describedClass(), card),
        PropertyTableCoding::coding(TVXSwipeTransaction::describedClass(), card),
        PropertyTableCoding::coding(TVXEmvTransaction::describedClass(), card),
        PropertyTableCoding::coding(TVXReferenceTransaction::describedClass(), card),
        PropertyTableCoding::coding(TVXLineItem::describedClass()),
        PropertyTableCoding::coding(TVXSurchargeLineItem::describedClass()),
        PropertyTableCoding::coding(TVXTaxLineItem::describedClass()),
        PropertyTableCoding::coding(TVXTipLineItem::describedClass()),
        PropertyTableCoding::coding(TVXTipAdjustmentLineItem::describedClass()),
        PropertyTableCoding::coding(TVXFeeLineItem::describedClass()),
        PropertyTableCoding::coding(TVXGatewayResponse::describedClass()),
        PropertyTableCoding::coding(TVXTerminalResponse::describedClass()),
        PropertyTableCoding::coding(TrovixCardReader::describedClass()),
        PropertyTableCoding::coding(TVXDEROVDevice::describedClass()),
        PropertyTableCoding::coding(TVXOrrin::describedClass()),
        PropertyTableCoding::coding(TVXOrrinZR2::describedClass()),
        amountCoding(),
        signatureCoding(),
        drawPathCoding(),
        pathCoding(),
    };
}

const std::vector<TVXKeyedCoding::ArchivedClass>& archivedClasses() {
    static const std::vector<TVXKeyedCoding::ArchivedClass> table = [] {
        auto storePassword = [] { return TVXUtilities::storePassword(); };
        std::vector<TVXKeyedCoding::ArchivedClass> t;
        for (const char* name : {"TVXTransaction", "TVXCardTransaction", "TVXSwipeTransaction", "TVXEmvTransaction",
                                 "TVXReferenceTransaction"}) {
            t.push_back({name, storePassword});
        }
        return t;
    }();
    return table;
}

}  // namespace

const std::set<std::string>& TVXKeyedCoding::transactionPropertiesNotCoded() {
    static const std::set<std::string> names = {"approved", "CVV2"};
    return names;
}

const platform::KeyedCoder& TVXKeyedCoding::coder() {
    static const platform::KeyedCoder instance(allCodings());
    return instance;
}

const TVXKeyedCoding::ArchivedClass* TVXKeyedCoding::archivedClassNamed(const std::string& className) {
    for (const auto& entry : archivedClasses()) {
        if (entry.className == className) return &entry;
    }
    return nullptr;
}

const TVXKeyedCoding::ArchivedClass* TVXKeyedCoding::archivedClassOf(const platform::Object& object) {
    const auto* coding = coder().codingFor(object);
    return coding ? archivedClassNamed(coding->className) : nullptr;
}

}  // namespace trovix
