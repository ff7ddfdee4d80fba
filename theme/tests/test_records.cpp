// Theme records: what each writes from its defaults, that reading gives back
// every value written, what copies carry, and how value texts are read.

#include "theme/ThemeScrollBar.h"
#include "theme/ThemeSlider.h"
#include "theme/ThemeThumbnail.h"
#include "theme/ThemeToolbar.h"
#include "theme/ThemeTree.h"
#include "theme/ThemeWindow.h"
#include "theme/tests/ThemeTestUtil.h"

#include <gtest/gtest.h>
#include <rapidxml_print.hpp>

#include <climits>
#include <functional>
#include <memory>

using namespace ThemeTest;
using Children_t = std::vector<std::pair<std::string, std::string>>;

namespace
{
// Expected text for a colour that has no value. It has a name of its own so that such rows in the
// tables can be told from nested records, whose expected text is spelled out as a plain empty
// literal.
const char* const kUnset = "";

// One record class with its type hidden behind functions, so that a single test body can make,
// copy and assign records of different classes through CThemeXml. Adding a class to Cases() puts
// it through the whole RecordTest suite.
struct RecordCase
{
    // Becomes the last part of the generated test name, so it must be unique in Cases() and hold
    // nothing but letters, digits and underscores, as GoogleTest requires.
    const char* label;
    // Tag of the written element. It can't be derived from the label: the BitmapWindow case writes
    // "Theme", the same tag as the plain Theme case.
    const char* element;
    // Gives a new record with default values on each call, owned by the caller, so changes made in
    // one step never leak into the next.
    std::function<std::unique_ptr<CThemeXml>()> make;
    // Kept apart from assign because the two ways of copying can carry different values: for
    // CThemeIntroLogo the copy constructor takes colorBack along while assignment leaves it.
    std::function<std::unique_ptr<CThemeXml>(const CThemeXml&)> copyConstruct;
    std::function<void(CThemeXml&, const CThemeXml&)> assign;
    // Children of the element written from the defaults, in order; a
    // nested record is listed with an empty value and has its own case.
    Children_t children;
};

// GoogleTest finds this overload by argument-dependent lookup, so it has to stay in the namespace
// of RecordCase. With it a failure names the case by its label; without it the object would be
// dumped in a generic form.
void PrintTo(const RecordCase& c, std::ostream* os)
{
    *os << c.label;
}

// T can't be deduced from the arguments and must be named at the call. It fixes the concrete class
// inside the three lambdas, which cast the CThemeXml references back to it. A record of an
// unrelated class passed to them makes dynamic_cast throw std::bad_cast.
template <class T>
RecordCase Case(const char* label, const char* element, Children_t children)
{
    // The values are matched to the fields of RecordCase by position, so the two orders must be
    // changed together.
    return RecordCase{
        label,
        element,
        [] { return std::unique_ptr<CThemeXml>(new T()); },
        [](const CThemeXml& from) { return std::unique_ptr<CThemeXml>(new T(dynamic_cast<const T&>(from))); },
        [](CThemeXml& to, const CThemeXml& from) { dynamic_cast<T&>(to) = dynamic_cast<const T&>(from); },
        std::move(children)};
}

// The font record as the holders set it, written in full.
Children_t Font(const char* colour, int size, int quality)
{
    // Just the colour, size and quality differ between holders; the other five children are the
    // same for each font in these tests. For example, Font("rgb(0, 0, 0)", 10, 0) expects fontSize
    // "10" and fontQuality "0" beside the fixed "Verdana" and marge "5".
    return {{"colorBack", kUnset},   {"bold", "0"},
            {"positionFont", "2"},   {"colorFont", colour},
            {"fontName", "Verdana"}, {"fontSize", std::to_string(size)},
            {"marge", "5"},          {"fontQuality", std::to_string(quality)}};
}

// Stand-alone records; nested ones are checked by the cases of the
// classes that hold them, with the values their holder gives them.
std::vector<RecordCase> Cases()
{
    // Each list is compared whole, so an added, dropped or moved child fails the case. A member
    // missing from a list is one that the record does not write: the toolbar has a colorBack, yet
    // its list has none, and the Copies tests deal with such members. A new stored value therefore
    // needs its row here, at the place where it is written.
    return {
        Case<CThemeFont>("Font", "ThemeFont", Font("rgb(0, 0, 0)", 10, 0)),
        Case<CTheme>("Theme", "Theme", {{"colorBack", kUnset}}),
        Case<CThemeToolbarButton>("ToolbarButton", "ThemeToolbarButton",
                                  {{"ThemeFont", ""},
                                   {"tailleX", "60"},
                                   {"tailleY", "60"},
                                   {"rectangleSize", "2"},
                                   {"showButtonOnly", "0"},
                                   {"lineColorTop", "rgb(222, 222, 222)"},
                                   {"lineColorBottom", "rgb(156, 156, 156)"},
                                   {"actifTop", "rgb(255, 255, 255)"},
                                   {"actifBottom", "rgb(223, 223, 223)"},
                                   {"colorActifReplacement", "rgb(48, 128, 254)"},
                                   {"replaceColor", "rgb(255, 255, 255)"}}),
        Case<CThemeToolbarTexte>("ToolbarTexte", "ThemeToolbarTexte",
                                 {{"Font", ""},
                                  {"FontActif", ""},
                                  {"tailleX", "100"},
                                  {"tailleY", "100"},
                                  {"rectangleSize", "4"},
                                  {"colorBack", kUnset},
                                  {"actifTop", "rgb(48, 48, 48)"},
                                  {"actifBottom", "rgb(128, 128, 128)"},
                                  {"rectTop", "rgb(222, 222, 222)"},
                                  {"rectBottom", "rgb(156, 156, 156)"}}),
        Case<CThemeToolbar>("Toolbar", "ThemeToolbar",
                            {{"ThemeToolbarButton", ""},
                             {"ThemeToolbarTexte", ""},
                             {"ThemeSlider", ""},
                             {"height", "60"},
                             {"width", "60"},
                             {"colorTop", "rgb(50, 54, 63)"},
                             {"colorBottom", "rgb(50, 54, 63)"},
                             {"replaceColor", "rgb(255, 255, 255)"},
                             {"margeX", "5"},
                             {"margeY", "5"},
                             {"position", "0"}}),
        Case<CThemeToolBarZoom>("ToolBarZoom", "ThemeToolBarZoom",
                                {{"Font", ""},
                                 {"FontActif", ""},
                                 {"colorBack", "rgb(40, 39, 116)"},
                                 {"height", "30"},
                                 {"checkboxHeight", "20"},
                                 {"checkboxWidth", "20"}}),
        Case<CThemeSlider>("Slider", "ThemeSlider",
                           {{"ThemeFont", ""},
                            {"width", "200"},
                            {"height", "40"},
                            {"rectangleHeight", "10"},
                            {"rectanglePast", "rgb(0, 0, 128)"},
                            {"rectangleNext", "rgb(48, 128, 254)"},
                            {"colorBack", "rgb(128, 128, 128)"},
                            {"colorActifReplacement", "rgb(48, 128, 254)"},
                            {"colorInactifReplacement", "rgb(255, 255, 255)"}}),
        Case<CThemeTreeTriangle>("TreeTriangle", "ThemeTreeTriangle",
                                 {{"width", "10"},
                                  {"height", "10"},
                                  {"elementWidth", "10"},
                                  {"elementHeight", "10"},
                                  {"marge", "2"},
                                  {"color", "rgb(0, 0, 0)"}}),
        Case<CThemeTreeDelete>("TreeDelete", "ThemeTreeDelete",
                               {{"width", "15"},
                                {"height", "15"},
                                {"elementWidth", "15"},
                                {"elementHeight", "15"},
                                {"crossColor", "rgb(255, 0, 0)"},
                                {"colorBackActif", kUnset},
                                {"position", "0"},
                                {"color", "rgb(128, 128, 128)"}}),
        // The thumb size is written with the other values.
        Case<CThemeTreeSlide>("TreeSlide", "ThemeTreeSlide",
                              {{"ThemeFont", ""},
                               {"width", "250"},
                               {"height", "20"},
                               {"elementWidth", "250"},
                               {"rectanglePast", "rgb(0, 0, 128)"},
                               {"rectangleNext", "rgb(48, 128, 254)"},
                               {"marge", "4"},
                               {"buttonWidth", "17"},
                               {"buttonHeight", "17"},
                               {"color", "rgb(128, 128, 128)"}}),
        Case<CThemeTreeTexte>("TreeTexte", "ThemeTreeTexte",
                              {{"ThemeFont", ""}, {"width", "20"}, {"height", "20"}, {"color", "rgb(128, 128, 128)"}}),
        Case<CThemeTreeCheckBox>("TreeCheckBox", "ThemeTreeCheckBox",
                                 {{"width", "15"},
                                  {"height", "15"},
                                  {"elementWidth", "15"},
                                  {"elementHeight", "15"},
                                  {"color", "rgb(128, 128, 128)"}}),
        Case<CThemeTreeListBox>("TreeListBox", "ThemeTreeListBox",
                                {{"ThemeFont", ""},
                                 {"width", "250"},
                                 {"height", "20"},
                                 {"elementWidth", "250"},
                                 {"marge", "4"},
                                 {"buttonWidth", "17"},
                                 {"buttonHeight", "17"},
                                 {"color", "rgb(128, 128, 128)"}}),
        Case<CThemeTree>("Tree", "ThemeTree",
                         {{"ThemeTreeTriangle", ""},
                          {"ThemeTreeDelete", ""},
                          {"ThemeTreeSlide", ""},
                          {"ThemeTreeTexte", ""},
                          {"ThemeTreeCheckBox", ""},
                          {"ThemeTreeListBox", ""},
                          {"rowWidth", "20"},
                          {"rowHeight", "20"},
                          {"margeX", "17"},
                          {"bgColorOne", "rgb(45, 48, 56)"},
                          {"bgColorTwo", "rgb(80, 84, 91)"},
                          {"bgColorBackground", "rgba(255, 255, 255, 0.000)"},
                          {"bgColorActif", "rgb(255, 255, 255)"},
                          {"colorBack", kUnset}}),
        Case<CThemeScrollBar>("ScrollBar", "ThemeScrollBar",
                              {{"rectangleSize", "12"},
                               {"marge", "2"},
                               {"colorBack", "rgb(29, 29, 29)"},
                               {"colorBar", "rgb(50, 54, 63)"},
                               {"colorTriangle", "rgb(74, 74, 74)"},
                               {"colorBarActif", "rgb(128, 128, 128)"},
                               {"colorTriangleActif", "rgb(128, 128, 128)"}}),
        Case<CThemeTitleBar>("TitleBar", "ThemeTitleBar",
                             {{"ThemeFont", ""},
                              {"height", "30"},
                              {"marge", "5"},
                              {"croixWidth", "15"},
                              {"croixHeight", "15"},
                              {"colorCross", "rgb(0, 0, 0)"},
                              {"colorBack", "rgb(45, 48, 56)"}}),
        Case<CThemePane>("Pane", "ThemePane", {{"ThemeTitleBar", ""}, {"height", "20"}, {"colorBack", kUnset}}),
        Case<CThemeFastDrawBar>("FastDrawBar", "ThemeFastDrawBar",
                                {{"firstColor", "rgb(64, 64, 64)"},
                                 {"secondColor", "rgb(64, 64, 64)"},
                                 {"colorBack", kUnset},
                                 {"size", "2"}}),
        Case<CThemeSeparationBar>("SeparationBar", "ThemeSeparationBar",
                                  {{"firstColor", "rgb(64, 64, 64)"},
                                   {"secondColor", "rgb(64, 64, 64)"},
                                   {"colorBack", kUnset},
                                   {"size", "4"}}),
        Case<CThemeSplitter>("Splitter", "ThemeSplitter",
                             {{"ThemeFastDrawBar", ""}, {"ThemeSeparationBar", ""}, {"colorBack", kUnset}}),
        Case<CThemeBitmapWindow>("BitmapWindow", "Theme",
                                 {{"colorBack", "rgb(128, 128, 128)"},
                                  {"colorFullscreen", "rgb(0, 0, 0)"},
                                  {"colorScreen", "rgb(128, 128, 128)"},
                                  {"colorArrow", "rgb(255, 255, 255)"}}),
        Case<CThemeBitmapInfos>("BitmapInfos", "ThemeBitmapInfos",
                                {{"ThemeFont", ""},
                                 {"colorBack", "rgb(61, 65, 73)"},
                                 {"height", "40"},
                                 {"checkboxHeight", "20"},
                                 {"checkboxWidth", "20"}}),
        Case<CThemeIcone>("Icone", "ThemeIcone",
                          {{"ThemeFont", ""},
                           {"width", "200"},
                           {"height", "200"},
                           {"checkboxWidth", "20"},
                           {"checkboxHeight", "20"},
                           {"showOnlyThumbnail", "0"},
                           {"marge", "5"},
                           {"colorBack", "rgb(0, 0, 0)"},
                           {"colorTop", "rgb(255, 255, 255)"},
                           {"colorBottom", "rgb(255, 255, 255)"},
                           {"colorSelectTop", "rgb(128, 128, 128)"},
                           {"colorSelectBottom", "rgb(128, 128, 128)"}}),
        Case<CThemeInfosSeparationBar>("InfosSeparationBar", "ThemeInfosSeparationBar",
                                       {{"ThemeFont", ""},
                                        {"height", "40"},
                                        {"colorBack", "rgb(45, 45, 48)"},
                                        {"colorTop", "rgb(45, 45, 48)"},
                                        {"colorBottom", "rgb(45, 45, 48)"},
                                        {"checkboxHeight", "20"},
                                        {"checkboxWidth", "20"}}),
        Case<CThemeThumbnail>(
            "Thumbnail", "ThemeThumbnail",
            {{"ThemeIcone", ""}, {"ThemeInfosSeparationBar", ""}, {"colorBack", "rgb(255, 255, 255)"}}),
        Case<CThemeFolder>("Folder", "ThemeFolder",
                           {{"colorBack", "rgb(74, 74, 74)"}, {"colorFont", "rgb(255, 255, 255)"}}),
        Case<CThemeIntroLogo>("IntroLogo", "ThemeIntroLogo", {{"ThemeFont", ""}}),
    };
}

// Path of a nested element below the written one, e.g. {"ThemeTreeSlide", "ThemeFont"}.
std::string Nested(const std::string& xml, std::vector<std::string> path)
{
    // The parser works in place: it writes terminators into the buffer, and the nodes point into
    // it. Hence the private copy, which is declared before doc so that it outlives the nodes.
    std::string text = xml;
    rapidxml::xml_document<> doc;
    doc.parse<0>(&text[0]);
    // The root itself is not part of the path, so the walk begins with its children. The text must
    // hold at least one element, as the root is used without a check.
    rapidxml::xml_node<>* n = doc.first_node();
    for (const std::string& name : path)
    {
        // Looks among direct children and takes the first with that name, so a font deeper down is
        // not found by accident. A step that is missing ends the walk with an empty string, which
        // then fails the caller's comparison instead of dereferencing null.
        n = n->first_node(name.c_str());
        if (n == nullptr)
            return std::string();
    }
    std::string out;
    // Prints the found element with its own tag, so the result is again a text with one root and
    // can be given to Children() like a saved record. This has to happen while doc and text are
    // still alive.
    rapidxml::print(std::back_inserter(out), *n);
    return out;
}
}

