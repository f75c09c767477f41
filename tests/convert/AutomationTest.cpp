// Late binding: members by name in any letter case, positional and named arguments, value
// conversions, and object creation by program identifier.
#include "office/Automation.h"

#include <gtest/gtest.h>

#include "TestUtil.h"

namespace tevrano::automation {
namespace {

// A small class: a property, a read-only property and a method with named parameters.
class Recorder : public Object {
  public:
    // The property and method handlers capture this, so they work on the recorder they were
    // registered by and must not outlive it.
    Recorder() {
        // Both directions pass through Value: the setter converts with ToInt32, so what does not
        // convert to a 32-bit number throws before level changes.
        AddProperty(
            "Level", [this](const Bound&) { return Value(level); },
            [this](const Value& v) { level = v.ToInt32(); });
        // With no setter the property is read-only, which the Put of "Name" in
        // BadCallsFailWithADescription relies on.
        AddProperty("Name", [](const Bound&) { return Value("recorder"); });
        // The 2 says how many leading parameters must be given: FileName and FilterName are
        // required, ScaleWidth may be left out.
        AddMethod("Export", {"FileName", "FilterName", "ScaleWidth"}, 2, [this](const Bound& a) {
            seen = a;
            // The size counts parameter slots, not the arguments written in the call: two named
            // arguments still give 3, as the omitted ScaleWidth has an empty slot.
            return Value(std::int32_t{static_cast<std::int32_t>(a.size())});
        });
    }
    std::string ClassName() const override { return "Recorder"; }
    std::int32_t level = 0;
    // The arguments of the latest Export, in the order the parameters were declared; a later call
    // overwrites them.
    Bound seen;
};

TEST(Automation, MembersAreFoundInAnyLetterCase) {
    Recorder r;
    r.Put("LEVEL", Value(std::int32_t{7}));
    EXPECT_EQ(r.level, 7);
    EXPECT_EQ(r.Get("level").ToInt32(), 7);
    EXPECT_EQ(r.Get("lEvEl").ToInt32(), 7);
    EXPECT_TRUE(r.HasMember("export"));
    // A name must match as a whole; one extra letter makes it another member.
    EXPECT_FALSE(r.HasMember("exports"));
}

TEST(Automation, NamedAndPositionalArgumentsBindToParameters) {
    Recorder r;
    // The names come in the reverse of the declared order, so the checks below show that a slot is
    // chosen by name and not by position.
    r.Call("export", {{"filtername", "jpg"}, {"FILENAME", "/a.jpg"}});
    ASSERT_EQ(r.seen.size(), 3u);
    EXPECT_EQ(r.seen[0].ToString(), "/a.jpg");
    EXPECT_EQ(r.seen[1].ToString(), "jpg");
    EXPECT_TRUE(r.seen[2].IsEmpty());

    // The positional value takes slot 0, and the two named ones go to slots 2 and 1, again
    // whatever their order in the call.
    r.Call("Export", {Value("/b.jpg"), {"ScaleWidth", Value::Int16(720)}, {"FilterName", "png"}});
    EXPECT_EQ(r.seen[0].ToString(), "/b.jpg");
    EXPECT_EQ(r.seen[1].ToString(), "png");
    EXPECT_EQ(r.seen[2].ToInt16(), 720);
}

TEST(Automation, BadCallsFailWithADescription) {
    Recorder r;
    struct Case {
        const char* what;
        std::function<void()> call;
        const char* message;
    };
    const Case cases[] = {
        {"unknown member", [&] { r.Get("Colour"); }, "doesn't support this property or method"},
        {"unknown named argument",
         [&] {
             // "File" is the beginning of "FileName", but a shortened name is not accepted.
             r.Call("Export", {{"File", "x"}, {"FilterName", "y"}});
         },
         "named argument not found: File"},
        {"required argument missing",
         [&] {
             // One argument short of the two required; the message names the first parameter left
             // without a value.
             r.Call("Export", {{"FileName", "x"}});
         },
         "argument not optional: FilterName"},
        {"too many positional",
         [&] {
             r.Call("Export", {Value("a"), Value("b"), Value("c"), Value("d")});
         },
         "wrong number of arguments"},
        {"positional after named",
         [&] {
             r.Call("Export", {{"FileName", "a"}, Value("b")});
         },
         "positional argument follows a named one"},
        {"given twice",
         [&] {
             // The positional "a" has already filled slot 0 when "filename" asks for it, so the
             // clash is found in spite of the letter case.
             r.Call("Export", {Value("a"), {"filename", "b"}, {"FilterName", "c"}});
         },
         "argument given twice"},
        {"read-only property", [&] { r.Put("Name", Value("x")); }, "cannot be set"},
        {"method as property", [&] { r.Put("Export", Value("x")); }, "cannot be set"},
    };
    for (const Case& c : cases) {
        try {
            c.call();
            ADD_FAILURE() << c.what << ": no failure";
        } catch (const AutomationError& e) {
            // A part of the text is enough, so the wording around it may change without breaking
            // the case.
            EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos)
                << c.what << ": " << e.what();
        }
    }
}

TEST(Automation, ValuesConvertAsLateBindingDoes) {
    EXPECT_EQ(Value("720").ToInt16(), 720);
    EXPECT_EQ(Value(" 540 ").ToInt16(), 540);
    EXPECT_EQ(Value(2.5).ToInt16(), 2);  // halves go to the even neighbour
    EXPECT_EQ(Value(3.5).ToInt16(), 4);
    EXPECT_EQ(Value("-32768").ToInt16(), -32768);
    EXPECT_EQ(Value(std::int32_t{100}).ToString(), "100");
    EXPECT_TRUE(Value::Bool(true).ToBool());
    // True is -1 as a number, all sixteen bits set, and not 1.
    EXPECT_EQ(Value::Bool(true).ToInt16(), -1);
    // One above the largest 16-bit value, 32767, while -32768 above still fits.
    EXPECT_THROW(Value("32768").ToInt16(), AutomationError);
    // The last character is the letter O, so the text is refused as a whole and not read as 72.
    EXPECT_THROW(Value("72O").ToInt16(), AutomationError);
    EXPECT_THROW(Value("").ToInt16(), AutomationError);
    EXPECT_THROW(Value("0x10").ToInt16(), AutomationError);
    EXPECT_THROW(Value("inf").ToInt32(), AutomationError);
    EXPECT_THROW(Value(std::int32_t{1}).ToObject(), AutomationError);
    try {
        // The throw itself is asserted above; this call is repeated to get at the text of the
        // exception.
        Value("32768").ToInt16();
    } catch (const AutomationError& e) {
        EXPECT_STREQ(e.what(), "Overflow");
    }
}

TEST(Automation, ObjectsAreCreatedByProgramIdentifierInAnyCase) {
    // CreateObject below is handed nothing but the name, so the registration lives outside this
    // test's own objects.
    RegisterClass("Test.Recorder", [] { return std::make_shared<Recorder>(); });
    ObjectPtr o = CreateObject("test.RECORDER");
    ASSERT_TRUE(o);
    EXPECT_EQ(o->ClassName(), "Recorder");
    EXPECT_THROW(CreateObject("no.such.class"), AutomationError);
}

TEST(Automation, PowerPointCannotBeCreatedWithoutOfficeOnPath) {
    test::TempDir empty;
    // PATH now names one empty folder, so no soffice can be found there even on a machine that has
    // one installed.
    test::ScopedEnv path("PATH", empty.path());
    try {
        CreateObject("PowerPoint.Application");
        FAIL() << "created without soffice";
    } catch (const AutomationError& e) {
        EXPECT_NE(std::string(e.what()).find("soffice"), std::string::npos) << e.what();
    }
}

}  // namespace
}  // namespace tevrano::automation
