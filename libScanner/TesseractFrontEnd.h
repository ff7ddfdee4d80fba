#pragma once
// Tesseract's command-line front end as a function of the program: one
// recognition per call over a process-wide tesseract::TessBaseAPI, with the
// outputs its configuration files select. Nothing here ends the process:
// every failure comes back as result 1 with an English message.
#include <wx/string.h>

#include <string>
#include <vector>

namespace tesseract
{
class TessBaseAPI;
class TessResultRenderer;
}

namespace Lumivex::Scanner
{
// What one argument vector asks for.
struct CTesseractOptions
{
    std::string language;        // empty: "eng"
    std::string input;           // the picture
    std::string outputBase;      // each renderer adds its own extension
    std::string tessdataFolder;  // empty: Tesseract's own default
    int resolution = 0;          // dots per inch, 0 = not given
    bool listLanguages = false;
    bool printParameters = false;
    bool noRecognition = false;
    // Variables set at initialisation ("--user-words", "--user-patterns"),
    // for this call only.
    std::vector<std::string> variableNames;
    std::vector<std::string> variableValues;
    int firstConfig = 0;  // index of the first configuration name
    int pageSegMode = 3;  // PSM_AUTO
    int engineMode = 3;   // OEM_DEFAULT
};

// Reads the vector from index 1 in the form of Tesseract's command-line
// tool. False on an argument error, the message in error.
bool ParseTesseractArguments(int argc, const char* const* argv, CTesseractOptions& options, wxString& error);

// Fills renderers with the renderers the object's variables select (an
// orientation renderer alone for page segmentation mode 0). False when a
// renderer could not create its file (its message added to error).
bool CreateTesseractRenderers(tesseract::TessBaseAPI& api, std::vector<tesseract::TessResultRenderer*>& renderers,
                              int pageSegMode, const std::string& outputBase, wxString& error);

// Tesseract's own data folder, where the installed languages and its
// configurations lie: TESSDATA_PREFIX when set, as Tesseract reads it,
// else the folder of the Tesseract the program was built with.
wxString TesseractDataFolder();

// 0 when the run ended normally or there was nothing to do, 1 on an error
// (error then holds the reason). The listings and results the arguments ask
// for go to standard output, errors to standard error.
int RunTesseractCommandLine(int argc, const char* const* argv, wxString& error);
int RunTesseractCommandLine(const std::vector<std::string>& arguments, wxString& error);
}