// Needs no shared state, since each test makes its own records from the parameter. Each TEST_P
// below runs once for each entry of Cases().
class RecordTest : public ::testing::TestWithParam<RecordCase>
{
};

TEST_P(RecordTest, WritesDefaultsInOrder)
{
    const RecordCase& c = GetParam();
    // The temporary record lives until the end of this full expression, long enough for Save() to
    // read it.
    const std::string xml = Save(*c.make());
    EXPECT_EQ(Children(xml), c.children) << xml;
    // With a start position of 0, rfind can match at the very beginning or not at all, which makes
    // this a "starts with" check. The closing bracket in the pattern keeps "<Theme" from matching
    // "<ThemeFont>", and also rules out attributes on the tag.
    EXPECT_EQ(xml.rfind(std::string("<") + c.element + ">", 0), 0u) << xml;
}

TEST_P(RecordTest, ReadsBackEveryValueItWrites)
{
    const RecordCase& c = GetParam();
    const std::string defaults = Save(*c.make());
    const std::string changed = ChangeEveryValue(defaults);
    // Guards the rest of the test: if the two texts were equal, a record that ignored its input
    // altogether would pass the comparison below.
    ASSERT_NE(changed, defaults);

    auto record = c.make();
    Load(*record, changed);
    // The record started from its defaults, so a value that is written but not read shows up here
    // as its default.
    EXPECT_EQ(Save(*record), changed);
    // And reading the defaults over the changed values restores every one
    // (an unset colour, written empty, leaves the colour as it was).
    Load(*record, defaults);
    // The expected text takes the changed value where the default is empty and the default
    // elsewhere. The plain Theme case shows the exception alone: its single child is an unset
    // colour, so the changed colour survives the second load.
    EXPECT_EQ(Save(*record), KeepWhereEmpty(defaults, changed));
}

