/*
 * Moves settings between an XML file and typed fields. Opening parses the file into doc, lets the
 * virtual ReadParameters copy the values out and empties doc again; saving lets WriteParameters
 * build a new document and print it. Lists of keys pair an element name with a pointer to a field
 * and drive both directions. Readers leave their target alone when the element is missing, so
 * defaults set beforehand survive. The path is remembered on opening, and lastWriteOk carries the
 * result of printing back past the void WriteParameters.
 */
#include "settings/ConfigParam.h"

#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>
#include <type_traits>
#include <vector>

#include <rapidxml_print.hpp>

#include "libUtility/utility.h"

CConfigParam::CConfigParam() = default;

CConfigParam::~CConfigParam() = default;

bool CConfigParam::OpenConfigFile(const wxString& path)
{
    // Stored before anything can fail, so that SaveConfigFile can later create a file that was
    // missing here.
    filename = path;
    doc.clear();

    int64_t length = 0;
    std::unique_ptr<uint8_t[]> bytes = ReadFileToBuffer(path, length);
    if (!bytes)
        return false;
    // An empty file counts as read: ReadParameters is not called and the fields keep their values.
    if (length == 0)
        return true;
    // rapidxml parses in place and needs writable text that ends in a zero, hence the copy and the
    // extra character. The buffer has to outlive every use of the parsed nodes.
    std::vector<char> buffer(bytes.get(), bytes.get() + length);
    bytes.reset();
    buffer.push_back('\0');

    try
    {
        // Mismatched end tags count as damage too, not only what the parser
        // cannot read at all.
        doc.parse<rapidxml::parse_validate_closing_tags>(buffer.data());
    }
    catch (const rapidxml::parse_error& e)
    {
        // A damaged file reads like a missing one: every value keeps its default.
        doc.clear();
        fprintf(stderr, "Settings file %s is not well-formed XML (%s); using defaults\n",
                ConvertToStdString(path).c_str(), e.what());
        return false;
    }
    // Overrides must copy what they need during this call; a node or text pointer kept beyond it
    // would dangle.
    ReadParameters();
    // The parsed nodes point into the buffer, which goes now.
    doc.clear();
    return true;
}

bool CConfigParam::SaveConfigFile()
{
    // Cleared first, so that a WriteParameters that never reaches WriteDocumentToFile reports
    // failure and not the result of an earlier save.
    lastWriteOk = false;
    WriteParameters();
    return lastWriteOk;
}

// Empty, not pure virtual, so the base class can be used alone: it then only checks that a file
// can be read and parsed, and saving returns false.
void CConfigParam::ReadParameters()
{
}

void CConfigParam::WriteParameters()
{
}

// Nodes store pointers and do not copy their text, so it has to live in the pool of doc until the
// next clear. The + 1 copies the final zero, by which rapidxml measures a text passed without a
// size.
char* CConfigParam::CopyStringToPool(const wxString& text)
{
    const std::string narrow = ConvertToUTF8(text);
    return doc.allocate_string(narrow.c_str(), narrow.size() + 1);
}

rapidxml::xml_node<>* CConfigParam::CreateXmlNode(const wxString& name, const wxString& value)
{
    return doc.allocate_node(rapidxml::node_element, CopyStringToPool(name), CopyStringToPool(value));
}

rapidxml::xml_node<>* CConfigParam::GetRootNode()
{
    return FindChild(&doc, "Parameter");
}

// Accepting a null parent lets lookups be chained: a missing section yields a missing key, and the
// reader keeps its value. Of several children with the same name the first wins.
rapidxml::xml_node<>* CConfigParam::FindChild(rapidxml::xml_node<>* parent, const char* name)
{
    if (parent == nullptr)
        return nullptr;
    for (rapidxml::xml_node<>* child = parent->first_node(); child != nullptr; child = child->next_sibling())
    {
        if (child->type() == rapidxml::node_element && std::strlen(name) == child->name_size() &&
            std::memcmp(child->name(), name, child->name_size()) == 0)
            return child;
    }
    return nullptr;
}

wxString CConfigParam::NodeText(const rapidxml::xml_node<>* node)
{
    if (node == nullptr || node->value_size() == 0)
        return wxString();
    // FromUTF8 returns an empty string for invalid bytes. The value is known not to be empty here,
    // so an empty result can only mean failed decoding: a lone byte 0xE9, for instance, is then
    // read as Latin-1.
    const wxString text = wxString::FromUTF8(node->value(), node->value_size());
    // Bytes that are not UTF-8 come from an older Latin-1 file.
    if (text.empty())
        return wxString(node->value(), wxConvISO8859_1, node->value_size());
    return text;
}

