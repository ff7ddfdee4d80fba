// Reading Tesseract's hOCR output into line records.
#include "libScanner/OcrLabel.h"
#include "libScanner/OcrWnd.h"
#include "libUtility/utility.h"

#include <rapidxml.hpp>
#include <wx/tokenzr.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <utility>

namespace Lumivex::Scanner
{
namespace
{
using Node = rapidxml::xml_node<char>;

const char* ClassOf(const Node* node)
{
    const rapidxml::xml_attribute<char>* attribute = node->first_attribute("class");
    return attribute != nullptr ? attribute->value() : "";
}

bool IsLineClass(const char* name)
{
    for (const char* kind : {"ocr_line", "ocr_header", "ocr_caption", "ocr_textfloat"})
        if (std::strcmp(name, kind) == 0)
            return true;
    return false;
}

// Tesseract nests a word in a handful of elements; rapidxml parses
// one level per call, so a file nested thousands deep would run the
// parser out of stack. Deeper files are refused before parsing.
constexpr int kMaxDepth = 256;

// The deepest element nesting of the text, counted the way rapidxml
// reads it: each start tag that is not empty opens a level, each end
// tag closes one; comments, CDATA, processing instructions and
// declarations open none, and a '>' inside a quoted attribute value
// ends nothing. Stops counting once past `limit`.
int NestingDepth(const char* text, int limit)
{
    int depth = 0;
    int deepest = 0;
    const char* at = text;
    auto skipPast = [&at](const char* end) {
        const char* found = std::strstr(at, end);
        at = found != nullptr ? found + std::strlen(end) : at + std::strlen(at);
    };
    while ((at = std::strchr(at, '<')) != nullptr)
    {
        ++at;
        if (std::strncmp(at, "!--", 3) == 0)
            skipPast("-->");
        else if (std::strncmp(at, "![CDATA[", 8) == 0)
            skipPast("]]>");
        else if (*at == '?')
            skipPast("?>");
        else if (*at == '!')
        {
            // A declaration, with bracketed parts that may hold '>'.
            int brackets = 0;
            for (; *at != '\0' && !(*at == '>' && brackets == 0); ++at)
                brackets += *at == '[' ? 1 : *at == ']' ? -1 : 0;
        }
        else if (*at == '/')
            depth = std::max(depth - 1, 0);
        else
        {
            char quote = '\0';
            char last = '\0';
            for (; *at != '\0' && (quote != '\0' || *at != '>'); ++at)
            {
                if (quote != '\0')
                    quote = *at == quote ? '\0' : quote;
                else if (*at == '"' || *at == '\'')
                    quote = *at;
                if (!std::isspace(static_cast<unsigned char>(*at)))
                    last = *at;
            }
            if (last != '/')
                deepest = std::max(deepest, ++depth);
            if (deepest > limit)
                return deepest;
        }
    }
    return deepest;
}

// The word's own text, or the first text of the elements inside it,
// depth first (font information wraps words in <strong> or <em>).
std::string WordText(const Node* word)
{
    std::vector<const Node*> pending = {word};
    while (!pending.empty())
    {
        const Node* node = pending.back();
        pending.pop_back();
        if (node->value_size() > 0)
            return std::string(node->value(), node->value_size());
        std::vector<const Node*> children;
        for (const Node* child = node->first_node(); child != nullptr; child = child->next_sibling())
            children.push_back(child);
        pending.insert(pending.end(), children.rbegin(), children.rend());
    }
    return std::string();
}

std::vector<char> ReadWholeFile(const wxString& path)
{
    std::ifstream in(ConvertToStdString(path), std::ios::binary);
    if (!in)
        return {};
    std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    return bytes;
}
}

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
        wxStringTokenizer numbers(piece.Mid(static_cast<size_t>(at) + 5), " ", wxTOKEN_STRTOK);
        int32_t value[4] = {0, 0, 0, 0};
        for (int32_t& v : value)
        {
            if (!numbers.HasMoreTokens() || !ReadInteger(numbers.GetNextToken(), v))
                return COcrBox();
        }
        // Corners far apart give a side beyond 32 bits: the widest box.
        auto side = [](int32_t from, int32_t to) {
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

std::vector<COcrLine*> COcrWnd::ReadHocrFile(const wxString& path)
{
    std::vector<COcrLine*> result;
    std::vector<char> text = ReadWholeFile(path);
    if (text.empty())
        return result;
    text.push_back('\0');
    if (NestingDepth(text.data(), kMaxDepth) > kMaxDepth)
        throw std::runtime_error("malformed hOCR file (elements nested more than " + std::to_string(kMaxDepth) +
                                 " deep)");

    rapidxml::xml_document<char> document;
    try
    {
        document.parse<rapidxml::parse_no_data_nodes>(text.data());
    }
    catch (const rapidxml::parse_error& e)
    {
        const long offset = e.where<char>() != nullptr ? static_cast<long>(e.where<char>() - text.data()) : -1;
        throw std::runtime_error(std::string("malformed hOCR file (") + e.what() + " at byte " +
                                 std::to_string(offset) + ")");
    }

    const Node* html = document.first_node("html");
    const Node* body = html != nullptr ? html->first_node("body") : nullptr;
    const Node* page = body != nullptr ? body->first_node("div") : nullptr;
    if (page == nullptr)
        return result;

    int32_t nextId = 0;
    for (const Node* area = page->first_node("div"); area != nullptr; area = area->next_sibling())
        for (const Node* paragraph = area->first_node("p"); paragraph != nullptr; paragraph = paragraph->next_sibling())
            for (const Node* line = paragraph->first_node("span"); line != nullptr; line = line->next_sibling())
            {
                if (!IsLineClass(ClassOf(line)))
                    continue;
                wxString joined;
                for (const Node* word = line->first_node("span"); word != nullptr; word = word->next_sibling())
                {
                    wxString piece = wxString::FromUTF8(WordText(word));
                    piece.Trim(true).Trim(false);
                    if (piece.empty())
                        continue;
                    if (!joined.empty())
                        joined += " ";
                    joined += piece;
                }
                if (joined.empty())
                    continue;
                auto* record = new COcrLine();
                const rapidxml::xml_attribute<char>* title = line->first_attribute("title");
                if (title != nullptr)
                    record->box = ParseBbox(wxString::FromUTF8(title->value()));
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
    lines = std::move(read);
    if (labelWnd != nullptr)
        labelWnd->SetLines(lines);
}
}