TEST_P(RecordTest, CopiesCarryEveryStoredValue)
{
    const RecordCase& c = GetParam();
    const std::string changed = ChangeEveryValue(Save(*c.make()));
    // The source is filled with changed values while the targets below start from defaults, so a
    // member forgotten in a copy shows as its default. Since the results are compared as saved
    // text, this covers just the members that a record writes.
    auto source = c.make();
    Load(*source, changed);

    auto assigned = c.make();
    c.assign(*assigned, *source);
    EXPECT_EQ(Save(*assigned), changed);
    // Copying by construction is checked separately because it is different code from assignment,
    // and one can miss a member that the other carries.
    EXPECT_EQ(Save(*c.copyConstruct(*source)), changed);
}

TEST_P(RecordTest, MissingOrMisnamedElementChangesNothing)
{
    const RecordCase& c = GetParam();
    const std::string defaults = Save(*c.make());
    std::string changed = ChangeEveryValue(defaults);
    // Same content under another name, and under the name in other case.
    const std::string name = c.element;
    // The last closing tag of that name belongs to the outer element, since the saved text ends
    // with it. The offset points at "</", so the name itself begins two characters later.
    const size_t close = changed.rfind("</" + name + ">");
    std::string other = changed;
    // The closing tag is replaced before the opening one. The other way round, the added "X" near
    // the start would shift the text by one and make the stored offset wrong.
    other.replace(close + 2, name.size(), name + "X");
    other.replace(1, name.size(), name + "X");
    std::string lower = changed;
    // Position 1 is the first letter of the opening tag, after "<", so "<ThemeFont>" becomes
    // "<themeFont>". The length stays the same, so the offset of the closing tag still holds for
    // the next statement. This needs element names that start with a capital letter; otherwise the
    // text would still match.
    lower[1] = static_cast<char>(std::tolower(lower[1]));
    lower[close + 2] = lower[1];

    // The four inputs are an empty text, a foreign element without content, the right content
    // under a longer name, and the right content under a name that differs in case alone. A new
    // record for each keeps one input from hiding the effect of another.
    for (const std::string& xml : {std::string(), std::string("<Other/>"), other, lower})
    {
        auto record = c.make();
        Load(*record, xml);
        EXPECT_EQ(Save(*record), defaults) << xml;
    }
}

