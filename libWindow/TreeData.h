#pragma once

// Data of one node of a property tree. The tree control owns it once it is in
// the tree and deletes it through this base.

#include <cstdint>
#include <wx/string.h>

namespace Lumivex::Window
{
class CTreeData
{
public:
    CTreeData() = default;
    virtual ~CTreeData() = default;

    wxString GetValue() const { return value; }
    void SetValue(const wxString& text) { value = text; }
    wxString GetKeyPath() const { return keyPath; }
    void SetKeyPath(const wxString& path) { keyPath = path; }
    wxString GetKey() const { return key; }
    void SetKey(const wxString& text) { key = text; }
    bool IsActive() const { return isActive; }
    void SetActive(const bool& active) { isActive = active; }
    int GetType() const { return type; }
    void SetType(const int& nodeType) { type = nodeType; }
    bool IsParent() const { return isParent; }
    void SetParent(const bool& parent) { isParent = parent; }

    int64_t id = 0;
    bool flag = false;
    wxString value;
    wxString keyPath;
    wxString key;
    bool isParent = false;
    bool isActive = false;
    int type = 0;
};

// A node whose text opens a file of the resource folder (link type 1) or an
// address (link type 2).
class CTreeDataLink : public CTreeData
{
public:
    CTreeDataLink() { type = 2; }
    ~CTreeDataLink() override = default;

    wxString GetLinkPath() const { return linkPath; }
    void SetLinkPath(const wxString& path) { linkPath = path; }
    int GetLinkType() const { return linkType; }
    void SetLinkType(const int& kind) { linkType = kind; }
    int GetIndex() const { return index; }
    void SetIndex(const int& value) { index = value; }

    wxString linkPath;
    int linkType = 0;
    int index = 0;
};
}
