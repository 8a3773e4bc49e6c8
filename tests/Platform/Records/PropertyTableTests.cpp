/*
 * Checks that C++ properties can be set and read by name through class descriptions. Root, Middle
 * and Outer form one inheritance chain whose descriptions are linked in the same way, while Leaf
 * stands apart as the class of an object property. The first tests write through setValueForKey
 * and read back through the typed getters, which shows both that a fitting value arrived and that
 * a refused one changed nothing. The later test inspects the descriptions themselves: order,
 * kinds, overrides, ancestry and making instances.
 */
#include "Platform/Records/KeyValueObject.h"
#include "Platform/Records/PropertyTable.h"

#include <gtest/gtest.h>

using namespace platform;

namespace {

// The underlying type is unsigned, so the table files such a property as PropertyKind::Unsigned
// and the number 1u set by key arrives as Green.
enum class Colour : std::uint64_t { Red = 0, Green = 1 };

// Unrelated to Root, so that a Root can serve as the wrong class for Middle's "leaf" property.
class Leaf : public KeyValueObject {
public:
    const ClassDescription& classDescription() const override { return describedClass(); }
    static const ClassDescription& describedClass() {
        // A function-local static is built on the first call and lives on, so references and
        // pointers to the description stay valid. The null last argument marks a class with no
        // described parent.
        static const ClassDescription table = PropertyTable<Leaf>("Leaf", "Trovix", nullptr)
                                                  .property("leafNote", &Leaf::leafNote, &Leaf::setLeafNote)
                                                  .build();
        return table;
    }
    const std::optional<std::string>& leafNote() const { return leafNote_; }
    void setLeafNote(std::optional<std::string> v) { leafNote_ = std::move(v); }

private:
    std::optional<std::string> leafNote_;
};

class Root : public KeyValueObject {
public:
    // The virtual form answers for the object's run-time class; the static form needs no object,
    // which is how a subclass names its parent's description.
    const ClassDescription& classDescription() const override { return describedClass(); }
    static const ClassDescription& describedClass() {
        static const ClassDescription table = PropertyTable<Root>("Root", "Trovix", nullptr)
                                                  .property("rootText", &Root::rootText, &Root::setRootText)
                                                  .property("count", &Root::count, &Root::setCount)
                                                  .build();
        return table;
    }
    const std::optional<std::string>& rootText() const { return rootText_; }
    // The optional parameter lets a null set by key clear the text, which the plain integer of
    // setCount has no way to express.
    void setRootText(std::optional<std::string> v) { rootText_ = std::move(v); }
    std::uint64_t count() const { return count_; }
    void setCount(std::uint64_t v) { count_ = v; }

private:
    std::optional<std::string> rootText_;
    std::uint64_t count_ = 0;
};

class Middle : public Root {
public:
    const ClassDescription& classDescription() const override { return describedClass(); }
    static const ClassDescription& describedClass() {
        // Asking for Root's description here builds it first if needed, so the parent link never
        // depends on the order in which the tables are used.
        static const ClassDescription table =
            PropertyTable<Middle>("Middle", "Trovix", &Root::describedClass())
                .property("flag", &Middle::flag, &Middle::setFlag)
                .property("colour", &Middle::colour, &Middle::setColour)
                .property("when", &Middle::when, &Middle::setWhen)
                .property("leaf", &Middle::leaf, &Middle::setLeaf)
                .property("names", &Middle::names, &Middle::setNames)
                .property("anything", &Middle::anything, &Middle::setAnything)
                .readOnly("kind", &Middle::kind)
                .factory([] { return std::make_shared<Middle>(); })
                .build();
        return table;
    }
    bool flag() const { return flag_; }
    void setFlag(bool v) { flag_ = v; }
    Colour colour() const { return colour_; }
    void setColour(Colour v) { colour_ = v; }
    const std::optional<Date>& when() const { return when_; }
    void setWhen(std::optional<Date> v) { when_ = v; }
    const std::shared_ptr<Leaf>& leaf() const { return leaf_; }
    void setLeaf(std::shared_ptr<Leaf> v) { leaf_ = std::move(v); }
    const std::vector<std::string>& names() const { return names_; }
    void setNames(std::vector<std::string> v) { names_ = std::move(v); }
    const Value& anything() const { return anything_; }
    void setAnything(Value v) { anything_ = std::move(v); }
    // Registered through readOnly with a getter alone, so it can be read by key but a write is
    // refused.
    std::string kind() const { return "middle"; }