TEST_P(RecordTest, FirstOfTwoElementsCounts)
{
    const RecordCase& c = GetParam();
    const std::string defaults = Save(*c.make());
    const std::string changed = ChangeEveryValue(defaults);
    auto record = c.make();
    // The two elements stand side by side at the top level. The changed one comes first because
    // the defaults would be no evidence: if the second element won or was read as well, values
    // would fall back to their defaults and the comparison would fail.
    Load(*record, changed + defaults);
    EXPECT_EQ(Save(*record), changed);
}

// Cases() builds just strings and functions. No record is constructed until a test body calls one
// of them.
INSTANTIATE_TEST_SUITE_P(Records, RecordTest, ::testing::ValuesIn(Cases()),
                         [](const ::testing::TestParamInfo<RecordCase>& info) {
                             // Gives names such as
                             // Records/RecordTest.CopiesCarryEveryStoredValue/Font, which can be
                             // used in a test filter. Without this function the names would end in
                             // an index that moves whenever a case is inserted.
                             return std::string(info.param.label);
                         });

// Nested records written with the values their holders give them.
TEST(RecordDefaults, NestedFontsAndBarsCarryTheirHoldersValues)
{
    // A saved holder, the way from its root to a nested record, and the children expected there.
    // The cases above see nested records as empty entries, so their contents are checked here.
    struct NestedCase
    {
        std::string xml;
        // Tag names below the root, outermost first. The toolbar text needs two steps for a font,
        // because both of its fonts are ThemeFont elements and just the wrappers Font and
        // FontActif tell them apart.
        std::vector<std::string> path;
        Children_t children;
    };
    // Each holder is saved once in its default state, and the rows below share the text. Nested()
    // works on its own copy, so one row can't disturb another.
    const std::string button = Save(CThemeToolbarButton());
    const std::string texte = Save(CThemeToolbarTexte());
    const std::string zoom = Save(CThemeToolBarZoom());
    const std::string slider = Save(CThemeSlider());
    const std::string tree = Save(CThemeTree());
    const std::string title = Save(CThemeTitleBar());
    const std::string infos = Save(CThemeBitmapInfos());
    const std::string thumb = Save(CThemeThumbnail());
    const std::string icone = Save(CThemeIcone());
    const std::string intro = Save(CThemeIntroLogo());
    // The same font class gets different starting values from its holders: size 8 and quality 4 in
    // a toolbar button, size 30 in the intro title, against size 10 and quality 0 when it stands
    // alone. A holder that stopped setting its font would fall back to the stand-alone values.
    const std::vector<NestedCase> cases = {
        {button, {"ThemeFont"}, Font("rgb(255, 255, 255)", 8, 4)},
        {texte, {"Font", "ThemeFont"}, Font("rgb(255, 255, 255)", 10, 4)},
        {texte, {"FontActif", "ThemeFont"}, Font("rgb(255, 255, 255)", 10, 4)},
        {zoom, {"Font", "ThemeFont"}, Font("rgb(255, 255, 255)", 16, 0)},
        {zoom, {"FontActif", "ThemeFont"}, Font("rgb(48, 128, 254)", 16, 0)},
        {slider, {"ThemeFont"}, Font("rgb(255, 255, 255)", 8, 0)},
        {tree, {"ThemeTreeSlide", "ThemeFont"}, Font("rgb(255, 255, 255)", 14, 0)},
        {tree, {"ThemeTreeTexte", "ThemeFont"}, Font("rgb(255, 255, 255)", 10, 0)},
        {tree, {"ThemeTreeListBox", "ThemeFont"}, Font("rgb(255, 255, 255)", 12, 0)},
        {title, {"ThemeFont"}, Font("rgb(255, 255, 255)", 14, 0)},
        {infos, {"ThemeFont"}, Font("rgb(255, 255, 255)", 16, 0)},
        {icone, {"ThemeFont"}, Font("rgb(0, 0, 0)", 10, 4)},
        {thumb, {"ThemeInfosSeparationBar", "ThemeFont"}, Font("rgb(255, 255, 255)", 10, 4)},
        {intro, {"ThemeFont"}, Font("rgb(255, 255, 255)", 30, 4)},
    };
    for (const NestedCase& c : cases)
        EXPECT_EQ(Children(Nested(c.xml, c.path)), c.children) << c.xml;

    // The thumbnail list's cells differ from a stand-alone cell in their
    // selection colours only.
    const Children_t cell = Children(Nested(thumb, {"ThemeIcone"}));
    // The expected list starts as what a stand-alone cell writes, and just the two selection
    // colours are replaced, from rgb(128, 128, 128) to rgb(119, 181, 254). The remaining children
    // must be equal, so a later change to the cell's defaults needs no edit here.
    Children_t expected = Children(icone);
    for (auto& child : expected)
        if (child.first == "colorSelectTop" || child.first == "colorSelectBottom")
            child.second = "rgb(119, 181, 254)";
    EXPECT_EQ(cell, expected);
}