// An element that is present but empty or not numeric sets 0, unlike a missing one. Trailing text
// is ignored, so "12px" gives 12. atoi relies on the zero that the parser puts after each value.
void CConfigParam::ReadInt(rapidxml::xml_node<>* section, const char* key, int& value)
{
    if (rapidxml::xml_node<>* node = FindChild(section, key))
        value = std::atoi(node->value());
}

// Only numbers count: 1 and -1 give true, while the word "true" has no digits and gives false.
void CConfigParam::ReadBool(rapidxml::xml_node<>* section, const char* key, bool& value)
{
    if (rapidxml::xml_node<>* node = FindChild(section, key))
        value = std::atoi(node->value()) != 0;
}

void CConfigParam::ReadDouble(rapidxml::xml_node<>* section, const char* key, double& value)
{
    rapidxml::xml_node<>* node = FindChild(section, key);
    if (node == nullptr)
        return;
    // As atof, but with the point as decimal mark whatever the locale.
    const char* text = node->value();
    // from_chars skips no white space, so it is done here; the range from tab to carriage return
    // also covers line feed, vertical tab and form feed.
    while (*text == ' ' || (*text >= '\t' && *text <= '\r'))
        ++text;
    // from_chars accepts a minus sign but not a plus.
    if (*text == '+')
        ++text;
    double parsed = 0.0;
    const auto result = std::from_chars(text, text + std::strlen(text), parsed);
    // Text that is no number, or one out of range such as 1e999, gives 0 and not the previous
    // value.
    value = result.ec == std::errc() ? parsed : 0.0;
}

void CConfigParam::ReadFloat(rapidxml::xml_node<>* section, const char* key, float& value)
{
    // Starting from the current value means that a missing key writes the same number back; float
    // to double and back is exact.
    double parsed = value;
    ReadDouble(section, key, parsed);
    value = static_cast<float>(parsed);
}

// An empty element clears the string; only a missing one keeps it.
void CConfigParam::ReadString(rapidxml::xml_node<>* section, const char* key, wxString& value)
{
    if (rapidxml::xml_node<>* node = FindChild(section, key))
        value = NodeText(node);
}

void CConfigParam::ReadRect(rapidxml::xml_node<>* element, const char* rectName, wxRect& rect)
{
    rapidxml::xml_node<>* window = FindChild(element, rectName);
    if (window == nullptr)
        return;
    // Once the element exists the old rectangle is dropped, so a missing part becomes 0 and is not
    // mixed with the default.
    rect = wxRect(0, 0, 0, 0);
    // "Right" and "Bottom" hold sizes, not edges.
    const struct
    {
        const char* name;
        int wxRect::*field;
    } parts[] = {{"Left", &wxRect::x}, {"Right", &wxRect::width}, {"Bottom", &wxRect::height}, {"Top", &wxRect::y}};
    // Left 10, Top 20, Right 800 and Bottom 600 give a rectangle at (10, 20) that is 800 wide and
    // 600 high.
    for (const auto& part : parts)
        ReadInt(window, part.name, rect.*part.field);
}

void CConfigParam::ReadKeys(rapidxml::xml_node<>* section, const std::vector<Key>& keys)
{
    for (const Key& key : keys)
    {
        // The type of the stored pointer picks the reader at compile time, and the last branch
        // takes wxString. A type added to the variant needs a branch both here and in AddKeys.
        std::visit(
            [&](auto* field) {
                using Field = std::remove_pointer_t<decltype(field)>;
                if constexpr (std::is_same_v<Field, int>)
                    ReadInt(section, key.name, *field);
                else if constexpr (std::is_same_v<Field, bool>)
                    ReadBool(section, key.name, *field);
                else if constexpr (std::is_same_v<Field, float>)
                    ReadFloat(section, key.name, *field);
                else
                    ReadString(section, key.name, *field);
            },
            key.field);
    }
}

// A null root or a missing section travels as null through FindChild and ReadKeys, so all fields
// concerned keep their values.
void CConfigParam::ReadSections(rapidxml::xml_node<>* root, const std::vector<Section>& sections)
{
    for (const Section& section : sections)
        ReadKeys(FindChild(root, section.name), section.keys);
}

