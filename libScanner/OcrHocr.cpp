// Reading Tesseract's hOCR output into line records.
#include "libScanner/OcrLabel.h"
#include "libScanner/OcrWnd.h"
#include "libUtility/utility.h"

#include <wx/tokenzr.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <utility>
#include <vector>

namespace Lumivex::Scanner
{
namespace
{
// The whole class value has to match: "ocr_line" counts, while "ocr_line x" or a missing class,
// read as an empty string, does not.
bool IsLineClass(const std::string& name)
{
    for (const char* kind : {"ocr_line", "ocr_header", "ocr_caption", "ocr_textfloat"})
        if (name == kind)
            return true;
    return false;
}

// Tesseract nests a word in a handful of elements. The reader keeps its
// open elements on a stack of its own, so no nesting can run it out of
// stack; deeper files are refused as they are read, by the one parser
// that reads them.
constexpr size_t kMaxDepth = 256;

// The element tree of an hOCR file: elements with their attributes and the
// first text directly inside them (what the reader needs), linked by
// index. Comments, CDATA sections, processing instructions and
// declarations are skipped.
struct Element
{
    std::string name;
    // In file order and with values already decoded; a repeated name is kept twice.
    std::vector<std::pair<std::string, std::string>> attributes;
    // The first run that is not just white space, decoded but not trimmed; later runs are dropped.
    std::string text;
    // The links are positions in the tree's vector rather than pointers, so they stay valid when
    // the vector grows. Zero means no link.
    size_t firstChild = 0;
    size_t lastChild = 0;
    size_t next = 0;
};

// Parsing happens in the constructor, so a Tree that exists holds a complete file, and malformed
// input leaves as a std::runtime_error. Names, values and text are copied into the elements; the
// caller's bytes are read only during parsing.
class Tree
{
public:
    // Zero can stand for "none" because index 0 is the document, which is nobody's child or
    // sibling.
    static constexpr size_t kNone = 0;

    explicit Tree(const std::vector<char>& bytes)
        : at(bytes.data()), begin(bytes.data()), end(bytes.data() + bytes.size())
    {
        // Index 0 is the document, the parent of the top elements.
        elements.emplace_back();
        // A UTF-8 byte order mark would otherwise count as text outside the elements and make the
        // file fail.
        if (StartsWith("\xEF\xBB\xBF"))
            at += 3;
        Parse();
    }

    const Element& operator[](size_t index) const { return elements[index]; }

    // The first child element of `parent` with that name; kNone if none.
    size_t FirstChild(size_t parent, const char* name) const
    {
        for (size_t child = elements[parent].firstChild; child != kNone; child = elements[child].next)
            if (elements[child].name == name)
                return child;
        return kNone;
    }

    // The first attribute of that name wins. A missing attribute and an empty one both give an
    // empty string.
    std::string Attribute(size_t element, const char* name) const
    {
        for (const auto& attribute : elements[element].attributes)
            if (attribute.first == name)
                return attribute.second;
        return std::string();
    }

    // The element's own text, or the first text of the elements inside
    // it, depth first (font information wraps words in <strong> or <em>).
    std::string TextOf(size_t element) const
    {
        // An explicit stack replaces recursion. For <span><strong>Hi</strong></span> the span has
        // no text of its own, so its child is pushed, popped next and gives "Hi".
        std::vector<size_t> pending = {element};
        while (!pending.empty())
        {
            const size_t node = pending.back();
            pending.pop_back();
            if (!elements[node].text.empty())
                return elements[node].text;
            std::vector<size_t> children;
            for (size_t child = elements[node].firstChild; child != kNone; child = elements[child].next)
                children.push_back(child);
            // Pushed in reverse, so that the first child is on top of the stack and is searched,
            // with all that is inside it, before its siblings.
            pending.insert(pending.end(), children.rbegin(), children.rend());
        }
        return std::string();
    }

private:
    [[noreturn]] void Fail(const std::string& what) const
    {
        // The offset counts from the first byte of the file, a byte order mark included.
        throw std::runtime_error("malformed hOCR file (" + what + " at byte " + std::to_string(at - begin) + ")");
    }

    bool StartsWith(const char* prefix) const
    {
        const size_t length = std::strlen(prefix);
        // The length is compared first, so memcmp does not read past the end of the data.
        return static_cast<size_t>(end - at) >= length && std::memcmp(at, prefix, length) == 0;
    }

    static bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

    void SkipSpaces()
    {
        while (at < end && IsSpace(*at))
            ++at;
    }

    // Moves past the first `terminator` from here.
    void SkipPast(const char* terminator, const char* what)
    {
        const size_t length = std::strlen(terminator);
        // The cast is sound because `at` does not pass `end`. The loop stops once fewer bytes
        // remain than the terminator needs.
        for (; static_cast<size_t>(end - at) >= length; ++at)
            if (std::memcmp(at, terminator, length) == 0)
            {
                at += length;
                return;
            }
        Fail(std::string("unterminated ") + what);
    }

