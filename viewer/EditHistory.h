#pragma once
// The successive states of the picture being edited in the side panel, one
// PNG file per state in the "history" folder under a base folder: entry 0 is
// the source picture, every filter applied for good adds the next one.
// Going back keeps the later entries until the next one is added.

#include <wx/string.h>

#include <vector>

class CPicture;

class CEditHistory
{
public:
    explicit CEditHistory(const wxString& baseFolder);
    ~CEditHistory();
    CEditHistory(const CEditHistory&) = delete;
    CEditHistory& operator=(const CEditHistory&) = delete;

    // Starts a new history with the picture as entry 0. False when its file
    // could not be written (empty picture, folder not writable): the history
    // is then empty and nothing else changes.
    bool Init(CPicture* picture);
    // Stores a new state after the current one, dropping the later ones.
    // False, with nothing changed, when the file could not be written. The
    // picture stays the caller's.
    bool AddEntry(CPicture* picture, const wxString& label);
    // A new picture of entry n (the caller owns it), which becomes current;
    // null, with the current entry kept, for a number outside 0 .. last or
    // an entry file that cannot be read.
    CPicture* LoadEntry(const int& entry);
    wxString GetEntryPath(const int& entry) const;
    // Raises std::out_of_range past the last label.
    wxString GetLabel(const int& entry) const;
    int GetIndex() const { return index; }
    int GetLast() const { return last; }
    int GetLabelCount() const { return static_cast<int>(labels.size()); }
    const wxString& GetFolder() const { return folder; }
    // Empties the history and deletes every file of its folder.
    void Clear();

private:
    // Writes the picture at path (an existing file removed first); true
    // when a readable file is there afterwards.
    static bool WriteEntry(CPicture* picture, const wxString& path);

    int last = 0;
    int index = 0;
    int sourceOrientation = 0;
    wxString folder;
    wxString sourceFilename;
    std::vector<wxString> labels;
};