rapidxml::xml_node<>* CConfigParam::BeginDocument()
{
    // Clearing releases the pool, so nodes and texts of an earlier document must no longer be
    // used.
    doc.clear();
    rapidxml::xml_node<>* declaration = doc.allocate_node(rapidxml::node_declaration);
    declaration->append_attribute(doc.allocate_attribute("version", "1.0"));
    declaration->append_attribute(doc.allocate_attribute("encoding", "ISO-8859-1"));
    doc.append_node(declaration);
    // Literals outlive the document and need no copy in the pool. The name has to match the one
    // GetRootNode looks for.
    rapidxml::xml_node<>* root = doc.allocate_node(rapidxml::node_element, "Parameter");
    doc.append_node(root);
    return root;
}

// The section is attached while still empty; the caller fills it through the returned pointer,
// which doc owns.
rapidxml::xml_node<>* CConfigParam::AddSection(rapidxml::xml_node<>* root, const char* name)
{
    rapidxml::xml_node<>* section = CreateXmlNode(name, wxString());
    root->append_node(section);
    return section;
}

void CConfigParam::AddInt(rapidxml::xml_node<>* parent, const char* key, int value)
{
    parent->append_node(CreateXmlNode(key, wxString::Format("%d", value)));
}

void CConfigParam::AddBool(rapidxml::xml_node<>* parent, const char* key, bool value)
{
    parent->append_node(CreateXmlNode(key, value ? "1" : "0"));
}

void CConfigParam::AddFloat(rapidxml::xml_node<>* parent, const char* key, double value)
{
    // "%f" layout (six decimals), with the point whatever the locale.
    char text[64];
    // to_chars writes no final zero, so one place is kept free for it. The largest float needs 39
    // digits, a sign, the point and six decimals, 47 characters in all, and fits. 1.5 becomes
    // "1.500000", and anything below half a millionth is stored as zero.
    const auto result = std::to_chars(text, text + sizeof(text) - 1, value, std::chars_format::fixed, 6);
    *result.ptr = '\0';
    parent->append_node(CreateXmlNode(key, text));
}

void CConfigParam::AddString(rapidxml::xml_node<>* parent, const char* key, const wxString& value)
{
    parent->append_node(CreateXmlNode(key, value));
}

// The sizes go under "Right" and "Bottom" because ReadRect takes them from there; the two must
// change together.
void CConfigParam::AddRect(rapidxml::xml_node<>* parent, const char* rectName, const wxRect& rect)
{
    rapidxml::xml_node<>* window = CreateXmlNode(rectName, wxString());
    AddInt(window, "Left", rect.x);
    AddInt(window, "Right", rect.width);
    AddInt(window, "Bottom", rect.height);
    AddInt(window, "Top", rect.y);
    parent->append_node(window);
}

void CConfigParam::AddKeys(rapidxml::xml_node<>* parent, const std::vector<Key>& keys)
{
    for (const Key& key : keys)
    {
        std::visit(
            [&](auto* field) {
                using Field = std::remove_pointer_t<decltype(field)>;
                if constexpr (std::is_same_v<Field, int>)
                    AddInt(parent, key.name, *field);
                else if constexpr (std::is_same_v<Field, bool>)
                    AddBool(parent, key.name, *field);
                else if constexpr (std::is_same_v<Field, float>)
                    AddFloat(parent, key.name, *field);
                else
                    AddString(parent, key.name, *field);
            },
            key.field);
    }
}

// List order sets the order in the file. Reading goes by name, so reordering a list does not
// affect files already written.
void CConfigParam::AddSections(rapidxml::xml_node<>* root, const std::vector<Section>& sections)
{
    for (const Section& section : sections)
        AddKeys(AddSection(root, section.name), section.keys);
}

bool CConfigParam::WriteDocumentToFile()
{
    lastWriteOk = false;
    if (filename.empty())
        return false;
    // Opening creates a missing file but not a missing directory; in that case the save reports
    // false.
    std::ofstream file(ConvertToStdString(filename), std::ios::out | std::ios::trunc);
    if (!file.is_open())
        return false;
    rapidxml::print(std::ostream_iterator<char>(file), doc);
    file << '\n';
    // Closing flushes the buffer, and a full disk may show only then, so the state is checked
    // afterwards. Errors from the printing above stay set in the stream and count as well.
    file.close();
    lastWriteOk = !file.fail();
    return lastWriteOk;
}
