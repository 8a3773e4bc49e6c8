#include "Platform/Storage/KeyedArchive.h"
#include "Platform/Storage/KeyedCoder.h"

#include <gtest/gtest.h>

using namespace platform;

namespace {

struct Point2 : Object {
    long long x = 0;
    long long y = 0;
};

struct Shape : Object {
    std::string name;
    std::vector<std::shared_ptr<Point2>> points;
    std::shared_ptr<Shape> child;
};

struct Stranger : Object {};

KeyedCoder makeCoder() {
    KeyedCoder::ClassCoding point;
    point.className = "Point2";
    point.isInstance = [](const Object& o) { return typeid(o) == typeid(Point2); };
    point.encode = [](const Object& o, const KeyedCoder&, std::string*) -> std::optional<Dictionary> {
        auto& p = static_cast<const Point2&>(o);
        return Dictionary{{"x", p.x}, {"y", p.y}};
    };
    point.decode = [](const Dictionary& d, const KeyedCoder&, std::string*) -> ObjectRef {
        auto p = std::make_shared<Point2>();
        p->x = d.signedInteger("x").valueOr(0);
        p->y = d.signedInteger("y").valueOr(0);
        return p;
    };
    KeyedCoder::ClassCoding shape;
    shape.className = "Shape";
    shape.isInstance = [](const Object& o) { return typeid(o) == typeid(Shape); };
    shape.encode = [](const Object& o, const KeyedCoder& coder, std::string* error) -> std::optional<Dictionary> {
        auto& s = static_cast<const Shape&>(o);
        Array points;
        for (const auto& p : s.points) points.emplace_back(p);
        Dictionary d{{"name", s.name}, {"points", points}};
        if (s.child) d.set("child", s.child);
        auto coded = coder.encode(Value(d), error);
        if (!coded) return std::nullopt;
        return *coded->ifDictionary();
    };
    shape.decode = [](const Dictionary& d, const KeyedCoder& coder, std::string* error) -> ObjectRef {
        auto plain = coder.decode(Value(d), error);
        if (!plain) return nullptr;
        const Dictionary& p = *plain->ifDictionary();
        auto s = std::make_shared<Shape>();
        s->name = p.textOr("name");
        for (const Value& v : p.array("points").valueOr({})) s->points.push_back(v.objectAs<Point2>());
        s->child = p.object<Shape>("child").valueOr(nullptr);
        return s;
    };
    return KeyedCoder({point, shape});
}

}  // namespace

// Nested objects and lists of objects go through an archive and come back as objects of their classes.
TEST(KeyedCoder, RoundTrip_NestedObjects_RebuiltThroughArchive) {
    KeyedCoder coder = makeCoder();
    auto shape = std::make_shared<Shape>();
    shape->name = "outer";
    shape->points = {std::make_shared<Point2>(), std::make_shared<Point2>()};
    shape->points[1]->x = 3;
    shape->points[1]->y = -4;
    shape->child = std::make_shared<Shape>();
    shape->child->name = "inner";

    auto coded = coder.encodeObject(*shape);
    ASSERT_TRUE(coded);
    auto data = KeyedArchive::archivedData(Value(coded));
    ASSERT_TRUE(data);
    auto tree = KeyedArchive::unarchive(*data);
    ASSERT_TRUE(tree);
    auto back = coder.decode(*tree);
    ASSERT_TRUE(back);
    auto s = back->objectAs<Shape>();
    ASSERT_TRUE(s);
    EXPECT_EQ(s->name, "outer");
    ASSERT_EQ(s->points.size(), 2u);
    EXPECT_EQ(s->points[1]->x, 3);
    EXPECT_EQ(s->points[1]->y, -4);
    ASSERT_TRUE(s->child);
    EXPECT_EQ(s->child->name, "inner");
}

// A class name outside the coder's set is never rebuilt, wherever it stands; an unknown live object is not written.
TEST(KeyedCoder, UnknownClass_EitherWay_Refused) {
    KeyedCoder coder = makeCoder();
    std::string error;
    EXPECT_FALSE(coder.decode(Value(CodedObject::make("SomethingElse", {})), &error));
    EXPECT_NE(error.find("SomethingElse"), std::string::npos);
    auto nested = CodedObject::make("Shape", Dictionary{{"child", CodedObject::make("Evil", {})}});
    EXPECT_FALSE(coder.decode(Value(Array{Value(nested)})));

    error.clear();
    EXPECT_FALSE(coder.encode(Value(Dictionary{{"x", std::make_shared<Stranger>()}}), &error));
    EXPECT_FALSE(error.empty());
}

// An object graph with a cycle ends in an error, not in endless recursion.
TEST(KeyedCoder, Encode_Cycle_FailsBounded) {
    KeyedCoder coder = makeCoder();
    auto a = std::make_shared<Shape>();
    a->child = a;
    std::string error;
    EXPECT_FALSE(coder.encodeObject(*a, &error));
    EXPECT_FALSE(error.empty());
    a->child.reset();
}

// Two codings under one class name are a programming error.
TEST(KeyedCoder, Construct_DuplicateClassName_Throws) {
    KeyedCoder::ClassCoding c;
    c.className = "Twice";
    EXPECT_THROW(KeyedCoder({c, c}), std::logic_error);
}

// An object reached twice is written once and rebuilt once: the restored graph shares it as the live one did.
TEST(KeyedCoder, RoundTrip_SharedObject_StaysShared) {
    KeyedCoder coder = makeCoder();
    auto shape = std::make_shared<Shape>();
    auto p = std::make_shared<Point2>();
    p->x = 7;
    shape->points = {p, p, std::make_shared<Point2>()};
    auto coded = coder.encodeObject(*shape);
    ASSERT_TRUE(coded);
    auto data = KeyedArchive::archivedData(Value(coded));
    ASSERT_TRUE(data);
    EXPECT_EQ((*data)[4], KeyedArchive::kSharedObjectsFormatVersion);
    auto back = coder.decode(*KeyedArchive::unarchive(*data));
    ASSERT_TRUE(back);
    auto s = back->objectAs<Shape>();
    ASSERT_EQ(s->points.size(), 3u);
    EXPECT_EQ(s->points[0], s->points[1]);
    EXPECT_NE(s->points[0], s->points[2]);
    EXPECT_EQ(s->points[0]->x, 7);
}

// A coding given with a C++ type takes only objects of exactly that type: a subclass is refused, named in the error.
TEST(KeyedCoder, Encode_SubclassOfTypedCoding_RefusedNamingTheClass) {
    struct Point3 : Point2 {};
    KeyedCoder::ClassCoding point;
    point.className = "Point2";
    point.type = std::type_index(typeid(Point2));
    point.encode = [](const Object&, const KeyedCoder&, std::string*) -> std::optional<Dictionary> {
        return Dictionary{};
    };
    KeyedCoder coder({point});
    EXPECT_TRUE(coder.encodeObject(Point2()));
    std::string error;
    EXPECT_FALSE(coder.encodeObject(Point3(), &error));
    EXPECT_NE(error.find("Point3"), std::string::npos) << error;

    // A second coding for a name or a type already taken is refused; a new one is added.
    KeyedCoder::ClassCoding again = point;
    again.className = "Other";
    EXPECT_FALSE(coder.add(again, &error));
    again.type = std::type_index(typeid(Point3));
    EXPECT_TRUE(coder.add(again));
    EXPECT_TRUE(coder.encodeObject(Point3()));
}
