#pragma once
// Base of the XML settings files: one document in memory and the path of its
// file. Derived classes copy the parsed document into typed fields
// (ReadParameters) and rebuild it from them (WriteParameters).
#include <wx/gdicmn.h>
#include <wx/string.h>

#include <variant>
#include <vector>

#include <rapidxml.hpp>

class CConfigParam
{
public:
    CConfigParam();
    virtual ~CConfigParam();
    CConfigParam(const CConfigParam&) = delete;
    CConfigParam& operator=(const CConfigParam&) = delete;

    // Reads the file into the fields. True when the file was read and parsed;
    // false when it is missing, unreadable or not well-formed XML (then every
    // field keeps its value and, for bad XML, one line goes to standard error).
    bool OpenConfigFile(const wxString& path);
    // Writes the fields to the file opened last. True when the file was written.
    bool SaveConfigFile();

    virtual void ReadParameters();
    virtual void WriteParameters();

protected:
    // A new, unattached element whose name and text live in the document's pool.
    rapidxml::xml_node<>* CreateXmlNode(const wxString& name, const wxString& value);
    char* CopyStringToPool(const wxString& text);

    // Reading: the first top-level "Parameter" element, or null.
    rapidxml::xml_node<>* GetRootNode();
    // First child element of that exact name, or null (parent may be null).
    static rapidxml::xml_node<>* FindChild(rapidxml::xml_node<>* parent, const char* name);
    static wxString NodeText(const rapidxml::xml_node<>* node);
    // Each leaves the value unchanged when the key is missing.
    static void ReadInt(rapidxml::xml_node<>* section, const char* key, int& value);
    static void ReadBool(rapidxml::xml_node<>* section, const char* key, bool& value);
    static void ReadFloat(rapidxml::xml_node<>* section, const char* key, float& value);
    static void ReadDouble(rapidxml::xml_node<>* section, const char* key, double& value);
    static void ReadString(rapidxml::xml_node<>* section, const char* key, wxString& value);
    // The rectangle held by the child element rectName of element (children
    // "Left" x, "Right" width, "Bottom" height, "Top" y); unchanged without it.
    static void ReadRect(rapidxml::xml_node<>* element, const char* rectName, wxRect& rect);

    // One stored key and the field it holds. The same list serves reading and
    // writing, so that the two directions cannot drift apart.
    struct Key
    {
        const char* name;
        std::variant<int*, bool*, float*, wxString*> field;
    };
    // A top-level section and its keys, in file order.
    struct Section
    {
        const char* name;
        std::vector<Key> keys;
    };
    // Each key missing from section (or a null section) keeps its value.
    static void ReadKeys(rapidxml::xml_node<>* section, const std::vector<Key>& keys);
    static void ReadSections(rapidxml::xml_node<>* root, const std::vector<Section>& sections);

    // Writing: empties the document, adds the declaration and returns the root.
    rapidxml::xml_node<>* BeginDocument();
    rapidxml::xml_node<>* AddSection(rapidxml::xml_node<>* root, const char* name);
    void AddInt(rapidxml::xml_node<>* parent, const char* key, int value);
    void AddBool(rapidxml::xml_node<>* parent, const char* key, bool value);
    void AddFloat(rapidxml::xml_node<>* parent, const char* key, double value);
    void AddString(rapidxml::xml_node<>* parent, const char* key, const wxString& value);
    void AddRect(rapidxml::xml_node<>* parent, const char* rectName, const wxRect& rect);
    // Appends the keys in list order.
    void AddKeys(rapidxml::xml_node<>* parent, const std::vector<Key>& keys);
    void AddSections(rapidxml::xml_node<>* root, const std::vector<Section>& sections);
    // Prints the document to the stored path; the result is what
    // SaveConfigFile reports.
    bool WriteDocumentToFile();

    rapidxml::xml_document<> doc;
    wxString filename;

private:
    bool lastWriteOk = false;
};
