/*
 * Builds the process's one keyed coder and decides which classes it can write to and read from
 * archives. Four classes have codings written by hand here; the described classes get theirs from
 * their property tables, adjusted by optionsFor(). All registrations run through
 * Registry::addLocked(), which adds the coding, remembers the description, and for transaction
 * classes may also mark the name as archived. The static operations of TVXKeyedCoding only forward
 * to that registry, which the first call creates. A class from another layer has to be registered
 * before objects of it can be coded or looked up.
 */
#include "Trovix/Core/Persistence/TVXKeyedCoding.h"

#include "Platform/Graphics/BezierPath.h"
#include "Platform/Logging/Log.h"
#include "Platform/Records/DescribedObject.h"
#include "Platform/Storage/KeyedCoder.h"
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
#include "Trovix/Core/Response/TVXGatewayResponse.h"
#include "Trovix/Core/Response/TVXMeaningfulError.h"
#include "Trovix/Core/Response/TVXMeaningfulMessage.h"
#include "Trovix/Core/Response/TVXTerminalResponse.h"
#include "Trovix/Core/Transaction/TVXCardTransaction.h"
#include "Trovix/Core/Transaction/TVXEmvTransaction.h"
#include "Trovix/Core/Transaction/TVXReferenceTransaction.h"
#include "Trovix/Core/Transaction/TVXSwipeTransaction.h"
#include "Trovix/Core/Transaction/TVXTransaction.h"
#include "Trovix/Core/Utilities/TVXUtilities.h"

#include <map>
#include <mutex>
#include <stdexcept>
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

// An absent value, one that is not an array of exactly two items, or an item that is no number
// gives no point. A damaged point therefore reads like one that was never set, and decoding goes
// on.
std::optional<Point> pointFrom(const Value* v) {
    if (!v) return std::nullopt;
    const Array* a = v->ifArray();
    if (!a || a->size() != 2) return std::nullopt;
    auto x = (*a)[0].toDouble();
    auto y = (*a)[1].toDouble();
    if (!x || !y) return std::nullopt;
    return Point(*x, *y);
}

KeyedCoder::ClassCoding amountCoding() {
    KeyedCoder::ClassCoding c;
    c.className = "TVXAmount";
    c.type = std::type_index(typeid(TVXAmount));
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
        // The decimal text is the one key an amount cannot do without, because the fallbacks for
        // the other forms are computed from it.
        if (!decimal) {
            if (error) *error = "amount without its decimal value";
            return nullptr;
        }
        auto a = TVXAmount::zero();
        // Each form is set back as it was stored, rounded or not.
        a->setDecimalValue(platform::Decimal::fromString(decimal.value()));
        // The decimal has to be set before these lines, since their fallbacks read it from the new
        // amount. With only a decimalValue of 12.50 in the archive, the double becomes 12.5 and
        // the string is the decimal's own text.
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
    c.type = std::type_index(typeid(platform::BezierPath));
    c.encode = [](const platform::Object& o, const KeyedCoder&, std::string*) -> std::optional<Dictionary> {
        const auto& p = static_cast<const platform::BezierPath&>(o);
        return Dictionary{{"elements", TVXBezierPathExtension::bezierElements(p)}, {"lineWidth", p.lineWidth()}};
    };
    c.decode = [](const Dictionary& d, const KeyedCoder&, std::string*) -> ObjectRef {
        // A path without elements is decoded as one built from an empty list, and a missing width
        // becomes 1.0, so this coding does not report a failure of its own.
        auto path = TVXBezierPathExtension::pathWithElements(d.array("elements").valueOr({}));
        path->setLineWidth(d.number("lineWidth").valueOr(1.0));
        return path;
    };
    return c;
}

