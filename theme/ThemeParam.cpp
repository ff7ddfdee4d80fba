#include "theme/ThemeParam.h"

#include "libUtility/utility.h"

#include <fstream>
#include <iostream>
#include <iterator>
#include <vector>

bool CThemeParam::OpenFile(const wxString& path)
{
    themeFileName = path;
    xmlDocument.clear();

    std::vector<char> buffer;
    {
        std::ifstream in(ConvertToStdString(path), std::ios::binary);
        if (in)
            buffer.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    if (buffer.empty())
    {
        InitDefaultTheme();
        return true;
    }
    buffer.push_back('\0');

    try
    {
        // Closing tags are checked too, so that a damaged file is not half read.
        xmlDocument.parse<rapidxml::parse_validate_closing_tags>(buffer.data());
    }
    catch (const rapidxml::parse_error& e)
    {
        const char* where = e.where<char>();
        const long offset = where != nullptr ? static_cast<long>(where - buffer.data()) : -1;
        std::cerr << "Theme file " << path.utf8_string() << " is not well-formed XML (" << e.what() << " at byte "
                  << offset << "); using the built-in theme." << std::endl;
        xmlDocument.clear();
        InitDefaultTheme();
        return true;
    }

    LoadTheme();
    // The nodes point into the buffer, which goes away here.
    xmlDocument.clear();
    return true;
}