    // Text with the five XML entities and character references replaced;
    // an unknown reference stays as written.
    static std::string Decode(const char* from, const char* to)
    {
        std::string text;
        text.reserve(static_cast<size_t>(to - from));
        while (from < to)
        {
            const char* semicolon =
                *from == '&' ? static_cast<const char*>(std::memchr(from, ';', to - from)) : nullptr;
            // A reference may span at most ten bytes from '&' to ';', enough for "&#x10FFFF;",
            // where the distance is 9. Anything longer is an ordinary ampersand.
            if (semicolon == nullptr || semicolon - from > 10)
            {
                text.push_back(*from++);
                continue;
            }
            const std::string name(from + 1, semicolon);
            static const std::pair<const char*, char> named[] = {
                {"lt", '<'}, {"gt", '>'}, {"amp", '&'}, {"quot", '"'}, {"apos", '\''}};
            bool replaced = false;
            for (const auto& entity : named)
                if (name == entity.first)
                {
                    text.push_back(entity.second);
                    replaced = true;
                }
            if (!replaced && name.size() > 1 && name[0] == '#')
            {
                const bool hex = name[1] == 'x' || name[1] == 'X';
                const std::string digits = name.substr(hex ? 2 : 1);
                char* stop = nullptr;
                const unsigned long code = std::strtoul(digits.c_str(), &stop, hex ? 16 : 10);
                // strtoul would also take leading spaces and a sign, hence the test of the first
                // digit; *stop rejects trailing characters. Zero, surrogates and values above
                // 0x10FFFF are refused too, and such references stay as written.
                if (!digits.empty() && *stop == '\0' && std::isxdigit(static_cast<unsigned char>(digits[0])) &&
                    code > 0 && code <= 0x10FFFF && (code < 0xD800 || code > 0xDFFF))
                {
                    AppendUtf8(text, static_cast<uint32_t>(code));
                    replaced = true;
                }
            }
            if (!replaced)
            {
                // Only the '&' is copied, so the scan resumes right behind it. In "A & B &lt; C"
                // the first '&' pairs with the far semicolon and fails as a name, yet "&lt;" is
                // still decoded afterwards.
                text.push_back(*from++);
                continue;
            }
            from = semicolon + 1;
        }
        return text;
    }

    // Splits the code into six-bit groups behind a lead byte that tells the length. 0xE9 becomes
    // C3 A9, and 0x20AC becomes E2 82 AC. The caller has already excluded codes that have no UTF-8
    // form.
    static void AppendUtf8(std::string& text, uint32_t code)
    {
        if (code < 0x80)
            text.push_back(static_cast<char>(code));
        else if (code < 0x800)
        {
            text.push_back(static_cast<char>(0xC0 | (code >> 6)));
            text.push_back(static_cast<char>(0x80 | (code & 0x3F)));
        }
        else if (code < 0x10000)
        {
            text.push_back(static_cast<char>(0xE0 | (code >> 12)));
            text.push_back(static_cast<char>(0x80 | ((code >> 6) & 0x3F)));
            text.push_back(static_cast<char>(0x80 | (code & 0x3F)));
        }
        else
        {
            text.push_back(static_cast<char>(0xF0 | (code >> 18)));
            text.push_back(static_cast<char>(0x80 | ((code >> 12) & 0x3F)));
            text.push_back(static_cast<char>(0x80 | ((code >> 6) & 0x3F)));
            text.push_back(static_cast<char>(0x80 | (code & 0x3F)));
        }
    }

    static bool EndsName(char c) { return IsSpace(c) || c == '/' || c == '>' || c == '=' || c == '<'; }

    // Returns an empty string when `at` is already on a delimiter or at the end; the start tag
    // reader turns that into an error.
    std::string Name()
    {
        const char* from = at;
        while (at < end && !EndsName(*at))
            ++at;
        return std::string(from, at);
    }

    // Both elements must already be in the vector. Keeping lastChild lets a child be added without
    // walking its siblings, and the chain stays in file order.
    void Append(size_t parent, size_t child)
    {
        Element& owner = elements[parent];
        if (owner.firstChild == kNone)
            owner.firstChild = child;
        else
            elements[owner.lastChild].next = child;
        owner.lastChild = child;
    }