KeyedCoder::ClassCoding drawPathCoding() {
    KeyedCoder::ClassCoding c;
    c.className = "TVXDrawPath";
    c.type = std::type_index(typeid(TVXDrawPath));
    c.encode = [](const platform::Object& o, const KeyedCoder&, std::string*) -> std::optional<Dictionary> {
        const auto& step = static_cast<const TVXDrawPath&>(o);
        // Only the points that are set get a key. On reading, a missing key gives an empty point
        // again, so a step with just a start comes back with just a start.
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
    c.type = std::type_index(typeid(TVXSignature));
    // `info` holds any value at all and is not coded.
    c.encode = [](const platform::Object& o, const KeyedCoder& coder, std::string* error) -> std::optional<Dictionary> {
        const auto& s = static_cast<const TVXSignature&>(o);
        Array steps;
        // Null steps are left out, so the stored array may be shorter than the one in memory; the
        // order of the others is kept.
        for (const auto& step : s.signaturePointsArray()) {
            if (step) steps.emplace_back(step);
        }
        Dictionary d{{"signaturePointsArray", steps}, {"signaturePath", s.signaturePath()}};
        if (s.details()) d.set("details", *s.details());
        // The dictionary still holds live objects, the draw steps and the path. Passing it through
        // the coder turns them into their own coded form, which the amount coding does not need
        // because its entries are plain values. The lines after rely on a dictionary coming back
        // as a dictionary.
        auto coded = coder.encode(Value(std::move(d)), error);
        if (!coded) return std::nullopt;
        return *coded->ifDictionary();
    };
    c.decode = [](const Dictionary& d, const KeyedCoder& coder, std::string* error) -> ObjectRef {
        // The reverse of the encoding step: nested records become objects again before any of them
        // is read below. If one cannot be decoded, the whole signature fails.
        auto plain = coder.decode(Value(d), error);
        if (!plain) return nullptr;
        const Dictionary& p = *plain->ifDictionary();
        auto s = std::make_shared<TVXSignature>();
        TVXSignature::Steps steps;
        for (const Value& v : p.array("signaturePointsArray").valueOr({})) {
            // Entries that are not draw steps are skipped rather than failing the signature. An
            // absent path or details text likewise leaves the new signature's own value in place.
            if (auto step = v.objectAs<TVXDrawPath>()) steps.push_back(step);
        }
        s->setSignaturePointsArray(std::move(steps));
        if (auto path = p.object<platform::BezierPath>("signaturePath")) s->setSignaturePath(path.value());
        if (auto details = p.text("details")) s->setDetails(details.value());
        return s;
    };
    return c;
}

// Covers the base class and the classes described as derived from it. The answer decides both
// whether the special options below apply and whether a class may be marked as archived.
bool isTransactionClass(const platform::ClassDescription& description) {
    return description.isKindOf(TVXTransaction::describedClass());
}

// The coding options of a described class: the transaction family leaves out
// what is never stored and restores its card data without side effects.
platform::PropertyTableCoding::Options optionsFor(const platform::ClassDescription& description,
                                                   std::set<std::string> excluded) {
    platform::PropertyTableCoding::Options options;
    options.excludedProperties = std::move(excluded);
    if (!isTransactionClass(description)) return options;
    // Added to the caller's own exclusions, so a registration can leave out more properties but
    // cannot bring these back.
    for (const auto& name : TVXKeyedCoding::transactionPropertiesNotCoded()) options.excludedProperties.insert(name);
    // The reader's record is stored as it was: its entries are not applied
    // again over the fields restored on their own.
    options.restoringSetters["encryptedSwipe"] = [](platform::DescribedObject& o, const Value& v) {
        // The setter goes into the options of each transaction class, swipe or not, so the cast
        // decides here. Another kind of object, or a value that is neither null nor a record, is
        // answered with false.
        auto* swipe = dynamic_cast<TVXSwipeTransaction*>(&o);
        if (!swipe) return false;
        if (v.isNull()) {
            swipe->restoreEncryptedSwipe(std::nullopt);
            return true;
        }
        const Dictionary* record = v.ifDictionary();
        if (!record) return false;
        swipe->restoreEncryptedSwipe(*record);
        return true;
    };
    // A card number restored does not fill the brand again: the brand is
    // restored as it was stored, or stays empty.
    for (const char* name : {"maskedPAN", "cardNumber"}) {
        // The property is looked up once, and the setter keeps a pointer to it. The description of
        // the card class must therefore live as long as the coder does.
        const auto* property = TVXCardTransaction::describedClass().property(name);
        options.restoringSetters[name] = [property](platform::DescribedObject& o, const Value& v) {
            auto* card = dynamic_cast<TVXCardTransaction*>(&o);
            if (!card || !property || !property->set) return false;
            // The brand is saved, the property's normal setter runs, and the brand is put back,
            // even when that setter fails. This makes the order of restoring irrelevant: if the
            // number comes first, the empty brand is put back and the stored one follows; if the
            // brand came first, it survives the number.
            TVXTransaction::Text brand = card->cardType();
            const bool set = property->set(o, v);
            card->setCardType(std::move(brand));
            return set;
        };
    }
    return options;
}

// The registered classes. Kept for the whole process (never destroyed), so
// that a store used while the process exits still finds its codings.
class Registry {
public:
    // The core's own classes only; the reader models, the gateway SDK's
    // responses and the gateway edition's classes come from their layers
    // through the registration operations.
    Registry() : coder_(handCodings()) {
        // Calls addLocked() without taking the mutex, since no other thread can reach the registry
        // while it is being constructed. A core class that is refused throws, so the registry
        // never exists with part of its core classes missing.
        auto add = [this](const platform::ClassDescription& d, std::type_index type, bool archived) {
            std::string error;
            if (!addLocked(d, type, {}, archived, &error)) throw std::logic_error(error);
        };
        // The last argument marks a class as one that can be archived as a whole. The five
        // transaction classes have it; the line items and responses below get a coding only, for
        // use inside other objects.
        add(TVXTransaction::describedClass(), typeid(TVXTransaction), true);
        add(TVXCardTransaction::describedClass(), typeid(TVXCardTransaction), true);
        add(TVXSwipeTransaction::describedClass(), typeid(TVXSwipeTransaction), true);
        add(TVXEmvTransaction::describedClass(), typeid(TVXEmvTransaction), true);
        add(TVXReferenceTransaction::describedClass(), typeid(TVXReferenceTransaction), true);
        add(TVXLineItem::describedClass(), typeid(TVXLineItem), false);
        add(TVXSurchargeLineItem::describedClass(), typeid(TVXSurchargeLineItem), false);
        add(TVXTaxLineItem::describedClass(), typeid(TVXTaxLineItem), false);
        add(TVXTipLineItem::describedClass(), typeid(TVXTipLineItem), false);
        add(TVXTipAdjustmentLineItem::describedClass(), typeid(TVXTipAdjustmentLineItem), false);
        add(TVXFeeLineItem::describedClass(), typeid(TVXFeeLineItem), false);
        add(TVXGatewayResponse::describedClass(), typeid(TVXGatewayResponse), false);
        add(TVXTerminalResponse::describedClass(), typeid(TVXTerminalResponse), false);
        // A terminal response's detail is a message or an error record.
        add(TVXMeaningfulMessage::describedClass(), typeid(TVXMeaningfulMessage), false);
        add(TVXMeaningfulError::describedClass(), typeid(TVXMeaningfulError), false);
    }

    const KeyedCoder& coder() const { return coder_; }

    bool add(const platform::ClassDescription& description, std::type_index type, std::set<std::string> excluded,
             bool archived, std::string* error) {
        std::lock_guard<std::mutex> lock(mutex_);
        return addLocked(description, type, std::move(excluded), archived, error);
    }

    // Answers a copy, so the caller holds nothing that depends on the lock once this returns.
    std::optional<TVXKeyedCoding::ArchivedClass> archivedNamed(const std::string& name) const {
        std::lock_guard<std::mutex> lock(mutex_);
        auto it = archived_.find(name);
        if (it == archived_.end()) return std::nullopt;
        return it->second;
    }

    std::vector<std::string> archivedNames() const {
        std::lock_guard<std::mutex> lock(mutex_);
        std::vector<std::string> names;
        // The map is ordered by key, so the names come out sorted whatever the order of
        // registration.
        for (const auto& entry : archived_) names.push_back(entry.first);
        return names;
    }

    std::vector<const platform::ClassDescription*> described() const {
        std::lock_guard<std::mutex> lock(mutex_);
        std::vector<const platform::ClassDescription*> out;
        for (const auto& entry : described_) out.push_back(entry.second.description);
        return out;
    }

private:
    // The description is kept by address, and addLocked() compares that address, not the content.
    // Whoever registers a class must keep its description alive for the rest of the process.
    struct Entry {
        const platform::ClassDescription* description;
        std::type_index type;
    };

    // These codings go straight into the coder and not into the table of described classes, so
    // describedClasses() does not list them.
    static std::vector<KeyedCoder::ClassCoding> handCodings() {
        return {amountCoding(), signatureCoding(), drawPathCoding(), pathCoding()};
    }

    // The caller must hold the mutex, except in the constructor. Registering the same description
    // and type again succeeds without touching the coding, so the exclusions of the first
    // registration stay in force and those of a repeat are ignored.
    bool addLocked(const platform::ClassDescription& description, std::type_index type, std::set<std::string> excluded,
                   bool archived, std::string* error) {
        const std::string& name = description.name();
        auto known = described_.find(name);
        if (known != described_.end()) {
            if (known->second.description != &description || known->second.type != type) {
                // Tells two clashes apart for the message. A C++ subclass that passes its parent's
                // description arrives with the same address but another type; a different
                // description that uses a known name is the other case.
                const bool borrowed = known->second.description == &description;
                return refuse(error, borrowed ? "class " + name + " is registered for another C++ class: the class " +
                                                    "being registered needs a description of its own"
                                              : "class " + name + " is registered with another description");
            }
        } else {
            if (name.empty()) return refuse(error, "a class without a name cannot be registered");
            // Decoding has to create an object before it can fill it, so a class whose description
            // makes no instance is refused before anything is recorded.
            if (!description.makeInstance()) return refuse(error, name + " cannot be made from an archive");
            std::string why;
            if (!coder_.add(platform::PropertyTableCoding::coding(description, type,
                                                                   optionsFor(description, std::move(excluded))),
                            &why)) {
                return refuse(error, why);
            }
            // Recorded only after the coder has accepted the coding. A refused class stays unknown
            // here and can be registered again later.
            described_.emplace(name, Entry{&description, type});
        }
        // Repeat registrations reach this step too, so a class first registered for coding only
        // can be marked as archived later. A later call without the flag does not take the mark
        // away.
        if (archived && !archived_.count(name)) {
            if (!isTransactionClass(description)) return refuse(error, name + " is no transaction class");
            // The password is handed over as a function, so it is fetched when it is asked for and
            // not fixed at registration.
            archived_.emplace(name, TVXKeyedCoding::ArchivedClass{name, [] { return TVXUtilities::storePassword(); }});
        }
        return true;
    }

    // Logs the reason, fills the error text if the caller wants one, and answers false so that
    // callers can return the result directly.
    static bool refuse(std::string* error, const std::string& why) {
        platform::logError("cannot register " + why, platform::LogSource::method("TVXKeyedCoding", "registerCoding:"));
        if (error) *error = why;
        return false;
    }

    mutable std::mutex mutex_;
    KeyedCoder coder_;
    std::map<std::string, Entry> described_;
    std::map<std::string, TVXKeyedCoding::ArchivedClass> archived_;
};

Registry& registry() {
    // The first call builds the registry, and C++ makes other threads wait until that is done. If
    // the constructor throws, the next call tries again.
    static Registry* instance = new Registry();
    return *instance;
}

}  // namespace

