/*
 * Keeps picture states as numbered PNG files on disk, with only their labels, the current index
 * and the last index in memory. Init empties the folder and writes 0.png, AddEntry writes the file
 * after the current index, and LoadEntry reads one back and moves the index. An empty label list
 * means no history has been started.
 */
#include "viewer/EditHistory.h"

#include "libUtility/Picture.h"

#include <wx/dir.h>
#include <wx/filefn.h>
#include <wx/filename.h>

CEditHistory::CEditHistory(const wxString& baseFolder) : folder(baseFolder + "/history")
{
}

CEditHistory::~CEditHistory()
{
    Clear();
}

wxString CEditHistory::GetEntryPath(const int& entry) const
{
    return folder + "/" + wxString::Format("%d", entry) + ".png";
}

wxString CEditHistory::GetLabel(const int& entry) const
{
    return labels.at(static_cast<size_t>(entry));
}

bool CEditHistory::WriteEntry(CPicture* picture, const wxString& path)
{
    if (picture == nullptr || picture->GetWidth() <= 0 || picture->GetHeight() <= 0)
        return false;
    // Success is judged below by the file's presence and size, so a leftover file would pass for a
    // new one.
    if (wxFileExists(path) && !wxRemoveFile(path))
        return false;
    picture->SaveFile(path);
    return wxFileExists(path) && wxFileName::GetSize(path) > 0;
}

bool CEditHistory::Init(CPicture* picture)
{
    if (!wxDirExists(folder))
        wxMkdir(folder, 0777);
    // Clear deletes the folder's files, so it has to run before 0.png is written.
    Clear();
    if (!WriteEntry(picture, GetEntryPath(0)))
        return false;
    sourceFilename = picture->GetFilename();
    sourceOrientation = picture->GetOrientation();
    labels.push_back(sourceFilename);
    return true;
}

bool CEditHistory::AddEntry(CPicture* picture, const wxString& label)
{
    // Without a source there is nothing to add to.
    if (labels.empty())
        return false;
    const int next = index + 1;
    if (!WriteEntry(picture, GetEntryPath(next)))
        return false;
    // With index 1 and last 3, next is 2: the labels are cut to two, the new one becomes the
    // third, and last falls to 2, so LoadEntry refuses entry 3.
    if (index < last)
        labels.resize(static_cast<size_t>(index) + 1);
    last = index = next;
    labels.push_back(label);
    return true;
}

CPicture* CEditHistory::LoadEntry(const int& entry)
{
    // last is 0 in an empty history too, so the range test alone would let entry 0 through.
    if (entry < 0 || entry > last || labels.empty())
        return nullptr;
    auto* picture = new CPicture();
    picture->LoadFile(GetEntryPath(entry));
    if (picture->GetWidth() <= 0)
    {
        delete picture;
        return nullptr;
    }
    // Entries after the source were stored upright.
    if (entry == 0)
        picture->ApplyOrientation(sourceOrientation);
    else
        picture->ApplyOrientation(0);
    picture->SetFilename(sourceFilename);
    index = entry;
    return picture;
}

void CEditHistory::Clear()
{
    last = 0;
    index = 0;
    labels.clear();
    wxDir dir(folder);
    if (!wxDirExists(folder) || !dir.IsOpened())
        return;
    std::vector<wxString> names;
    wxString name;
    for (bool found = dir.GetFirst(&name, wxEmptyString, wxDIR_FILES | wxDIR_HIDDEN); found; found = dir.GetNext(&name))
        names.push_back(name);
    for (const wxString& file : names)
        wxRemoveFile(folder + "/" + file);
}