    // Records the keys that reach the hook below, so a test can tell an unknown key from a value
    // that was merely refused.
    std::vector<std::string> undefinedKeys;
    void setValueForUndefinedKey(const Value&, const std::string& key) override { undefinedKeys.push_back(key); }

private:
    bool flag_ = false;
    Colour colour_ = Colour::Red;
    std::optional<Date> when_;
    std::shared_ptr<Leaf> leaf_;
    std::vector<std::string> names_;
    Value anything_;
};

// A subclass from outside the SDK that declares a name of its ancestors again.
class Outer : public Middle {
public:
    const ClassDescription& classDescription() const override { return describedClass(); }
    static const ClassDescription& describedClass() {
        // Pairs the getter inherited from Root with a setter of its own, so the override shows
        // when the property is written by key.
        static const ClassDescription table =
            PropertyTable<Outer>("Outer", "HostApp", &Middle::describedClass())
                .property("rootText", &Outer::rootText, &Outer::setOuterText)
                .build();
        return table;
    }
    // Stores through Root's setter, so the inherited getter sees the result. An absent value is
    // passed on without the prefix and still clears the text.
    void setOuterText(std::optional<std::string> v) { setRootText(v ? "outer:" + *v : v); }
};

}  // namespace

// Setting by name reaches own and inherited properties; unknown keys and values
// of the wrong kind change nothing.
TEST(PropertyTable, SetValueForKey_KnownUnknownAndWrongKind_SetsOnlyFitting) {
    Middle m;
    // Declared by Root, so the key is found only by following the parent link from Middle's table.
    EXPECT_TRUE(m.setValueForKey("hello", "rootText"));
    // A plain int fits an unsigned property as long as it is not negative; -1 is refused further
    // down.
    EXPECT_TRUE(m.setValueForKey(7, "count"));
    EXPECT_TRUE(m.setValueForKey(true, "flag"));
    EXPECT_TRUE(m.setValueForKey(1u, "colour"));
    EXPECT_TRUE(m.setValueForKey(Array{"a", "b"}, "names"));
    EXPECT_FALSE(m.setValueForKey("x", "noSuchKey"));
    EXPECT_FALSE(m.setValueForKey(5, "rootText"));        // a number into a text
    EXPECT_FALSE(m.setValueForKey(-1, "count"));          // negative into unsigned
    EXPECT_FALSE(m.setValueForKey("x", "kind"));          // read-only
    // One element of the wrong kind refuses the whole list; "a" is not stored on its own.
    EXPECT_FALSE(m.setValueForKey(Array{"a", 1}, "names"));

    // These values were set before the refused calls, so they also prove that a refusal leaves the
    // old value: count is still 7 after -1.
    EXPECT_EQ(m.rootText(), "hello");
    EXPECT_EQ(m.count(), 7u);
    EXPECT_TRUE(m.flag());
    EXPECT_EQ(m.colour(), Colour::Green);
    EXPECT_EQ(m.names(), (std::vector<std::string>{"a", "b"}));
    // Only the unknown key reached the hook. Wrong kinds and the read-only "kind" were refused
    // without it.
    EXPECT_EQ(m.undefinedKeys, (std::vector<std::string>{"noSuchKey"}));
    EXPECT_EQ(m.valueForKey("kind"), Value("middle"));
    // Reading an unknown key gives a null value.
    EXPECT_TRUE(m.valueForKey("noSuchKey").isNull());

    // Null clears what can be absent and is refused by a scalar.
    EXPECT_TRUE(m.setValueForKey(Value(), "rootText"));
    EXPECT_FALSE(m.rootText().has_value());
    EXPECT_FALSE(m.setValueForKey(Value(), "count"));
    EXPECT_EQ(m.count(), 7u);
}

