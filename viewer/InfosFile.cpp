/*
 * Turns the metadata of a file into a tree of groups and rows. Init empties the tree, reads the
 * entries and adds a row for each; when the creation date or all entries are missing,
 * AddPictureGroup adds basic facts taken from the caller or the file itself.
 */
#include "viewer/InfosFile.h"

#include "libPicture/LibPicture.h"
#include "libPicture/PictureMetadata.h"

#include <wx/datetime.h>
#include <wx/filename.h>

using namespace Lumivex::Window;

namespace Lumivex::Control
{
CInfosFile::CInfosFile(const CThemeTree& theme, CTreeElementControlInterface* treeWindow)
{
    CTreeControlTheme(theme, treeWindow);
}

void CInfosFile::Init(const wxString& path)
{
    Init(path, wxEmptyString, wxDefaultSize);
}

void CInfosFile::Init(const wxString& path, const wxString& name, const wxSize& size)
{
    // Only the path is compared, so the same path with another name or size changes nothing. An
    // empty path on a new tree returns here too, since filename starts empty.
    if (path == filename)
        return;
    shownName = name;
    shownSize = size;
    filename = path;
    ClearData();
    ResetInsertion();
    rowCounter = 0;

    CPictureMetadata metadata(path);
    const std::vector<CMetadata> entries = metadata.GetMetadataList();
    for (const CMetadata& entry : entries)
    {
        AddMetadataRow(entry.key, entry.value);
    }
    if (metadata.GetCreationDate().IsEmpty() || entries.empty())
        AddPictureGroup();
}

// A key such as "Exif.Image.Make" gives the groups "Exif" and "Image" and the row "Make", which
// keeps the full key as its key path.
void CInfosFile::AddMetadataRow(const wxString& key, const wxString& value)
{
    CTreeData* row = AddDottedRow(key, rowCounter > 0, [](const wxString& part, const bool&) {
        auto* node = new CTreeData();
        node->SetKey(part);
        return node;
    });
    row->SetValue(value);
    row->SetKeyPath(key);
    ++rowCounter;
}

void CInfosFile::AddPictureGroup()
{
    int width = 0;
    int height = 0;
    int extra = 0;
    Lumivex::Picture::CLibPicture library;
    // wxDefaultSize is not fully specified and 0 x 0 fails the tests above zero, so both lead to
    // the size read from the file.
    if (shownSize.IsFullySpecified() && shownSize.GetWidth() > 0 && shownSize.GetHeight() > 0)
    {
        width = shownSize.GetWidth();
        height = shownSize.GetHeight();
    }
    else
        library.GetPictureDimensions(filename, width, height, extra);
    // An unreadable file has no size.
    if (width < 0 || height < 0)
        width = height = 0;
    // The date stays empty when the file does not exist or its time is not valid.
    wxString date;
    const wxFileName file(filename);
    if (file.FileExists())
    {
        const wxDateTime modified = file.GetModificationTime();
        if (modified.IsValid())
            date = modified.FormatISOCombined(' ');
    }

    auto* group = new CTreeData();
    group->SetKey("Picture");
    group->SetParent(true);
    // Before the first top-level group, or last when there is none.
    CTreeDataTree::iterator before = treeData.end();
    // Walks the top level only. Rows that are no groups are passed over: row, row, group becomes
    // row, row, "Picture", group.
    for (CTreeDataTree::sibling_iterator top(treeData.begin().node, nullptr);
         top.node != nullptr && top != treeData.end(); ++top)
    {
        if (*top != nullptr && (*top)->IsParent())
        {
            before = CTreeDataTree::iterator(top.node);
            break;
        }
    }
    CTreeDataTree::iterator node = treeData.insert_before(before, group);
    const std::pair<const char*, wxString> rows[] = {{"Filename", shownName.empty() ? filename : shownName},
                                                     {"Width", wxString::Format("%d", width)},
                                                     {"Height", wxString::Format("%d", height)},
                                                     {"Date Time", date}};
    for (const auto& [key, value] : rows)
    {
        auto* row = new CTreeData();
        row->SetKey(key);
        row->SetValue(value);
        row->SetKeyPath(wxString("Picture.") + key);
        treeData.add_child(node, row);
    }
}
}