// Integer texts read as C atoi reads them, clamped to the int range.
TEST(ValueForms, IntegerTexts)
{
    // Leading white space and one sign are accepted, and reading stops at the first character that
    // is not a digit: " 12px" gives 12, "1e3" gives 1 and "0x10" gives 0. A text with no number
    // gives 0. 2147483648 is one above INT_MAX and is held at that limit rather than wrapping to a
    // negative number.
    const std::vector<std::pair<std::string, int>> cases = {
        {" 12px", 12},
        {"-3", -3},
        {"1e3", 1},
        {"", 0},
        {"abc", 0},
        {"true", 0},
        {"+7", 7},
        {"\n 42", 42},
        {"0x10", 0},
        {"2147483647", INT_MAX},
        {"2147483648", INT_MAX},
        {"99999999999999999999999", INT_MAX},
        {"-2147483648", INT_MIN},
        {"-99999999999999999999", INT_MIN},
    };
    for (const auto& [text, value] : cases)
    {
        CThemeFont font;
        // A start value that no row expects, so the rows expecting 0 prove that the field was
        // written. An empty integer text thus overwrites the old value with 0, while an empty
        // colour text leaves the old colour in place.
        font.fontSize = 55;
        Load(font, "<ThemeFont><fontSize>" + text + "</fontSize></ThemeFont>");
        EXPECT_EQ(font.fontSize, value) << "[" << text << "]";
    }
}

