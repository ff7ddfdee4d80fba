#pragma once
// The file-information tree: the metadata of a file (EXIF, IPTC and XMP of
// pictures, the media report of videos) grouped by the parts of their
// dotted keys, and a "Picture" group with file name, size and date when the
// file has no capture date. Init runs on a worker thread and builds nodes
// only; the cells are made on the UI thread by CreateElement.

#include "viewer/DottedTree.h"

namespace Lumivex::Control
{
class CInfosFile : public CDottedTree
{
public:
    CInfosFile(const CThemeTree& theme, Lumivex::Window::CTreeElementControlInterface* treeWindow);
    ~CInfosFile() override = default;

    void Init(const wxString& filename);
    // As Init, the "Picture" group telling what the user knows the file
    // as: shownName for "Filename" and shownSize (the page shown) for
    // "Width" and "Height"; an empty name or an invalid size give the
    // file's own.
    void Init(const wxString& filename, const wxString& shownName, const wxSize& shownSize);
    // One metadata entry as a row below the groups its key names.
    void AddMetadataRow(const wxString& key, const wxString& value);
    void CreateElement() { Layout(true); }
    void UpdateElement() { Layout(false); }
    wxString GetFilename() const { return filename; }
    void SlidePosChange(Lumivex::Window::CTreeElement*, const int&, Lumivex::Window::CTreeElementValue*,
                        const wxString&) override
    {
    }

private:
    void AddPictureGroup();

    wxString filename;
    wxString shownName;
    wxSize shownSize = wxDefaultSize;
    int rowCounter = 0;
};
}
