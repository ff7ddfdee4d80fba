/*
 * Checks the value objects that tree cells hold, mostly through pointers to their common base. A
 * table compares the type number and text of each kind, with the float texts showing how digits
 * are cut. Equality is then tried across same kinds, different kinds, the plain base and null
 * pointers. The last test deletes a derived value through the base, as the owner of a value list
 * does.
 */
#include "libWindow/TreeElementValue.h"

#include <gtest/gtest.h>
#include <memory>

using namespace Lumivex::Window;

TEST(TreeElementValue, TypesAndTexts)
{
    struct Case
    {
        std::shared_ptr<CTreeElementValue> value;
        int type;
        const char* text;
    };
    // Float digits are cut, not rounded: 0.129 with 2 digits gives "0.12". The point stays even
    // with no digits ("1."), a negative precision acts like 0, and asking for 9 digits yields six.
    const Case cases[] = {
        {std::make_shared<CTreeElementValue>(), 0, ""},
        {std::make_shared<CTreeElementValueInt>(-12), 1, "-12"},
        {std::make_shared<CTreeElementValueInt>(0), 1, "0"},
        {std::make_shared<CTreeElementValueBool>(true), 3, "1"},
        {std::make_shared<CTreeElementValueBool>(false), 3, "0"},
        {std::make_shared<CTreeElementValueFloat>(1.5f, 2), 2, "1.50"},
        {std::make_shared<CTreeElementValueFloat>(1.5f, 0), 2, "1."},
        {std::make_shared<CTreeElementValueFloat>(0.129f, 2), 2, "0.12"},
        {std::make_shared<CTreeElementValueFloat>(-3.25f, 1), 2, "-3.2"},
        {std::make_shared<CTreeElementValueFloat>(2.0f, 9), 2, "2.000000"},
        {std::make_shared<CTreeElementValueFloat>(1234567.0f, 3), 2, "1234567.000"},
        {std::make_shared<CTreeElementValueFloat>(1.5f, -1), 2, "1."},
    };
    for (const Case& c : cases)
    {
        EXPECT_EQ(c.value->GetType(), c.type);
        EXPECT_EQ(c.value->GetStringValue(), wxString(c.text)) << c.text;
    }
}

// Cutting starts from the decimal point, and "inf" has none, so the text must pass through whole.
TEST(TreeElementValue, FloatWithoutPointIsKeptAsFormatted)
{
    CTreeElementValueFloat inf(std::numeric_limits<float>::infinity(), 2);
    EXPECT_EQ(inf.GetStringValue(), "inf");
}

TEST(TreeElementValue, EqualityComparesByTheWantedType)
{
    CTreeElementValueFloat half(0.5f, 1), halfOther(0.5f, 3), quarter(0.25f, 1);
    CTreeElementValueInt one(1), otherOne(1), two(2);
    CTreeElementValueBool yes(true), no(false);
    CTreeElementValue plain;

    EXPECT_TRUE(TreeElementValueEquals(&half, &halfOther));  // precision does not count
    EXPECT_FALSE(TreeElementValueEquals(&half, &quarter));
    EXPECT_TRUE(TreeElementValueEquals(&one, &otherOne));
    EXPECT_FALSE(TreeElementValueEquals(&one, &two));
    EXPECT_FALSE(TreeElementValueEquals(&yes, &no));
    EXPECT_FALSE(TreeElementValueEquals(&one, &yes));  // different kinds
    // The plain base has no value to compare, so it does not even equal itself.
    EXPECT_FALSE(TreeElementValueEquals(&plain, &plain));
    EXPECT_FALSE(TreeElementValueEquals(nullptr, &one));
    EXPECT_FALSE(TreeElementValueEquals(&one, nullptr));
}

namespace
{
// A value kind of a later subsystem: its own destructor must run when the
// list's owner deletes it through the base.
struct CCountedValue : CTreeElementValueInt
{
    explicit CCountedValue(int* count) : CTreeElementValueInt(7), destroyed(count) {}
    ~CCountedValue() override { ++*destroyed; }
    int* destroyed;
};
}

TEST(TreeElementValue, DeletedThroughTheBase)
{
    int destroyed = 0;
    CTreeElementValue* value = new CCountedValue(&destroyed);
    EXPECT_EQ(value->GetType(), 1);
    EXPECT_EQ(value->GetStringValue(), "7");
    delete value;
    // Exactly one run needs a virtual destructor in the base.
    EXPECT_EQ(destroyed, 1);
}