// Object properties take only objects of their class.
TEST(PropertyTable, SetValueForKey_ObjectProperty_ChecksClass) {
    Middle m;
    auto leaf = std::make_shared<Leaf>();
    EXPECT_TRUE(m.setValueForKey(Value(leaf), "leaf"));
    // Compares pointers: the property holds the very object passed in, not a copy.
    EXPECT_EQ(m.leaf(), leaf);
    // Root is a KeyValueObject too, so being an object is not enough; the class must fit.
    EXPECT_FALSE(m.setValueForKey(Value(std::make_shared<Root>()), "leaf"));
    EXPECT_EQ(m.leaf(), leaf);
}

// The table keeps each property's kind and declared class for a keyed coder, ancestors
// first, and a redeclared name keeps its place with the subclass's entry.
TEST(PropertyTable, AllProperties_Chain_KeepsOrderKindsAndOverrides) {
    const ClassDescription& outer = Outer::describedClass();
    std::vector<std::string> names;
    for (const ClassDescription::Property* p : outer.allProperties()) names.push_back(p->name);
    // Root declares two names, Middle seven and Outer one, yet nine come out, because Outer's
    // "rootText" takes over Root's first place.
    EXPECT_EQ(names, (std::vector<std::string>{"rootText", "count", "flag", "colour", "when", "leaf", "names",
                                               "anything", "kind"}));

    const ClassDescription& middle = Middle::describedClass();
    // lookUpProperty climbs to the ancestors, so Middle's description answers for Root's "count".
    EXPECT_EQ(middle.lookUpProperty("count")->type, PropertyType(PropertyKind::Unsigned));
    EXPECT_EQ(middle.lookUpProperty("colour")->type, PropertyType(PropertyKind::Unsigned));
    EXPECT_EQ(middle.lookUpProperty("when")->type, PropertyType(PropertyKind::Date));
    EXPECT_EQ(middle.lookUpProperty("leaf")->type.kind, PropertyKind::Object);
    // The entry keeps the function that returns Leaf's description, not the address of the
    // description.
    EXPECT_EQ(middle.lookUpProperty("leaf")->declaredClass, &Leaf::describedClass);
    EXPECT_EQ(middle.lookUpProperty("leaf")->declaredClassName(), "Leaf");
    EXPECT_EQ(middle.lookUpProperty("count")->declaredClass, nullptr);
    EXPECT_EQ(middle.property("count"), nullptr);  // own properties only
    EXPECT_EQ(middle.lookUpProperty("names")->type, PropertyType(PropertyKind::Array));
    EXPECT_FALSE(middle.lookUpProperty("anything")->type.isCodable());
    EXPECT_TRUE(middle.lookUpProperty("kind")->isReadOnly());
    // Kinship runs upwards only: Outer is a kind of Root through Middle, but not the reverse.
    EXPECT_TRUE(outer.isKindOf(Root::describedClass()));
    EXPECT_FALSE(Root::describedClass().isKindOf(outer));
    // The factory's result comes back as a base pointer, so the cast checks that a real Middle was
    // made.
    EXPECT_NE(std::dynamic_pointer_cast<Middle>(middle.makeInstance()), nullptr);
    // Root's table has no factory, which gives a null pointer.
    EXPECT_EQ(Root::describedClass().makeInstance(), nullptr);

    Outer o;
    // The object's own class decides the entry: "x" goes through setOuterText and is stored as
    // "outer:x".
    o.setValueForKey("x", "rootText");
    EXPECT_EQ(o.rootText(), "outer:x");
}