const std::set<std::string>& TVXKeyedCoding::transactionPropertiesNotCoded() {
    static const std::set<std::string> names = {"approved", "CVV2"};
    return names;
}

const platform::KeyedCoder& TVXKeyedCoding::coder() { return registry().coder(); }

// Takes no exclusions from the caller; a transaction class still gets the fixed ones from
// optionsFor(). A description outside the transaction family is answered with false.
bool TVXKeyedCoding::registerArchivedClass(const platform::ClassDescription& description, std::type_index type,
                                           std::string* error) {
    return registry().add(description, type, {}, true, error);
}

bool TVXKeyedCoding::registerCoding(const platform::ClassDescription& description, std::type_index type,
                                    std::set<std::string> excludedProperties, std::string* error) {
    return registry().add(description, type, std::move(excludedProperties), false, error);
}

std::optional<TVXKeyedCoding::ArchivedClass> TVXKeyedCoding::archivedClassNamed(const std::string& className) {
    return registry().archivedNamed(className);
}

// Goes from the object to its coding, and from the coding's class name to the archived entry.
// Having a coding is not enough: a TVXLineItem has one but is not marked as archived, so the
// answer is nothing.
std::optional<TVXKeyedCoding::ArchivedClass> TVXKeyedCoding::archivedClassOf(const platform::Object& object) {
    const auto* coding = coder().codingFor(object);
    if (!coding) return std::nullopt;
    return archivedClassNamed(coding->className);
}

std::vector<std::string> TVXKeyedCoding::archivedClassNames() { return registry().archivedNames(); }

std::vector<const platform::ClassDescription*> TVXKeyedCoding::describedClasses() { return registry().described(); }

}  // namespace trovix
