/*
 * Runs Tesseract inside the process as its command line tool would run, from an argument list to
 * output files or text on stdout. The arguments are parsed into options first, then the shared
 * recognition object is initialised with them and with the configuration names that follow. Those
 * configurations set variables, and the variables decide which renderers are created, so renderers
 * can only be made after Init. Pages are then sent through the chain of renderers. Once Init has
 * been tried, each way out ends the recognition object and leaves no renderer behind.
 */
#include "libScanner/TesseractFrontEnd.h"

#include <leptonica/allheaders.h>
#include <tesseract/baseapi.h>
#include <tesseract/renderer.h>

#include "libUtility/utility.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <stdexcept>

namespace Lumivex::Scanner
{
wxString TesseractDataFolder()
{
    // An environment variable that is set but empty counts as unset, and the folder fixed at build
    // time is used.
    const char* chosen = std::getenv("TESSDATA_PREFIX");
    return wxString::FromUTF8(chosen != nullptr && *chosen != '\0' ? chosen : LUMIVEX_TESSERACT_DATA);
}

namespace
{
// The one recognition object of the process; each call initialises
// and ends it, so nothing of one call's settings reaches the next.
tesseract::TessBaseAPI& RecognitionObject()
{
    // Built at the first call and kept until the process ends. Since all runs share it, two of
    // them must not overlap.
    static tesseract::TessBaseAPI api;
    return api;
}

bool BoolVariable(const tesseract::TessBaseAPI& api, const char* name)
{
    // A variable unknown to the library reads as false, just like one that is switched off.
    bool value = false;
    return api.GetBoolVariable(name, &value) && value;
}
}

bool ParseTesseractArguments(int argc, const char* const* argv, CTesseractOptions& options, wxString& error)
{
    // Parsing starts at 1 because argv[0] is the program's name. For "prog page.png out -l deu
    // pdf" the input is page.png, the output base is out, the language is deu, and the loop stops
    // at pdf with i = 5.
    int i = 1;
    for (; i < argc; ++i)
    {
        const char* entry = argv[i] != nullptr ? argv[i] : "";
        if (!options.outputBase.empty() && entry[0] != '-')
            break;  // configuration names follow
        // The entry right after the input is the output base whatever it looks like, even with a
        // leading dash. This test must therefore stay ahead of the option tests.
        if (!options.input.empty() && options.outputBase.empty())
        {
            options.outputBase = entry;
            continue;
        }
        // Guards each ++i below, so that an option in last place cannot read past the arguments.
        const bool hasValue = i + 1 < argc && argv[i + 1] != nullptr;
        auto is = [entry](const char* name) { return std::strcmp(entry, name) == 0; };

        if (is("-h") || is("--help") || is("--help-extra") || is("--help-psm") || is("--help-oem") || is("-v") ||
            is("--version"))
            options.noRecognition = true;
        else if (is("-l") && hasValue)
            options.language = argv[++i];
        else if (is("--tessdata-dir") && hasValue)
            options.tessdataFolder = argv[++i];
        else if (is("--dpi") && hasValue)
            options.resolution = std::atoi(argv[++i]);
        else if (is("--user-words") && hasValue)
        {
            // Names and values are parallel lists that Init pairs by index, so both must grow
            // together.
            options.variableNames.emplace_back("user_words_file");
            options.variableValues.emplace_back(argv[++i]);
        }
        else if (is("--user-patterns") && hasValue)
        {
            options.variableNames.emplace_back("user_patterns_file");
            options.variableValues.emplace_back(argv[++i]);
        }
        else if (is("--list-langs"))
        {
            options.listLanguages = true;
            options.noRecognition = true;
        }
        else if ((is("--psm") || is("--oem")) && hasValue)
        {
            const bool psm = is("--psm");
            const int highest = psm ? 13 : 3;
            int value = -1;
            // Text that is no integer is refused like a number out of range: "--psm 6" passes,
            // "--psm 14" and "--psm x" do not.
            if (!ReadInteger(argv[++i], value) || value < 0 || value > highest)
            {
                error = wxString::Format("Invalid %s value, please enter a number between 0-%d\n", psm ? "PSM" : "OEM",
                                         highest);
                return false;
            }
            (psm ? options.pageSegMode : options.engineMode) = value;
        }
        else if (is("--print-parameters"))
        {
            options.printParameters = true;
            options.noRecognition = true;
        }
        else if (is("-c") && hasValue)
            ++i;  // variables are not taken from the command line
        else if (options.input.empty())
            options.input = entry;
        else
        {
            error = wxString::Format("Error, unknown command line argument '%s'\n", wxString::FromUTF8(entry));
            return false;
        }
    }
    // Index of the first configuration name, or argc when there are none, which makes the later
    // loop over them empty.
    options.firstConfig = i;

    // Orientation detection works with its own "osd" data, so that becomes the language unless one
    // was given. A given one is kept, with a warning.
    if (options.pageSegMode == tesseract::PSM_OSD_ONLY)
    {
        if (options.language.empty())
            options.language = "osd";
        else
            fprintf(stderr, "Warning, detects only orientation with -l %s\n", options.language.c_str());
    }
    // Only recognition needs somewhere to write; listings and help pass without an output base.
    if (options.outputBase.empty() && !options.noRecognition)
    {
        error = options.input.empty() ? "Error, no input picture and no output base given.\n"
                                      : "Error, no output base given.\n";
        return false;
    }
    return true;
}

bool CreateTesseractRenderers(tesseract::TessBaseAPI& api, std::vector<tesseract::TessResultRenderer*>& renderers,
                              int pageSegMode, const std::string& outputBase, wxString& error)
{
    const char* base = outputBase.c_str();
    if (pageSegMode == tesseract::PSM_OSD_ONLY)
    {
        // Orientation results have a single format, so the variables for the other formats are not
        // looked at.
        renderers.push_back(new tesseract::TessOsdRenderer(base));
        return true;
    }

    bool failed = false;
    // Takes over the renderer: one that could open its output joins the list, another is deleted
    // and its message appended to error. Later formats are still tried, so error can gather
    // several messages.
    auto add = [&](tesseract::TessResultRenderer* renderer, const char* message) {
        if (renderer->happy())
        {
            renderers.push_back(renderer);
            return;
        }
        delete renderer;
        const wxString text = wxString::Format(message, wxString::FromUTF8(strerror(errno)));
        fprintf(stderr, "%s", text.utf8_str().data());
        error += text;
        failed = true;
    };

    // The tests are independent, so one run can write several formats, for example with the
    // configurations "hocr" and "pdf" together.
    if (BoolVariable(api, "tessedit_create_hocr"))
        add(new tesseract::TessHOcrRenderer(base, BoolVariable(api, "hocr_font_info")),
            "Error, could not create hOCR output file: %s\n");
    if (BoolVariable(api, "tessedit_create_alto"))
        add(new tesseract::TessAltoRenderer(base), "Error, could not create ALTO output file: %s\n");
    if (BoolVariable(api, "tessedit_create_tsv"))
        add(new tesseract::TessTsvRenderer(base, BoolVariable(api, "hocr_font_info")),
            "Error, could not create TSV output file: %s\n");
    // The PDF renderer is given the data folder because it loads the font for its invisible text
    // from there.
    if (BoolVariable(api, "tessedit_create_pdf"))
        add(new tesseract::TessPDFRenderer(base, api.GetDatapath(), BoolVariable(api, "textonly_pdf")),
            "Error, could not create PDF output file: %s\n");
    if (BoolVariable(api, "tessedit_write_unlv"))
    {
        api.SetVariable("unlv_tilde_crunching", "true");
        add(new tesseract::TessUnlvRenderer(base), "Error, could not create UNLV output file: %s\n");
    }
    if (BoolVariable(api, "tessedit_create_lstmbox"))
        add(new tesseract::TessLSTMBoxRenderer(base), "Error, could not create LSTM BOX output file: %s\n");
    if (BoolVariable(api, "tessedit_create_boxfile"))
        add(new tesseract::TessBoxTextRenderer(base), "Error, could not create BOX output file: %s\n");
    if (BoolVariable(api, "tessedit_create_wordstrbox"))
        add(new tesseract::TessWordStrBoxRenderer(base), "Error, could not create WordStr BOX output file: %s\n");
    // Plain text is also the fallback when no format was asked for. The failed flag keeps it from
    // standing in for one that could not be created: if only PDF was wanted and its file did not
    // open, no text file appears.
    if (BoolVariable(api, "tessedit_create_txt") || (renderers.empty() && !failed))
        add(new tesseract::TessTextRenderer(base), "Error, could not create TXT output file: %s\n");

    // The first renderer owns the others from now on.
    for (size_t r = 1; r < renderers.size(); ++r)
    {
        // The entry is cleared once the renderer is in the chain, so that it is deleted only
        // through the head.
        renderers[0]->insert(renderers[r]);
        renderers[r] = nullptr;
    }
    return !failed;
}

int RunTesseractCommandLine(int argc, const char* const* argv, wxString& error)
{
    // Leptonica then prints errors only, no warnings or information.
    setMsgSeverity(L_SEVERITY_ERROR);

    CTesseractOptions options;
    if (!ParseTesseractArguments(argc, argv, options, error))
        return 1;
    // Set after parsing, so that the "osd" chosen there for orientation detection is not replaced
    // by English.
    if (options.language.empty())
        options.language = "eng";
    // Help and version requests end here when no input was named, successfully and without
    // touching the recognition object.
    if (options.input.empty() && !options.listLanguages && !options.printParameters)
        return 0;

    tesseract::TessBaseAPI& api = RecognitionObject();
    std::vector<tesseract::TessResultRenderer*> renderers;
    auto freeRenderers = [&renderers] {
        // The head can be null in a training run, and deleting null does nothing.
        if (!renderers.empty())
            delete renderers[0];  // the chain goes with its head
        renderers.clear();
    };

    try
    {
        api.SetOutputName(options.outputBase.c_str());
        std::vector<char*> configs;
        // Init wants char** for the configuration names, hence the cast.
        for (int c = options.firstConfig; c < argc; ++c)
            configs.push_back(const_cast<char*>(argv[c]));
        // A null folder makes Tesseract look for its data by its own rules. The final false lets
        // the given variables include debug ones.
        const int initResult = api.Init(
            options.tessdataFolder.empty() ? nullptr : options.tessdataFolder.c_str(), options.language.c_str(),
            static_cast<tesseract::OcrEngineMode>(options.engineMode), configs.empty() ? nullptr : configs.data(),
            static_cast<int>(configs.size()), &options.variableNames, &options.variableValues, false);

        // Comes before the check of initResult, so the languages can be listed even when the
        // default "eng" is not installed.
        if (options.listLanguages)
        {
            std::vector<std::string> languages;
            api.GetAvailableLanguagesAsVector(&languages);
            printf("List of available languages (%d):\n", static_cast<int>(languages.size()));
            for (const std::string& language : languages)
                printf("%s\n", language.c_str());
            fflush(stdout);
            api.End();
            return 0;
        }
        // Thrown rather than returned, so that the handler below adds the text to error and does
        // the cleanup.
        if (initResult != 0)
            throw std::runtime_error("not initialize tesseract.\n");

        if (options.printParameters)
        {
            printf("Tesseract parameters:\n");
            fflush(stdout);
            api.PrintVariables(stdout);
            fflush(stdout);
            api.End();
            return 0;
        }

        // Single block is the library's own default, so finding it means no configuration chose a
        // mode. If one did, its choice wins over the command line.
        if (api.GetPageSegMode() == tesseract::PSM_SINGLE_BLOCK)
            api.SetPageSegMode(static_cast<tesseract::PageSegMode>(options.pageSegMode));
        // Zero means no resolution was given; std::atoi also yields it for text that is no number.
        if (options.resolution != 0)
        {
            char text[255];
            snprintf(text, sizeof(text), "%d", options.resolution);
            api.SetVariable("user_defined_dpi", text);
        }

        // This mode analyses the layout without recognising text: it prints the orientation and
        // returns before any renderer is made.
        if (options.pageSegMode == tesseract::PSM_AUTO_ONLY)
        {
            Pix* picture = pixRead(options.input.c_str());
            if (picture == nullptr)
                throw std::runtime_error("Leptonica can't process input file.\n");
            api.SetImage(picture);
            tesseract::PageIterator* iterator = api.AnalyseLayout();
            if (iterator == nullptr)
            {
                // The handler below does not know the picture, so it is freed before the throw.
                // The empty text adds nothing to error; the failure shows in the return value.
                pixDestroy(&picture);
                throw std::runtime_error("");
            }
            tesseract::Orientation orientation;
            tesseract::WritingDirection direction;
            tesseract::TextlineOrder order;
            float deskew = 0.0f;
            iterator->Orientation(&orientation, &direction, &order, &deskew);
            printf("Orientation: %d\nWritingDirection: %d\nTextlineOrder: %d\nDeskew angle: %.4f\n",
                   static_cast<int>(orientation), static_cast<int>(direction), static_cast<int>(order), deskew);
            fflush(stdout);
            // The iterator refers to results held by the recognition object, so it goes before
            // End.
            delete iterator;
            pixDestroy(&picture);
            api.End();
            return 0;
        }

        // The null entry makes the list non-empty, so the pages are still processed, only without
        // a renderer.
        if (BoolVariable(api, "tessedit_ambigs_training") || BoolVariable(api, "tessedit_resegment_from_boxes") ||
            BoolVariable(api, "tessedit_make_boxes_from_boxes"))
            renderers.push_back(nullptr);  // training: no output file
        else if (!options.outputBase.empty())
            CreateTesseractRenderers(api, renderers, options.pageSegMode, options.outputBase, error);

        // Null and 0 mean no second configuration to retry with and no time limit. The head is
        // enough, as it passes each page on along its chain.
        if (!renderers.empty() && !api.ProcessPages(options.input.c_str(), nullptr, 0, renderers[0]))
            throw std::runtime_error("Error during processing.\n");
    }
    catch (const std::exception& e)
    {
        error += wxString::FromUTF8(e.what());
        api.End();
        freeRenderers();
        return 1;
    }
    catch (...)
    {
        // Something other than a standard exception carries no text to add, so only the cleanup
        // and the result are the same.
        api.End();
        freeRenderers();
        return 1;
    }
    api.End();
    // Deleting the renderers also closes their output files, so these are complete when the caller
    // gets 0.
    freeRenderers();
    return 0;
}

// The first argument stands for the program's name and is skipped by the parser. The pointers
// refer to the strings in the vector, which outlives the call.
int RunTesseractCommandLine(const std::vector<std::string>& arguments, wxString& error)
{
    std::vector<const char*> argv;
    argv.reserve(arguments.size() + 1);
    for (const std::string& argument : arguments)
        argv.push_back(argument.c_str());
    // Ends the array as in main; it is not counted in argc.
    argv.push_back(nullptr);
    return RunTesseractCommandLine(static_cast<int>(arguments.size()), argv.data(), error);
}
}
