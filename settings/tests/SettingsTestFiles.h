#pragma once
// Scratch folder and file helpers shared by the settings tests.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

#include <wx/string.h>

#include "libUtility/tests/ScratchFolder.h"
#include "libUtility/utility.h"

class SettingsFiles : public ScratchFolder
{
protected:
    // Writes the bytes to a file of the scratch folder and returns its path.
    wxString Write(const std::string& bytes, const wxString& name = "settings.config")
    {
        const wxString path = folder + "/" + name;
        std::ofstream out(ConvertToStdString(path), std::ios::binary | std::ios::trunc);
        out << bytes;
        return path;
    }

    static std::string Read(const wxString& path)
    {
        std::ifstream in(ConvertToStdString(path), std::ios::binary);
        std::ostringstream text;
        text << in.rdbuf();
        return text.str();
    }

    static std::string Wrap(const std::string& inner)
    {
        return "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>\n<Parameter>" + inner + "</Parameter>\n";
    }
};
