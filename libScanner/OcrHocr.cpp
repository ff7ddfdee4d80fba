// Reading Tesseract's hOCR output into line records.
#include "libScanner/OcrLabel.h"
#include "libScanner/OcrWnd.h"
#include "libUtility/utility.h"

#include <rapidxml.hpp>
#include <wx/tokenzr.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <stdexcept>

namespace Lumivex::Scanner
{
    namespace
    {
        using Node = rapidxml::xml_node<char>;

        // A decimal integer as a whole token, sign allowed.
        bool ReadNumber(const wxString& token, int32_t& value)
        {
            long read = 0;
            if (!token.ToLong(&read) || read < INT32_MIN || read > INT32_MAX)
                return false;
            value = static_cast<int32_t>(read);
            return true;
        }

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

        // The word's own text, or that of the elements inside it (font
        // information wraps words in <strong> or <em>).
        std::string WordText(const Node* word)
        {
            std::string text(word->value(), word->value_size());
            if (!text.empty())
                return text;
            for (const Node* child = word->first_node(); child != nullptr; child = child->next_sibling())
            {
                text = WordText(child);
                if (!text.empty())
                    return text;
            }
            return text;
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
                if (!numbers.HasMoreTokens() || !ReadNumber(numbers.GetNextToken(), v))
                    return COcrBox();
            }
            box.x = value[0];
            box.y = value[1];
            box.width = value[2] - value[0];
            box.height = value[3] - value[1];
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

        rapidxml::xml_document<char> document;
        try
        {
            document.parse<rapidxml::parse_no_data_nodes>(text.data());
        }
        catch (const rapidxml::parse_error& e)
        {
            const long offset = e.where<char>() != nullptr ? static_cast<long>(e.where<char>() - text.data()) : -1;
            throw std::runtime_error(std::string("malformed hOCR file (") + e.what() + " at byte "
                                     + std::to_string(offset) + ")");
        }

        const Node* html = document.first_node("html");
        const Node* body = html != nullptr ? html->first_node("body") : nullptr;
        const Node* page = body != nullptr ? body->first_node("div") : nullptr;
        if (page == nullptr)
            return result;

        int32_t nextId = 0;
        for (const Node* area = page->first_node("div"); area != nullptr; area = area->next_sibling())
            for (const Node* paragraph = area->first_node("p"); paragraph != nullptr;
                 paragraph = paragraph->next_sibling())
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
