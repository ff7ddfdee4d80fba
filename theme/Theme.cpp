/*
 * Converts numbers, text and colours between their file form and memory, and supplies the element
 * helpers with which theme records read and write themselves. Loading goes from LoadFields through
 * FindElement to a reader for each listed value; saving walks the same list and appends new nodes.
 * Nodes and copied strings live in the document's pool, so they are usable only as long as the
 * document is neither cleared nor destroyed. The two simplest records, CTheme and CThemeFont, are
 * here as well.
 */
#include "theme/Theme.h"

#include "libUtility/utility.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <string>

using Node = CThemeXml::Node;
using Document = CThemeXml::Document;

namespace Lumivex::ThemeValue
{
int ParseInt(const char* text, size_t size)
{
    // Own copy: element values need not end where the text ends.
    const std::string s(text, size);
    errno = 0;
    char* end = nullptr;
    const long v = std::strtol(s.c_str(), &end, 10);
    // strtol leaves end at the start when it finds no number.
    if (end == s.c_str())
        return 0;
    // These limits matter where long is wider than int: 3000000000 becomes INT_MAX instead of
    // wrapping. Where both have 32 bits, strtol has already clamped the value.
    if (v > INT_MAX)
        return INT_MAX;
    if (v < INT_MIN)
        return INT_MIN;
    return static_cast<int>(v);
}

wxString DecodeText(const char* text, size_t size)
{
    if (size == 0)
        return wxString();
    wxString s = wxString::FromUTF8(text, size);
    // The size is not zero here, so an empty result means that the bytes were not valid UTF-8. A
    // lone byte E9, for example, then becomes the Latin-1 letter é.
    if (s.empty())
        s = wxString::From8BitData(text, size);
    return s;
}

wxString ColourText(const wxColour& colour)
{
    // An unset colour is stored as an empty element. ParseColour refuses empty text, so on loading
    // the record keeps the colour it already has.
    if (!colour.IsOk())
        return wxString();
    return colour.GetAsString(wxC2S_CSS_SYNTAX);
}

bool ParseColour(const wxString& text, wxColour& colour)
{
    // Parsed into a local first, so that refused text cannot disturb the caller's colour.
    wxColour parsed;
    if (text.empty() || !parsed.Set(text))
        return false;
    colour = parsed;
    return true;
}
}

using namespace Lumivex::ThemeValue;

char* CThemeXml::NewString(Document& doc, const wxString& text)
{
    const std::string utf8 = ConvertToUTF8(text);
    // The extra byte copies the terminating NUL, which allocate_node needs because NewNode passes
    // no lengths. It also keeps the size above zero for empty text.
    return doc.allocate_string(utf8.c_str(), utf8.size() + 1);
}

Node* CThemeXml::NewNode(Document& doc, const wxString& name, const wxString& value)
{
    return doc.allocate_node(rapidxml::node_element, NewString(doc, name), NewString(doc, value));
}

Node* CThemeXml::NewElement(Document& doc, const char* name)
{
    // The name is not copied, so it must outlive the document; the callers pass string literals.
    return doc.allocate_node(rapidxml::node_element, name, "");
}

Node* CThemeXml::FindElement(Node* node, const char* name)
{
    if (node == nullptr)
        return nullptr;
    return node->first_node(name, std::strlen(name), true);
}

void CThemeXml::ReadInt(Node* elem, const char* child, int& value)
{
    // A child that is present but holds no number sets value to 0; only a missing child keeps the
    // old value. ReadColour differs, as it keeps the old colour for unreadable text too.
    if (Node* n = FindElement(elem, child))
        value = ParseInt(n->value(), n->value_size());
}

void CThemeXml::ReadColour(Node* elem, const char* child, wxColour& value)
{
    if (Node* n = FindElement(elem, child))
        ParseColour(DecodeText(n->value(), n->value_size()), value);
}

void CThemeXml::ReadText(Node* elem, const char* child, wxString& value)
{
    if (Node* n = FindElement(elem, child))
        value = DecodeText(n->value(), n->value_size());
}

void CThemeXml::ReadWrapped(Node* elem, const char* wrapper, CThemeXml& record)
{
    if (Node* n = FindElement(elem, wrapper))
        record.LoadXML(n);
}

void CThemeXml::WriteInt(Document& doc, Node* elem, const char* child, int value)
{
    elem->append_node(NewNode(doc, child, std::to_string(value)));
}

void CThemeXml::WriteColour(Document& doc, Node* elem, const char* child, const wxColour& value)
{
    elem->append_node(NewNode(doc, child, ColourText(value)));
}

void CThemeXml::WriteText(Document& doc, Node* elem, const char* child, const wxString& value)
{
    elem->append_node(NewNode(doc, child, value));
}

void CThemeXml::WriteWrapped(Document& doc, Node* elem, const char* wrapper, const CThemeXml& record)
{
    // The wrapper gives the record a name of its own. Two fonts in one parent would otherwise both
    // be ThemeFont elements, and FindElement would return the first for both.
    Node* w = NewElement(doc, wrapper);
    record.SaveXML(doc, w);
    elem->append_node(w);
}

// The record parameter is a deduced reference, so one list serves the mutable record when reading
// and the const one when writing.
constexpr auto themeFields = [](auto& r, const auto& visit) { visit("colorBack", r.colorBack); };

void CTheme::LoadXML(Node* node)
{
    LoadFields(node, "Theme", *this, themeFields);
}

void CTheme::SaveXML(Document& doc, Node* parent) const
{
    SaveFields(doc, parent, "Theme", *this, themeFields);
}

// colorBack is left unset, so it is saved as an empty element until somebody gives it a colour.
CThemeFont::CThemeFont() : colorFont(0, 0, 0), fontName("Verdana")
{
}

void CThemeFont::Set(const wxColour& colour, const wxString& name, int size)
{
    colorFont = colour;
    fontName = name;
    fontSize = size;
}

void CThemeFont::Set(const wxColour& colour, const wxString& name, int size, int quality)
{
    // The shorter overload leaves fontQuality alone, which is why it is set separately.
    Set(colour, name, size);
    fontQuality = quality;
}

constexpr auto fontFields = [](auto& r, const auto& visit) {
    visit("colorBack", r.colorBack);
    visit("bold", r.bold);
    visit("positionFont", r.positionFont);
    visit("colorFont", r.colorFont);
    visit("fontName", r.fontName);
    visit("fontSize", r.fontSize);
    visit("marge", r.marge);
    visit("fontQuality", r.fontQuality);
};

void CThemeFont::LoadXML(Node* node)
{
    LoadFields(node, "ThemeFont", *this, fontFields);
}

void CThemeFont::SaveXML(Document& doc, Node* parent) const
{
    SaveFields(doc, parent, "ThemeFont", *this, fontFields);
}