TEST(ValueForms, ColourTexts)
{
    // Marks the rows whose text must be rejected: the colour set beforehand has to survive.
    const wxColour before(10, 20, 30);
    // Channels are clamped one by one, so "rgb(300, -4, 20)" becomes 255, 0, 20. Unlike integers,
    // colours may not begin with a space or line break. The rgba row repeats the red, green and
    // blue of the start colour, so its zero alpha is what shows that the text was read.
    const std::vector<std::pair<std::string, wxColour>> cases = {
        {"rgb(300, -4, 20)", wxColour(255, 0, 20)},
        {"#FF8000", wxColour(255, 128, 0)},
        {"#ff8000", wxColour(255, 128, 0)},
        {"rgb(1, 2, 3)", wxColour(1, 2, 3)},
        {"rgb(99999999999999999999, 5, 6)", wxColour(255, 5, 6)},
        {"rgba(10, 20, 30, 0.000)", wxColour(10, 20, 30, 0)},
        {"red", wxColour(255, 0, 0)},
        {"rgb 1 2 3", before},
        {" rgb(1, 2, 3)", before},
        {"\nrgb(1, 2, 3)", before},
        {"", before},
        {"not a colour", before},
    };
    for (const auto& [text, colour] : cases)
    {
        CThemeFont font;
        font.colorFont = before;
        Load(font, "<ThemeFont><colorFont>" + text + "</colorFont></ThemeFont>");
        // Compares the packed value of the four channels, so a difference in alpha alone fails
        // too.
        EXPECT_EQ(font.colorFont.GetRGBA(), colour.GetRGBA()) << "[" << text << "]";
    }
}

TEST(ValueForms, UnsetAndTranslucentColoursRoundTrip)
{
    CThemeTree tree;
    // Alpha is written as a fraction with three decimals, as in the tree's default
    // bgColorBackground. The 128 used here is about 0.502 of 255, and 0.502 times 255 is 128.01,
    // so it must come back as 128 in spite of the shortening.
    tree.bgColorOne = wxColour(1, 2, 3, 128);
    CThemeTree back;
    Load(back, Save(tree));
    // An unset colour is written as an empty text, which reads as no colour.
    EXPECT_FALSE(back.colorBack.IsOk());
    EXPECT_EQ(back.bgColorBackground.Alpha(), 0);
    EXPECT_EQ(back.bgColorOne.GetRGBA(), tree.bgColorOne.GetRGBA());
}

TEST(ValueForms, NonAsciiTextsSurviveBothWays)
{
    CThemeFont font;
    // Decoding the literal explicitly as UTF-8 keeps the test independent of the locale it runs
    // in.
    font.fontName = wxString::FromUTF8("Ärger Schrift 字体");
    const std::string xml = Save(font);
    // Looks for the raw UTF-8 bytes, so the writer must not turn these characters into character
    // references. A hex escape in C++ takes in as many hex digits as follow; "\x84rger" works
    // because "r" is not one.
    EXPECT_NE(xml.find("<fontName>\xC3\x84rger Schrift \xE5\xAD\x97\xE4\xBD\x93</fontName>"), std::string::npos) << xml;
    CThemeFont back;
    Load(back, xml);
    EXPECT_EQ(back.fontName, font.fontName);

    // Text that is not UTF-8 is taken as Latin-1 rather than dropped.
    Load(back, "<ThemeFont><fontName>\xC4rger</fontName></ThemeFont>");
    // The byte C4 would open a two-byte UTF-8 sequence, but "r" can't continue it, so the text is
    // not valid UTF-8. Read as Latin-1, the same byte is "Ä".
    EXPECT_EQ(back.fontName, wxString::FromUTF8("Ärger"));
    // Character references come through as the characters they name.
    Load(back, "<ThemeFont><fontName>&#x5B57;&amp;</fontName></ThemeFont>");
    EXPECT_EQ(back.fontName, wxString::FromUTF8("字&"));
    // An empty child gives an empty text.
    Load(back, "<ThemeFont><fontName/></ThemeFont>");
    // The same record is used throughout and still held the name from the load before, so an empty
    // result shows that the old text was cleared.
    EXPECT_TRUE(back.fontName.empty());
}