    // A start tag, `at` past its '<'.
    void StartTag()
    {
        // With 256 elements open, a further start tag is refused even if it closes itself.
        if (open.size() >= kMaxDepth)
            Fail("elements nested more than " + std::to_string(kMaxDepth) + " deep");
        Element element;
        element.name = Name();
        if (element.name.empty())
            Fail("expected an element name");
        for (;;)
        {
            SkipSpaces();
            if (at >= end)
                Fail("unexpected end of data");
            // A '/' without '>' behind it does not end the tag; Name() then returns an empty
            // string and the tag is refused.
            if (*at == '>' || StartsWith("/>"))
                break;
            std::string name = Name();
            if (name.empty())
                Fail("expected an attribute name");
            SkipSpaces();
            if (at >= end || *at != '=')
                Fail("expected =");
            ++at;
            SkipSpaces();
            if (at >= end || (*at != '"' && *at != '\''))
                Fail("expected a quoted value");
            const char quote = *at++;
            const char* value = at;
            // Only the same kind of quote ends the value, so it may hold '>' or the other quote,
            // as in title='image "a.png"'.
            const char* close = static_cast<const char*>(std::memchr(at, quote, end - at));
            if (close == nullptr)
                Fail("unterminated attribute value");
            element.attributes.emplace_back(std::move(name), Decode(value, close));
            at = close + 1;
        }
        // The loop ends only on '>' or "/>", so one or two bytes are left to skip.
        const bool empty = *at == '/';
        at += empty ? 2 : 1;
        // Taken before the push, when the size is the index the new element is about to get.
        const size_t index = elements.size();
        elements.push_back(std::move(element));
        Append(open.empty() ? 0 : open.back(), index);
        // A self-closing element gets no end tag, so it must not go on the stack.
        if (!empty)
            open.push_back(index);
    }

    // An end tag, `at` past its "</".
    void EndTag()
    {
        const std::string name = Name();
        SkipSpaces();
        if (at >= end || *at != '>')
            Fail("expected >");
        // Only the innermost open element can be closed, and case counts. A bare <br> inside a <p>
        // therefore makes the </p> fail; the input has to be well-formed XML.
        if (open.empty() || elements[open.back()].name != name)
            Fail("end tag </" + name + "> matches no open element");
        ++at;
        open.pop_back();
    }

    // One pass over the bytes in which each branch moves `at` forward or throws. Comments and
    // CDATA have to be tested before the general "<!", which would match them as well.
    void Parse()
    {
        while (at < end)
        {
            if (*at != '<')
            {
                const char* from = at;
                const char* next = static_cast<const char*>(std::memchr(at, '<', end - at));
                at = next != nullptr ? next : end;
                // Indentation between tags must not become an element's text: TextOf would return
                // it in place of the word nested inside.
                bool blank = true;
                for (const char* c = from; c < at && blank; ++c)
                    blank = IsSpace(*c);
                if (blank)
                    continue;
                if (open.empty())
                {
                    // Moves back so that the error gives the byte where the text starts, not where
                    // it ends.
                    at = from;
                    Fail("text outside the elements");
                }
                Element& owner = elements[open.back()];
                if (owner.text.empty())
                    owner.text = Decode(from, at);
            }
            else if (StartsWith("<!--"))
                SkipPast("-->", "comment");
            else if (StartsWith("<![CDATA["))
                SkipPast("]]>", "CDATA section");
            else if (StartsWith("<?"))
                SkipPast("?>", "processing instruction");
            else if (StartsWith("<!"))
            {
                // A declaration; its bracketed parts (a DOCTYPE's internal
                // subset) may hold '>' and quoted text.
                int brackets = 0;
                char quote = '\0';
                // A '>' ends the declaration only outside quotes and brackets. In <!DOCTYPE html
                // [<!ENTITY a ">">]> the first '>' is quoted, the second is inside the bracket,
                // and the third ends it.
                for (at += 2; at < end && (quote != '\0' || brackets > 0 || *at != '>'); ++at)
                {
                    if (quote != '\0')
                        quote = *at == quote ? '\0' : quote;
                    else if (*at == '"' || *at == '\'')
                        quote = *at;
                    else
                        brackets += *at == '[' ? 1 : *at == ']' && brackets > 0 ? -1 : 0;
                }
                if (at >= end)
                    Fail("unterminated declaration");
                ++at;
            }
            else if (StartsWith("</"))
            {
                at += 2;
                EndTag();
            }
            else
            {
                ++at;
                StartTag();
            }
        }
        // A file cut off between tags is caught here, so a partial tree does not reach the reader.
        if (!open.empty())
            Fail("unexpected end of data, <" + elements[open.back()].name + "> still open");
    }

