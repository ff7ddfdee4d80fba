#pragma once
// The one door to the resource database: opening and closing the
// "ResourceDB" connection and single questions answered by one query each.
// Every function may be called from any thread once the database is open.
#include <vector>
#include <wx/image.h>
#include <wx/string.h>

class CResourceLibrary
{
public:
    CResourceLibrary() = delete;

    // Registers folder + "/resource.db" as "ResourceDB", read-only and copied
    // into memory; a missing file registers nothing.
    static void OpenResourceDatabase(const wxString& folder);
    static void CloseResourceDatabase();

    // Text of the key in the settings' language, or in the given language
    // while no settings object exists; empty when missing.
    static wxString GetTranslation(const wxString& key, int language = 1);
    // Picture-format id of the extension as passed; 0 when absent.
    static int GetExtensionId(const wxString& extension);

    // Texts of the program files named by key: each line followed by a line
    // feed, then one more; a lone line feed when the key or file is missing.
    static wxString GetOpenCLUcharProgram(const wxString& key);
    static wxString GetOpenCLFloatProgram(const wxString& key);
    static wxString GetOpenGLShader(const wxString& key);
    static wxString GetVectorFileText(const wxString& key);

    // Save formats in table order; the two lists pair up by position.
    static std::vector<wxString> GetSavePictureExtensions();
    // Every file extension with a picture-format id (videos included).
    static std::vector<wxString> GetFileExtensions();
    static std::vector<wxString> GetSavePictureLabels();

    // Resources folder + "/bitmap/" + key + ".png".
    static wxString GetBitmapPath(const wxString& key);
    // Resources folder + "/photo_cancel.png".
    static wxString GetPhotoCancel();
    static wxString GetExifLabel(const wxString& id);

    // The SVG icon of the key at exactly width x height with alpha, the
    // drawing fitted into the square of the smaller side and centred, the
    // rest transparent; an invalid image when it cannot be made.
    static wxImage LoadSvgIcon(const wxString& key, int width, int height);
    static wxImage RasterizeSvgFile(const wxString& path, int width, int height);
};