TEST(Copies, FontAssignmentCopiesItsBackground)
{
    CThemeFont a;
    // A font has no background by default, so equal colours afterwards can come just from the
    // assignment.
    a.colorBack = wxColour(1, 2, 3);
    CThemeFont b;
    b = a;
    EXPECT_EQ(b.colorBack, a.colorBack);
}

// Values that are not in the file keep the target's value on assignment.
TEST(Copies, ValuesOutsideTheFileStayWithTheTarget)
{
    // Each block sets a member that is not written to the file and, apart from the toolbar block,
    // one that is. The first must keep the target's default, here 5 and not 9, while the second
    // must arrive, which proves that the assignment did its work.
    CThemeToolbarButton button, buttonTarget;
    button.margeIcone = 9;
    button.colorActifReplacement = wxColour(1, 1, 1);
    buttonTarget = button;
    EXPECT_EQ(buttonTarget.margeIcone, 5);
    EXPECT_EQ(buttonTarget.colorActifReplacement, wxColour(1, 1, 1));

    CThemeSlider slider, sliderTarget;
    // The plain slider does not write its thumb size, unlike the tree's slider, so here the size
    // stays at 17 on assignment.
    slider.buttonWidth = slider.buttonHeight = 30;
    slider.rectangleNext = wxColour(2, 2, 2);
    sliderTarget = slider;
    EXPECT_EQ(sliderTarget.buttonWidth, 17);
    EXPECT_EQ(sliderTarget.buttonHeight, 17);
    EXPECT_EQ(sliderTarget.rectangleNext, wxColour(2, 2, 2));

    CThemeTreeCheckBox check, checkTarget;
    check.checkIconWidth = check.checkIconHeight = 40;
    check.width = 33;
    checkTarget = check;
    EXPECT_EQ(checkTarget.checkIconWidth, 14);
    EXPECT_EQ(checkTarget.checkIconHeight, 14);
    EXPECT_EQ(checkTarget.width, 33);

    CThemeToolbar toolbar, toolbarTarget;
    // The toolbar's colorBack is not among its written children, so the target keeps its own
    // default of 30, 30, 30.
    toolbar.colorBack = wxColour(3, 3, 3);
    toolbarTarget = toolbar;
    EXPECT_EQ(toolbarTarget.colorBack, wxColour(30, 30, 30));

    CThemeIntroLogo intro, introTarget;
    intro.colorBack = wxColour(4, 4, 4);
    intro.themeFont.fontSize = 44;
    introTarget = intro;
    EXPECT_EQ(introTarget.colorBack, wxColour(30, 30, 30));
    EXPECT_EQ(introTarget.themeFont.fontSize, 44);
    // Construction from the same source does carry colorBack, whereas the assignment above did
    // not. For this class "a = b" and a copy made from b are therefore not interchangeable.
    EXPECT_EQ(CThemeIntroLogo(intro).colorBack, wxColour(4, 4, 4));
}

TEST(Copies, TreeSliderThumbSizeIsReadWrittenAndCopied)
{
    CThemeTree tree;
    // Both sizes differ from the default of 17 and from each other, so a missed or swapped value
    // would be noticed in each of the steps that follow.
    Load(tree, "<ThemeTree><ThemeTreeSlide><buttonWidth>30</buttonWidth><buttonHeight>12</buttonHeight>"
               "</ThemeTreeSlide></ThemeTree>");
    EXPECT_EQ(tree.themeSlide.buttonWidth, 30);
    CThemeTree copy;
    // Copies through the outer tree, so the tree's assignment has to pass the thumb size on to its
    // nested slider.
    copy = tree;
    EXPECT_EQ(copy.themeSlide.buttonWidth, 30);
    EXPECT_EQ(copy.themeSlide.buttonHeight, 12);
    CThemeTree back;
    Load(back, Save(tree));
    EXPECT_EQ(back.themeSlide.buttonWidth, 30);
    EXPECT_EQ(back.themeSlide.buttonHeight, 12);
}

TEST(VideoSlider, NeverTakesValuesFromTheFile)
{
    // The members are set in code, away from their defaults of 200 and 24. They must reach neither
    // the saved text nor another video slider: after the assignment below, the target still has
    // its defaults.
    CThemeSliderVideo video;
    video.width = 77;
    video.playButtonWidth = 30;
    // Saving adds nothing, not even an empty element.
    EXPECT_EQ(Save(video), "");
    CThemeSliderVideo loaded;
    Load(loaded, Save(CThemeSlider()) + "<ThemeSlider><width>5</width></ThemeSlider>");
    EXPECT_EQ(loaded.width, 200);
    CThemeSliderVideo target;
    target = video;
    EXPECT_EQ(target.width, 200);
    EXPECT_EQ(target.playButtonWidth, 24);
}