    // The read position; begin <= at <= end holds throughout.
    const char* at;
    const char* begin;
    const char* end;
    std::vector<Element> elements;
    // Indices of the elements whose end tag is still to come, outermost first; its size is the
    // current depth.
    std::vector<size_t> open;
};

// A file that can't be opened and an empty one both give an empty vector, which ReadHocrFile
// answers with no lines.
std::vector<char> ReadWholeFile(const wxString& path)
{
    std::ifstream in(ConvertToStdString(path), std::ios::binary);
    if (!in)
        return {};
    // The extra parentheses keep this from being parsed as a function declaration.
    std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    return bytes;
}
}

// Turns the two corners of a title into a position and a size: "bbox 36 92 580 122; baseline 0 -5"
// gives x 36, y 92, width 544 and height 30. Corners in reverse order give negative sides.
COcrBox COcrWnd::ParseBbox(const wxString& title)
{
    COcrBox box;
    wxStringTokenizer pieces(title, ";", wxTOKEN_RET_EMPTY_ALL);
    while (pieces.HasMoreTokens())
    {
        const wxString piece = pieces.GetNextToken();
        const int at = piece.Find("bbox");
        if (at == wxNOT_FOUND)
            continue;
        // Five characters are skipped, "bbox" and the separator after it.
        wxStringTokenizer numbers(piece.Mid(static_cast<size_t>(at) + 5), " ", wxTOKEN_STRTOK);
        int32_t value[4] = {0, 0, 0, 0};
        for (int32_t& v : value)
        {
            // With fewer than four numbers, or one that does not read as an integer, the whole box
            // is dropped rather than half filled.
            if (!numbers.HasMoreTokens() || !ReadInteger(numbers.GetNextToken(), v))
                return COcrBox();
        }
        // Corners far apart give a side beyond 32 bits: the widest box.
        auto side = [](int32_t from, int32_t to) {
            // Subtracted in 64 bits because the difference of two 32-bit values can overflow.
            const int64_t length = int64_t(to) - int64_t(from);
            return static_cast<int32_t>(std::clamp<int64_t>(length, INT32_MIN, INT32_MAX));
        };
        box.x = value[0];
        box.y = value[1];
        box.width = side(value[0], value[2]);
        box.height = side(value[1], value[3]);
        return box;
    }
    return box;
}

// The caller owns the returned records. An unreadable file, or one without html, body and div
// nested in that order, gives an empty list; a malformed one throws before a record is allocated.
std::vector<COcrLine*> COcrWnd::ReadHocrFile(const wxString& path)
{
    std::vector<COcrLine*> result;
    const std::vector<char> text = ReadWholeFile(path);
    if (text.empty())
        return result;
    const Tree tree(text);

    const size_t html = tree.FirstChild(0, "html");
    const size_t body = html != Tree::kNone ? tree.FirstChild(html, "body") : Tree::kNone;
    const size_t page = body != Tree::kNone ? tree.FirstChild(body, "div") : Tree::kNone;
    if (page == Tree::kNone)
        return result;

    int32_t nextId = 0;
    // FirstChild picks the starting element by name, but `next` then visits the later siblings
    // whatever their name. What counts as a line is decided by the class test below.
    for (size_t area = tree.FirstChild(page, "div"); area != Tree::kNone; area = tree[area].next)
        for (size_t paragraph = tree.FirstChild(area, "p"); paragraph != Tree::kNone; paragraph = tree[paragraph].next)
            for (size_t line = tree.FirstChild(paragraph, "span"); line != Tree::kNone; line = tree[line].next)
            {
                if (!IsLineClass(tree.Attribute(line, "class")))
                    continue;
                wxString joined;
                for (size_t word = tree.FirstChild(line, "span"); word != Tree::kNone; word = tree[word].next)
                {
                    // FromUTF8 gives an empty string for invalid bytes, so such a word is left out
                    // like a blank one.
                    wxString piece = wxString::FromUTF8(tree.TextOf(word));
                    piece.Trim(true).Trim(false);
                    if (piece.empty())
                        continue;
                    // The space goes in only between words that have text: "Hello", "" and "world"
                    // give "Hello world".
                    if (!joined.empty())
                        joined += " ";
                    joined += piece;
                }
                // A line without text gets no record and uses up no id, so ids run from 0 without
                // gaps and equal the position in the result.
                if (joined.empty())
                    continue;
                auto* record = new COcrLine();
                const std::string title = tree.Attribute(line, "title");
                if (!title.empty())
                    record->box = ParseBbox(wxString::FromUTF8(title));
                record->text = joined;
                record->id = nextId++;
                result.push_back(record);
            }
    return result;
}

void COcrWnd::LoadHocrFile(const wxString& path)
{
    // Read first: a malformed file leaves the previous lines and tree.
    std::vector<COcrLine*> read = ReadHocrFile(path);
    FreeLines();
    // The records now belong to `lines`. The label's tree holds copies of their ids and texts, not
    // pointers to them, so the old records can go before SetLines runs.
    lines = std::move(read);
    if (labelWnd != nullptr)
        labelWnd->SetLines(lines);
}
}
