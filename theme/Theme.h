#pragma once

// Base of every theme record: a small value class with built-in defaults that
// reads itself from its element of the theme file and writes itself back.

#include <wx/colour.h>
#include <wx/string.h>

#include <rapidxml.hpp>

class CThemeXml
{
public:
    using Document = rapidxml::xml_document<>;
    using Node = rapidxml::xml_node<>;

    CThemeXml() = default;
    CThemeXml(const CThemeXml&) = default;
    CThemeXml& operator=(const CThemeXml&) = default;
    virtual ~CThemeXml() = default;

    // Reads the record from its element, looked for among the direct children
    // of node; without that element every value stays as it was.
    virtual void LoadXML(Node* node) = 0;
    // Appends the record's element, with all its children, as the last child
    // of parent.
    virtual void SaveXML(Document& doc, Node* parent) const = 0;

    // A detached element whose name and value are copies in the document's pool.
    static Node* NewNode(Document& doc, const wxString& name, const wxString& value);
    // UTF-8 copy of text (NUL-terminated) in the document's pool.
    static char* NewString(Document& doc, const wxString& text);

protected:
    // The first direct child of node named exactly name, or null.
    static Node* FindElement(Node* node, const char* name);

    // Each reader leaves value unchanged when elem has no child of that name.
    static void ReadInt(Node* elem, const char* child, int& value);
    static void ReadColour(Node* elem, const char* child, wxColour& value);
    static void ReadText(Node* elem, const char* child, wxString& value);
    // An embedded record whose element lies inside a wrapper child.
    static void ReadWrapped(Node* elem, const char* wrapper, CThemeXml& record);

    static void WriteInt(Document& doc, Node* elem, const char* child, int value);
    static void WriteColour(Document& doc, Node* elem, const char* child, const wxColour& value);
    static void WriteText(Document& doc, Node* elem, const char* child, const wxString& value);
    static void WriteWrapped(Document& doc, Node* elem, const char* wrapper, const CThemeXml& record);

    // Creates the record's element; the caller appends it to its parent once
    // its children are in.
    static Node* NewElement(Document& doc, const char* name);

    // A record lists its stored values once, in file order, as a function
    // fields(record, visit) that calls visit(child, value) for each value,
    // visit(record) for an embedded record and visit(wrapper, record) for one
    // inside a wrapper child. Reading and writing both walk that one list, so
    // the two cannot drift apart.
    struct FieldReader
    {
        Node* elem;
        void operator()(const char* child, int& value) const { ReadInt(elem, child, value); }
        void operator()(const char* child, wxColour& value) const { ReadColour(elem, child, value); }
        void operator()(const char* child, wxString& value) const { ReadText(elem, child, value); }
        void operator()(CThemeXml& record) const { record.LoadXML(elem); }
        void operator()(const char* wrapper, CThemeXml& record) const { ReadWrapped(elem, wrapper, record); }
    };
    struct FieldWriter
    {
        Document& doc;
        Node* elem;
        void operator()(const char* child, int value) const { WriteInt(doc, elem, child, value); }
        void operator()(const char* child, const wxColour& value) const { WriteColour(doc, elem, child, value); }
        void operator()(const char* child, const wxString& value) const { WriteText(doc, elem, child, value); }
        void operator()(const CThemeXml& record) const { record.SaveXML(doc, elem); }
        void operator()(const char* wrapper, const CThemeXml& record) const
        {
            WriteWrapped(doc, elem, wrapper, record);
        }
    };

    // LoadXML and SaveXML of a record whose values fields lists.
    template <class Record, class Fields>
    static void LoadFields(Node* node, const char* name, Record& record, const Fields& fields)
    {
        if (Node* e = FindElement(node, name))
            fields(record, FieldReader{e});
    }
    template <class Record, class Fields>
    static void SaveFields(Document& doc, Node* parent, const char* name, const Record& record, const Fields& fields)
    {
        Node* e = NewElement(doc, name);
        fields(record, FieldWriter{doc, e});
        parent->append_node(e);
    }
};

// Text forms of the file's values, shared by the readers above.
namespace Lumivex::ThemeValue
{
// Decimal integer as C atoi takes it (leading blanks, sign, digits up to
// the first other character; no digits gives 0), clamped to the int range.
int ParseInt(const char* text, size_t size);
// Element text as UTF-8; bytes that are not valid UTF-8 are taken as
// Latin-1 so that older files still give readable names.
wxString DecodeText(const char* text, size_t size);
// CSS form rgb(r, g, b), rgba(...) for a translucent colour, empty for an
// unset one.
wxString ColourText(const wxColour& colour);
// rgb(...), rgba(...), #RRGGBB or a colour name; anything else leaves
// colour unchanged. Returns whether the text was taken.
bool ParseColour(const wxString& text, wxColour& colour);
}

class CTheme : public CThemeXml
{
public:
    CTheme() = default;
    CTheme(const CTheme&) = default;
    CTheme& operator=(const CTheme&) = default;
    ~CTheme() override = default;

    void LoadXML(Node* node) override;
    void SaveXML(Document& doc, Node* parent) const override;

    // size times the screen ratio of the settings (1.0 without settings),
    // truncated toward zero and kept inside the int range.
    static int ScaleValue(int size);
    static float GetScreenRatio();

    wxColour colorBack;
};

class CThemeFont : public CTheme
{
public:
    CThemeFont();
    CThemeFont(const CThemeFont&) = default;
    CThemeFont& operator=(const CThemeFont&) = default;
    ~CThemeFont() override = default;

    void LoadXML(Node* node) override;
    void SaveXML(Document& doc, Node* parent) const override;

    int bold = 0;
    int positionFont = 2;
    wxColour colorFont;
    wxString fontName;
    int fontSize = 10;
    int marge = 5;
    int fontQuality = 0;

    // Holders set their font in one line: text colour, face, size, quality.
    void Set(const wxColour& colour, const wxString& name, int size);
    void Set(const wxColour& colour, const wxString& name, int size, int quality);
};