TEST(Nesting, EmbeddedRecordsAreLookedForOnlyWhereTheyBelong)
{
    // A font under a wrapper is not the slider's direct font.
    CThemeSlider slider;
    // The size of 3 sits one level too deep, so the slider keeps its default of 8. A search
    // through all descendants would pick it up.
    Load(slider, "<ThemeSlider><Font><ThemeFont><fontSize>3</fontSize></ThemeFont></Font></ThemeSlider>");
    EXPECT_EQ(slider.themeFont.fontSize, 8);

    // A text item reads its fonts from the wrappers only.
    CThemeToolbarTexte texte;
    // Here the font is one level too high: the element must be inside Font or FontActif. Both
    // fonts keep their default of 10.
    Load(texte, "<ThemeToolbarTexte><ThemeFont><fontSize>3</fontSize></ThemeFont></ThemeToolbarTexte>");
    EXPECT_EQ(texte.themeFont.fontSize, 10);
    EXPECT_EQ(texte.themeFontActif.fontSize, 10);
    // Filling one wrapper changes just that font; the missing Font wrapper is no error and leaves
    // the other at 10.
    Load(texte, "<ThemeToolbarTexte><FontActif><ThemeFont><fontSize>3</fontSize></ThemeFont></FontActif>"
                "</ThemeToolbarTexte>");
    EXPECT_EQ(texte.themeFont.fontSize, 10);
    EXPECT_EQ(texte.themeFontActif.fontSize, 3);

    // A toolbar without a button element still reads the rest.
    CThemeToolbar toolbar;
    // Each nested record is looked up by itself, so the absent button keeps its default of 60 and
    // does not stop the slider or the height from being read.
    Load(toolbar, "<ThemeToolbar><ThemeSlider><width>9</width></ThemeSlider><height>7</height></ThemeToolbar>");
    EXPECT_EQ(toolbar.themeButton.tailleX, 60);
    EXPECT_EQ(toolbar.themeSlider.width, 9);
    EXPECT_EQ(toolbar.height, 7);

    // Cells beside the tree element, and a title bar beside the pane, are not theirs.
    CThemeTree tree;
    // The tree element is present but empty, and the slider follows it as a sibling. If the lookup
    // ran over the whole document, the width would turn into 1 instead of staying at 250. The pane
    // and the thumbnail below are checked in the same way.
    Load(tree, "<ThemeTree/><ThemeTreeSlide><width>1</width></ThemeTreeSlide>");
    EXPECT_EQ(tree.themeSlide.width, 250);
    CThemePane pane;
    Load(pane, "<ThemePane/><ThemeTitleBar><height>1</height></ThemeTitleBar>");
    EXPECT_EQ(pane.themeTitleBar.height, 30);
    CThemeThumbnail thumbnail;
    Load(thumbnail, "<ThemeThumbnail/><ThemeIcone><width>1</width></ThemeIcone>");
    EXPECT_EQ(thumbnail.themeIcone.width, 200);

    // Only the separation bar of a splitter given: the rest keeps its values.
    CThemeSplitter splitter;
    // Values missing from an element that is present keep their defaults as well: the size becomes
    // 6 while firstColor of the same bar stays at 64, 64, 64.
    Load(splitter, "<ThemeSplitter><ThemeSeparationBar><size>6</size></ThemeSeparationBar></ThemeSplitter>");
    EXPECT_EQ(splitter.themeSeparationBar.size, 6);
    EXPECT_EQ(splitter.themeSeparationBar.firstColor, wxColour(64, 64, 64));
    EXPECT_EQ(splitter.themeFastDrawBar.size, 2);
    EXPECT_FALSE(splitter.colorBack.IsOk());

    // The intro title reads its font only.
    CThemeIntroLogo intro;
    // The colorBack child is well formed but passed over, so the colour stays at its default of
    // 30, 30, 30 while the font size beside it is read.
    Load(intro, "<ThemeIntroLogo><colorBack>rgb(1, 2, 3)</colorBack><ThemeFont><fontSize>3</fontSize>"
                "</ThemeFont></ThemeIntroLogo>");
    EXPECT_EQ(intro.colorBack, wxColour(30, 30, 30));
    EXPECT_EQ(intro.themeFont.fontSize, 3);
}

TEST(Defaults, StandAloneCellHasADefinedThumbnailFlag)
{
    EXPECT_EQ(CThemeIcone().showOnlyThumbnail, 0);
    // The thumbnail list gives its cell a selection colour of its own, and a cell made alone keeps
    // 128, 128, 128.
    EXPECT_EQ(CThemeThumbnail().themeIcone.colorSelectTop, wxColour(119, 181, 254));
    EXPECT_EQ(CThemeIcone().colorSelectTop, wxColour(128, 128, 128));
    // Only the holder's values, not a stray copy of one splitter bar in the other.
    CThemeSeparationBar separation;
    CThemeFastDrawBar fast;
    // The cast picks the assignment of the shared base class, so just the base part is copied: the
    // size goes from 4 to the other bar's 2. The element name must not travel with it, or the bar
    // would be saved under the wrong tag and not be found again on loading.
    static_cast<CThemeSplitterBar&>(separation) = fast;
    EXPECT_EQ(Save(separation).rfind("<ThemeSeparationBar>", 0), 0u);
    EXPECT_EQ(separation.size, 2);
}
